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

}  // namespace dnstest

#endif
