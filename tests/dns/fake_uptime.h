/* SPDX-License-Identifier: MIT */
// The cache's clock under a test's control for one scope: whatever source
// was in place comes back at the end, even when an assertion ends the test
// early.
#ifndef TESTS_DNS_FAKE_UPTIME_H
#define TESTS_DNS_FAKE_UPTIME_H

#include <cstdint>

#include "dns/resolver.h"

namespace dnstest {

class FakeUptime {
public:
	explicit FakeUptime(int32_t start)
	{
		now_ = start;
		previous_ = camutil::dns::set_uptime_source(read);
	}
	~FakeUptime() { camutil::dns::set_uptime_source(previous_); }
	FakeUptime(const FakeUptime &) = delete;
	FakeUptime &operator=(const FakeUptime &) = delete;

	void advance(int32_t seconds) { now_ += seconds; }
	int32_t now() const { return now_; }

private:
	static int32_t read() { return now_; }

	static inline int32_t now_ = 0;
	camutil::dns::UptimeSource previous_;
};

} // namespace dnstest

#endif
