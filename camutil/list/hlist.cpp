// SPDX-License-Identifier: MIT
#include <camutil/list.h>

namespace {

// Implements linked lists whose head is a single pointer. A node's pprev holds the address of the
// pointer that leads to it, either the head's first or the previous node's next, so unlinking
// needs neither the head nor a special case for the first node. A null pprev marks a node that is
// on no list.
void unlink_node(hlist_node *node)
{
	hlist_node *next = node->next;
	hlist_node **pprev = node->pprev;

	*pprev = next;
	if (next)
		next->pprev = pprev;
}

} // namespace

extern "C" {

void INIT_HLIST_NODE(hlist_node *node)
{
	node->next = nullptr;
	node->pprev = nullptr;
}

int hlist_unhashed(const hlist_node *node)
{
	return node->pprev == nullptr;
}

int hlist_empty(const hlist_head *head)
{
	return head->first == nullptr;
}

void hlist_del(hlist_node *node)
{
	unlink_node(node);
	node->next = static_cast<hlist_node *>(LIST_POISON1);
	node->pprev = static_cast<hlist_node **>(LIST_POISON2);
}

void hlist_del_init(hlist_node *node)
{
	// An unlisted node has a null pprev, which unlink_node would write through.
	if (hlist_unhashed(node))
		return;
	unlink_node(node);
	INIT_HLIST_NODE(node);
}

void hlist_add_head(hlist_node *node, hlist_head *head)
{
	hlist_node *first = head->first;

	node->next = first;
	if (first)
		first->pprev = &node->next;
	head->first = node;
	node->pprev = &head->first;
}

void hlist_add_before(hlist_node *node, hlist_node *next)
{
	// Copied before next->pprev changes, because the last step writes through it to point the
	// former predecessor, or the head, at node.
	node->pprev = next->pprev;
	node->next = next;
	next->pprev = &node->next;
	*node->pprev = node;
}

// Here next is the node being inserted, and node is the one already on the list.
void hlist_add_after(hlist_node *node, hlist_node *next)
{
	next->next = node->next;
	node->next = next;
	next->pprev = &node->next;
	if (next->next)
		next->next->pprev = &next->next;
}

void hlist_add_fake(hlist_node *node)
{
	// Pointing pprev at its own next makes the node count as listed, and hlist_del_init then
	// writes only inside the node.
	node->pprev = &node->next;
}

void hlist_move_list(hlist_head *old, hlist_head *new_head)
{
	new_head->first = old->first;
	// The first node's pprev still holds the address of the old head's pointer.
	if (new_head->first)
		new_head->first->pprev = &new_head->first;
	old->first = nullptr;
}

} // extern "C"
