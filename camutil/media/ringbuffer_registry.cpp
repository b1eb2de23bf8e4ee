// SPDX-License-Identifier: MIT
// The process-wide registry of rings by key, and the rings' lifetime.
#include "media/ringbuffer_impl.h"

#include <cstdlib>
#include <new>

#include "base/list_walk.h"

namespace {

list_head ringbuffer_registry = {&ringbuffer_registry, &ringbuffer_registry};
// Guards the registry, every ring's attach_count and alive, and freeing.
pthread_mutex_t ringbuffer_registry_lock = PTHREAD_MUTEX_INITIALIZER;

ringbuffer *find_ring(int32_t key)
{
	return camutil::find_record<ringbuffer>(
		&ringbuffer_registry, [key](const ringbuffer &r) { return r.key == key; });
}

void free_ring(ringbuffer *ring)
{
	camutil::media::ringbuffer_cb_free_all(&ring->push_cbs);
	camutil::media::ringbuffer_cb_free_all(&ring->latest_cbs);
	camutil::media::ringbuffer_cb_snapshot_release(ring->latest_snapshot);
	pthread_mutex_destroy(&ring->lock);
	std::free(ring->data);
	ring->~ringbuffer();
	std::free(ring);
}

} // namespace

extern "C" {

CAMUTIL_API ringbuffer *ringbuffer_create(int32_t key, uint32_t size, uint32_t count)
{
	if (count == 0 || size == 0 || count > RINGBUFFER_MAX_UNITS)
		return nullptr;

	// Allocated before taking the registry lock: zeroing a large data area
	// must not stall readers attaching to other rings.
	void *memory = std::calloc(1, sizeof(ringbuffer) + count * sizeof(ringbuffer_unit));
	auto *data = static_cast<uint8_t *>(std::calloc(size, 1));
	if (memory == nullptr || data == nullptr) {
		std::free(memory);
		std::free(data);
		return nullptr;
	}
	auto *ring = new (memory) ringbuffer;
	ring->data = data;
	ring->size = size;
	pthread_mutex_init(&ring->lock, nullptr);
	INIT_LIST_HEAD(&ring->push_cbs);
	INIT_LIST_HEAD(&ring->latest_cbs);
	ring->key = key;
	ring->attach_count = 0;
	ring->write_index = static_cast<uint16_t>(count - 1);
	ring->unit_count = static_cast<uint16_t>(count);
	ring->alive.store(1);
	ring->latest_snapshot = nullptr;
	// The newest slot "ends" at the end of the area, so the first region starts at 0.
	ring->units()[count - 1].offset = size;

	bool taken;
	{
		camutil::MutexGuard guard(ringbuffer_registry_lock);
		taken = find_ring(key) != nullptr;
		if (!taken)
			list_add(&ring->node, &ringbuffer_registry);
	}
	if (taken) {
		free_ring(ring);
		return nullptr;
	}
	return ring;
}

CAMUTIL_API int ringbuffer_destroy(ringbuffer *ring)
{
	if (ring == nullptr)
		return 0;
	bool unused;
	{
		camutil::MutexGuard guard(ringbuffer_registry_lock);
		ring->alive.store(0);
		list_del(&ring->node);
		unused = ring->attach_count == 0;
	}
	// Nobody can attach any more, so an unused ring is ours alone.
	if (unused)
		free_ring(ring);
	return 0;
}

CAMUTIL_API int ringbuffer_attach(int32_t key, ringbuffer_reader *reader)
{
	if (reader == nullptr)
		return RINGBUFFER_ERR_PARAM;
	camutil::MutexGuard guard(ringbuffer_registry_lock);
	ringbuffer *ring = find_ring(key);
	if (ring == nullptr)
		return -1;
	reader->ring = ring;
	reader->seq = 0;
	reader->index = 0;
	ring->attach_count++;
	return 0;
}

CAMUTIL_API int ringbuffer_detach(ringbuffer_reader *reader)
{
	if (reader == nullptr || reader->ring == nullptr)
		return 0;
	ringbuffer *ring = reader->ring;
	// Marked detached, so a second detach cannot count this reader twice
	// and free the ring under the others.
	reader->ring = nullptr;
	bool last;
	{
		camutil::MutexGuard guard(ringbuffer_registry_lock);
		ring->attach_count--;
		last = ring->attach_count == 0 && ring->alive.load() == 0;
	}
	// A dead ring is out of the registry: its last reader is its last user.
	if (last)
		free_ring(ring);
	return 0;
}

} // extern "C"
