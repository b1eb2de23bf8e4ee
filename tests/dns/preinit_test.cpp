// SPDX-License-Identifier: MIT
// What the resolver does when dns_list_init has not run: no crash, numeric
// names and argument errors as usual, everything else refused unsent.
#include <gtest/gtest.h>

#include <vector>

#include <camutil/dns.h>

#include "tests/dns/reply_builder.h"

namespace {

std::vector<uint32_t> answered;
std::vector<int> failed;
void ok(uint32_t addr, uint32_t)
{
	answered.push_back(addr);
}
void fail(uint32_t, int code)
{
	failed.push_back(code);
}
int provider(uint32_t *a, uint32_t *b, uint32_t *c)
{
	*a = dnstest::ip("127.0.0.1");
	*b = *c = 0;
	return 0;
}

TEST(DnsBeforeInit, RefusesWithoutSendingOrCrashing)
{
	register_get_dns_server_handle(provider);
	dns_set_fallback_servers("127.0.0.4", "127.0.0.5");
	EXPECT_EQ(dns_query_start("10.0.0.1", ok, fail, 1), 0);
	EXPECT_EQ(answered, std::vector<uint32_t>{dnstest::ip("10.0.0.1")});
	EXPECT_EQ(dns_query_start(nullptr, ok, fail, 1), 0);
	EXPECT_EQ(dns_query_start("cam.example", ok, fail, 1), 0);
	EXPECT_EQ(failed, (std::vector<int>{DNS_ERR_PARAM, DNS_ERR_NO_SERVER}));
	EXPECT_EQ(dns_query_stop("cam.example", ok, fail, 1), -1);
	EXPECT_EQ(dns_query_free("cam.example", ok, fail, 1), -1);
}

} // namespace
