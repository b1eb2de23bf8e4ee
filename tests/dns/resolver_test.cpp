// SPDX-License-Identifier: MIT
// The resolver on a running loop against our scriptable servers, all inside
// the test's private network namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <camutil/dns.h>

#include "base/loop_lock.h"
#include "dns/codec.h"
#include "dns/resolver.h"
#include "tests/dns/camresolve_runner.h"
#include "tests/dns/fake_dns_server.h"
#include "tests/dns/fake_uptime.h"
#include "tests/dns/loop_env.h"

using namespace dnstest;
using namespace std::chrono_literals;

namespace {

// Runs lookups on the live loop thread against one fake server per address and checks what callers
// receive and what the servers saw. Refusals, cached answers and dotted quads call back inside
// dns_query_start, so tests read outcomes() for them directly; answers from the network arrive on
// another thread and need wait_outcomes. In the same way a test waits for a datagram with wait_for
// before it reads a server's queries. Provider and fallbacks are process-wide, so SetUp sets them
// again for each test. Registration sits in a static initialiser, so that it happens before main.
const bool registered = register_loop_environment(false);

// Tests address servers by index here: 0 to 2 are for the provider to name, 3 and 4 are the
// fallbacks. With the defaults of SetUp a lookup asks 0, 3 and 4.
const char *const kServers[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", kFallback1, kFallback2};
constexpr const char *kForeign = "127.0.0.99"; // asked by nobody

// Makes a responder that echoes the ID and name of the query it gets, so the same one fits any
// lookup.
Responder answer(std::initializer_list<const char *> addrs, int delay_ms = 0)
{
	// Copied because the storage behind an initializer_list ends with the call, while the
	// responder runs much later.
	std::vector<const char *> list(addrs);
	return [list, delay_ms](const Query &q) {
		Reply r(q.id, q.name);
		for (const char *a : list)
			r.a(a);
		Answer ans;
		ans.bytes = r.bytes;
		ans.delay_ms = delay_ms;
		return std::vector<Answer>{ans};
	};
}

std::set<uint32_t> addr_set(std::initializer_list<const char *> addrs)
{
	std::set<uint32_t> s;
	for (const char *a : addrs)
		s.insert(ip(a));
	return s;
}

// Holds five bound servers, a user value of its own and the names started under it. With a new
// value for each test, a callback left over from an earlier one cannot be counted here.
class Resolver : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A skip returns from SetUp and TearDown still runs; it then finds both containers empty
		// and does nothing.
		SKIP_WITHOUT_NETNS();
		for (const char *addr : kServers) {
			servers_.push_back(std::make_unique<FakeDnsServer>(addr));
			ASSERT_TRUE(servers_.back()->ok()) << "cannot bind " << addr << ":53";
		}
		ASSERT_EQ(dns_set_fallback_servers(kFallback1, kFallback2), 0);
		provide_servers({kServers[0]});
		key_ = fresh_key();
	}

	void TearDown() override
	{
		// Frees the entries before the servers go away. This covers names started through start()
		// with key_ alone; a test that uses another key or other callbacks frees that entry
		// itself.
		for (const std::string &name : names_)
			dns_query_free(name.c_str(), on_success, on_failure, key_);
		servers_.clear();
	}

	// Remembers the name before starting, so TearDown frees it whatever happens. The result is 0
	// even for a refused name, since the refusal is reported through on_failure.
	void start(const std::string &name)
	{
		names_.insert(name);
		EXPECT_EQ(dns_query_start(name.c_str(), on_success, on_failure, key_), 0);
	}

	FakeDnsServer &server(int i) { return *servers_[static_cast<std::size_t>(i)]; }
	void answer_all(Responder r)
	{
		for (auto &s : servers_)
			s->set_responder(r);
	}
	std::size_t total_queries()
	{
		std::size_t n = 0;
		for (auto &s : servers_)
			n += s->queries().size();
		return n;
	}
	// One lookup of name under a fresh key, server 0 answering with r: its
	// outcomes once the first has come (the entry is freed again).
	std::vector<Outcome> lookup_once(const char *name, Responder r,
					 std::chrono::milliseconds timeout = 5s)
	{
		server(0).set_responder(std::move(r));
		// With a new key the lookup starts without cached addresses, even when the same name was
		// looked up just before.
		uint32_t key = fresh_key();
		dns_query_start(name, on_success, on_failure, key);
		// Returns at the first outcome or at the timeout, so the list can be empty and callers
		// must check its size.
		std::vector<Outcome> got = wait_outcomes(key, 1, timeout);
		dns_query_free(name, on_success, on_failure, key);
		return got;
	}

