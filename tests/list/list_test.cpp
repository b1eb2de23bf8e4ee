// SPDX-License-Identifier: MIT
#include <camutil/list.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the circular doubly linked list with five lettered items, comparing the lists read
// back as strings after each operation. The reader walks both ways, so a wrong prev link fails a
// test even when the forward order is right. The node must remain the first member, because list
// pointers are cast directly to items.
struct Item {
	list_head node;
	char name;
};

// Reads a list as the names of its items, checking both directions agree.
std::string names(const list_head *head)
{
	std::string forward, backward;
	for (const list_head *p = head->next; p != head; p = p->next)
		forward += reinterpret_cast<const Item *>(p)->name;
	// Walking backwards meets the last item first, so each name is put in front and both strings
	// should come out in the same order.
	for (const list_head *p = head->prev; p != head; p = p->prev)
		backward.insert(backward.begin(), reinterpret_cast<const Item *>(p)->name);
	EXPECT_EQ(forward, backward) << "prev links disagree with next links";
	return forward;
}

class ListTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		INIT_LIST_HEAD(&head);
		INIT_LIST_HEAD(&other);
		for (int i = 0; i < 5; ++i)
			items[i].name = static_cast<char>('A' + i);
	}
	// Appends to whatever the list already holds. Letters must lie within A to E, as they index
	// items.
	void fill(list_head *list, const char *which)
	{
		for (const char *c = which; *c; ++c)
			list_add_tail(&items[*c - 'A'].node, list);
	}
	list_head *at(char name) { return &items[name - 'A'].node; }

	list_head head, other;
	Item items[5];
};

TEST_F(ListTest, AddPutsAtFrontAndAddTailAtBack)
{
	list_add(at('B'), &head);
	list_add(at('A'), &head);
	list_add_tail(at('C'), &head);
	EXPECT_EQ(names(&head), "ABC");
	EXPECT_TRUE(list_is_last(at('C'), &head));
	EXPECT_FALSE(list_is_last(at('B'), &head));
}

TEST_F(ListTest, DelPoisonsAndDelInitLeavesAnEmptyList)
{
	fill(&head, "ABC");
	list_del(at('B'));
	EXPECT_EQ(names(&head), "AC");
	EXPECT_EQ(reinterpret_cast<uintptr_t>(at('B')->next), 0x00100100u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(at('B')->prev), 0x00200200u);

	list_del_init(at('A'));
	EXPECT_EQ(names(&head), "C");
	EXPECT_TRUE(list_empty(at('A')));
}

TEST_F(ListTest, EmptinessPredicates)
{
	EXPECT_TRUE(list_empty(&head));
	EXPECT_TRUE(list_empty_careful(&head));
	EXPECT_FALSE(list_is_singular(&head));

	fill(&head, "A");
	EXPECT_FALSE(list_empty(&head));
	EXPECT_TRUE(list_is_singular(&head));
	fill(&head, "B");
	EXPECT_FALSE(list_is_singular(&head));

	// next points home but prev does not: only the careful test notices.
	list_head half;
	half.next = &half;
	half.prev = at('A');
	EXPECT_TRUE(list_empty(&half));
	EXPECT_FALSE(list_empty_careful(&half));
}

TEST_F(ListTest, ReplaceKeepsOldLinksUnlessInit)
{
	fill(&head, "ABC");
	list_replace(at('B'), at('D'));
	EXPECT_EQ(names(&head), "ADC");
	// B can no longer be reached from the head, yet its own pointers still lead into the list.
	EXPECT_EQ(at('B')->next, at('C')) << "old links are left unchanged";

	list_replace_init(at('D'), at('E'));
	EXPECT_EQ(names(&head), "AEC");
	EXPECT_TRUE(list_empty(at('D')));
}

TEST_F(ListTest, MoveAndRotate)
{
	fill(&head, "ABC");
	fill(&other, "D");
	list_move(at('C'), &other);
	EXPECT_EQ(names(&head), "AB");
	EXPECT_EQ(names(&other), "CD");
	list_move_tail(at('A'), &other);
	EXPECT_EQ(names(&other), "CDA");

	// Rotation takes the first entry to the back: C leaves the front of CDA, giving DAC.
	list_rotate_left(&other);
	EXPECT_EQ(names(&other), "DAC");
	list_head empty;
	INIT_LIST_HEAD(&empty);
	list_rotate_left(&empty);
	EXPECT_TRUE(list_empty_careful(&empty));
}

TEST_F(ListTest, SpliceKeepsOrderAndLeavesSourceHeadStale)
{
	fill(&head, "AB");
	fill(&other, "CD");
	list_splice(&other, &head);
	EXPECT_EQ(names(&head), "CDAB");
	// The source head must be initialised again before it is reused, because C and D no longer
	// link back to it.
	EXPECT_EQ(other.next, at('C'))
		<< "plain splice leaves the source head pointing at the entries";
}

TEST_F(ListTest, SpliceTailAppendsInOrder)
{
	fill(&head, "AB");
	fill(&other, "CD");
	list_splice_tail_init(&other, &head);
	EXPECT_EQ(names(&head), "ABCD");
	EXPECT_TRUE(list_empty_careful(&other));
}

TEST_F(ListTest, SplicesOfAnEmptyListTouchNothing)
{
	fill(&head, "AB");
	// An empty head points at itself, so splicing it without a check would link the head into the
	// list as if it were an entry. The saved ends show that neither link of head moved.
	list_head *first = head.next, *last = head.prev;
	list_splice(&other, &head);
	list_splice_tail(&other, &head);
	list_splice_init(&other, &head);
	list_splice_tail_init(&other, &head);
	EXPECT_EQ(names(&head), "AB");
	EXPECT_EQ(head.next, first);
	EXPECT_EQ(head.prev, last);
	EXPECT_TRUE(list_empty_careful(&other));
}

TEST_F(ListTest, CutPosition)
{
	struct Case {
		const char *what;
		const char *start;
		char cut_at; // '@' is head itself
		const char *list_after;
		const char *head_after;
	};
	// Cutting ABCD at B moves A and B, and the E that other held is lost from it. In the two
	// stranger cases E is not on head, so the cut is refused and other still reads E.
	const Case cases[] = {
		{"cut after the second entry", "ABCD", 'B', "AB", "CD"},
		{"cut at the last entry moves all", "ABC", 'C', "ABC", ""},
		{"cut at head empties list, keeps head", "ABC", '@', "", "ABC"},
		{"singular list, entry is the one", "A", 'A', "A", ""},
		{"singular list, entry is a stranger", "A", 'E', "E", "A"},
		{"empty head does nothing", "", 'E', "E", ""},
	};
	for (const Case &c : cases) {
		// Each case leaves both heads and the item links changed, so the lists are emptied before
		// refilling.
		SetUp();
		fill(&head, c.start);
		// list starts with an entry of its own: a cut overwrites it rather
		// than joining it, and a refused cut leaves it alone.
		fill(&other, "E");
		// The '@' marker must not reach at(), where it would give index -1.
		list_cut_position(&other, &head, c.cut_at == '@' ? &head : at(c.cut_at));
		EXPECT_EQ(names(&other), c.list_after) << c.what;
		EXPECT_EQ(names(&head), c.head_after) << c.what;
	}
}

} // namespace
