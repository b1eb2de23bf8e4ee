// SPDX-License-Identifier: MIT
// Probes from several threads at once: each call has its own socket and sees
// every ARP frame on the link, so each must keep to its own answer.
#include <camutil/netcheck.h>

#include "netns_pair.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace nctest;

namespace {

TEST(ArpConcurrency, SimultaneousProbesKeepTheirOwnAnswers)
{
	NetnsPair net;
	std::string why;
	if (!net.create(why))
		GTEST_SKIP() << "cannot build the namespace pair: " << why;

	const uint32_t peer = ip(NetnsPair::addr_b);
	const struct {
		uint32_t probed;
		int result;
	} jobs[] = {{peer, 0}, {ip("192.0.2.77"), 1}, {peer, 0}, {ip("192.0.2.78"), 1},
		    {peer, 0}, {ip("192.0.2.79"), 1}};
	std::vector<int> results(std::size(jobs), -2);
	std::vector<Mac> found(std::size(jobs), Mac{});

	std::vector<std::thread> threads;
	for (size_t i = 0; i < std::size(jobs); ++i) {
		threads.emplace_back([&, i] {
			net.on_a([&] {
				for (int round = 0; round < 3 && results[i] != -3; ++round) {
					const int r = arpping_getmac(
						jobs[i].probed, nullptr, found[i].data(),
						ip(NetnsPair::addr_a), net.mac_a.data(),
						NetnsPair::ifname_a, 300);
					results[i] = r == jobs[i].result ? r : -3;
				}
			});
		});
	}
	for (auto &t : threads)
		t.join();
	for (size_t i = 0; i < std::size(jobs); ++i) {
		EXPECT_EQ(results[i], jobs[i].result) << "job " << i;
		if (jobs[i].result == 0) {
			EXPECT_EQ(found[i], net.mac_b) << "job " << i;
		}
	}
}

} // namespace

int main(int argc, char **argv)
{
	enter_user_namespace_if_unprivileged();
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