	std::vector<std::unique_ptr<FakeDnsServer>> servers_;
	std::set<std::string> names_;
	uint32_t key_ = 0;
};

TEST_F(Resolver, DottedQuadShortCutAndNumericNamesSentAsNames)
{
	// Compared again below to show that a dotted quad is answered without creating an entry.
	int entries = camutil::dns::query_count();
	start("10.1.2.3");
	std::vector<Outcome> got = outcomes(key_); // delivered inside the call
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success);
	EXPECT_EQ(got[0].addr, ip("10.1.2.3"));
	EXPECT_EQ(camutil::dns::query_count(), entries);

	for (const char *numeric : {"0.1.2.3", "127.0.0.1", "240.1.2.3", "255.255.255.255"}) {
		SCOPED_TRACE(numeric);
		// Empties the log, so that the wait and queries()[0] refer to this name and not to the one
		// before.
		server(0).clear();
		start(numeric);
		ASSERT_TRUE(server(0).wait_for(1));
		EXPECT_EQ(server(0).queries()[0].name, numeric);
	}
	EXPECT_EQ(outcomes(key_).size(), 1u) << "numeric names are no short cut";
}

TEST_F(Resolver, NoUsableProviderSendsNothing)
{
	struct Row {
		const char *what;
		bool registered;
		std::vector<const char *> servers;
		int result;
	};
	const Row rows[] = {
		{"no provider", false, {kServers[0]}, 0},
		{"provider fails", true, {kServers[0]}, -1},
		{"three zero addresses", true, {}, 0},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		uint32_t key = fresh_key();
		provide_servers(row.servers, row.result);
		if (!row.registered)
			register_get_dns_server_handle(nullptr);
		EXPECT_EQ(dns_query_start("cam.example", on_success, on_failure, key), 0);
		// No wait is needed: the refusal is reported before dns_query_start returns.
		std::vector<Outcome> got = outcomes(key);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_FALSE(got[0].success);
		EXPECT_EQ(got[0].code, DNS_ERR_NO_SERVER);
		// Put back for the next row and for later tests, because the handle is not tied to this
		// one.
		register_get_dns_server_handle(provider_for_tests);
		dns_query_free("cam.example", on_success, on_failure, key);
	}
	// A lookup that may send marks the end: anything the rows sent to these
	// servers would have reached them first.
	provide_servers({kServers[0]});
	start("marker.example");
	for (int i : {0, 3, 4}) {
		ASSERT_TRUE(server(i).wait_for(1)) << kServers[i];
		EXPECT_EQ(server(i).queries()[0].name, "marker.example")
			<< "not even the fallbacks may be asked";
	}
	// Three servers with one marker query each. A larger sum would mean that one of the rows had
	// sent something.
	EXPECT_EQ(total_queries(), 3u);
}

TEST_F(Resolver, OneServerPlusBothFallbacksEachWithItsOwnId)
{
	uint16_t last_id = 0;
	start("cam.example");
	last_id = camutil::dns::dns_query_id.load();
	for (int i : {0, 3, 4})
		ASSERT_TRUE(server(i).wait_for(1)) << kServers[i];
	// Provider servers come first, then the fallbacks in the order they were set.
	EXPECT_EQ(servers_asked("cam.example", key_),
		  (std::vector<uint32_t>{ip(kServers[0]), ip(kFallback1), ip(kFallback2)}));
	// Server 4 is the second fallback and so the last one asked; its ID equals the counter as read
	// right after the start.
	EXPECT_EQ(server(4).queries()[0].id, last_id) << "the last datagram carries the last ID";
	std::set<uint16_t> ids;
	for (int i : {0, 3, 4})
		ids.insert(server(i).queries()[0].id);
	EXPECT_EQ(ids.size(), 3u);
	// One socket serves every server of the query.
	EXPECT_EQ(server(0).queries()[0].client_port, server(3).queries()[0].client_port);
}

