// SPDX-License-Identifier: MIT
// Asynchronous lookups on the event loop, one cache entry per request key.
#include "dns/resolver.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <camutil/inet.h>
#include <camutil/netcheck.h>

#include "base/fd.h"
#include "base/list_walk.h"
#include "base/loop_lock.h"
#include "base/mutex_guard.h"
#include "base/random.h"
#include "base/socket.h"
#include "dns/codec.h"

namespace camutil::dns {

namespace {

struct dns_state {
	list_head query_list = {&query_list, &query_list};
	// Statically initialised, so calls before dns_list_init find a lock.
	pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
	std::atomic<get_dns_server_fn> get_dns_server{nullptr};
	uint32_t last_servers[3] = {0, 0, 0};
	std::atomic<int> initialised{0};
};

dns_state state;

int open_udp_socket()
{
	return camutil::fd_above_zero(
		socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

int send_first_over_udp(const char *name, uint32_t server, int fd, uint16_t *id)
{
	*id = next_query_id();
	return send_query_with_id(name, server, fd, *id);
}

// Read and replaced under the resolver lock, as every send runs under it.
QueryTransport transport = {open_udp_socket, send_first_over_udp, send_query_with_id};

std::atomic<UptimeSource> uptime_source{nullptr};

// Seconds since boot, the clock of the cache. The same clock sysinfo's
// uptime reads, but without its cost: a cached answer is a few locks and a
// list search, and sysinfo alone would take longer than all of that.
int32_t boot_seconds()
{
	timespec ts{};
	if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
		return get_sys_uptime();
	return static_cast<int32_t>(ts.tv_sec);
}

int32_t uptime()
{
	UptimeSource source = uptime_source.load(std::memory_order_relaxed);
	return source != nullptr ? source() : boot_seconds();
}

// The loop thread holds the loop's lock and then takes ours inside every
// reply, tick and purge. A caller on another thread would take ours and then
// the loop's (to register or cancel), so it takes the loop's first: one
// order everywhere. On the loop thread the loop's lock is recursive.
class CallerLock {
public:
	CallerLock() : loop_locked_(inet_loop_lock() == 0) { pthread_mutex_lock(&state.lock); }
	~CallerLock()
	{
		pthread_mutex_unlock(&state.lock);
		if (loop_locked_)
			inet_loop_unlock();
	}
	CallerLock(const CallerLock &) = delete;
	CallerLock &operator=(const CallerLock &) = delete;

private:
	bool loop_locked_;
};

bool name_fits(const char *name)
{
	return std::strlen(name) < kDomainSize;
}

// The name as it is sent and keyed: one trailing dot dropped, so that a fully
// qualified name is no empty last label and "host." and "host" share an entry.
void plain_name(const char *name, char out[kDomainSize])
{
	std::size_t n = std::strlen(name);
	if (n > 1 && name[n - 1] == '.')
		--n;
	std::memcpy(out, name, n);
	out[n] = '\0';
}

void reset_query(dns_query_entry *e)
{
	e->fd = -1;
	e->sock_handle = -1;
	e->timer_handle = -1;
	e->pending = 0;
	reset_cache(e->cache, uptime());
	e->timeout_left = kTimeoutSeconds;
	e->last_error = 0;
	e->sent_any = false;
	e->sent_count = 0;
	std::memset(e->sent, 0, sizeof e->sent);
}

dns_query_entry *create_entry(const char *name, dns_success_cb on_success,
			      dns_failure_cb on_failure, uint32_t user_data)
{
	auto *e = static_cast<dns_query_entry *>(std::calloc(1, sizeof(dns_query_entry)));
	if (e == nullptr)
		return nullptr;
	std::memcpy(e->domain, name, std::strlen(name) + 1); // the caller checked it fits
	e->question_len = dns_query_field_length(name);
	e->on_success = on_success;
	e->on_failure = on_failure;
	e->user_data = user_data;
	reset_query(e);
	list_add(&e->node, &state.query_list);
	return e;
}

// A send that fails (a firewall's EPERM, ENETUNREACH before the network is
// up) is a datagram lost on the way: the slot stays open for the resends.
// Only a socket that cannot be made ends the query at once.
void send_to(dns_query_entry *e, const char *name, uint32_t server)
{
	if (e->sent_count >= kMaxSent)
		return;
	if (e->fd < 0 && (e->fd = transport.open()) < 0)
		return;
	uint16_t id = 0;
	if (transport.send_first(name, server, e->fd, &id) == 0)
		e->sent_any = true;
	++e->pending;
	e->sent[e->sent_count++] = SentQuery{server, id, false};
}

// The (server, ID) pair a datagram answers, or null: a reply must come from
// port 53 of a server we asked, carrying the ID we sent to that server.
SentQuery *match_reply(dns_query_entry *e, const sockaddr_in &from, const unsigned char *pkt)
{
	if (from.sin_family != AF_INET || from.sin_port != htons(53))
		return nullptr;
	uint16_t id = static_cast<uint16_t>(get16(pkt));
	for (int i = 0; i < e->sent_count; ++i) {
		SentQuery &s = e->sent[i];
		if (!s.answered && s.server == from.sin_addr.s_addr && s.id == id)
			return &s;
	}
	return nullptr;
}

// Ends the query in flight; the failure is reported only while nothing is
// cached (an entry with an address just stops waiting).
void end_reporting_if_uncached(dns_query_entry *e, int code)
{
	dns_query_cancel(e);
	if (e->cache.addr_count == 0 && e->on_failure != nullptr)
		e->on_failure(e->user_data, code);
}

// A failed reply ends the query only once no other reply is awaited. True
// when it ended.
bool end_if_none_pending(dns_query_entry *e, int code)
{
	if (e->pending > 0)
		return false;
	end_reporting_if_uncached(e, code);
	return true;
}

// A datagram to a server that has not answered yet may have been lost: the
// same question again, with the same ID, so the slot takes either copy.
void resend_unanswered(dns_query_entry *e)
{
	for (int i = 0; i < e->sent_count; ++i)
		if (!e->sent[i].answered &&
		    transport.send_again(e->domain, e->sent[i].server, e->fd, e->sent[i].id) == 0)
			e->sent_any = true;
}

// The TTLs decoded beside the addresses shorten the cache's life; with no
// TTL larger than an hour, the hour stays the limit.
void apply_ttls(AddressCache &cache, const uint32_t *ttls, int count)
{
	for (int i = 0; i < count; ++i)
		limit_lifetime(cache, ttls[i]);
}

// The query to every server, then to each fallback the provider did not
// already name; one socket for all.
void send_to_all(dns_query_entry *e, const char *name, const uint32_t servers[3])
{
	for (int i = 0; i < 3; ++i)
		if (servers[i] != 0)
			send_to(e, name, servers[i]);
	uint32_t fallbacks[2];
	fallback_servers(fallbacks);
	for (uint32_t fallback : fallbacks) {
		if (fallback != 0 && fallback != servers[0] && fallback != servers[1] &&
		    fallback != servers[2])
			send_to(e, name, fallback);
	}
}

// The provider's three servers (network order, 0 for none); false when there
// is no provider, it fails, or it gives none; the last set asked is then
// forgotten.
bool ask_provider(uint32_t servers[3])
{
	get_dns_server_fn provider = state.get_dns_server.load();
	if (provider == nullptr || provider(&servers[0], &servers[1], &servers[2]) != 0 ||
	    (servers[0] == 0 && servers[1] == 0 && servers[2] == 0)) {
		std::memset(state.last_servers, 0, sizeof state.last_servers);
		return false;
	}
	return true;
}

// Registers the query's socket and its one-second timer: 0, or the failure
// code (the query is cancelled then).
int register_with_loop(dns_query_entry *e)
{
	int code = 0;
	if (e->fd < 0)
		code = DNS_ERR_NO_SOCKET;
	else if ((e->sock_handle = inet_add_socket(e->fd, dns_query_on_reply, nullptr, nullptr)) ==
		 -1)
		code = DNS_ERR_ADD_SOCKET;
	else if ((e->timer_handle = inet_add_timer(dns_query_tick, e, 1, INET_TIMER_REPEAT)) == -1)
		code = DNS_ERR_ADD_TIMER;
	if (code != 0)
		dns_query_cancel(e);
	return code;
}

} // namespace

long shuffle_draw()
{
	return static_cast<long>(camutil::random_u64() & 0x7fffffff);
}

dns_query_entry *dns_find_query(const char *name, dns_success_cb on_success,
				dns_failure_cb on_failure, uint32_t user_data)
{
	if (name == nullptr || !name_fits(name))
		return nullptr;
	// DNS names compare without regard to letter case.
	return camutil::find_record<dns_query_entry>(
		&state.query_list, [&](const dns_query_entry &e) {
			return e.on_success == on_success && e.on_failure == on_failure &&
			       e.user_data == user_data && strcasecmp(e.domain, name) == 0;
		});
}

void dns_query_cancel(dns_query_entry *e)
{
	if (e->timer_handle != -1) {
		inet_del_timer(e->timer_handle);
		e->timer_handle = -1;
	}
	// Cancel the registration before closing, so the loop never selects on
	// a closed descriptor.
	if (e->sock_handle != -1) {
		inet_del_socket(e->sock_handle);
		e->sock_handle = -1;
	}
	if (e->fd >= 0) {
		close(e->fd);
		e->fd = -1;
	}
}

uint32_t dns_next_address(dns_query_entry *e)
{
	return next_address(e->cache, uptime());
}

int start_query(const char *plain, dns_success_cb on_success, dns_failure_cb on_failure,
		uint32_t user_data, const uint32_t servers[3], dns_query_entry **sent)
{
	camutil::MutexGuard guard(state.lock);
	*sent = nullptr;
	// A change of servers restarts the entry even if it holds addresses.
	const bool same_servers =
		std::memcmp(servers, state.last_servers, sizeof state.last_servers) == 0;
	if (!same_servers)
		std::memcpy(state.last_servers, servers, sizeof state.last_servers);
	dns_query_entry *e = dns_find_query(plain, on_success, on_failure, user_data);
	if (same_servers && e != nullptr) {
		uint32_t addr = dns_next_address(e);
		if (addr != 0) {
			on_success(addr, user_data);
			return 0;
		}
	}
	if (e == nullptr) {
		e = create_entry(plain, on_success, on_failure, user_data);
		if (e == nullptr)
			return DNS_ERR_NO_MEMORY;
	} else {
		dns_query_cancel(e);
		reset_query(e);
	}
	send_to_all(e, plain, servers);
	*sent = e;
	return 0;
}

ReplyResult take_datagram(dns_query_entry *e, const unsigned char *pkt, std::size_t len,
			  const sockaddr_in &from)
{
	if (len < kHeaderSize)
		return {Verdict::kIgnored, 0};
	SentQuery *slot = match_reply(e, from, pkt);
	unsigned flags = get16(pkt + kFlagsOffset);
	unsigned qdcount = get16(pkt + kQdcountOffset);
	// An error reply may leave the question out; any other must ask ours.
	bool bare_error = (flags & kRcodeMask) != 0 && qdcount == 0;
	if (slot == nullptr || (!bare_error && !question_matches(pkt, len, e->domain)))
		return {Verdict::kIgnored, 0};
	slot->answered = true;
	--e->pending;

	if ((flags & kFlagResponse) == 0 || (flags & kRcodeMask) != 0)
		return {Verdict::kFailed, DNS_ERR_BAD_REPLY};
	uint32_t decoded[kCacheSlots];
	uint32_t ttls[kCacheSlots];
	int count = decode_in_answers(pkt, len, e->question_len, decoded, ttls,
				      static_cast<int>(kCacheSlots));
	if (merge_addresses(e->cache, decoded, count, shuffle_draw) > 0)
		apply_ttls(e->cache, ttls, count);
	if (e->cache.addr_count == 0)
		return {Verdict::kFailed, DNS_ERR_NO_ADDRESS};
	e->cache.refresh_time = uptime();
	return {Verdict::kAnswered, 0};
}

bool handle_datagram(dns_query_entry *e, const unsigned char *pkt, std::size_t len,
		     const sockaddr_in &from)
{
	ReplyResult r = take_datagram(e, pkt, len, from);
	if (r.verdict == Verdict::kIgnored)
		return true;
	if (r.verdict == Verdict::kFailed) {
		e->last_error = r.code;
		return !end_if_none_pending(e, r.code);
	}
	if (e->pending <= 0)
		dns_query_cancel(e);
	// Later replies of the same query only add addresses. The first is
	// handed out even when its TTL keeps nothing for later.
	if (e->cache.next_index == 0) {
		uint32_t addr = e->cache.addrs[e->cache.next_index++];
		e->on_success(addr, e->user_data);
		return false; // the callback may have freed the entry
	}
	return e->fd >= 0;
}

void dns_query_on_reply(int fd)
{
	camutil::MutexGuard guard(state.lock); // the loop holds its own lock
	dns_query_entry *e = camutil::find_record<dns_query_entry>(
		&state.query_list, [fd](const dns_query_entry &q) { return q.fd == fd; });
	if (e == nullptr) {
		close(fd);
		return;
	}

	// Everything queued is read now (up to a bound): a flood of junk must not
	// fill the socket's buffer until the real answer is dropped. One buffer
	// serves every datagram of the pass.
	unsigned char pkt[kPacketSize];
	for (int i = 0; i < kDrainLimit; ++i) {
		sockaddr_in from{};
		socklen_t from_len = sizeof from;
		ssize_t got = recvfrom(fd, pkt, sizeof pkt, 0, reinterpret_cast<sockaddr *>(&from),
				       &from_len);
		if (got < 0) {
			// Nothing more queued, or a datagram dropped after select (bad
			// checksum): no reply.
			if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
				return;
			--e->pending;
			end_if_none_pending(e, DNS_ERR_RECV);
			return;
		}
		if (!handle_datagram(e, pkt, static_cast<std::size_t>(got), from))
			return;
	}
}

void dns_query_tick(void *arg)
{
	camutil::MutexGuard guard(state.lock); // the loop holds its own lock
	auto *e = static_cast<dns_query_entry *>(arg);
	if (--e->timeout_left > 0) {
		// After 1 and 3 seconds, within the same budget.
		int waited = kTimeoutSeconds - e->timeout_left;
		if (waited == 1 || waited == 3)
			resend_unanswered(e);
		return;
	}
	// What a server did say (NXDOMAIN, say) beats a silent fallback's
	// timeout; a query that never got a datagram out says so.
	int code = e->last_error != 0 ? e->last_error
		   : e->sent_any      ? DNS_ERR_TIMEOUT
				      : DNS_ERR_NO_SOCKET;
	end_reporting_if_uncached(e, code);
}

void dns_purge_queries(void *)
{
	camutil::MutexGuard guard(state.lock); // the loop holds its own lock
	int32_t now = uptime();
	camutil::for_each_record<dns_query_entry>(&state.query_list, [now](dns_query_entry *e) {
		if (e->fd < 0 && cache_spent(e->cache, now)) {
			list_del(&e->node);
			std::free(e);
		}
	});
}

UptimeSource set_uptime_source(UptimeSource source)
{
	return uptime_source.exchange(source, std::memory_order_relaxed);
}

QueryTransport set_query_transport(QueryTransport replacement)
{
	camutil::MutexGuard guard(state.lock);
	QueryTransport previous = transport;
	transport = replacement;
	return previous;
}

int query_count()
{
	CallerLock guard;
	int count = 0;
	camutil::for_each_record<dns_query_entry>(&state.query_list,
						  [&](dns_query_entry *) { ++count; });
	return count;
}

int cached_left(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		uint32_t user_data)
{
	if (name == nullptr || !name_fits(name))
		return 0;
	char plain[kDomainSize];
	plain_name(name, plain);
	CallerLock guard;
	dns_query_entry *e = dns_find_query(plain, on_success, on_failure, user_data);
	return e != nullptr ? static_cast<int>(cache_left(e->cache, uptime())) : 0;
}

int query_async(const char *name, uint32_t server, int *sock, uint16_t *id_out)
{
	if (name == nullptr || name[0] == '\0' || server == 0 || sock == nullptr)
		return -1;
	camutil::Socket fd(open_udp_socket());
	if (fd.fd() < 0 || send_query(name, server, fd.fd(), id_out) != 0)
		return -1;
	*sock = fd.release();
	return 0;
}

int list_init()
{
	CallerLock guard;
	if (state.initialised.load() == 1)
		return 0;
	inet_add_timer(dns_purge_queries, nullptr, 300, INET_TIMER_REPEAT);
	state.initialised.store(1);
	return 0;
}

void set_server_provider(get_dns_server_fn provider)
{
	state.get_dns_server.store(provider);
}

int start_lookup(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
		 uint32_t user_data)
{
	auto report = [&](int code) {
		if (on_failure != nullptr)
			on_failure(user_data, code);
		return 0;
	};
	if (name == nullptr || on_success == nullptr || !name_fits(name))
		return report(DNS_ERR_PARAM);
	in_addr numeric{};
	if (inet_pton(AF_INET, name, &numeric) == 1 && valid_ip_addr(numeric.s_addr) == 1) {
		on_success(numeric.s_addr, user_data);
		return 0;
	}
	if (state.initialised.load() != 1)
		return report(DNS_ERR_NO_SERVER);
	char plain[kDomainSize];
	plain_name(name, plain);

	CallerLock guard;
	uint32_t servers[3] = {0, 0, 0};
	if (!ask_provider(servers))
		return report(DNS_ERR_NO_SERVER);
	dns_query_entry *sent = nullptr;
	int code = start_query(plain, on_success, on_failure, user_data, servers, &sent);
	if (code == 0 && sent != nullptr)
		code = register_with_loop(sent);
	return code != 0 ? report(code) : 0;
}

int end_lookup(const char *name, dns_success_cb on_success, dns_failure_cb on_failure,
	       uint32_t user_data, bool release)
{
	if (name == nullptr || !name_fits(name))
		return -1;
	char plain[kDomainSize];
	plain_name(name, plain);
	CallerLock guard;
	dns_query_entry *e = dns_find_query(plain, on_success, on_failure, user_data);
	if (e == nullptr)
		return -1;
	dns_query_cancel(e);
	if (release) {
		list_del(&e->node);
		std::free(e);
	}
	return 0;
}

} // namespace camutil::dns
