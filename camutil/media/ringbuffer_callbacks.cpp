// SPDX-License-Identifier: MIT
#include "media/ringbuffer_impl.h"

#include <cstdlib>
#include <new>

#include "base/list_walk.h"

namespace camutil::media {

namespace {

// Keeps a ring's two callback lists, where a registration is identified by its function pointer
// alone, so adding the same function twice fails even with another arg. Push callbacks are called
// straight from their list under the ring's lock. Latest callbacks are called without it, from a
// reference-counted copy, so a change to latest_cbs rebuilds that copy in the same locked section,
// and a failed rebuild undoes the list change.
ringbuffer_cb_node *find_registration(list_head *list, ringbuffer_cb_fn fn)
{
	return camutil::find_record<ringbuffer_cb_node>(
		list, [fn](const ringbuffer_cb_node &reg) { return reg.fn == fn; });
}

// Copy of latest_cbs in list order; null for an empty list. Sets *failed on no memory.
ringbuffer_cb_snapshot *build_snapshot(list_head *list, bool *failed)
{
	*failed = false;
	const auto count = static_cast<uint32_t>(count_records(list));
	if (count == 0)
		return nullptr;
	// Header and entries share one block: with 8-byte pointers, three callbacks take 8 + 3 * 16 =
	// 56 bytes.
	void *memory =
		std::malloc(sizeof(ringbuffer_cb_snapshot) + count * sizeof(ringbuffer_cb_entry));
	if (memory == nullptr) {
		*failed = true;
		return nullptr;
	}
	auto *snapshot = new (memory) ringbuffer_cb_snapshot;
	snapshot->refs.store(1, std::memory_order_relaxed);
	snapshot->count = count;
	uint32_t i = 0;
	for_each_record<ringbuffer_cb_node>(list, [&](ringbuffer_cb_node *reg) {
		snapshot->entries()[i++] = ringbuffer_cb_entry{reg->fn, reg->arg};
	});
	return snapshot;
}

// Replaces the ring's latest snapshot after a change of latest_cbs (lock held).
int refresh_latest_snapshot(ringbuffer *ring)
{
	bool failed = false;
	ringbuffer_cb_snapshot *fresh = build_snapshot(&ring->latest_cbs, &failed);
	if (failed)
		return -1;
	// Reached only once the new copy is ready, so a failure leaves the old one in place. This
	// drops just the ring's reference: a reader still calling from the old copy holds its own and
	// finishes with the old set.
	ringbuffer_cb_snapshot_release(ring->latest_snapshot);
	ring->latest_snapshot = fresh;
	return 0;
}

} // namespace

int ringbuffer_cb_add(list_head *list, ringbuffer_cb_fn fn, void *arg)
{
	if (find_registration(list, fn) != nullptr)
		return -1;
	auto *reg = static_cast<ringbuffer_cb_node *>(std::malloc(sizeof(ringbuffer_cb_node)));
	if (reg == nullptr)
		return -1;
	reg->fn = fn;
	reg->arg = arg;
	list_add(&reg->node, list);
	return 0;
}

int ringbuffer_cb_remove(list_head *list, ringbuffer_cb_fn fn)
{
	ringbuffer_cb_node *reg = find_registration(list, fn);
	if (reg == nullptr)
		return -1;
	list_del(&reg->node);
	std::free(reg);
	return 0;
}

void ringbuffer_cb_free_all(list_head *list)
{
	// Nodes are freed during the walk, so for_each_record must read the next link before it calls
	// the lambda.
	for_each_record<ringbuffer_cb_node>(list, [](ringbuffer_cb_node *reg) {
		list_del(&reg->node);
		std::free(reg);
	});
}

void ringbuffer_cb_snapshot_release(ringbuffer_cb_snapshot *snapshot)
{
	// fetch_sub returns the count before the decrement, so 1 means this was the last holder.
	if (snapshot != nullptr && snapshot->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
		std::free(snapshot);
}

} // namespace camutil::media

using namespace camutil::media;

extern "C" {

CAMUTIL_API int ringbuffer_register_push_cb(ringbuffer *ring, ringbuffer_cb_fn fn, void *arg)
{
	if (ring == nullptr || fn == nullptr)
		return -1;
	ring_lock_guard guard(ring->lock);
	return ringbuffer_cb_add(&ring->push_cbs, fn, arg);
}

CAMUTIL_API int ringbuffer_unregister_push_cb(ringbuffer *ring, ringbuffer_cb_fn fn)
{
	if (ring == nullptr || fn == nullptr)
		return -1;
	ring_lock_guard guard(ring->lock);
	return ringbuffer_cb_remove(&ring->push_cbs, fn);
}

CAMUTIL_API int ringbuffer_register_latest_cb(ringbuffer *ring, ringbuffer_cb_fn fn, void *arg)
{
	if (ring == nullptr || fn == nullptr)
		return -1;
	ring_lock_guard guard(ring->lock);
	if (ringbuffer_cb_add(&ring->latest_cbs, fn, arg) != 0)
		return -1;
	if (refresh_latest_snapshot(ring) != 0) {
		ringbuffer_cb_remove(&ring->latest_cbs, fn);
		return -1;
	}
	return 0;
}

CAMUTIL_API int ringbuffer_unregister_latest_cb(ringbuffer *ring, ringbuffer_cb_fn fn)
{
	if (ring == nullptr || fn == nullptr)
		return -1;
	ring_lock_guard guard(ring->lock);
	// ringbuffer_cb_remove would free the node at once, but it must survive until the new copy
	// exists.
	ringbuffer_cb_node *reg = find_registration(&ring->latest_cbs, fn);
	if (reg == nullptr)
		return -1;
	// Unlink first so the new copy leaves it out; relink if that copy cannot be made.
	list_head *prev = reg->node.prev;
	list_del(&reg->node);
	if (refresh_latest_snapshot(ring) != 0) {
		list_add(&reg->node, prev);
		return -1;
	}
	// Snapshot entries hold their own fn and arg, so none points into this node.
	std::free(reg);
	return 0;
}

} // extern "C"