TEST_F(Resolver, CachedOrderThenNewQuery)
{
	// With one server asked, its reply ends the query, so the entry becomes idle without waiting
	// for silent fallbacks.
	dns_set_fallback_servers(nullptr, nullptr);
	server(0).set_responder(answer({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
	start("three.example");
	std::vector<Outcome> got = wait_outcomes(key_, 1);
	ASSERT_EQ(got.size(), 1u);
	ASSERT_TRUE(got[0].success);
	ASSERT_TRUE(wait_query_idle("three.example", key_));
	ASSERT_EQ(outcomes(key_).size(), 1u) << "one success for one query";

	// The reply brought three addresses and its callback used one. These two starts hand out the
	// other two, and the set below shows that none was given twice.
	start("three.example");
	start("three.example");
	got = outcomes(key_); // both answered inside the calls
	ASSERT_EQ(got.size(), 3u);
	std::set<uint32_t> handed;
	for (const Outcome &o : got)
		handed.insert(o.addr);
	EXPECT_EQ(handed, addr_set({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
	EXPECT_FALSE(query_in_flight("three.example", key_)) << "cached answers need no traffic";

	// The cache is used up now, so this fourth start sends the second query and its outcome comes
	// from the network.
	start("three.example");
	ASSERT_TRUE(server(0).wait_for(2));
	EXPECT_EQ(wait_outcomes(key_, 4).size(), 4u);
}

TEST_F(Resolver, LaterRepliesAppendWithoutAnotherCallback)
{
	provide_servers({kServers[0], kServers[1]});
	dns_set_fallback_servers(nullptr, nullptr);
	server(0).set_responder(answer({"10.0.0.1", "10.0.0.1", "10.0.0.2"}));
	// The delay of 200 ms makes server 0's reply come first, so it is the one that triggers the
	// callback and this one is merged into the cache.
	server(1).set_responder(answer({"10.0.0.2", "10.0.0.3"}, 200));
	start("dup.example");
	ASSERT_EQ(wait_outcomes(key_, 1).size(), 1u);
	ASSERT_TRUE(wait_query_idle("dup.example", key_)) << "both servers answered";
	ASSERT_EQ(outcomes(key_).size(), 1u);

	// A repeat inside one reply is kept; a later reply adds only new ones.
	std::multiset<uint32_t> handed = {outcomes(key_)[0].addr};
	// The first reply leaves .1, .1 and .2 and the second adds just .3, four in all. One was
	// handed out by the callback, so three starts use up the rest without a new query.
	for (int i = 0; i < 3; ++i) {
		start("dup.example");
		ASSERT_EQ(outcomes(key_).size(), static_cast<std::size_t>(i + 2))
			<< "served from the cache";
		handed.insert(outcomes(key_).back().addr);
	}
	EXPECT_EQ(handed, (std::multiset<uint32_t>{ip("10.0.0.1"), ip("10.0.0.1"), ip("10.0.0.2"),
						   ip("10.0.0.3")}));
}

TEST_F(Resolver, ForgedRepliesChangeNothing)
{
	dns_set_fallback_servers(nullptr, nullptr);
	server(0).set_responder([](const Query &q) {
		// The four answers go out in this order, and the first three each differ from a valid
		// reply in one respect: source address, source port or ID.
		std::vector<Answer> out(4);
		out[0].bytes = FakeDnsServer::reply_with(q, {"10.6.6.1"});
		out[0].from_addr = kForeign; // a host that was not asked
		out[1].bytes = FakeDnsServer::reply_with(q, {"10.6.6.2"});
		out[1].from_port = 5353; // the right host, the wrong port
		Query wrong_id = q;
		wrong_id.id = static_cast<uint16_t>(q.id + 1);
		out[2].bytes = FakeDnsServer::reply_with(wrong_id, {"10.6.6.3"});
		// Sent last, so its arrival shows the forgeries were read first.
		out[3].bytes = FakeDnsServer::reply_with(q, {"10.0.0.1"});
		return out;
	});
	start("forged.example");
	std::vector<Outcome> got = wait_outcomes(key_, 1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success);
	EXPECT_EQ(got[0].addr, ip("10.0.0.1"));
	// The one genuine address was used by the first callback. Had a forged one been cached, this
	// start would be answered from it and server 0 would see no second datagram.
	start("forged.example"); // nothing forged reached the cache: a new query
	ASSERT_TRUE(server(0).wait_for(2));
}

TEST_F(Resolver, SecondStartWhileWaitingRestartsTheQuery)
{
	dns_set_fallback_servers(nullptr, nullptr);
	start("restart.example");
	ASSERT_TRUE(server(0).wait_for(1));
	// Copied before the restart, so its client port can be compared with that of the second query.
	Query first = server(0).queries()[0];
	server(0).set_responder(answer({"10.0.0.5"}, 100));
	start("restart.example");
	ASSERT_TRUE(server(0).wait_for(2));
	Query second = server(0).queries()[1];
	EXPECT_NE(first.client_port, second.client_port) << "the old socket is closed";
	std::vector<Outcome> got = wait_outcomes(key_, 1);
	// One outcome for two starts: the abandoned query reports neither an answer nor a failure.
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].addr, ip("10.0.0.5"));
}

TEST_F(Resolver, StopSuppressesCallbacksAndKeepsTheEntry)
{
	dns_set_fallback_servers(nullptr, nullptr);
	// The delay leaves time to stop the query after the server has seen it and before the answer
	// is sent.
	server(0).set_responder(answer({"10.0.0.6"}, 800));
	start("stop.example");
	ASSERT_TRUE(server(0).wait_for(1));
	EXPECT_EQ(dns_query_stop("stop.example", on_success, on_failure, key_), 0);
	// Its socket is closed and its timer gone: nothing is left to call back.
	EXPECT_FALSE(query_in_flight("stop.example", key_));
	EXPECT_TRUE(outcomes(key_).empty());
	// Stopping an entry that is already idle still returns 0; -1 is for a key that has no entry.
	EXPECT_EQ(dns_query_stop("stop.example", on_success, on_failure, key_), 0) << "entry kept";

	start("stop.example");
	ASSERT_TRUE(server(0).wait_for(2));
	EXPECT_EQ(wait_outcomes(key_, 1).size(), 1u);
}

TEST_F(Resolver, ServerChangeRestartsOnlyTheCallingKey)
{
	dns_set_fallback_servers(nullptr, nullptr);
	// Two addresses per reply: after the first outcome each key still has one cached, so a new
	// query must come from the server change and not from an empty cache.
	answer_all(answer({"10.0.0.1", "10.0.0.2"}));
	// The same name under another user value is a separate entry. TearDown frees with key_ alone,
	// so this one is freed at the end of the test.
	uint32_t other = fresh_key();
	start("change.example");
	dns_query_start("change.example", on_success, on_failure, other);
	ASSERT_EQ(wait_outcomes(key_, 1).size(), 1u);
	ASSERT_EQ(wait_outcomes(other, 1).size(), 1u);
	ASSERT_TRUE(wait_query_idle("change.example", key_));
	ASSERT_TRUE(wait_query_idle("change.example", other));

	provide_servers({kServers[1]});
	// This entry still had an unused address, yet it is dropped in favour of asking the new
	// server.
	start("change.example");
	ASSERT_TRUE(server(1).wait_for(1)) << "the calling key asks the new server";
	dns_query_start("change.example", on_success, on_failure, other);
	EXPECT_EQ(outcomes(other).size(), 2u) << "the other key still serves its cache";
	EXPECT_FALSE(query_in_flight("change.example", other)) << "and sends nothing";
	dns_query_free("change.example", on_success, on_failure, other);
}

uint32_t self_freeing_key;
// Frees the entry while its own callback is running. The callbacks are part of the key, so the
// call has to name free_self and not on_success.
void free_self(uint32_t addr, uint32_t user_data)
{
	on_success(addr, user_data);
	EXPECT_EQ(dns_query_free("self.example", free_self, on_failure, user_data), 0);
}

TEST_F(Resolver, CallbackMayFreeItsOwnEntry)
{
	dns_set_fallback_servers(nullptr, nullptr);
	// The second address is still unused when the callback frees the entry, so the free also has
	// to drop a cache that is not empty.
	server(0).set_responder(answer({"10.0.0.1", "10.0.0.2"}));
	self_freeing_key = key_;
	int entries = camutil::dns::query_count();
	dns_query_start("self.example", free_self, on_failure, key_);
	ASSERT_EQ(wait_outcomes(key_, 1).size(), 1u);
	EXPECT_EQ(camutil::dns::query_count(), entries);
	// A second free finds no entry under this key, which confirms that the one inside the callback
	// removed it.
	EXPECT_EQ(dns_query_free("self.example", free_self, on_failure, key_), -1);
}

TEST_F(Resolver, NameLimitsAndUnknownKeys)
{
	// 127 characters is the longest name accepted; one more is refused with DNS_ERR_PARAM.
	std::string longest(127, 'a');
	start(longest);
	ASSERT_TRUE(server(0).wait_for(1));
	EXPECT_EQ(server(0).queries()[0].name, longest);

	std::string too_long(128, 'b');
	start(too_long);
	// The accepted name has had no answer, so the single outcome here belongs to the name that was
	// too long.
	std::vector<Outcome> got = outcomes(key_);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].code, DNS_ERR_PARAM);
	EXPECT_EQ(dns_query_stop(too_long.c_str(), on_success, on_failure, key_), -1);

	// A missing name and a missing success callback are both reported through on_failure, and
	// become outcomes 1 and 2.
	dns_query_start(nullptr, on_success, on_failure, key_);
	dns_query_start("x.example", nullptr, on_failure, key_);
	got = outcomes(key_);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[1].code, DNS_ERR_PARAM);
	EXPECT_EQ(got[2].code, DNS_ERR_PARAM);

	// Stop and free give their result as a return value: -1 for an unknown or null name, with no
	// callback.
	EXPECT_EQ(dns_query_stop("never.example", on_success, on_failure, key_), -1);
	EXPECT_EQ(dns_query_free("never.example", on_success, on_failure, key_), -1);
	EXPECT_EQ(dns_query_stop(nullptr, on_success, on_failure, key_), -1);
	EXPECT_EQ(dns_query_free(nullptr, on_success, on_failure, key_), -1);
}

TEST_F(Resolver, SendPacketCarriesTheLastId)
{
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	// The socket belongs to the caller, who closes it below. The name is cut at the slash before
	// it is encoded.
	ASSERT_EQ(send_dns_query_packet("cam.example/path", ip(kServers[0]), sock), 0);
	uint16_t id = camutil::dns::dns_query_id.load();
	ASSERT_TRUE(server(0).wait_for(1));
	Query q = server(0).queries()[0];
	close(sock);
	EXPECT_EQ(q.id, id);
	EXPECT_EQ(q.name, "cam.example");
	// 12 octets of header, one for the first label's length, one for the closing zero and four for
	// type and class make 18. Dots become length octets, so the 11 characters give 29.
	EXPECT_EQ(q.raw.size(), std::string("cam.example").size() + 18);
}

// "host." is the fully qualified "host": sent without an empty last label,
// and one cache entry with "HOST", since DNS names ignore letter case.
TEST_F(Resolver, TrailingDotAndLetterCaseShareOneEntry)
{
	dns_set_fallback_servers(nullptr, nullptr);
	// Two addresses, so that one is left in the cache for the second spelling of the name.
	server(0).set_responder(answer({"10.0.0.1", "10.0.0.2"}));
	start("Host.Example.");
	std::vector<Outcome> got = wait_outcomes(key_, 1);
	ASSERT_EQ(got.size(), 1u);
	ASSERT_TRUE(got[0].success);
	ASSERT_EQ(server(0).queries().size(), 1u);
	const Bytes raw = server(0).queries()[0].raw;
	const Bytes q = question("Host.Example");
	// Everything after the 12-octet header is compared. Letter case goes out as given, and an
	// empty label from the trailing dot would show as an extra zero octet.
	EXPECT_EQ(Bytes(raw.begin() + 12, raw.end()), q) << "no empty label";
	start("host.example");
	got = outcomes(key_);
	ASSERT_EQ(got.size(), 2u);
	// A cached answer calls back on the thread that called dns_query_start, while one from the
	// network runs on the loop's thread.
	EXPECT_EQ(got[1].thread, std::this_thread::get_id()) << "answered from the cache";
	EXPECT_EQ(server(0).queries().size(), 1u);
	names_.insert("host.example.");
}

int first_send_refused(const char *, uint32_t, int, uint16_t *id)
{
	*id = camutil::dns::next_query_id();
	errno = EPERM; // what a firewall's drop rule gives
	return -1;
}

// A send the host refuses is a datagram lost on the way, not the end of the
// lookup: the 1 s resend on the same socket reaches the server.
TEST_F(Resolver, RefusedSendIsSentAgain)
{
	dns_set_fallback_servers(nullptr, nullptr);
	server(0).set_responder(answer({"10.0.0.8"}));
	camutil::dns::QueryTransport real;
	{
		// The loop thread never sees the empty transport in between.
		inet_loop_lock();
		real = camutil::dns::set_query_transport({});
		camutil::dns::set_query_transport({real.open, first_send_refused, real.send_again});
		inet_loop_unlock();
	}
	start("refused.example");
	camutil::dns::set_query_transport(real);
	std::vector<Outcome> got = wait_outcomes(key_, 1, 4s);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success);
	EXPECT_EQ(got[0].addr, ip("10.0.0.8"));
	EXPECT_EQ(server(0).queries().size(), 1u) << "only the resend left";
}

