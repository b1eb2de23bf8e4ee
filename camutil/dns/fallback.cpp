// SPDX-License-Identifier: MIT
// The two fallback resolvers asked after the provider's servers. The build
// sets the default pair; daemons (and every test) may replace it.
#include "base/mutex_guard.h"
#include "dns/resolver.h"

#include <arpa/inet.h>

#ifndef CAMUTIL_DNS_FALLBACK_PRIMARY
#error "CAMUTIL_DNS_FALLBACK_PRIMARY comes from camutil/dns/CMakeLists.txt"
#endif

namespace camutil::dns {

namespace {

uint32_t parse_default(const char *text)
{
	in_addr a{};
	return (text[0] != '\0' && inet_pton(AF_INET, text, &a) == 1) ? a.s_addr : 0;
}

// The pair changes as a whole; its own small lock keeps the setter free of
// the loop's and the resolver's lock order.
pthread_mutex_t pair_lock = PTHREAD_MUTEX_INITIALIZER;
bool pair_known = false; // false until the defaults are parsed or replaced
uint32_t pair[2];

} // namespace

void fallback_servers(uint32_t out[2])
{
	camutil::MutexGuard guard(pair_lock);
	if (!pair_known) {
		pair[0] = parse_default(CAMUTIL_DNS_FALLBACK_PRIMARY);
		pair[1] = parse_default(CAMUTIL_DNS_FALLBACK_SECONDARY);
		pair_known = true;
	}
	out[0] = pair[0];
	out[1] = pair[1];
}

} // namespace camutil::dns

extern "C" int dns_set_fallback_servers(const char *primary, const char *secondary)
{
	in_addr a{}, b{};
	if (primary != nullptr && inet_pton(AF_INET, primary, &a) != 1)
		return -1;
	if (secondary != nullptr && inet_pton(AF_INET, secondary, &b) != 1)
		return -1;
	camutil::MutexGuard guard(camutil::dns::pair_lock);
	camutil::dns::pair[0] = a.s_addr;
	camutil::dns::pair[1] = b.s_addr;
	camutil::dns::pair_known = true;
	return 0;
}
