// SPDX-License-Identifier: MIT
// Sequences of lookups, datagrams, ticks, stops, frees, purges and clock
// steps on the resolver's cores, with a transport that records instead of
// sending: no socket, no loop. Datagrams come from the input, mostly as
// answers built from its fields (so the accept paths are reached), from any
// server or none and with any ID, sometimes as raw bytes. Callbacks may free,
// stop or restart their own lookup, or free another one. Checked after every
// step: pending is never negative and equals the slots still unanswered (a
// slot takes one reply), at most one outcome per query and none once it was
// stopped or freed, every address handed out is one the cache holds, the
// cache holds at most eight, and no idle spent entry outlives a purge. ASan
// catches a use after free.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>

#include <camutil/dns.h>

#include "dns/cache.h"
#include "dns/codec.h"
#include "dns/resolver.h"

using camutil::dns::dns_query_entry;

namespace {

[[noreturn]] void fail(const char *what)
{
	std::fprintf(stderr, "fuzz_resolver_replies: %s\n", what);
	std::abort();
}

void check(bool ok, const char *what)
{
	if (!ok)
		fail(what);
}

struct ByteSource {
	const uint8_t *data;
	std::size_t size, at = 0;
	bool empty() const { return at >= size; }
	uint8_t next() { return at < size ? data[at++] : 0; }
	uint16_t next16() { return static_cast<uint16_t>((next() << 8) | next()); }
};

ByteSource *input = nullptr;

// Servers the provider may name and the two fallbacks; the last is asked
// by nobody.
constexpr uint32_t kPool[] = {0x0100007f, 0x0200007f, 0x0300007f,
			      0x0400007f, 0x0500007f, 0x6300007f};
constexpr int kPoolSize = sizeof kPool / sizeof kPool[0];

// Lookup keys: two share a name, two differ only in letter case.
struct Key {
	const char *name;
	uint32_t user_data;
};
constexpr Key kKeys[] = {
	{"cam.example", 1},   {"cam.example", 2}, {"Other.Example", 3},
	{"other.example", 4}, {"x", 5},
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr uint32_t kWarmUpKey = 99;

enum class Reaction { kNothing, kFreeOwn, kStartAgain, kStopOwn, kFreeOther, kCount };

struct KeyModel {
	bool awaiting;     // a query in flight that has not had its outcome
	int ticks;         // of the query in flight
	int sync_outcomes; // inside the current start_query call
	bool in_start;
	Reaction reaction;
};
KeyModel model[kKeyCount];
int callbacks = 0; // every callback, to know whether an entry may be stale
int nesting = 0;   // callbacks inside callbacks stop reacting
int32_t now = 0;

int32_t fuzz_uptime()
{
	return now;
}

void on_success(uint32_t addr, uint32_t user_data);
void on_failure(uint32_t user_data, int code);

dns_query_entry *find(int k)
{
	return camutil::dns::dns_find_query(kKeys[k].name, on_success, on_failure,
					    kKeys[k].user_data);
}

int key_index(uint32_t user_data)
{
	for (int k = 0; k < kKeyCount; ++k)
		if (kKeys[k].user_data == user_data)
			return k;
	return -1;
}

// Transport: every send succeeds unless the input says it fails (the slot
// stays open then, as for a datagram lost on the way); with every bit set
// no socket can be made either. IDs follow a step the input picks (0: every
// server gets the same ID).
uint16_t id_next = 0;
uint16_t id_step = 1;
uint8_t send_failures = 0; // bit i: the i-th send of this start fails
int send_index = 0;
std::vector<int> descriptors;

int fake_open()
{
	if (send_failures == 0xff)
		return -1;
	int fd = eventfd(0, EFD_CLOEXEC);
	check(fd >= 0, "no descriptor left: entries leak their sockets");
	descriptors.push_back(fd);
	return fd;
}

int fake_send_first(const char *, uint32_t, int fd, uint16_t *id)
{
	check(fd >= 0, "a send without a socket");
	*id = id_next;
	id_next = static_cast<uint16_t>(id_next + id_step);
	return ((send_failures >> (send_index++ & 7)) & 1) ? -1 : 0;
}

int fake_send_again(const char *, uint32_t, int, uint16_t)
{
	return 0;
}

void start(int k);

void react(int k)
{
	if (nesting > 1)
		return;
	switch (model[k].reaction) {
	case Reaction::kFreeOwn:
		dns_query_free(kKeys[k].name, on_success, on_failure, kKeys[k].user_data);
		model[k].awaiting = false;
		break;
	case Reaction::kStopOwn:
		dns_query_stop(kKeys[k].name, on_success, on_failure, kKeys[k].user_data);
		model[k].awaiting = false;
		break;
	case Reaction::kStartAgain:
		start(k);
		break;
	case Reaction::kFreeOther: {
		int other = (k + 1) % kKeyCount;
		if (!model[other].in_start) {
			dns_query_free(kKeys[other].name, on_success, on_failure,
				       kKeys[other].user_data);
			model[other].awaiting = false;
		}
		break;
	}
	default:
		break;
	}
}

// An outcome of key k: the one its current query may still give, or the
// answer of the start_query call it runs in.
void count_outcome(int k)
{
	++callbacks;
	KeyModel &m = model[k];
	if (m.in_start) {
		check(++m.sync_outcomes == 1, "two outcomes inside one start");
		return;
	}
	check(m.awaiting, "an outcome for a query that had one, or was stopped or freed");
	m.awaiting = false;
}

void on_success(uint32_t addr, uint32_t user_data)
{
	int k = key_index(user_data);
	if (user_data == kWarmUpKey)
		return;
	check(k >= 0, "success for an unknown key");
	count_outcome(k);
	check(addr != 0, "success with address 0");
	dns_query_entry *e = find(k);
	check(e != nullptr, "success for a key without an entry");
	bool cached = false;
	for (uint32_t i = 0; i < e->cache.addr_count && i < camutil::dns::kCacheSlots; ++i)
		cached = cached || e->cache.addrs[i] == addr;
	check(cached, "an address handed out that the cache does not hold");
	++nesting;
	react(k);
	--nesting;
}

void on_failure(uint32_t user_data, int code)
{
	if (user_data == kWarmUpKey)
		return;
	int k = key_index(user_data);
	check(k >= 0, "failure for an unknown key");
	count_outcome(k);
	check(code >= DNS_ERR_NO_MEMORY && code <= DNS_ERR_ADD_TIMER,
	      "failure with an unknown code");
	++nesting;
	react(k);
	--nesting;
}

void pick_servers(uint32_t servers[3])
{
	uint8_t pick = input->next();
	for (int i = 0; i < 3; ++i) {
		unsigned slot = (pick >> (2 * i)) & 3;
		servers[i] = slot == 3 ? 0 : kPool[slot];
	}
	if ((pick >> 6) == 3) // a provider server that is also a fallback
		servers[0] = kPool[3];
}

void start(int k)
{
	uint32_t servers[3];
	pick_servers(servers);
	send_failures = (input->next() % 4 == 0) ? input->next() : 0;
	send_index = 0;
	// A start inside a callback of an outer one counts its own outcomes.
	KeyModel &m = model[k];
	const bool outer_in_start = m.in_start;
	const int outer_outcomes = m.sync_outcomes;
	m.in_start = true;
	m.sync_outcomes = 0;
	dns_query_entry *sent = nullptr;
	int code = camutil::dns::start_query(kKeys[k].name, on_success, on_failure,
					     kKeys[k].user_data, servers, &sent);
	const int outcomes = m.sync_outcomes;
	m.in_start = outer_in_start;
	m.sync_outcomes = outer_outcomes;
	check(code == 0, "start_query failed without a memory shortage");
	if (sent != nullptr) {
		check(outcomes == 0, "an outcome inside a start that sent");
		// As dns_query_start: with no socket nothing is awaited.
		if (sent->fd < 0) {
			camutil::dns::dns_query_cancel(sent);
			m.awaiting = false;
		} else {
			m.awaiting = true;
			m.ticks = 0;
		}
	} else {
		check(outcomes == 1, "a start that neither sent nor answered");
	}
}

void put16(std::vector<unsigned char> &b, unsigned v)
{
	b.push_back(static_cast<unsigned char>(v >> 8));
	b.push_back(static_cast<unsigned char>(v));
}

void put_name(std::vector<unsigned char> &b, const char *name, bool fold_case)
{
	unsigned char query[camutil::dns::kMaxQuerySize];
	int len = camutil::dns::build_query(name, 0, query, sizeof query);
	for (int i = static_cast<int>(camutil::dns::kHeaderSize); i < len - 4; ++i) {
		unsigned char c = query[i];
		if (fold_case && c >= 'a' && c <= 'z')
			c = static_cast<unsigned char>(c - 'a' + 'A');
		b.push_back(c);
	}
}

// A datagram for entry e: mostly an answer built from the input's fields.
std::vector<unsigned char> make_datagram(const dns_query_entry *e, uint16_t id)
{
	std::vector<unsigned char> b;
	uint8_t form = input->next();
	if (form % 8 == 0) { // raw bytes
		std::size_t len = input->next();
		put16(b, id);
		while (b.size() < len && !input->empty())
			b.push_back(input->next());
		return b;
	}
	unsigned flags = 0x8180 | ((form >> 3) % 4 == 0 ? input->next() % 6 : 0);
	if ((form >> 5) == 7)
		flags = input->next16();
	put16(b, id);
	put16(b, flags);
	uint8_t shape = input->next();
	bool no_question = shape % 16 == 0;
	put16(b, no_question ? 0 : 1);
	std::size_t ancount_at = b.size();
	put16(b, 0);
	put16(b, 0);
	put16(b, 0);
	if (!no_question) {
		const char *name = (shape >> 4) % 8 == 0 ? "another.example" : e->domain;
		put_name(b, name, (shape >> 4) % 8 == 1);
		put16(b, (shape >> 7) ? 1 : (input->next() % 4 == 0 ? 28 : 1));
		put16(b, 1);
	}
	unsigned answers = input->next() % 11;
	unsigned counted = answers;
	for (unsigned i = 0; i < answers; ++i) {
		uint8_t kind = input->next();
		put16(b, 0xC00C);
		put16(b, kind % 8 == 0 ? 5 : (kind % 8 == 1 ? 28 : 1));
		put16(b, kind % 16 == 2 ? 3 : 1);
		uint8_t ttl = input->next();
		uint32_t ttl_value = ttl % 4 == 0 ? 0 : (ttl % 4 == 1 ? ttl : 86400u * ttl);
		put16(b, ttl_value >> 16);
		put16(b, ttl_value & 0xffff);
		put16(b, 4);
		// Few distinct addresses, so repeats and known ones are common.
		uint8_t addr = input->next();
		b.push_back(10);
		b.push_back(0);
		b.push_back(0);
		b.push_back(addr % 32 == 0 ? 0 : addr % 12);
	}
	uint8_t tail = input->next();
	if (tail % 8 == 0)
		counted = input->next(); // ANCOUNT that lies
	if (tail % 8 == 1 && b.size() > camutil::dns::kHeaderSize)
		b.resize(camutil::dns::kHeaderSize +
			 input->next() % (b.size() - camutil::dns::kHeaderSize));
	if (b.size() >= ancount_at + 2) {
		b[ancount_at] = static_cast<unsigned char>(counted >> 8);
		b[ancount_at + 1] = static_cast<unsigned char>(counted);
	}
	return b;
}

int unanswered(const dns_query_entry *e)
{
	int n = 0;
	for (int i = 0; i < e->sent_count; ++i)
		n += !e->sent[i].answered;
	return n;
}

void deliver(int k)
{
	dns_query_entry *e = find(k);
	// Only a query in flight has a socket a datagram could reach.
	if (e == nullptr || e->fd < 0 || e->sent_count == 0)
		return;
	const camutil::dns::SentQuery &slot = e->sent[input->next() % e->sent_count];
	uint8_t choice = input->next();
	uint16_t id = slot.id;
	if (choice % 8 == 6)
		id = static_cast<uint16_t>(id ^ input->next16());
	else if (choice % 8 == 7)
		id = e->sent[input->next() % e->sent_count].id;
	sockaddr_in from{};
	from.sin_family = AF_INET;
	from.sin_port = htons(53);
	from.sin_addr.s_addr = slot.server;
	unsigned source = (choice >> 3) % 8;
	if (source == 5)
		from.sin_addr.s_addr = kPool[input->next() % kPoolSize];
	else if (source == 6)
		from.sin_port = htons(5353);
	else if (source == 7)
		from.sin_family = AF_INET6;
	// Exactly as long as the datagram, so ASan sees any read past its end.
	std::vector<unsigned char> built = make_datagram(e, id);
	std::size_t len = built.size();
	auto *bytes = static_cast<unsigned char *>(std::malloc(len == 0 ? 1 : len));
	std::memcpy(bytes, built.data(), len);

	int pending_before = e->pending;
	bool answered_before[camutil::dns::kMaxSent];
	for (int i = 0; i < e->sent_count; ++i)
		answered_before[i] = e->sent[i].answered;
	int callbacks_before = callbacks;
	bool read_on = camutil::dns::handle_datagram(e, bytes, len, from);
	std::free(bytes);
	if (callbacks != callbacks_before) {
		check(!read_on, "reading on after a callback that may have freed the entry");
		return;
	}
	int flips = 0;
	for (int i = 0; i < e->sent_count; ++i) {
		check(answered_before[i] || !e->sent[i].answered || ++flips == 1,
		      "one datagram took two slots");
		check(!answered_before[i] || e->sent[i].answered, "an answered slot reopened");
	}
	check(e->pending == pending_before - flips, "pending moved without a slot taking a reply");
	check(read_on == (e->fd >= 0), "read on for an ended query, or stopped for a waiting one");
}

void tick(int k)
{
	dns_query_entry *e = find(k);
	// Only a query in flight has its one-second timer.
	if (e == nullptr || e->fd < 0)
		return;
	int callbacks_before = callbacks;
	++model[k].ticks;
	int ticks = model[k].ticks;
	camutil::dns::dns_query_tick(e);
	if (callbacks == callbacks_before && ticks >= camutil::dns::kTimeoutSeconds)
		check(find(k) == nullptr || find(k)->fd < 0, "a query outlived its fifth tick");
}

void purge()
{
	camutil::dns::dns_purge_queries(nullptr);
	for (int k = 0; k < kKeyCount; ++k) {
		dns_query_entry *e = find(k);
		if (e != nullptr && e->fd < 0)
			check(!camutil::dns::cache_spent(e->cache, now),
			      "an idle spent entry outlived the purge");
	}
}

void check_entries()
{
	int listed = 0;
	for (int k = 0; k < kKeyCount; ++k) {
		const dns_query_entry *e = find(k);
		if (e == nullptr) {
			check(!model[k].awaiting, "an outcome is awaited from a freed entry");
			continue;
		}
		++listed;
		check(e->pending >= 0, "pending is negative");
		check(e->sent_count >= 0 && e->sent_count <= camutil::dns::kMaxSent,
		      "more slots than servers");
		check(e->pending == unanswered(e),
		      "pending differs from the slots still unanswered");
		check(e->cache.addr_count <= camutil::dns::kCacheSlots,
		      "more than eight cached addresses");
		check(e->cache.next_index <= e->cache.addr_count,
		      "handed out past the cached addresses");
		check(!model[k].awaiting || e->fd >= 0,
		      "an outcome is awaited from a query that ended");
	}
	check(camutil::dns::query_count() == listed, "an entry on the list that no key finds");
}

void free_all()
{
	for (int k = 0; k < kKeyCount; ++k) {
		dns_query_free(kKeys[k].name, on_success, on_failure, kKeys[k].user_data);
		model[k] = KeyModel{};
	}
	check(camutil::dns::query_count() == 0, "entries left after freeing every key");
	for (int fd : descriptors)
		check(fcntl(fd, F_GETFD) < 0, "a freed entry left its socket open");
	descriptors.clear();
}

// The last servers asked are remembered across inputs; asking none resets
// them, so every input starts alike.
void forget_last_servers()
{
	const uint32_t none[3] = {0, 0, 0};
	dns_query_entry *sent = nullptr;
	send_failures = 0xff;
	send_index = 0;
	camutil::dns::start_query("warm-up.invalid", on_success, on_failure, kWarmUpKey, none,
				  &sent);
	dns_query_free("warm-up.invalid", on_success, on_failure, kWarmUpKey);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	static bool set_up = [] {
		camutil::dns::set_query_transport({fake_open, fake_send_first, fake_send_again});
		camutil::dns::set_uptime_source(fuzz_uptime);
		return true;
	}();
	(void)set_up;
	ByteSource in{data, size};
	input = &in;
	now = 100000;
	forget_last_servers();
	uint8_t setup = in.next();
	if (setup % 4 == 0)
		dns_set_fallback_servers(nullptr, nullptr);
	else
		dns_set_fallback_servers("127.0.0.4", "127.0.0.5");
	id_next = in.next16();
	id_step = setup % 8 == 1 ? 0 : 1;
	for (KeyModel &m : model)
		m = KeyModel{};

	while (!in.empty()) {
		uint8_t op = in.next();
		int k = (op >> 4) % kKeyCount;
		switch (op % 8) {
		case 0:
			model[k].reaction = static_cast<Reaction>(
				in.next() % static_cast<int>(Reaction::kCount));
			start(k);
			break;
		case 1:
		case 2:
		case 3:
			deliver(k);
			break;
		case 4:
			tick(k);
			break;
		case 5:
			if (op & 0x80) {
				dns_query_free(kKeys[k].name, on_success, on_failure,
					       kKeys[k].user_data);
			} else {
				dns_query_stop(kKeys[k].name, on_success, on_failure,
					       kKeys[k].user_data);
			}
			model[k].awaiting = false;
			break;
		case 6:
			purge();
			break;
		case 7: {
			uint8_t step = in.next();
			now += step % 4 == 0 ? 3600 : step;
			break;
		}
		}
		check_entries();
	}
	free_all();
	input = nullptr;
	return 0;
}
