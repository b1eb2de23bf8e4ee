// SPDX-License-Identifier: MIT
// The resolver's reply handling and ticks driven directly: queries start
// through a transport that records instead of sending, datagrams are handed
// to the core with the source they claim, and the one-second timer is a
// call. No socket, no loop thread, no sleep.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/eventfd.h>

#include <camutil/dns.h>

#include "dns/resolver.h"
#include "tests/dns/reply_builder.h"

using namespace dnstest;
using camutil::dns::dns_query_entry;
using camutil::dns::Verdict;

namespace {

// Drives the resolver core on the test's own thread, with its outside world replaced by globals.
// The fixture installs a transport that opens eventfds and logs sends, begin() starts a query
// through it, and the helpers build replies from the IDs stored in the entry. Tests then pass
// datagrams to take_datagram for the bare verdict, or through deliver() to handle_datagram, which
// also runs callbacks, and call dns_query_tick in place of the timer. Callbacks append to a map
// under one shared key, so tests that run several queries to an outcome clear it between rows.
constexpr const char *kServerA = "127.0.0.1";
constexpr const char *kServerB = "127.0.0.2";
constexpr const char *kServerC = "127.0.0.3";
constexpr const char *kForeign = "127.0.0.99"; // asked by nobody

// One logged send; again tells a resend from a first send, which is how the tick test checks the
// path taken.
struct Sent {
	uint32_t server;
	int fd;
	uint16_t id;
	bool again;
};

std::vector<Sent> sent; // every attempt, whether it left or not
uint16_t next_id = 0x4100;
int sends_failing = 0; // the next sends that fail, with errno failing_errno
int failing_errno = 0;
bool open_fails = false;

// A descriptor the entry may own and close, that no datagram can leave by.
int open_eventfd()
{
	// Makes the open fail as if the process had run out of descriptors.
	if (open_fails) {
		errno = EMFILE;
		return -1;
	}
	return eventfd(0, EFD_CLOEXEC);
}

int sent_result()
{
	// Counts failures down: with sends_failing at 2, the first two attempts fail with
	// failing_errno and the third succeeds. First sends and resends draw on the same count.
	if (sends_failing == 0)
		return 0;
	--sends_failing;
	errno = failing_errno;
	return -1;
}

// Takes the ID from a counter, so two servers of one query get different IDs, such as 0x4100 and
// 0x4101, and a reply can be aimed at one of them. The attempt is logged before its result is
// decided.
int record_first(const char *, uint32_t server, int fd, uint16_t *id)
{
	*id = next_id++;
	sent.push_back({server, fd, *id, false});
	return sent_result();
}

// Receives the ID by value where the first send returns one through a pointer: a resend repeats
// the ID it is given.
int record_again(const char *, uint32_t server, int fd, uint16_t id)
{
	sent.push_back({server, fd, id, true});
	return sent_result();
}

struct Outcome {
	bool success;
	uint32_t addr;
	int code;
};

// Needs no lock, because callbacks run inside the calls the test makes.
std::map<uint32_t, std::vector<Outcome>> outcomes;

void on_success(uint32_t addr, uint32_t key)
{
	outcomes[key].push_back({true, addr, 0});
}
void on_failure(uint32_t key, int code)
{
	outcomes[key].push_back({false, 0, code});
}

// Takes the port in host order and converts it; ip() already yields network order.
sockaddr_in source(const char *addr, uint16_t port = 53)
{
	sockaddr_in from{};
	from.sin_family = AF_INET;
	from.sin_port = htons(port);
	from.sin_addr.s_addr = ip(addr);
	return from;
}

class ReplyCore : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The old transport is kept so that TearDown can put it back for whatever runs next in
		// this process.
		previous_ = camutil::dns::set_query_transport(
			{open_eventfd, record_first, record_again});
		// Clears the fallbacks, so a query goes to the servers a test names and pending can be
		// checked exactly. Tests about fallbacks set their own.
		ASSERT_EQ(dns_set_fallback_servers(nullptr, nullptr), 0);
		sent.clear();
		outcomes.clear();
		// failing_errno may keep its old value, since it is read only while this count is above
		// zero.
		sends_failing = 0;
		open_fails = false;
	}

	void TearDown() override
	{
		// Frees by name what begin() noted, even when an assertion ended the test early. A name
		// may be listed twice or freed already; the result is ignored.
		for (const std::string &name : names_)
			dns_query_free(name.c_str(), on_success, on_failure, kKey);
		// Comes after the frees, so the queries end under the transport they were started with.
		camutil::dns::set_query_transport(previous_);
		dns_set_fallback_servers("127.0.0.4", "127.0.0.5");
	}

	// The key's query to up to three servers; the entry in flight.
	dns_query_entry *begin(const std::string &name, std::vector<const char *> servers)
	{
		// Noted before the start, so TearDown covers the query whatever happens next.
		names_.push_back(name);
		// Zero marks an unused slot. The list holds three, so servers must not be longer.
		uint32_t list[3] = {0, 0, 0};
		for (std::size_t i = 0; i < servers.size(); ++i)
			list[i] = ip(servers[i]);
		dns_query_entry *e = nullptr;
		// EXPECT is used because ASSERT needs a function returning void. After a failed start the
		// entry may be null, so callers check it before use.
		EXPECT_EQ(camutil::dns::start_query(name.c_str(), on_success, on_failure, kKey,
						    list, &e),
			  0);
		return e;
	}

	// The ID the query sent to server.
	static uint16_t id_for(const dns_query_entry *e, const char *server)
	{
		for (int i = 0; i < e->sent_count; ++i)
			if (e->sent[i].server == ip(server))
				return e->sent[i].id;
		// Fails the test but still returns, so a wrong server name shows up as its own message and
		// not just as an odd verdict later.
		ADD_FAILURE() << server << " was not asked";
		return 0;
	}

	// A NOERROR answer from server with these addresses.
	static Bytes answer(const dns_query_entry *e, const char *server,
			    std::initializer_list<const char *> addrs)
	{
		// With no addresses this is a NOERROR reply without records, which the resolver reports as
		// DNS_ERR_NO_ADDRESS.
		Reply r(id_for(e, server), e->domain);
		for (const char *a : addrs)
			r.a(a);
		return r.bytes;
	}

	static Bytes error(const dns_query_entry *e, const char *server, unsigned rcode)
	{
		// The reply code fills the low four bits of the flags: 0x8180 with 3 gives 0x8183,
		// NXDOMAIN.
		return Reply(id_for(e, server), e->domain, 0x8180 | rcode).bytes;
	}

	// True means the query goes on waiting; false means a callback ran or nothing is awaited any
	// more. The source port is 53.
	static bool deliver(dns_query_entry *e, const Bytes &bytes, const char *from)
	{
		return camutil::dns::handle_datagram(e, bytes.data(), bytes.size(), source(from));
	}

	static std::vector<Outcome> &got() { return outcomes[kKey]; }

	// One key serves the whole fixture. Queries differ by name, but their outcomes land in the
	// same list.
	static constexpr uint32_t kKey = 77;
	camutil::dns::QueryTransport previous_{};
	std::vector<std::string> names_;
};

