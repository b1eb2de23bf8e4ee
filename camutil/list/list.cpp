// SPDX-License-Identifier: MIT
#include <camutil/list.h>

namespace {

// Links new_entry between two known consecutive entries.
void link_between(list_head *new_entry, list_head *prev, list_head *next)
{
	next->prev = new_entry;
	new_entry->next = next;
	new_entry->prev = prev;
	prev->next = new_entry;
}

// When the sole entry is removed, prev and next are both the head, which ends up linked to itself,
// that is, empty.
void unlink_between(list_head *prev, list_head *next)
{
	next->prev = prev;
	prev->next = next;
}

void unlink_entry(list_head *entry)
{
	unlink_between(entry->prev, entry->next);
}

// Moves the (non-empty) list's entries between prev and next, keeping their order.
void splice_between(const list_head *list, list_head *prev, list_head *next)
{
	list_head *first = list->next;
	list_head *last = list->prev;

	// Only the outer links change. The source head keeps its old pointers into the moved entries,
	// so it must be reinitialised before it is used as a list again.
	first->prev = prev;
	prev->next = first;
	last->next = next;
	next->prev = last;
}

} // namespace

extern "C" {

void INIT_LIST_HEAD(list_head *list)
{
	// An empty list is a head linked to itself, so insertion and removal need no null checks.
	list->next = list;
	list->prev = list;
}

void list_add(list_head *new_entry, list_head *head)
{
	// Inserting right behind the head puts the newest entry first: adding A, then B gives B, A.
	link_between(new_entry, head, head->next);
}

void list_add_tail(list_head *new_entry, list_head *head)
{
	// The list is circular, so head->prev is the last entry and no walk is needed to append.
	link_between(new_entry, head->prev, head);
}

void list_del(list_head *entry)
{
	unlink_entry(entry);
	entry->next = static_cast<list_head *>(LIST_POISON1);
	entry->prev = static_cast<list_head *>(LIST_POISON2);
}

void list_replace(list_head *old, list_head *new_entry)
{
	// If old is an empty head, these four steps leave new_entry linked to itself, but old->prev
	// pointing at new_entry; list_replace_init clears that.
	new_entry->next = old->next;
	new_entry->next->prev = new_entry;
	new_entry->prev = old->prev;
	new_entry->prev->next = new_entry;
}

void list_replace_init(list_head *old, list_head *new_entry)
{
	list_replace(old, new_entry);
	INIT_LIST_HEAD(old);
}

void list_del_init(list_head *entry)
{
	unlink_entry(entry);
	INIT_LIST_HEAD(entry);
}

void list_move(list_head *entry, list_head *head)
{
	unlink_entry(entry);
	// list_add reads head->next after the unlinking, so moving an entry that is already first
	// works too.
	list_add(entry, head);
}

void list_move_tail(list_head *entry, list_head *head)
{
	unlink_entry(entry);
	list_add_tail(entry, head);
}

int list_is_last(const list_head *entry, const list_head *head)
{
	return entry->next == head;
}

int list_empty(const list_head *head)
{
	return head->next == head;
}

int list_empty_careful(const list_head *head)
{
	const list_head *next = head->next;
	// Both links must lead back to the head. link_between sets next->prev first, so an insertion
	// into an empty list that has got no further already counts as non-empty here, though not in
	// list_empty.
	return next == head && next == head->prev;
}

void list_rotate_left(list_head *head)
{
	// The first entry goes to the end: A, B, C becomes B, C, A.
	if (!list_empty(head))
		list_move_tail(head->next, head);
}

int list_is_singular(const list_head *head)
{
	// An empty head also has equal links, hence the separate test.
	return !list_empty(head) && head->next == head->prev;
}

// Moves everything from the first entry through entry onto list, overwriting the links list had:
// cutting A, B, C, D at B gives A, B and leaves C, D on head. The entry must be on head or be head
// itself.
void list_cut_position(list_head *list, list_head *head, list_head *entry)
{
	// In this case list is left as it was, not made empty.
	if (list_empty(head))
		return;
	if (list_is_singular(head) && head->next != entry && head != entry)
		return;
	if (entry == head) {
		INIT_LIST_HEAD(list);
		return;
	}

	// Saved before entry->next is redirected. If entry is the last one, this is head itself, and
	// the final two assignments leave head empty.
	list_head *new_first = entry->next;
	list->next = head->next;
	list->next->prev = list;
	list->prev = entry;
	entry->next = list;
	head->next = new_first;
	new_first->prev = head;
}

void list_splice(list_head *list, list_head *head)
{
	if (!list_empty(list))
		splice_between(list, head, head->next);
}

void list_splice_tail(list_head *list, list_head *head)
{
	if (!list_empty(list))
		splice_between(list, head->prev, head);
}

void list_splice_init(list_head *list, list_head *head)
{
	if (!list_empty(list)) {
		splice_between(list, head, head->next);
		// Without this, list would still point at entries that now belong to head.
		INIT_LIST_HEAD(list);
	}
}

void list_splice_tail_init(list_head *list, list_head *head)
{
	if (!list_empty(list)) {
		splice_between(list, head->prev, head);
		INIT_LIST_HEAD(list);
	}
}

} // extern "C"