// One lost datagram costs a second, not the lookup: the unanswered server is
// asked again with the same ID, once after 1 s and once after 3 s.
TEST_F(Resolver, LostDatagramsAreSentAgain)
{
	dns_set_fallback_servers(nullptr, nullptr);
	// Held by a shared_ptr so that copies of the responder go on counting together.
	auto seen = std::make_shared<int>(0);
	server(0).set_responder([seen](const Query &q) {
		if (++*seen < 3)
			return std::vector<Answer>{}; // the first two are lost
		return answer({"10.0.0.7"})(q);
	});
	start("lossy.example");
	// The third datagram leaves about 3 s after the start, so the wait has to be well beyond that.
	std::vector<Outcome> got = wait_outcomes(key_, 1, 8s);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success);
	std::vector<Query> sent = server(0).queries();
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[1].id, sent[0].id);
	EXPECT_EQ(sent[2].id, sent[0].id);
	EXPECT_EQ(sent[2].client_port, sent[0].client_port) << "the same socket";
}

// UDP datagrams the kernel dropped in this namespace because a receive
// buffer was full (RcvbufErrors in /proc/net/snmp); -1 if unreadable.
static long udp_receive_buffer_drops()
{
	std::ifstream snmp("/proc/net/snmp");
	std::string names, values;
	while (std::getline(snmp, names) && std::getline(snmp, values)) {
		if (names.rfind("Udp: ", 0) != 0)
			continue;
		std::istringstream n(names), v(values);
		std::string name, value;
		while (n >> name && v >> value)
			if (name == "RcvbufErrors")
				return std::stol(value);
	}
	return -1;
}

