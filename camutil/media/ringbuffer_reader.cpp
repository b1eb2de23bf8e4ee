// SPDX-License-Identifier: MIT
// The readers' side: taking units in place and giving them back.
#include "media/ringbuffer_impl.h"

using camutil::media::ring_lock_guard;

namespace {

// Takes one reference on slot index and describes its unit (lock held).
void take_unit(ringbuffer *ring, uint16_t index, ringbuffer_unit_info *info)
{
	ringbuffer_unit &unit = ring->units()[index];
	unit.refcount++;
	info->length = unit.length;
	info->addr = ring->data + unit.offset;
	info->timestamp = unit.timestamp;
	info->index = index;
}

bool dead(const ringbuffer *ring)
{
	return ring->alive.load() == 0;
}

bool unusable(const ringbuffer_reader *reader, const void *info)
{
	return reader == nullptr || info == nullptr || reader->ring == nullptr;
}

// What stops a reader from using its last slot (ring's lock held): 0 or a code.
int check_reader_slot(const ringbuffer *ring, const ringbuffer_reader *reader)
{
	if (dead(ring))
		return RINGBUFFER_ERR_DESTROYED;
	if (reader->index >= ring->unit_count)
		return RINGBUFFER_ERR_PARAM;
	return 0;
}

void call_latest_callbacks(ringbuffer_cb_snapshot *snapshot)
{
	if (snapshot == nullptr)
		return;
	for (uint32_t i = 0; i < snapshot->count; i++)
		snapshot->entries()[i].fn(snapshot->entries()[i].arg);
	camutil::media::ringbuffer_cb_snapshot_release(snapshot);
}

} // namespace

extern "C" {

CAMUTIL_API int ringbuffer_get_latest_unit(ringbuffer_reader *reader, ringbuffer_unit_info *info)
{
	if (unusable(reader, info))
		return RINGBUFFER_ERR_PARAM;
	ringbuffer *ring = reader->ring;
	ringbuffer_cb_snapshot *snapshot;
	{
		ring_lock_guard guard(ring->lock);
		if (dead(ring))
			return RINGBUFFER_ERR_DESTROYED;
		uint16_t newest = ring->write_index;
		const ringbuffer_unit &unit = ring->units()[newest];
		if (unit.filled != 0) {
			take_unit(ring, newest, info);
			reader->index = newest;
			reader->seq = unit.seq;
			return 0;
		}
		snapshot = ring->latest_snapshot;
		if (snapshot != nullptr)
			snapshot->refs.fetch_add(1, std::memory_order_relaxed);
	}
	// Without the lock: a latest callback may well call back into the ring.
	call_latest_callbacks(snapshot);
	return RINGBUFFER_ERR_UNAVAILABLE;
}

CAMUTIL_API int ringbuffer_get_next_unit(ringbuffer_reader *reader, ringbuffer_unit_info *info)
{
	if (unusable(reader, info))
		return RINGBUFFER_ERR_PARAM;
	ringbuffer *ring = reader->ring;
	ring_lock_guard guard(ring->lock);
	if (int rc = check_reader_slot(ring, reader))
		return rc;
	const ringbuffer_unit *units = ring->units();
	if (reader->seq == units[ring->write_index].seq)
		return RINGBUFFER_ERR_NO_NEW_UNIT;
	uint16_t next = static_cast<uint16_t>((reader->index + 1u) % ring->unit_count);
	uint32_t expected = (reader->seq + 1) % kRingbufferSeqModulus;
	// Another number in the next slot: it was pushed over again (lapped).
	if (units[next].seq != expected || units[next].filled != 1)
		return RINGBUFFER_ERR_UNAVAILABLE;
	take_unit(ring, next, info);
	reader->index = next;
	reader->seq = expected;
	return 0;
}

CAMUTIL_API int ringbuffer_get_current_unit(ringbuffer_reader *reader, ringbuffer_unit_info *info)
{
	if (unusable(reader, info))
		return RINGBUFFER_ERR_PARAM;
	ringbuffer *ring = reader->ring;
	ring_lock_guard guard(ring->lock);
	if (int rc = check_reader_slot(ring, reader))
		return rc;
	const ringbuffer_unit &unit = ring->units()[reader->index];
	if (unit.seq != reader->seq || unit.filled == 0)
		return RINGBUFFER_ERR_UNAVAILABLE;
	take_unit(ring, reader->index, info);
	return 0;
}

CAMUTIL_API int ringbuffer_put_unit(ringbuffer_reader *reader, const ringbuffer_unit_info *info)
{
	if (unusable(reader, info))
		return RINGBUFFER_ERR_PARAM;
	ringbuffer *ring = reader->ring;
	if (info->index >= ring->unit_count)
		return RINGBUFFER_ERR_PARAM;
	ring_lock_guard guard(ring->lock);
	uint16_t &refcount = ring->units()[info->index].refcount;
	// An unmatched put must not wrap the count to "held by 65535 readers".
	if (refcount != 0)
		refcount--;
	return 0;
}

} // extern "C"
