/* SPDX-License-Identifier: MIT */
// Walks over the library's intrusive lists. Every record on a list keeps its
// link in a member named node; record_of is the kernel's container_of for it.
#ifndef CAMUTIL_BASE_LIST_WALK_H
#define CAMUTIL_BASE_LIST_WALK_H

#include <cstddef>

#include <camutil/list.h>

namespace camutil {

template <typename Record>
Record *record_of(list_head *node)
{
	return reinterpret_cast<Record *>(reinterpret_cast<char *>(node) - offsetof(Record, node));
}

template <typename Record>
const Record *record_of(const list_head *node)
{
	return reinterpret_cast<const Record *>(reinterpret_cast<const char *>(node) -
						offsetof(Record, node));
}

// visit(record) for each record, front to back. The successor is read before
// visit runs, so visit may unlink and free its record; records it adds at the
// front are not visited.
template <typename Record, typename Visit>
void for_each_record(list_head *head, Visit visit)
{
	for (list_head *p = head->next, *next = p->next; p != head; p = next, next = p->next)
		visit(record_of<Record>(p));
}

// Number of records on the list.
inline std::size_t count_records(const list_head *head)
{
	std::size_t count = 0;
	for (const list_head *p = head->next; p != head; p = p->next)
		++count;
	return count;
}

// The first record for which match(record) holds, or null.
template <typename Record, typename Match>
Record *find_record(list_head *head, Match match)
{
	for (list_head *p = head->next; p != head; p = p->next)
		if (match(*record_of<Record>(p)))
			return record_of<Record>(p);
	return nullptr;
}

template <typename Record, typename Match>
const Record *find_record(const list_head *head, Match match)
{
	for (const list_head *p = head->next; p != head; p = p->next)
		if (match(*record_of<Record>(p)))
			return record_of<Record>(p);
	return nullptr;
}

} // namespace camutil

#endif
