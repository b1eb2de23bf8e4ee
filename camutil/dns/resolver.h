/*
 * Internals of the asynchronous resolver, reachable from the tests.
 */
#ifndef CAMUTIL_DNS_RESOLVER_H
#define CAMUTIL_DNS_RESOLVER_H

#include <cstdint>

#include <camutil/dns.h>
#include <camutil/list.h>

#include "dns/cache.h"

namespace camdns {

constexpr std::size_t kDomainSize = 128;
constexpr int kTimeoutTicks = 5;
constexpr int kMaxSent = 5;  // three provider servers and two fallbacks

struct SentQuery {
	uint32_t server;
	uint16_t id;
	bool answered;  // a server gets one datagram, so one reply counts
};

struct dns_query_entry {
	list_head node;  // first: the list walk casts nodes to entries
	int fd;
	int sock_handle;
	int timer_handle;
	int8_t pending;
	char domain[kDomainSize];
	int question_len;
	int timeout_left;
	AddressCache cache;
	dns_success_cb on_success;
	dns_failure_cb on_failure;
	uint32_t user_data;
	int sent_count;
	SentQuery sent[kMaxSent];
};

// Entry of a key, or null. Callers hold the resolver lock.
dns_query_entry *dns_find_query(const char *name, dns_success_cb on_success,
				dns_failure_cb on_failure, uint32_t user_data);
void dns_query_cancel(dns_query_entry *entry);
uint32_t dns_next_address(dns_query_entry *entry);
void dns_query_on_reply(int fd);
void dns_query_tick(void *arg);
void dns_purge_queries(void *arg);

// The draw of the cache's shuffle: the library's own generator, seeded per
// process, so that cameras do not all pick the same first address.
long shuffle_draw();

// The two fallback resolvers in network order (0 for none).
void fallback_servers(uint32_t out[2]);

// Test seam: the clock of the cache (whole seconds of CLOCK_BOOTTIME unless
// replaced; null restores it).
void set_uptime_source(int32_t (*source)());

// Test seam: number of entries on the list.
int query_count();

}  // namespace camdns

#endif
