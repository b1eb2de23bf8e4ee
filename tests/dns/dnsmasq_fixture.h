/* SPDX-License-Identifier: MIT */
// dnsmasq on one loopback address of the test's private namespace, with a
// generated configuration: no system file is read, and names under ".test"
// are answered locally (unknown ones with NXDOMAIN).
#ifndef TESTS_DNS_DNSMASQ_FIXTURE_H
#define TESTS_DNS_DNSMASQ_FIXTURE_H

#include <string>
#include <sys/types.h>

namespace dnstest {

constexpr const char *kDnsmasqAddr = "127.0.0.10";

class Dnsmasq {
public:
	Dnsmasq() = default;
	~Dnsmasq();
	Dnsmasq(const Dnsmasq &) = delete;
	Dnsmasq &operator=(const Dnsmasq &) = delete;

	// Starts the server and waits until it answers; false with the reason.
	bool start(std::string *why);

private:
	pid_t pid_ = -1;
	std::string dir_;
};

} // namespace dnstest

#endif
