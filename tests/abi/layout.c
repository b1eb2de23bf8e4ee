// SPDX-License-Identifier: MIT
/* The exported records keep the field order and size callers compile against. */
#include <camutil/list.h>
#include <stddef.h>

// Checks at compile time that list_head, hlist_head and hlist_node keep their members at fixed
// offsets and hold nothing beyond their pointers, so a moved, added or padded member stops the
// build. Nothing is left to test at run time, and main just returns 0.
_Static_assert(offsetof(struct list_head, next) == 0, "list_head.next first");
_Static_assert(offsetof(struct list_head, prev) == sizeof(void *), "list_head.prev second");
_Static_assert(sizeof(struct list_head) == 2 * sizeof(void *), "list_head is two pointers");
_Static_assert(offsetof(struct hlist_head, first) == 0, "hlist_head.first");
_Static_assert(sizeof(struct hlist_head) == sizeof(void *), "hlist_head is one pointer");
_Static_assert(offsetof(struct hlist_node, next) == 0, "hlist_node.next first");
_Static_assert(offsetof(struct hlist_node, pprev) == sizeof(void *), "hlist_node.pprev second");
_Static_assert(sizeof(struct hlist_node) == 2 * sizeof(void *), "hlist_node is two pointers");

int main(void)
{
	return 0;
}