// Three thousand junk datagrams from the server's own address, the real
// answer in the middle: each lookup must still get it. A run in which the
// kernel dropped datagrams at a full receive buffer (a slow, loaded or
// emulated machine) says nothing about the resolver: the answer may never
// have reached the socket, so it is not counted.
TEST_F(Resolver, FloodDoesNotDropTheAnswer)
{
	dns_set_fallback_servers(nullptr, nullptr);
	auto flood = [](const Query &q) {
		Query junk = q;
		junk.id = static_cast<uint16_t>(q.id ^ 0x5a5a);
		std::vector<Answer> out(3000,
					Answer{FakeDnsServer::reply_with(junk, {"10.6.6.6"})});
		out[1500].bytes = FakeDnsServer::reply_with(q, {"10.0.0.3"});
		return out;
	};
	int failures = 0, counted = 0;
	for (int run = 0; run < 20; ++run) {
		long drops = udp_receive_buffer_drops();
		std::vector<Outcome> got = lookup_once("flood.example", flood, 8s);
		bool ok = got.size() == 1 && got[0].success;
		if (!ok && drops >= 0 && udp_receive_buffer_drops() > drops)
			continue;
		++counted;
		failures += !ok;
		if (!ok)
			ADD_FAILURE()
				<< "run " << run << ": " << got.size() << " outcomes"
				<< (got.empty() ? "" : ", code " + std::to_string(got[0].code));
	}
	EXPECT_EQ(failures, 0);
	if (counted == 0)
		GTEST_SKIP() << "the kernel dropped datagrams in every failed run";
}

