// SPDX-License-Identifier: MIT
// The resolver's C entry points: each forwards to its operation in
// resolver.cpp, which does every check itself.
#include <camutil/dns.h>

#include "dns/codec.h"
#include "dns/resolver.h"

using namespace camutil::dns;

extern "C" {

int dns_list_init(void)
{
	return list_init();
}

int register_get_dns_server_handle(get_dns_server_fn provider)
{
	set_server_provider(provider);
	return 0;
}

int dns_query_start(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		    uint32_t user_data)
{
	return start_lookup(name, on_success, on_failure, user_data);
}

int dns_query_stop(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		   uint32_t user_data)
{
	return end_lookup(name, on_success, on_failure, user_data, false);
}

int dns_query_free(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		   uint32_t user_data)
{
	return end_lookup(name, on_success, on_failure, user_data, true);
}

int dns_query_async(const char *name, uint32_t server, int *sock)
{
	return query_async(name, server, sock, nullptr);
}

} // extern "C"
