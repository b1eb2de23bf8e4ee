/* SPDX-License-Identifier: MIT */
#ifndef CAMUTIL_INET_HANDLE_H
#define CAMUTIL_INET_HANDLE_H

#include <camutil/list.h>

#include <cstdint>

#include "base/list_walk.h"
#include "base/random.h"

namespace camutil::inet {

// Handles are the library's random numbers mixed with the record's address,
// top bit cleared, drawn again until no record on the same list (cancelled
// ones included) holds the same number. Uniqueness is per list only.
template <typename Record>
int32_t draw_handle(const list_head *list, const Record *record)
{
	const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
	for (;;) {
		auto handle = static_cast<int32_t>((static_cast<uint32_t>(random_u64()) ^ address) &
						   0x7fffffffu);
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
