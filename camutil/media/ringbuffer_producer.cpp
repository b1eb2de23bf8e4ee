// SPDX-License-Identifier: MIT
// The producer's side: finding a free region and publishing it.
#include "media/ringbuffer_impl.h"

#include "base/list_walk.h"

#include <ctime>

using camutil::media::ring_lock_guard;

namespace {

// Ends are computed in 64 bits so that a bogus descriptor cannot wrap them.
uint64_t unit_end(const ringbuffer_unit &unit)
{
	return uint64_t{unit.offset} + unit.length;
}

bool overlaps(const ringbuffer_unit &unit, uint64_t start, uint64_t end)
{
	return start < unit_end(unit) && unit.offset < end;
}

// Start of a free region of length bytes, or -1. Regions follow the newest
// unit, never pass the end of the area, and step over held bytes; start only
// moves forward, and back to 0 at most once, so the search ends.
int64_t find_region(ringbuffer *ring, uint32_t length)
{
	ringbuffer_unit *units = ring->units();
	uint64_t size = ring->size;
	uint64_t start = unit_end(units[ring->write_index]) % size;
	bool wrapped = false;

	for (;;) {
		if (size - start < length) {
			if (wrapped)
				return -1;
			start = 0;
			wrapped = true;
		}
		uint64_t end = start + length;
		bool conflict = false;
		for (uint32_t i = 0; i < ring->unit_count; i++) {
			const ringbuffer_unit &unit = units[i];
			if (unit.filled != 0 && unit.refcount != 0 && overlaps(unit, start, end)) {
				start = unit_end(unit);
				conflict = true;
				break;
			}
		}
		if (!conflict)
			return static_cast<int64_t>(start);
	}
}

} // namespace

extern "C" {

CAMUTIL_API int ringbuffer_get_empty_buffer(ringbuffer *ring, uint32_t length,
					    ringbuffer_buffer *buffer)
{
	if (ring == nullptr || length == 0 || buffer == nullptr)
		return RINGBUFFER_ERR_PARAM;
	if (ring->size < length)
		return RINGBUFFER_ERR_NO_SPACE;

	uint32_t start;
	{
		ring_lock_guard guard(ring->lock);
		int64_t found = find_region(ring, length);
		if (found < 0)
			return RINGBUFFER_ERR_NO_SPACE;
		start = static_cast<uint32_t>(found);
		uint64_t end = uint64_t{start} + length;
		// None of these is held (the search stepped over those); their
		// bytes are about to be overwritten, so readers lose them now.
		ringbuffer_unit *units = ring->units();
		for (uint32_t i = 0; i < ring->unit_count; i++) {
			if (overlaps(units[i], start, end))
				units[i].filled = 0;
		}
	}
	buffer->addr = ring->data + start;
	buffer->length = length;
	buffer->offset = start;
	return 0;
}

CAMUTIL_API int ringbuffer_push_unit(ringbuffer *ring, const ringbuffer_buffer *buffer)
{
	if (ring == nullptr || buffer == nullptr)
		return 0;
	ring_lock_guard guard(ring->lock);
	ringbuffer_unit *units = ring->units();
	uint16_t newest = static_cast<uint16_t>((ring->write_index + 1u) % ring->unit_count);
	ringbuffer_unit &unit = units[newest];
	unit.offset = buffer->offset;
	unit.length = buffer->length;
	unit.filled = 1;
	unit.seq = (units[ring->write_index].seq + 1) % kRingbufferSeqModulus;
	unit.timestamp = static_cast<int32_t>(std::time(nullptr));
	// refcount stays: references belong to the slot, whatever unit it holds.
	ring->write_index = newest;

	camutil::for_each_record<ringbuffer_cb_node>(
		&ring->push_cbs, [](ringbuffer_cb_node *reg) { reg->fn(reg->arg); });
	return 0;
}

} // extern "C"
