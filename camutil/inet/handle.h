/* SPDX-License-Identifier: MIT */
#ifndef CAMUTIL_INET_HANDLE_H
#define CAMUTIL_INET_HANDLE_H

#include <camutil/list.h>

#include <cstdint>

#include "base/list_walk.h"

namespace camutil::inet {

// The random part of a handle, from a generator of the loop's own: the
// caller holds the loop's lock, so a draw (a callback re-arming a timer, the
// common case) takes no second lock. Seeded from the library's generator at
// the first draw, and again at the first after handle_bits_reseed.
uint32_t handle_bits();
// Test seam: the next draw seeds again, from the library's generator as
// set_random_seed left it, so that a run can repeat its handles.
void handle_bits_reseed();

// Handles are random numbers mixed with the record's address, top bit
// cleared, drawn again until no record on the same list (cancelled ones
// included) holds the same number. Uniqueness is per list only.
template <typename Record>
int32_t draw_handle(const list_head *list, const Record *record)
{
	const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
	for (;;) {
		auto handle = static_cast<int32_t>((handle_bits() ^ address) & 0x7fffffffu);
		if (handle == -1)
			continue;
		if (!find_record<Record>(list,
					 [handle](const Record &r) { return r.handle == handle; }))
			return handle;
	}
}

// Finds a record by handle on its list, or null.
template <typename Record>
Record *find_by_handle(list_head *list, int32_t handle)
{
	return find_record<Record>(list, [handle](const Record &r) { return r.handle == handle; });
}

} // namespace camutil::inet

#endif