// What makes a datagram no reply to the query: the slot it aims at stays
// open (pending unchanged) for the real answer, which is then accepted.
TEST_F(ReplyCore, ForgedAndMisdirectedDatagramsLeaveTheSlotOpen)
{
	// make takes the entry because the IDs to copy or miss exist only once the query has started.
	struct Row {
		const char *what;
		std::function<Bytes(const dns_query_entry *)> make;
		sockaddr_in from;
	};
	// Changes one octet counted back from the end of the question. For "Asked.example" the
	// question is 19 octets at offset 12, so 1 hits octet 30, the low half of QCLASS, and 3 hits
	// octet 28, the low half of QTYPE.
	auto wrong_question_byte = [](std::size_t from_end, unsigned char v) {
		return [=](const dns_query_entry *e) {
			Bytes b = answer(e, kServerA, {"10.6.6.6"});
			b[12 + question(e->domain).size() - from_end] = v;
			return b;
		};
	};
	auto real = [](const dns_query_entry *e) { return answer(e, kServerA, {"10.6.6.6"}); };
	sockaddr_in not_inet = source(kServerA);
	// Address and port stay those of the asked server, so the family is the one thing wrong.
	not_inet.sin_family = AF_INET6;
	const Row rows[] = {
		{"a host that was not asked", real, source(kForeign)},
		{"the right host, the wrong port", real, source(kServerA, 5353)},
		{"not an IPv4 source", real, not_inet},
		{"the wrong ID",
		 [](const dns_query_entry *e) {
			 return Reply(static_cast<uint16_t>(id_for(e, kServerA) + 1), e->domain)
				 .a("10.6.6.6")
				 .bytes;
		 },
		 source(kServerA)},
		{"the ID sent to another server",
		 [](const dns_query_entry *e) { return answer(e, kServerB, {"10.6.6.6"}); },
		 source(kServerA)},
		{"shorter than a header",
		 [](const dns_query_entry *e) {
			 Bytes b = answer(e, kServerA, {"10.6.6.6"});
			 // One octet short of the 12-octet header.
			 b.resize(11);
			 return b;
		 },
		 source(kServerA)},
		{"question of class CH", wrong_question_byte(1, 3), source(kServerA)},
		{"question of type AAAA", wrong_question_byte(3, 28), source(kServerA)},
		{"another name",
		 [](const dns_query_entry *e) {
			 return Reply(id_for(e, kServerA), "other.example").a("10.6.6.6").bytes;
		 },
		 source(kServerA)},
		{"no question in a NOERROR reply",
		 [](const dns_query_entry *e) {
			 Reply r(id_for(e, kServerA), "");
			 // Cuts the reply back to its header and sets the low octet of QDCOUNT to 0, so the
			 // header agrees that there is no question. The A record then follows directly.
			 r.bytes.resize(12);
			 r.bytes[5] = 0;
			 return r.a("10.6.6.6").bytes;
		 },
		 source(kServerA)},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		dns_query_entry *e = begin("Asked.example", {kServerA, kServerB});
		ASSERT_NE(e, nullptr);
		Bytes bytes = row.make(e);
		// Calls take_datagram and not deliver(), because the verdict itself is under test.
		camutil::dns::ReplyResult r =
			camutil::dns::take_datagram(e, bytes.data(), bytes.size(), row.from);
		EXPECT_EQ(r.verdict, Verdict::kIgnored);
		EXPECT_EQ(e->pending, 2);
		EXPECT_EQ(e->cache.addr_count, 0u);

		// The same bytes go in twice: pending falls from 2 to 1 on the first and stays there on
		// the second, while server B is still awaited.
		bytes = answer(e, kServerA, {"10.0.0.1"});
		r = camutil::dns::take_datagram(e, bytes.data(), bytes.size(), source(kServerA));
		EXPECT_EQ(r.verdict, Verdict::kAnswered);
		EXPECT_EQ(e->pending, 1);
		r = camutil::dns::take_datagram(e, bytes.data(), bytes.size(), source(kServerA));
		EXPECT_EQ(r.verdict, Verdict::kIgnored) << "a slot takes one reply";
		EXPECT_EQ(e->pending, 1);
		// The next row uses the same name and key, so this entry has to go for it to start a fresh
		// query.
		dns_query_free("Asked.example", on_success, on_failure, kKey);
	}
}

