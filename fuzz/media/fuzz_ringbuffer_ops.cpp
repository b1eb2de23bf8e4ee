// SPDX-License-Identifier: MIT
// Random sequences of producer and reader calls on one small ring, checked
// against what the ring promises: regions lie inside the area and never on
// bytes a reader holds (while the slot still holds that unit), every unit a
// reader is given carries the bytes pushed for it, readers advance one unit
// at a time, and slot reference counts match the gets not yet returned.
#include "media/ringbuffer_impl.h"

#include <camutil/media.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t fuzz_key = 0x46555a5a;
constexpr int reader_count = 3;

struct held_unit {
	ringbuffer_unit_info info;
	uint32_t seq;
};

struct fuzz_reader {
	ringbuffer_reader handle{};
	std::vector<held_unit> held;
};

uint8_t pattern(uint32_t seq, uint32_t i)
{
	return static_cast<uint8_t>(seq * 31 + i * 7);
}

bool intact(const uint8_t *bytes, uint32_t length, uint32_t seq)
{
	for (uint32_t i = 0; i < length; i++) {
		if (bytes[i] != pattern(seq, i))
			return false;
	}
	return true;
}

void check(bool ok)
{
	if (!ok)
		std::abort();
}

struct byte_source {
	const uint8_t *data;
	size_t size, at = 0;
	bool empty() const { return at >= size; }
	uint8_t next() { return at < size ? data[at++] : 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	byte_source in{data, size};
	uint32_t area = 16 + in.next() % 240;
	uint32_t count = 1 + in.next() % 8;
	ringbuffer *ring = ringbuffer_create(fuzz_key, area, count);
	check(ring != nullptr);
	fuzz_reader readers[reader_count];
	for (fuzz_reader &r : readers)
		check(ringbuffer_attach(fuzz_key, &r.handle) == 0);

	while (!in.empty()) {
		uint8_t op = in.next();
		fuzz_reader &r = readers[(op >> 4) % reader_count];
		ringbuffer_unit_info info{};
		switch (op % 5) {
		case 0: { // produce
			uint32_t length = 1 + in.next() % (area + 8);
			ringbuffer_buffer buffer{};
			int rc = ringbuffer_get_empty_buffer(ring, length, &buffer);
			if (rc != 0) {
				check(rc == RINGBUFFER_ERR_NO_SPACE);
				break;
			}
			check(buffer.offset + uint64_t{length} <= area &&
			      buffer.addr == ring->data + buffer.offset);
			for (fuzz_reader &other : readers) {
				for (const held_unit &h : other.held) {
					bool protected_bytes =
						ring->units()[h.info.index].seq == h.seq;
					uint64_t start = h.info.addr - ring->data,
						 end = start + h.info.length;
					if (protected_bytes)
						check(end <= buffer.offset ||
						      buffer.offset + uint64_t{length} <= start);
				}
			}
			uint32_t seq =
				(ring->units()[ring->write_index].seq + 1) % kRingbufferSeqModulus;
			for (uint32_t i = 0; i < length; i++)
				buffer.addr[i] = pattern(seq, i);
			if (in.next() % 4 != 0) // sometimes the producer drops the frame
				ringbuffer_push_unit(ring, &buffer);
			break;
		}
		case 1:
		case 2:
		case 3: {
			uint32_t before = r.handle.seq;
			int rc = op % 5 == 1   ? ringbuffer_get_latest_unit(&r.handle, &info)
				 : op % 5 == 2 ? ringbuffer_get_next_unit(&r.handle, &info)
					       : ringbuffer_get_current_unit(&r.handle, &info);
			if (rc != 0) {
				check(rc == RINGBUFFER_ERR_NO_NEW_UNIT ||
				      rc == RINGBUFFER_ERR_UNAVAILABLE);
				check(r.handle.seq == before);
				break;
			}
			if (op % 5 == 2)
				check(r.handle.seq == (before + 1) % kRingbufferSeqModulus);
			if (op % 5 == 3)
				check(r.handle.seq == before);
			check(info.addr >= ring->data &&
			      info.addr + info.length <= ring->data + area);
			check(intact(info.addr, info.length, r.handle.seq));
			r.held.push_back({info, r.handle.seq});
			break;
		}
		case 4: { // return one held unit
			if (r.held.empty())
				break;
			size_t which = in.next() % r.held.size();
			held_unit h = r.held[which];
			if (ring->units()[h.info.index].seq == h.seq &&
			    ring->units()[h.info.index].filled)
				check(intact(h.info.addr, h.info.length, h.seq));
			check(ringbuffer_put_unit(&r.handle, &h.info) == 0);
			r.held.erase(r.held.begin() + static_cast<ptrdiff_t>(which));
			break;
		}
		}
		// References belong to slots: each slot counts the gets not yet returned.
		for (uint32_t slot = 0; slot < count; slot++) {
			uint32_t outstanding = 0;
			for (const fuzz_reader &each : readers) {
				for (const held_unit &h : each.held)
					outstanding += h.info.index == slot;
			}
			check(ring->units()[slot].refcount == outstanding);
		}
	}

	// Destroyed while attached; freed at the last detach (LSan checks).
	ringbuffer_destroy(ring);
	for (fuzz_reader &r : readers) {
		for (const held_unit &h : r.held)
			check(ringbuffer_put_unit(&r.handle, &h.info) == 0);
		ringbuffer_detach(&r.handle);
	}
	return 0;
}
