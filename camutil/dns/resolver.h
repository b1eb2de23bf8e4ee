/* SPDX-License-Identifier: MIT */
/*
 * Internals of the asynchronous resolver, reachable from the tests.
 */
#ifndef CAMUTIL_DNS_RESOLVER_H
#define CAMUTIL_DNS_RESOLVER_H

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include <camutil/dns.h>
#include <camutil/list.h>

#include "dns/cache.h"

namespace camutil::dns {

constexpr std::size_t kDomainSize = 128;
constexpr int kTimeoutSeconds = 5; // one tick a second
constexpr int kMaxSent = 5;        // three provider servers and two fallbacks
// Datagrams read per readable event: enough to outrun a flood, few enough
// that one socket cannot hold the loop.
constexpr int kDrainLimit = 64;

struct SentQuery {
	uint32_t server;
	uint16_t id;
	bool answered; // a server gets one datagram, so one reply counts
};

struct dns_query_entry {
	list_head node;
	int fd;
	int sock_handle;
	int timer_handle;
	int8_t pending;
	char domain[kDomainSize];
	int question_len;
	int timeout_left; // seconds
	int last_error;   // code of the last error reply, 0 while none came
	bool sent_any;    // a datagram of this query has left (first or resend)
	AddressCache cache;
	dns_success_cb on_success;
	dns_failure_cb on_failure;
	uint32_t user_data;
	int sent_count;
	SentQuery sent[kMaxSent];
};

// The operations behind the C entry points of <camutil/dns.h>
// (resolver_c.cpp), with the same arguments and results.
int list_init();
void set_server_provider(get_dns_server_fn provider);
int start_lookup(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		 uint32_t user_data);
// dns_query_stop, or dns_query_free with release.
int end_lookup(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
	       uint32_t user_data, bool release);

// dns_query_start once the name is plain and the provider has named the
// servers: hands out the key's next cached address while the servers are the
// last ones asked, else (re)starts the key's query to them and the fallbacks.
// 0 with *sent the entry whose query is in flight (null when the cache
// answered), or DNS_ERR_NO_MEMORY. Registering with the loop is the
// caller's.
int start_query(const char *plain, dns_success_cb on_success, dns_failure_cb on_failure,
		uint32_t user_data, const uint32_t servers[3], dns_query_entry **sent);

// Entry of a key, or null. Callers hold the resolver lock.
dns_query_entry *dns_find_query(const char *name, dns_success_cb on_success,
				dns_failure_cb on_failure, uint32_t user_data);
void dns_query_cancel(dns_query_entry *entry);
uint32_t dns_next_address(dns_query_entry *entry);
void dns_query_on_reply(int fd);

enum class Verdict {
	kIgnored,  // not a reply to this query: the server's slot stays open
	kFailed,   // a reply that brings no address; code says why
	kAnswered, // addresses merged into the cache
};
struct ReplyResult {
	Verdict verdict;
	int code;
};
// What one datagram from `from` means for the entry's query: matches it to a
// server's slot, checks the question, merges the addresses. No I/O and no
// callback.
ReplyResult take_datagram(dns_query_entry *entry, const unsigned char *pkt, std::size_t len,
			  const sockaddr_in &from);
// Acts on take_datagram's verdict: records an error and ends the query once
// no reply is pending, hands the first address of a query to on_success.
// False when the query no longer waits or a callback ran (it may have freed
// the entry): the caller reads no further datagrams for it then.
bool handle_datagram(dns_query_entry *entry, const unsigned char *pkt, std::size_t len,
		     const sockaddr_in &from);
void dns_query_tick(void *arg);
void dns_purge_queries(void *arg);

// The draw of the cache's shuffle: the library's own generator, seeded per
// process, so that cameras do not all pick the same first address.
long shuffle_draw();

// The two fallback resolvers in network order (0 for none).
void fallback_servers(uint32_t out[2]);

// Test seam: the clock of the cache (whole seconds of CLOCK_BOOTTIME unless
// replaced; null restores it). Returns the source it replaced, so a test
// can put back whatever it found.
using UptimeSource = int32_t (*)();
UptimeSource set_uptime_source(UptimeSource source);

// How a query's datagrams leave: UDP over a socket of the entry's own,
// unless a test or the fuzzer records them instead.
struct QueryTransport {
	// The entry's socket (non-blocking, close-on-exec, never 0), or -1.
	int (*open)();
	// The first datagram of name to server over fd with a fresh ID, stored
	// in *id whether or not it left: 0 if it left, else -1.
	int (*send_first)(const char *name, uint32_t server, int fd, uint16_t *id);
	// The same question again with the first one's ID: a retransmission.
	int (*send_again)(const char *name, uint32_t server, int fd, uint16_t id);
};

// Test seam: replaces the transport; returns the one it replaced.
QueryTransport set_query_transport(QueryTransport transport);

// Test seam: number of entries on the list.
int query_count();

// Addresses the key's entry can still hand out without a new query (0 when
// it has none or no entry).
int cached_left(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		uint32_t user_data);

} // namespace camutil::dns

#endif
