// SPDX-License-Identifier: MIT
// The resolver against a real DNS server: dnsmasq in the test's private
// network namespace, answering from its generated configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <camutil/dns.h>

#include "tests/dns/camresolve_runner.h"
#include "tests/dns/dnsmasq_fixture.h"
#include "tests/dns/loop_env.h"
#include "tests/dns/reply_builder.h"

using namespace dnstest;

namespace {

const bool registered = register_loop_environment(true);

struct Row {
	const char *name;
	std::set<std::string> addrs; // every address handed out
	std::size_t count;           // how many (the cache keeps eight)
	int code;                    // or the failure
};

std::string range(int prefix, int i)
{
	return "10." + std::to_string(prefix) + ".0." + std::to_string(i);
}

TEST(DnsmasqLookups, AnswersFromARealServer)
{
	SKIP_WITHOUT_NETNS();
	provide_servers({kDnsmasqAddr});
	// Both fallbacks equal the provider's server, so only dnsmasq is asked.
	ASSERT_EQ(dns_set_fallback_servers(kDnsmasqAddr, kDnsmasqAddr), 0);
	std::set<std::string> nine;
	for (int i = 1; i <= 9; ++i)
		nine.insert(range(9, i));
	const std::set<std::string> three = {range(3, 1), range(3, 2), range(3, 3)};
	const Row rows[] = {
		{"one.test", {range(1, 1)}, 1, 0},
		{"three.test", three, 3, 0},
		{"nine.test", nine, 8, 0},
		{"alias1.test", three, 3, 0},               // CNAME -> CNAME -> three A records
		{"missing.test", {}, 0, DNS_ERR_BAD_REPLY}, // NXDOMAIN
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		uint32_t key = fresh_key();
		dns_query_start(row.name, on_success, on_failure, key);
		std::vector<Outcome> got = wait_outcomes(key, 1);
		ASSERT_EQ(got.size(), 1u);
		if (row.code != 0) {
			EXPECT_FALSE(got[0].success);
			EXPECT_EQ(got[0].code, row.code);
			dns_query_free(row.name, on_success, on_failure, key);
			continue;
		}
		ASSERT_TRUE(got[0].success);
		// The rest of the cache is handed out inside the calls; the first
		// call that is not answered at once has started a new query.
		std::multiset<std::string> handed = {dotted(got[0].addr)};
		for (;;) {
			std::size_t before = outcomes(key).size();
			dns_query_start(row.name, on_success, on_failure, key);
			std::vector<Outcome> now = outcomes(key);
			if (now.size() == before ||
			    now[before].thread != std::this_thread::get_id())
				break;
			handed.insert(dotted(now.back().addr));
		}
		dns_query_free(row.name, on_success, on_failure, key);
		EXPECT_EQ(handed.size(), row.count);
		EXPECT_EQ(std::set<std::string>(handed.begin(), handed.end()).size(), row.count)
			<< "no address twice";
		for (const std::string &a : handed)
			EXPECT_EQ(row.addrs.count(a), 1u) << a;
	}
}

// A daemon that closed standard input after start-up: the next socket it
// gets is descriptor 0, which the loop never watches.
TEST(DnsmasqLookups, AnswersWithStandardInputClosed)
{
	SKIP_WITHOUT_NETNS();
	provide_servers({kDnsmasqAddr});
	ASSERT_EQ(dns_set_fallback_servers(kDnsmasqAddr, kDnsmasqAddr), 0);
	int saved = dup(STDIN_FILENO);
	ASSERT_GE(saved, 0);
	close(STDIN_FILENO);
	uint32_t key = fresh_key();
	dns_query_start("one.test", on_success, on_failure, key);
	std::vector<Outcome> got = wait_outcomes(key, 1, std::chrono::seconds(8));
	dup2(saved, STDIN_FILENO);
	close(saved);
	dns_query_free("one.test", on_success, on_failure, key);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success) << "code " << got[0].code;
}

} // namespace

#ifdef CAMRESOLVE_PATH
// The command-line tool, run inside the same namespace against dnsmasq.
TEST(Camresolve, PrintsEveryCachedAddressOrTheFailure)
{
	SKIP_WITHOUT_NETNS();
	const std::string servers = std::string(" --server ") + kDnsmasqAddr + " --fallback " +
				    kDnsmasqAddr + "," + kDnsmasqAddr;
	int status = 0;
	std::string out = run_camresolve("one.test 10.7.7.7" + servers, &status);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "one.test 10.1.0.1\n10.7.7.7 10.7.7.7\n");

	// The options' NAME=VALUE form, after the names.
	out = run_camresolve(std::string("three.test missing.test --server=") + kDnsmasqAddr +
				     " --fallback=" + kDnsmasqAddr + "," + kDnsmasqAddr,
			     &status);
	EXPECT_EQ(status, 1);
	const std::size_t three = out.find("three.test 10.3.0.");
	ASSERT_NE(three, std::string::npos) << out;
	const std::string line = out.substr(three, out.find('\n', three) - three);
	EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 3) << out;
	EXPECT_NE(out.find("missing.test DNS_ERR_BAD_REPLY (1004): the server answered with an "
			   "error or a malformed reply\n"),
		  std::string::npos)
		<< out;

	run_camresolve("--fallback 1.2.3.4 one.test", &status);
	EXPECT_EQ(status, 2) << "a fallback pair needs a comma";
	run_camresolve("", &status);
	EXPECT_EQ(status, 2);
}
#endif
