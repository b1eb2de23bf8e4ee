// SPDX-License-Identifier: MIT
// Lock order under load: the loop dispatches replies and ticks (its lock,
// then the resolver's) while four threads start, stop and free overlapping
// keys (which must take the same two locks in the same order).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <camutil/dns.h>

#include "tests/dns/fake_dns_server.h"
#include "tests/dns/loop_env.h"

using namespace dnstest;
using namespace std::chrono_literals;

namespace {

const bool registered = register_loop_environment(false);

const char *const kNames[] = {"a.example", "b.example"};
std::atomic<int> successes{0}, failures{0};

void count_success(uint32_t, uint32_t user_data)
{
	++successes;
	// Now and then a callback frees its own entry from inside the loop.
	if (user_data == 3)
		dns_query_free(kNames[0], count_success, nullptr, user_data);
}
void count_failure(uint32_t, int)
{
	++failures;
}

TEST(DnsStress, FourThreadsAgainstTheLoopNeverDeadlock)
{
	SKIP_WITHOUT_NETNS();
	FakeDnsServer server("127.0.0.1");
	ASSERT_TRUE(server.ok());
	server.set_responder([](const Query &q) {
		Answer a;
		a.bytes = FakeDnsServer::reply_with(q, {"10.0.0.1", "10.0.0.2"});
		return std::vector<Answer>{a};
	});
	provide_servers({"127.0.0.1"});
	ASSERT_EQ(dns_set_fallback_servers(nullptr, nullptr), 0);

	std::atomic<bool> stop{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t) {
		threads.emplace_back([t, &stop] {
			std::minstd_rand rng(static_cast<unsigned>(t) + 1);
			while (!stop.load()) {
				const char *name = kNames[rng() % 2];
				uint32_t user_data = static_cast<uint32_t>(rng() % 4);
				dns_failure_cb fail = (rng() % 2) != 0 ? count_failure : nullptr;
				switch (rng() % 4) {
				case 0:
				case 1:
					dns_query_start(name, count_success, fail, user_data);
					break;
				case 2:
					dns_query_stop(name, count_success, fail, user_data);
					break;
				default:
					dns_query_free(name, count_success, fail, user_data);
					break;
				}
			}
		});
	}
	std::this_thread::sleep_for(1500ms);
	stop = true;
	for (std::thread &t : threads)
		t.join();
	for (const char *name : kNames)
		for (uint32_t user_data = 0; user_data < 4; ++user_data)
			for (dns_failure_cb fail :
			     {static_cast<dns_failure_cb>(nullptr), count_failure})
				dns_query_free(name, count_success, fail, user_data);
	EXPECT_GT(server.queries().size(), 0u);

	// The loop still serves new queries (from a server without the
	// backlog the stress left behind).
	FakeDnsServer fresh("127.0.0.2");
	ASSERT_TRUE(fresh.ok());
	fresh.set_responder([](const Query &q) {
		Answer a;
		a.bytes = FakeDnsServer::reply_with(q, {"10.0.0.3"});
		return std::vector<Answer>{a};
	});
	provide_servers({"127.0.0.2"});
	uint32_t key = fresh_key();
	dns_query_start("after.example", on_success, on_failure, key);
	std::vector<Outcome> got = wait_outcomes(key, 1, 20s);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success);
	dns_query_free("after.example", on_success, on_failure, key);
}

} // namespace
