#ifndef CAMUTIL_INET_HANDLE_H
#define CAMUTIL_INET_HANDLE_H

#include <camutil/list.h>

#include <cstdint>

#include "base/random.h"

namespace camutil {

// Handles are the library's random numbers mixed with the record's address,
// top bit cleared, drawn again until no record on the same list (cancelled
// ones included) holds the same number. Uniqueness is per list only.
template <typename Record>
int32_t draw_handle(const list_head *list, const Record *record)
{
	const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
	for (;;) {
		auto handle = static_cast<int32_t>(
			(static_cast<uint32_t>(random_u64()) ^ address) & 0x7fffffffu);
		if (handle == -1)
			continue;
		bool taken = false;
		for (const list_head *p = list->next; p != list; p = p->next) {
			if (reinterpret_cast<const Record *>(p)->handle == handle) {
				taken = true;
				break;
			}
		}
		if (!taken)
			return handle;
	}
}

// Finds a record by handle on its list, or null.
template <typename Record>
Record *find_by_handle(list_head *list, int32_t handle)
{
	for (list_head *p = list->next; p != list; p = p->next) {
		auto *record = reinterpret_cast<Record *>(p);
		if (record->handle == handle)
			return record;
	}
	return nullptr;
}

} // namespace camutil

#endif
