// SPDX-License-Identifier: MIT
#include <camutil/list.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds short chains from four lettered entries and compares them, read back as strings such as
// "ABC", after each hlist operation. The reader checks the back links as it walks, so a test of
// order also tests pprev. The node has to stay the first member, because the reader casts a node
// pointer straight to its entry.
struct Entry {
	hlist_node node;
	char name;
};

// Reads a chain as names, checking every pprev points at the link before it.
std::string chain(const hlist_head *head)
{
	std::string out;
	// pprev holds the address of the pointer that leads to a node, not of the previous node:
	// &head->first for the first one, &n->next of its predecessor for the others.
	hlist_node *const *link = &head->first;
	for (const hlist_node *n = head->first; n; n = n->next) {
		EXPECT_EQ(n->pprev, link)
			<< "pprev of " << reinterpret_cast<const Entry *>(n)->name;
		out += reinterpret_cast<const Entry *>(n)->name;
		link = &n->next;
	}
	return out;
}

class HlistTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (int i = 0; i < 4; ++i) {
			INIT_HLIST_NODE(&e[i].node);
			e[i].name = static_cast<char>('A' + i);
		}
	}
	hlist_node *at(char c) { return &e[c - 'A'].node; }

	hlist_head head{nullptr};
	hlist_head other{nullptr};
	Entry e[4];
};

TEST_F(HlistTest, AddHeadBeforeAndAfter)
{
	hlist_add_head(at('C'), &head);
	hlist_add_head(at('A'), &head);
	EXPECT_EQ(chain(&head), "AC");
	hlist_add_before(at('B'), at('C'));
	EXPECT_EQ(chain(&head), "ABC");
	hlist_add_after(at('C'), at('D'));
	EXPECT_EQ(chain(&head), "ABCD");
}

TEST_F(HlistTest, AddAfterInTheMiddleFixesTheFollower)
{
	hlist_add_head(at('C'), &head);
	hlist_add_head(at('A'), &head);
	// C's pprev must move from A's next field to B's, which chain() verifies.
	hlist_add_after(at('A'), at('B'));
	EXPECT_EQ(chain(&head), "ABC");
}

TEST_F(HlistTest, DelPoisonsAndDelInitUnhashes)
{
	hlist_add_head(at('C'), &head);
	hlist_add_head(at('B'), &head);
	hlist_add_head(at('A'), &head);
	hlist_del(at('B'));
	EXPECT_EQ(chain(&head), "AC");
	EXPECT_EQ(reinterpret_cast<uintptr_t>(at('B')->next), 0x00100100u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(at('B')->pprev), 0x00200200u);

	hlist_del_init(at('A'));
	EXPECT_EQ(chain(&head), "C");
	EXPECT_TRUE(hlist_unhashed(at('A')));
	EXPECT_EQ(at('A')->next, nullptr);
}

TEST_F(HlistTest, DelInitOfAnUnhashedNodeChangesNothing)
{
	hlist_node *sentinel = at('D');
	at('A')->next = sentinel; // pprev is null: the node counts as unhashed
	hlist_del_init(at('A'));
	EXPECT_EQ(at('A')->next, sentinel);
}

TEST_F(HlistTest, FakeNodeCountsAsHashed)
{
	EXPECT_TRUE(hlist_unhashed(at('A')));
	hlist_add_fake(at('A'));
	EXPECT_FALSE(hlist_unhashed(at('A')));
	// Pointing pprev at the node's own next makes it non-null without any list.
	EXPECT_EQ(at('A')->pprev, &at('A')->next);
}

TEST_F(HlistTest, MoveList)
{
	hlist_add_head(at('B'), &head);
	hlist_add_head(at('A'), &head);
	hlist_move_list(&head, &other);
	EXPECT_TRUE(hlist_empty(&head));
	EXPECT_EQ(chain(&other), "AB");

	hlist_head empty{nullptr};
	// The target starts non-empty to show that moving an empty chain still overwrites it, leaving
	// C unreachable.
	hlist_head target{at('C')};
	hlist_move_list(&empty, &target);
	EXPECT_TRUE(hlist_empty(&empty));
	EXPECT_TRUE(hlist_empty(&target));
}

} // namespace
