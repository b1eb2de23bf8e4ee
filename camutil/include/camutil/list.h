/* SPDX-License-Identifier: MIT */
/**
 * @file
 * Intrusive lists: circular doubly linked lists of nodes embedded in the
 * caller's records, and singly headed hash chains.
 *
 * None of these functions locks, allocates, frees or checks for null: the
 * caller owns the records and serialises access. Predicates return 1 or 0.
 */
#ifndef CAMUTIL_LIST_H
#define CAMUTIL_LIST_H

#include <camutil/api.h>

CAMUTIL_BEGIN_DECLS

/** A node, or the head of a circular list; an empty head points to itself. */
struct list_head {
	struct list_head *next; /**< the following node, or the head after the last */
	struct list_head *prev; /**< the preceding node, or the head before the first */
};

/** Head of a hash chain; first is null when the chain is empty. */
struct hlist_head {
	struct hlist_node *first; /**< the first node of the chain */
};

/** A node of a hash chain. */
struct hlist_node {
	struct hlist_node *next; /**< the following node, null at the end */
	/** Points at the previous node's next (or the head's first); null when unhashed. */
	struct hlist_node **pprev;
};

/**
 * @name Poison values
 * Written into the links of a deleted node so that a later use faults.
 */
/** @{ */
#define LIST_POISON1 ((void *)0x00100100) /**< a deleted node's next */
#define LIST_POISON2 ((void *)0x00200200) /**< a deleted node's prev, or pprev in a chain */
/** @} */

/** Makes list an empty list: both links point at itself. */
CAMUTIL_API void INIT_LIST_HEAD(struct list_head *list);
/** Inserts new right after head (at the front). */
CAMUTIL_API void list_add(struct list_head *new_entry, struct list_head *head);
/** Inserts new right before head (at the back). */
CAMUTIL_API void list_add_tail(struct list_head *new_entry, struct list_head *head);
/** Unlinks entry and poisons its links. */
CAMUTIL_API void list_del(struct list_head *entry);
/** new takes old's place; old's own links are left as they were. */
CAMUTIL_API void list_replace(struct list_head *old, struct list_head *new_entry);
/** new takes old's place; old is left an empty list. */
CAMUTIL_API void list_replace_init(struct list_head *old, struct list_head *new_entry);
/** Unlinks entry and leaves it an empty list (no poison). */
CAMUTIL_API void list_del_init(struct list_head *entry);
/** Unlinks entry and inserts it right after head. */
CAMUTIL_API void list_move(struct list_head *entry, struct list_head *head);
/** Unlinks entry and inserts it right before head. */
CAMUTIL_API void list_move_tail(struct list_head *entry, struct list_head *head);
/** 1 if entry is the last entry of head's list. */
CAMUTIL_API int list_is_last(const struct list_head *entry, const struct list_head *head);
/** 1 if head's list has no entry (its next points back at head). */
CAMUTIL_API int list_empty(const struct list_head *head);
/** 1 only if both links point back at head. */
CAMUTIL_API int list_empty_careful(const struct list_head *head);
/** Moves the first entry to the back; nothing on an empty list. */
CAMUTIL_API void list_rotate_left(struct list_head *head);
/** 1 if head's list has exactly one entry. */
CAMUTIL_API int list_is_singular(const struct list_head *head);
/**
 * Moves head's entries from the first up to and including entry onto list,
 * overwriting whatever list held. entry == head empties list and leaves head.
 */
CAMUTIL_API void list_cut_position(struct list_head *list, struct list_head *head,
				   struct list_head *entry);
/** Inserts list's entries, in order, after head; list's own head is left stale. */
CAMUTIL_API void list_splice(struct list_head *list, struct list_head *head);
/** Inserts list's entries, in order, before head; list's own head is left stale. */
CAMUTIL_API void list_splice_tail(struct list_head *list, struct list_head *head);
/** As list_splice, then leaves list an empty list. */
CAMUTIL_API void list_splice_init(struct list_head *list, struct list_head *head);
/** As list_splice_tail, then leaves list an empty list. */
CAMUTIL_API void list_splice_tail_init(struct list_head *list, struct list_head *head);

/** Makes node unhashed: on no chain, both links null. */
CAMUTIL_API void INIT_HLIST_NODE(struct hlist_node *node);
/** 1 if node is on no chain (its pprev is null). */
CAMUTIL_API int hlist_unhashed(const struct hlist_node *node);
/** 1 if the chain has no node. */
CAMUTIL_API int hlist_empty(const struct hlist_head *head);
/** Unlinks node and poisons its links. */
CAMUTIL_API void hlist_del(struct hlist_node *node);
/** Unlinks a hashed node and leaves it unhashed; an unhashed node is left alone. */
CAMUTIL_API void hlist_del_init(struct hlist_node *node);
/** Inserts node at the front of the chain. */
CAMUTIL_API void hlist_add_head(struct hlist_node *node, struct hlist_head *head);
/** Inserts node right before the chained node next. */
CAMUTIL_API void hlist_add_before(struct hlist_node *node, struct hlist_node *next);
/** Inserts next right after the chained node node. */
CAMUTIL_API void hlist_add_after(struct hlist_node *node, struct hlist_node *next);
/** Makes node count as hashed while it is on no chain. */
CAMUTIL_API void hlist_add_fake(struct hlist_node *node);
/** Moves the whole chain of old to new; old ends empty. */
CAMUTIL_API void hlist_move_list(struct hlist_head *old, struct hlist_head *new_head);

CAMUTIL_END_DECLS

#endif