// Letter case is folded in label characters only: a length octet that
// differs from ours by what folding would hide (70, "F", against 102, "f")
// makes another question, even though every octet matches "letter case
// aside".
TEST_F(ReplyCore, LabelLengthsCompareExactly)
{
	// Letters start at 65, so a length octet can look like one only in a label longer than the 63
	// octets DNS allows.
	const std::string name(70, 'a');
	dns_query_entry *e = begin(name, {kServerA});
	ASSERT_NE(e, nullptr);
	Bytes other = answer(e, kServerA, {"10.6.6.6"});
	// Octet 12 is the first after the header: the label's length.
	ASSERT_EQ(other[12], 70);
	other[12] = 102;
	camutil::dns::ReplyResult r =
		camutil::dns::take_datagram(e, other.data(), other.size(), source(kServerA));
	EXPECT_EQ(r.verdict, Verdict::kIgnored);

	Bytes ours = answer(e, kServerA, {"10.0.0.1"});
	// Runs over octets 13 to 82, the label's characters, and leaves the length before them and the
	// closing zero alone.
	for (std::size_t i = 13; i < 13 + name.size(); ++i)
		ours[i] = 'A';
	r = camutil::dns::take_datagram(e, ours.data(), ours.size(), source(kServerA));
	EXPECT_EQ(r.verdict, Verdict::kAnswered) << "label characters still fold";
}