#ifdef CAMRESOLVE_PATH
// The tool prints the whole cache and stops there: one more call would send
// a fresh round of queries that it throws away.
TEST_F(Resolver, CamresolveAsksOnce)
{
	server(0).set_responder(answer({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
	int status = 0;
	std::string out = run_camresolve(std::string("three.example --server ") + kServers[0] +
						 " --fallback " + kServers[0] + "," + kServers[0],
					 &status);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 3) << out;
	EXPECT_EQ(server(0).queries().size(), 1u);
}
#endif

// under_loop_lock takes a plain function without arguments, so the call with its null argument is
// wrapped here.
void purge()
{
	camutil::dns::dns_purge_queries(nullptr);
}

// An entry lives no longer than its smallest TTL; a TTL of 0 answers the
// call that asked and keeps nothing.
TEST_F(Resolver, TtlLimitsTheCache)
{
	dns_set_fallback_servers(nullptr, nullptr);
	// Cache age is measured on this clock, so the test moves through lifetimes by advance() and
	// does not sleep.
	FakeUptime clock(9000);
	auto with_ttls = [](uint32_t first, uint32_t second) {
		return [=](const Query &q) {
			Reply r(q.id, q.name);
			// A TTL applies to the records added after it: the first address gets one value and
			// the next two share the other.
			r.ttl = first;
			r.a("10.0.0.1");
			r.ttl = second;
			r.a("10.0.0.2");
			r.a("10.0.0.3");
			return std::vector<Answer>{{r.bytes}};
		};
	};
	// The smaller value, 30, limits the whole entry, including the address that came with 300.
	server(0).set_responder(with_ttls(300, 30));
	start("short.example");
	ASSERT_EQ(wait_outcomes(key_, 1).size(), 1u);
	clock.advance(29);
	start("short.example");
	EXPECT_EQ(outcomes(key_).size(), 2u) << "still cached at 29 s";
	// The clock is now 30 s past the reply. One of the three addresses is still unused, so the
	// second query is due to age and not to an empty cache.
	clock.advance(1);
	start("short.example");
	ASSERT_TRUE(server(0).wait_for(2)) << "gone at 30 s";
	ASSERT_EQ(wait_outcomes(key_, 3).size(), 3u);

	server(0).set_responder(with_ttls(0, 0));
	uint32_t key = fresh_key();
	dns_query_start("zero.example", on_success, on_failure, key);
	std::vector<Outcome> got = wait_outcomes(key, 1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].success) << "handed to the caller";
	// Three addresses arrived and one was handed over, yet none is left: the other two are not
	// kept for a later call.
	EXPECT_EQ(camutil::dns::cached_left("zero.example", on_success, on_failure, key), 0);
	dns_query_free("zero.example", on_success, on_failure, key);
}

TEST_F(Resolver, CacheExpiresAfterAnHourAndThePurgeFreesSpentEntries)
{
	dns_set_fallback_servers(nullptr, nullptr);
	FakeUptime clock(5000);
	server(0).set_responder(answer({"10.0.0.1", "10.0.0.2"}));
	start("old.example");
	ASSERT_EQ(wait_outcomes(key_, 1).size(), 1u);
	ASSERT_TRUE(wait_query_idle("old.example", key_));
	int entries = camutil::dns::query_count();
	// The purge runs with the loop's lock held. The entry is idle but has an unused address that
	// has not expired, so it stays.
	under_loop_lock(purge);
	EXPECT_EQ(camutil::dns::query_count(), entries) << "an address is still to be handed out";

	// The records carry Reply's default TTL of 60 s, so this puts the remaining address far past
	// its life and the next start has to ask again.
	clock.advance(3600);
	start("old.example");
	ASSERT_TRUE(server(0).wait_for(2)) << "an hour-old cache is not used";
	ASSERT_EQ(wait_outcomes(key_, 2).size(), 2u);
	ASSERT_TRUE(wait_query_idle("old.example", key_));
	// The entry is idle again and its leftover address has expired, so this time the purge removes
	// it and the count drops by one.
	clock.advance(3600);
	under_loop_lock(purge);
	EXPECT_EQ(camutil::dns::query_count(), entries - 1);
}

} // namespace
