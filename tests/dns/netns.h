/* SPDX-License-Identifier: MIT */
// A private user + network namespace for the whole test process, with only
// a loopback interface: servers can bind port 53 without root, nothing can
// clash with the host's resolver, and no datagram can leave the namespace.
#ifndef TESTS_DNS_NETNS_H
#define TESTS_DNS_NETNS_H

#include <string>

namespace dnstest {

// Must run while the process has a single thread. Returns false with the
// reason when namespaces are unavailable.
bool enter_private_netns(std::string *why);

// For a process that cannot unshare itself because it has threads already
// (user-mode emulation runs threads of its own): runs the same command line
// again under unshare(1), through the emulator words given (may be empty).
// Returns only on failure. The new process finds itself inside and only
// brings lo up.
void reexec_in_private_netns(const char *emulator);

} // namespace dnstest

#endif