// Replies that do answer the query, and what they are worth. Whatever their
// records claim, the walk stays inside the datagram (ASan checks).
TEST_F(ReplyCore, VerdictsOfMatchedReplies)
{
	struct Row {
		const char *what;
		// With a single server there is one ID, so these builders take it and the name, not the
		// entry.
		std::function<Bytes(uint16_t id, const char *name)> make;
		Verdict verdict;
		int code;
		std::vector<const char *> cached;
	};
	const Row rows[] = {
		{"letter case aside, the question asked",
		 [](uint16_t id, const char *) {
			 // The query asked for "asked.example"; the question comes back in other letters.
			 return Reply(id, "ASKED.Example").a("10.0.0.1").bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.1"}},
		{"huge ANCOUNT",
		 [](uint16_t id, const char *name) {
			 Reply r(id, name);
			 // Claims 65535 records where the datagram ends right after the question.
			 r.set_ancount(0xFFFF);
			 return r.bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
		{"pointer loop in the owner name",
		 [](uint16_t id, const char *name) {
			 Reply r(id, name);
			 // The pointer's target is the offset it is written to. Header and question take 12 +
			 // 19 = 31 octets, so 0xC0 0x1F lands at offset 31 and points at itself.
			 r.bytes.insert(r.bytes.end(),
					{0xC0, static_cast<unsigned char>(r.bytes.size())});
			 r.set_ancount(50);
			 return r.bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
		{"RDLENGTH past the end: the first record counts, the walk stops",
		 [](uint16_t id, const char *name) {
			 Reply r(id, name);
			 r.record(1, {10, 0, 0, 1});
			 // The record ends in two octets of RDLENGTH and four of address, so the sixth from
			 // the end is the high half of the length: 4 becomes 0xFF04, or 65284. The second
			 // record lies where a walk following that length cannot reach it.
			 r.bytes[r.bytes.size() - 6] = 0xFF;
			 r.a("10.0.0.2");
			 return r.bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.1"}},
		{"an A record with two octets of RDATA is no address",
		 [](uint16_t id, const char *name) {
			 // The short record must still be stepped over by its own length, or the good one
			 // after it would be misread.
			 return Reply(id, name).record(1, {10, 6}).a("10.0.0.5").bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.5"}},
		{"A record cut by the datagram's end",
		 [](uint16_t id, const char *name) {
			 Reply r(id, name);
			 r.a("10.0.0.3");
			 // RDLENGTH still says 4, but two octets of the address remain.
			 r.bytes.resize(r.bytes.size() - 2);
			 return r.bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
		{"records of class CH are no addresses",
		 [](uint16_t id, const char *name) {
			 Reply r(id, name);
			 // klass applies to records added from here on, so it is set back to 1 before the
			 // record that should count.
			 r.klass = 3;
			 r.a("10.6.6.6");
			 r.klass = 1;
			 return r.a("10.0.0.2").bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.2"}},
		{"an A record of another owner is not taken",
		 [](uint16_t id, const char *name) {
			 return Reply(id, name)
				 .a("10.6.6.6", wire_name("evil.example"))
				 .a("10.0.0.1")
				 .bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.1"}},
		{"only other owners' A records, one a suffix of the question",
		 [](uint16_t id, const char *name) {
			 // 12 + 6: the pointer names "example", past the label "asked".
			 return Reply(id, name)
				 .a("10.6.6.6", wire_name("evil.example"))
				 .a("10.6.6.7", {0xC0, 12 + 6})
				 .bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
		{"the owner spelled out in other letters",
		 [](uint16_t id, const char *) {
			 // The reverse of the first row: here the question matches exactly and the owner name
			 // differs in case.
			 return Reply(id, "asked.example")
				 .a("10.0.0.1", wire_name("ASKED.Example"))
				 .bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.1"}},
		{"a chain of two CNAMEs, each owner a pointer to the last target",
		 [](uint16_t id, const char *name) {
			 Reply r(id, name);
			 // A record's fixed part is 12 octets when its owner is a pointer: 2 for the owner, 2
			 // type, 2 class, 4 TTL, 2 RDLENGTH. The target therefore starts 12 past the current
			 // end, at 31 + 12 = 43. The first record ends at 58, which puts the second target at
			 // 70. Both fit the pointer's low octet.
			 const auto alias = static_cast<unsigned char>(r.bytes.size() + 12);
			 r.cname(wire_name("Alias.example"));
			 const auto edge = static_cast<unsigned char>(r.bytes.size() + 12);
			 r.record(5, wire_name("edge.cdn.test"), {0xC0, alias});
			 return r.a("10.0.0.1", {0xC0, edge}).bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.1"}},
		{"the alias's A record before the CNAME that names it",
		 [](uint16_t id, const char *name) {
			 // The address comes before the record that makes its owner part of the chain, so a
			 // single pass checking owners as it goes would miss it.
			 return Reply(id, name)
				 .a("10.0.0.2", wire_name("alias.example"))
				 .cname(wire_name("alias.example"))
				 .bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.2"}},
		{"a CNAME of another owner reaches nothing",
		 [](uint16_t id, const char *name) {
			 // The address is linked to "evil.example", which the question never leads to.
			 return Reply(id, name)
				 .record(5, wire_name("x.example"), wire_name("evil.example"))
				 .a("10.6.6.6", wire_name("x.example"))
				 .bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
		{"a CNAME loop ends the chain",
		 [](uint16_t id, const char *name) {
			 // asked.example leads to b.example and back again. Following must stop there, with
			 // the address of b.example taken and that of c.example, outside the loop, left out.
			 return Reply(id, name)
				 .cname(wire_name("b.example"))
				 .record(5, wire_name("asked.example"), wire_name("b.example"))
				 .a("10.6.6.6", wire_name("c.example"))
				 .a("10.0.0.3", wire_name("b.example"))
				 .bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.3"}},
		{"truncated (TC): its records are used",
		 [](uint16_t id, const char *name) {
			 // 0x8380 is the usual 0x8180 with the TC bit, 0x0200, added.
			 return Reply(id, name, 0x8380).a("10.0.0.4").bytes;
		 },
		 Verdict::kAnswered,
		 0,
		 {"10.0.0.4"}},
		{"truncated without a record",
		 [](uint16_t id, const char *name) { return Reply(id, name, 0x8380).bytes; },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
		{"not a response",
		 [](uint16_t id, const char *name) {
			 // 0x0100 has the response bit clear, so this looks like a query. It still uses up the
			 // slot, unlike the ignored datagrams above.
			 return Reply(id, name, 0x0100).a("10.0.0.4").bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_BAD_REPLY,
		 {}},
		{"NXDOMAIN",
		 [](uint16_t id, const char *name) { return Reply(id, name, 0x8183).bytes; },
		 Verdict::kFailed,
		 DNS_ERR_BAD_REPLY,
		 {}},
		{"an error without the question",
		 [](uint16_t id, const char *) {
			 // A bare header with reply code 2. The matching NOERROR reply without a question is
			 // ignored, but an error is accepted on its ID and source.
			 Reply r(id, "", 0x8182);
			 r.bytes.resize(12);
			 r.bytes[5] = 0;
			 return r.bytes;
		 },
		 Verdict::kFailed,
		 DNS_ERR_BAD_REPLY,
		 {}},
		{"NOERROR without an address",
		 [](uint16_t id, const char *name) { return Reply(id, name).bytes; },
		 Verdict::kFailed,
		 DNS_ERR_NO_ADDRESS,
		 {}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		dns_query_entry *e = begin("asked.example", {kServerA});
		ASSERT_NE(e, nullptr);
		Bytes bytes = row.make(id_for(e, kServerA), e->domain);
		camutil::dns::ReplyResult r = camutil::dns::take_datagram(
			e, bytes.data(), bytes.size(), source(kServerA));
		EXPECT_EQ(r.verdict, row.verdict);
		EXPECT_EQ(r.code, row.code);
		EXPECT_EQ(e->pending, 0) << "the slot took it";
		// Compared as whole vectors, so a surplus address or another order fails too.
		std::vector<uint32_t> cached(e->cache.addrs, e->cache.addrs + e->cache.addr_count);
		std::vector<uint32_t> expected;
		for (const char *a : row.cached)
			expected.push_back(ip(a));
		EXPECT_EQ(cached, expected);
		dns_query_free("asked.example", on_success, on_failure, kKey);
	}
}

TEST_F(ReplyCore, OneErrorAmongThreeServersIsSilent)
{
	dns_query_entry *e = begin("mixed.example", {kServerA, kServerB, kServerC});
	ASSERT_NE(e, nullptr);
	// Pending goes from 3 to 2, and the error is held back because another server may still do
	// better.
	EXPECT_TRUE(deliver(e, error(e, kServerA, 3), kServerA)) << "still waiting";
	EXPECT_TRUE(got().empty());
	EXPECT_FALSE(deliver(e, answer(e, kServerB, {"10.0.0.7"}), kServerB)) << "a callback ran";
	ASSERT_EQ(got().size(), 1u);
	EXPECT_TRUE(got()[0].success);
	EXPECT_EQ(got()[0].addr, ip("10.0.0.7"));
	// The late address joins the cache without a second callback; this answer is also the last
	// awaited, which closes the socket.
	EXPECT_FALSE(deliver(e, answer(e, kServerC, {"10.0.0.8"}), kServerC))
		<< "nothing is awaited";
	EXPECT_EQ(got().size(), 1u);
	EXPECT_LT(e->fd, 0) << "every server answered: the query ended";
	EXPECT_EQ(e->cache.addr_count, 2u);
}

TEST_F(ReplyCore, EveryServerFailingReportsTheLastCodeOnce)
{
	dns_query_entry *e = begin("broken.example", {kServerA, kServerB, kServerC});
	ASSERT_NE(e, nullptr);
	EXPECT_TRUE(deliver(e, error(e, kServerA, 2), kServerA));
	EXPECT_TRUE(deliver(e, error(e, kServerB, 3), kServerB));
	EXPECT_TRUE(got().empty()) << "a server is still awaited";
	// The two errors before this would give DNS_ERR_BAD_REPLY. The empty NOERROR reply comes last,
	// so its code is the one reported.
	EXPECT_FALSE(deliver(e, answer(e, kServerC, {}), kServerC));
	ASSERT_EQ(got().size(), 1u);
	EXPECT_FALSE(got()[0].success);
	EXPECT_EQ(got()[0].code, DNS_ERR_NO_ADDRESS);
	EXPECT_LT(e->fd, 0);
}

// Two copies of an error from the first server must not end the query that
// the second server still answers.
TEST_F(ReplyCore, RepeatedReplyFromOneServerCountsOnce)
{
	dns_query_entry *e = begin("twice.example", {kServerA, kServerB});
	ASSERT_NE(e, nullptr);
	// Carries reply code 2, a server failure. Delivered twice, it takes pending from 2 to 1 and no
	// further.
	Bytes nxdomain = error(e, kServerA, 2);
	EXPECT_TRUE(deliver(e, nxdomain, kServerA));
	EXPECT_TRUE(deliver(e, nxdomain, kServerA));
	EXPECT_EQ(e->pending, 1);
	EXPECT_TRUE(got().empty());
	deliver(e, answer(e, kServerB, {"10.0.0.9"}), kServerB);
	ASSERT_EQ(got().size(), 1u);
	EXPECT_TRUE(got()[0].success);
	EXPECT_EQ(got()[0].addr, ip("10.0.0.9"));
}

TEST_F(ReplyCore, ProviderServerEqualToAFallbackIsAskedOnce)
{
	ASSERT_EQ(dns_set_fallback_servers("127.0.0.4", "127.0.0.5"), 0);
	dns_query_entry *e = begin("cam.example", {"127.0.0.4"});
	ASSERT_NE(e, nullptr);
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0].server, ip("127.0.0.4"));
	EXPECT_EQ(sent[1].server, ip("127.0.0.5"));
	EXPECT_EQ(sent[1].fd, sent[0].fd) << "one socket for the query";
}

// The one-second timer on a virtual clock: servers that have not answered are
// asked again after 1 s and 3 s with the ID they were first sent, and the
// fifth tick ends the lookup with what was learned, or a timeout.
TEST_F(ReplyCore, TicksResendThenTimeOut)
{
	struct Row {
		const char *what;
		std::function<void(dns_query_entry *)> replies;
		std::vector<Outcome> expected;
	};
	const Row rows[] = {
		{"silence", [](dns_query_entry *) {}, {{false, 0, DNS_ERR_TIMEOUT}}},
		{"NXDOMAIN beats a silent fallback",
		 [](dns_query_entry *e) { deliver(e, error(e, kServerA, 3), kServerA); },
		 {{false, 0, DNS_ERR_BAD_REPLY}}},
		{"an address, and a server still silent",
		 [](dns_query_entry *e) {
			 deliver(e, answer(e, kServerA, {"10.0.0.1"}), kServerA);
		 },
		 {{true, ip("10.0.0.1"), 0}}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// The rows share one key, so the previous row's outcome would be counted here.
		outcomes.clear();
		dns_query_entry *e = begin("silent.example", {kServerA, kServerB});
		ASSERT_NE(e, nullptr);
		row.replies(e);
		// Taken after the row's replies and before the first tick: both servers in the silent row,
		// server B alone in the other two. The resends must match this list in servers, IDs and
		// order.
		std::vector<std::pair<uint32_t, uint16_t>> unanswered;
		for (int i = 0; i < e->sent_count; ++i)
			if (!e->sent[i].answered)
				unanswered.push_back({e->sent[i].server, e->sent[i].id});
		for (int tick = 1; tick <= 4; ++tick) {
			SCOPED_TRACE("tick " + std::to_string(tick));
			// Emptied before each tick, so the log holds what that tick sent.
			sent.clear();
			camutil::dns::dns_query_tick(e);
			// Ticks one to four must leave the query open, even when an address has already been
			// reported.
			ASSERT_GE(e->fd, 0);
			std::vector<std::pair<uint32_t, uint16_t>> resent;
			for (const Sent &s : sent) {
				EXPECT_TRUE(s.again);
				EXPECT_EQ(s.fd, e->fd);
				resent.push_back({s.server, s.id});
			}
			bool resends = tick == 1 || tick == 3;
			EXPECT_EQ(resent, resends ? unanswered : decltype(unanswered){})
				<< "the unanswered servers, after 1 s and after 3 s";
		}
		// In the address row success was reported on delivery, so this tick must close the query
		// without adding an outcome.
		camutil::dns::dns_query_tick(e);
		EXPECT_LT(e->fd, 0) << "the fifth tick ends the query";
		ASSERT_EQ(got().size(), row.expected.size());
		for (std::size_t i = 0; i < row.expected.size(); ++i) {
			EXPECT_EQ(got()[i].success, row.expected[i].success);
			EXPECT_EQ(got()[i].addr, row.expected[i].addr);
			EXPECT_EQ(got()[i].code, row.expected[i].code);
		}
		dns_query_free("silent.example", on_success, on_failure, kKey);
	}
}

} // namespace

namespace {

// A send that fails locally (a firewall's EPERM, ENETUNREACH while the network
// comes up) is a datagram lost on the way: the slot stays open, the 1 s and
// 3 s resends try again, and only a query none of whose datagrams ever left
// reports DNS_ERR_NO_SOCKET, at the end.
TEST_F(ReplyCore, FailedSendsAreRetriedLikeLostDatagrams)
{
	struct Row {
		const char *what;
		// Counts attempts across the first send and the resends. With 2, the first send and the
		// one at tick 1 fail, and the one at tick 3 leaves, making three attempts in all.
		int failing; // sends that fail, from the first
		int err;
		int answered_after_tick; // 0: nothing answers
		std::size_t sends;       // attempts, resends included
		Outcome expected;
	};
	const Row rows[] = {
		{"EPERM, then the 1 s resend leaves", 1, EPERM, 1, 2, {true, ip("10.0.0.1"), 0}},
		{"ENETUNREACH twice, then the 3 s resend leaves",
		 2,
		 ENETUNREACH,
		 3,
		 3,
		 {true, ip("10.0.0.1"), 0}},
		{"the 3 s resend leaves, nothing answers",
		 2,
		 EPERM,
		 0,
		 3,
		 {false, 0, DNS_ERR_TIMEOUT}},
		{"no datagram ever leaves", 3, ENETUNREACH, 0, 3, {false, 0, DNS_ERR_NO_SOCKET}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		outcomes.clear();
		sent.clear();
		// Set before begin(), because the first send happens inside it.
		failing_errno = row.err;
		sends_failing = row.failing;
		dns_query_entry *e = begin("offline.example", {kServerA});
		ASSERT_NE(e, nullptr);
		ASSERT_GE(e->fd, 0) << "the query waits for its resends";
		EXPECT_EQ(e->pending, 1);
		// Stops at the first outcome, so an answer after tick 1 leaves two attempts in the log and
		// no third. Without an answer it runs to the fifth tick.
		for (int tick = 1; tick <= 5 && got().empty(); ++tick) {
			camutil::dns::dns_query_tick(e);
			// Ticks count from 1, so a row with 0 gets no answer.
			if (tick == row.answered_after_tick)
				deliver(e, answer(e, kServerA, {"10.0.0.1"}), kServerA);
		}
		EXPECT_EQ(sent.size(), row.sends) << "the first datagram and the resends";
		// Failed attempts are in the log too, so this shows that a failure does not change the ID
		// either.
		for (const Sent &s : sent)
			EXPECT_EQ(s.id, sent[0].id);
		ASSERT_EQ(got().size(), 1u);
		EXPECT_EQ(got()[0].success, row.expected.success);
		EXPECT_EQ(got()[0].addr, row.expected.addr);
		EXPECT_EQ(got()[0].code, row.expected.code);
		EXPECT_LT(e->fd, 0);
		dns_query_free("offline.example", on_success, on_failure, kKey);
	}
}

// The server whose send failed is still awaited: another server's error
// does not end the query, and the resend's answer is taken.
TEST_F(ReplyCore, FailedSendKeepsItsServerAwaited)
{
	failing_errno = EPERM;
	// One failure hits the first server in the list, A; the send to B succeeds.
	sends_failing = 1;
	dns_query_entry *e = begin("half.example", {kServerA, kServerB});
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(e->pending, 2);
	EXPECT_TRUE(deliver(e, error(e, kServerB, 3), kServerB));
	EXPECT_TRUE(got().empty()) << "server A's datagram may still leave";
	sent.clear();
	camutil::dns::dns_query_tick(e);
	// B has answered with an error and is not asked again, so the tick sends to A alone.
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].server, ip(kServerA));
	deliver(e, answer(e, kServerA, {"10.0.0.2"}), kServerA);
	ASSERT_EQ(got().size(), 1u);
	EXPECT_TRUE(got()[0].success);
	EXPECT_EQ(got()[0].addr, ip("10.0.0.2"));
}

// Supplies a server so that the query gets as far as opening its socket; without one it could fail
// for another reason.
int one_server(uint32_t *a, uint32_t *b, uint32_t *c)
{
	*a = ip(kServerA);
	*b = *c = 0;
	return 0;
}

// Without a socket nothing can ever be sent: that fails at once.
TEST_F(ReplyCore, SocketThatCannotBeMadeFailsAtOnce)
{
	open_fails = true;
	// This test goes through dns_query_start, which refuses names before the list is initialised;
	// begin() uses start_query instead.
	ASSERT_EQ(dns_list_init(), 0);
	register_get_dns_server_handle(one_server);
	// begin() is not used here, so the name is noted by hand for TearDown.
	names_.push_back("nosocket.example");
	// Returns 0 although the lookup fails: the failure arrives through the callback, during this
	// call.
	EXPECT_EQ(dns_query_start("nosocket.example", on_success, on_failure, kKey), 0);
	// Removed before the assertions, which may leave the test early and would otherwise leave the
	// provider registered.
	register_get_dns_server_handle(nullptr);
	ASSERT_EQ(got().size(), 1u);
	EXPECT_FALSE(got()[0].success);
	EXPECT_EQ(got()[0].code, DNS_ERR_NO_SOCKET);
	EXPECT_TRUE(sent.empty());
}

} // namespace
