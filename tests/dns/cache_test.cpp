// SPDX-License-Identifier: MIT
// The address cache: shuffled order, merging of later replies, expiry.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/random.h"
#include "dns/cache.h"
#include "dns/resolver.h"

namespace {

using camutil::dns::AddressCache;

std::vector<long> draws;
std::size_t next_draw = 0;
// Stands in for the random source and replays draws in a loop. draws must not be empty, since its
// size is the divisor, and a script of several values needs next_draw set back to 0 first.
long scripted()
{
	return draws[next_draw++ % draws.size()];
}

AddressCache empty_cache(int32_t now = 1000)
{
	AddressCache c;
	camutil::dns::reset_cache(c, now);
	return c;
}

std::vector<uint32_t> cached(const AddressCache &c)
{
	return std::vector<uint32_t>(c.addrs, c.addrs + c.addr_count);
}

TEST(DnsCache, ShuffleTakesTheNextFreeSlotCyclically)
{
	struct Row {
		const char *what;
		std::vector<long> draws;
		std::vector<uint32_t> expected;
	};
	// Each output slot k takes decoded[draw % 3], or the next unused entry after it, wrapping
	// round. Draws 1, 1, 1 give 22, then 33 because 22 is taken, then 11 after the wrap; draws 5,
	// 3, 4 reduce to 2, 0, 1 and give 33, 11, 22.
	const Row rows[] = {
		{"identity", {0, 1, 2}, {11, 22, 33}},
		{"same draw walks on", {1, 1, 1}, {22, 33, 11}},
		{"draw beyond k wraps by modulo", {5, 3, 4}, {33, 11, 22}},
	};
	const uint32_t decoded[] = {11, 22, 33};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		draws = row.draws;
		next_draw = 0;
		AddressCache c = empty_cache();
		EXPECT_EQ(camutil::dns::merge_addresses(c, decoded, 3, scripted), 3u);
		EXPECT_EQ(cached(c), row.expected);
	}
}

TEST(DnsCache, MergeSkipsZerosAndKnownAddressesAndStopsWhenFull)
{
	// A single 0 keeps source order whatever next_draw holds, so the expected lists can be written
	// out directly.
	draws = {0};
	AddressCache c = empty_cache();
	const uint32_t first[] = {1, 0, 2, 2, 3, 4, 5, 6};
	// Repeats inside one reply are kept; the zero is not.
	EXPECT_EQ(camutil::dns::merge_addresses(c, first, 8, scripted), 7u);
	EXPECT_EQ(cached(c), (std::vector<uint32_t>{1, 2, 2, 3, 4, 5, 6}));
	const uint32_t second[] = {3, 9, 10};
	// 3 is already cached and 9 takes the eighth and last place, so 10 is dropped and the count is
	// 1. Merging the same reply again adds nothing.
	EXPECT_EQ(camutil::dns::merge_addresses(c, second, 3, scripted), 1u);
	EXPECT_EQ(cached(c), (std::vector<uint32_t>{1, 2, 2, 3, 4, 5, 6, 9}));
	EXPECT_EQ(camutil::dns::merge_addresses(c, second, 3, scripted), 0u);
}

TEST(DnsCache, HandsOutEachAddressOnceWithinAnHour)
{
	draws = {0};
	AddressCache c = empty_cache(1000);
	const uint32_t decoded[] = {7, 8};
	camutil::dns::merge_addresses(c, decoded, 2, scripted);
	EXPECT_FALSE(camutil::dns::cache_spent(c, 1000));
	EXPECT_EQ(camutil::dns::next_address(c, 1000), 7u);
	EXPECT_EQ(camutil::dns::next_address(c, 1001), 8u);
	EXPECT_EQ(camutil::dns::next_address(c, 1001), 0u);
	EXPECT_TRUE(camutil::dns::cache_spent(c, 1001));

	// The age limit is tested with 8 still unused: at 3599 seconds 7 is handed out, at 3600 the
	// entry counts as spent and yields 0.
	AddressCache old = empty_cache(1000);
	camutil::dns::merge_addresses(old, decoded, 2, scripted);
	EXPECT_EQ(camutil::dns::next_address(old, 1000 + 3599), 7u);
	EXPECT_EQ(camutil::dns::next_address(old, 1000 + 3600), 0u);
	EXPECT_TRUE(camutil::dns::cache_spent(old, 1000 + 3600));

	// An entry that never got an address is spent at once.
	EXPECT_TRUE(camutil::dns::cache_spent(empty_cache(), 1000));
}

TEST(DnsCache, RandomShuffleIsAPermutation)
{
	const uint32_t decoded[] = {1, 2, 3, 4, 5, 6, 7, 8};
	for (int round = 0; round < 50; ++round) {
		AddressCache c = empty_cache();
		camutil::dns::merge_addresses(c, decoded, 8, camutil::dns::shuffle_draw);
		std::vector<uint32_t> got = cached(c);
		// Sorting removes the order, so a lost or doubled address shows up whatever the shuffle
		// drew.
		std::sort(got.begin(), got.end());
		ASSERT_EQ(got, std::vector<uint32_t>(decoded, decoded + 8));
	}
}

std::vector<uint32_t> shuffled_eight()
{
	const uint32_t decoded[] = {1, 2, 3, 4, 5, 6, 7, 8};
	AddressCache c = empty_cache();
	camutil::dns::merge_addresses(c, decoded, 8, camutil::dns::shuffle_draw);
	return cached(c);
}

// The same eight-address answer in three processes (forked, so they start
// from one state): each seeds on its own, so not all pick the same order
// (all three alike by chance: about 6e-10).
TEST(DnsCache, ProcessesShuffleDifferently)
{
	std::vector<std::vector<uint32_t>> orders;
	for (int child = 0; child < 3; ++child) {
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		pid_t pid = fork();
		if (pid == 0) {
			std::vector<uint32_t> order = shuffled_eight();
			ssize_t n = write(fds[1], order.data(), order.size() * sizeof(uint32_t));
			// _exit keeps the child from running the rest of the tests or flushing stdio buffers
			// copied from the parent.
			_exit(n == ssize_t(order.size() * sizeof(uint32_t)) ? 0 : 1);
		}
		// With the parent's write end closed, a child that dies before writing makes read return 0
		// instead of blocking forever.
		close(fds[1]);
		std::vector<uint32_t> order(8);
		ASSERT_EQ(read(fds[0], order.data(), 8 * sizeof(uint32_t)),
			  ssize_t(8 * sizeof(uint32_t)));
		close(fds[0]);
		int status = 0;
		waitpid(pid, &status, 0);
		orders.push_back(order);
	}
	EXPECT_FALSE(orders[0] == orders[1] && orders[1] == orders[2]);
}

// A seed makes the order repeatable, and the application's own random()
// sequence is not touched.
TEST(DnsCache, SeededShuffleRepeatsAndLeavesRandomAlone)
{
	srandom(7);
	long expected = random();
	// Rewinds random() so its next value is again expected; a shuffle that drew from it would
	// shift the sequence and fail the last check.
	srandom(7);
	camutil::set_random_seed(42);
	std::vector<uint32_t> first = shuffled_eight();
	camutil::set_random_seed(42);
	EXPECT_EQ(shuffled_eight(), first);
	EXPECT_EQ(random(), expected);
	camutil::set_random_seed(0);
}

} // namespace
