// SPDX-License-Identifier: MIT
// Query encoding, IDs and the two answer decoders, including replies that
// lie about their own lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>

#include <camutil/dns.h>

#include "dns/codec.h"
#include "tests/dns/reply_builder.h"

using dnstest::Bytes;
using dnstest::ip;
using dnstest::Reply;

namespace {

// Checks the DNS wire codec at the octet level, first queries going out, then IDs, then replies
// coming in. The encoding tests build a datagram and compare its header and question with literal
// octets. The decoding tests turn a scripted reply into a full-size packet buffer and run both
// answer decoders over it, since these take a question length but no datagram length. Hostile
// replies go the same way and must yield no address. A refused build comes back as an empty
// vector, so tests can tell it by size alone.
Bytes build(const std::string &name, uint16_t id = 0x1234)
{
	Bytes out(camutil::dns::kPacketSize);
	int len = camutil::dns::build_query(name.c_str(), id, out.data(), out.size());
	if (len < 0)
		return {};
	out.resize(static_cast<std::size_t>(len));
	return out;
}

// Drops the 12-octet DNS header. The datagram must hold at least that much, so callers check its
// size first.
Bytes question_of(const Bytes &datagram)
{
	return Bytes(datagram.begin() + 12, datagram.end());
}

TEST(DnsEncode, QuestionSections)
{
	struct Row {
		const char *what;
		std::string name;
		Bytes question;
	};
	// A question is the host's length plus 6 octets: one for the first label's length, one for the
	// closing zero, four for type and class. "a.b." has 4 characters and so takes 10; "/path" has
	// an empty host and still takes 6.
	const Row rows[] = {
		{"three labels", "www.example.com", {3,   'w', 'w', 'w', 7,   'e', 'x',
						     'a', 'm', 'p', 'l', 'e', 3,   'c',
						     'o', 'm', 0,   0,   1,   0,   1}},
		{"path after the host is ignored",
		 "www.example.com/index.html?q=1",
		 {3,   'w', 'w', 'w', 7,   'e', 'x', 'a', 'm', 'p', 'l',
		  'e', 3,   'c', 'o', 'm', 0,   0,   1,   0,   1}},
		{"trailing dot gives an empty last label",
		 "a.b.",
		 {1, 'a', 1, 'b', 0, 0, 0, 1, 0, 1}},
		{"two dots in a row", "a..b", {1, 'a', 0, 1, 'b', 0, 0, 1, 0, 1}},
		{"empty host part", "/path", {0, 0, 0, 1, 0, 1}},
		{"single label", "camera", {6, 'c', 'a', 'm', 'e', 'r', 'a', 0, 0, 1, 0, 1}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Bytes datagram = build(row.name);
		// Has to stop the test on a mismatch: a refused name gives an empty vector, and
		// question_of would then slice past its end.
		ASSERT_EQ(datagram.size(), row.question.size() + 12);
		EXPECT_EQ(question_of(datagram), row.question);
		EXPECT_EQ(dns_query_field_length(row.name.c_str()),
			  static_cast<int>(row.question.size()));
	}
}

TEST(DnsEncode, HeaderAskForOneRecursiveQuestion)
{
	Bytes d = build("www.example.com", 0xBEEF);
	ASSERT_EQ(d.size(), 33u);
	// The ID goes out high octet first. Flags 0x0100 set only the recursion-desired bit, and of
	// the four section counts only the question count is 1.
	EXPECT_EQ(Bytes(d.begin(), d.begin() + 12),
		  (Bytes{0xBE, 0xEF, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(DnsEncode, HostPartLimits)
{
	std::string longest(254, 'a');
	// Puts dots at 63, 127 and 191, giving labels of 63, 63, 63 and 62 characters. One more
	// character makes the last label 63, still a legal length, so the refusal below comes from the
	// total of 255.
	for (std::size_t i = 63; i < longest.size(); i += 64)
		longest[i] = '.';
	EXPECT_EQ(build(longest).size(), 254u + 18);
	EXPECT_TRUE(build(longest + "a").empty());
	// Only the host part counts against the limit.
	EXPECT_EQ(build(longest + "/" + std::string(500, 'p')).size(), 254u + 18);
	EXPECT_TRUE(build("").empty());
	EXPECT_EQ(camutil::dns::build_query(nullptr, 1, nullptr, 0), -1);
	// Never writes past the buffer it is given.
	unsigned char small[20];
	// This query needs 33 octets, 12 of header and 21 of question, so 20 would hold the header but
	// not the whole name.
	EXPECT_EQ(camutil::dns::build_query("www.example.com", 1, small, sizeof small), -1);

	EXPECT_EQ(dns_query_field_length(nullptr), 0);
	EXPECT_EQ(dns_query_field_length(""), 0);
}

TEST(DnsEncode, SendRefusesBadArguments)
{
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(sock, 0);
	const uint32_t server = ip("127.0.0.1");
	EXPECT_EQ(send_dns_query_packet(nullptr, server, sock), -1);
	EXPECT_EQ(send_dns_query_packet("", server, sock), -1);
	EXPECT_EQ(send_dns_query_packet("example.com", 0, sock), -1);
	EXPECT_EQ(send_dns_query_packet("example.com", server, -1), -1);
	EXPECT_EQ(send_dns_query_packet(std::string(255, 'a').c_str(), server, sock), -1);
	// A failed send is a failure (not a socket).
	int not_socket = open("/dev/null", O_WRONLY);
	// The name and server are good and the descriptor is open, so only the send itself can fail
	// here.
	EXPECT_EQ(send_dns_query_packet("example.com", server, not_socket), -1);
	close(not_socket);
	close(sock);

	EXPECT_EQ(dns_query_async(nullptr, server, &sock), -1);
	EXPECT_EQ(dns_query_async("", server, &sock), -1);
	EXPECT_EQ(dns_query_async("example.com", 0, &sock), -1);
	EXPECT_EQ(dns_query_async("example.com", server, nullptr), -1);
}

TEST(DnsQueryId, DrawnUniformlyOverSixteenBits)
{
	std::set<uint16_t> seen;
	// Over 2000 uniform draws about 0.03 sequential pairs, 169 IDs from 60000 up and 1970 distinct
	// values are expected. The bounds below sit far from these, so chance alone practically never
	// fails the test.
	int sequential = 0, high = 0;
	uint16_t previous = camutil::dns::next_query_id();
	for (int i = 0; i < 2000; ++i) {
		uint16_t id = camutil::dns::next_query_id();
		EXPECT_EQ(camutil::dns::dns_query_id.load(), id);
		// The cast wraps 65535 to 0; without it the sum is an int and a counter's wrap would not
		// count as sequential.
		sequential += id == static_cast<uint16_t>(previous + 1);
		high += id >= 60000; // a counter modulo 60000 never gets here
		seen.insert(id);
		previous = id;
	}
	EXPECT_LT(sequential, 10);
	EXPECT_GT(high, 50);
	EXPECT_GT(seen.size(), 1900u);
}

// IDs come from a block of kernel randomness read ahead: a forked child must
// read its own, not send the IDs its parent is about to send (all eight
// alike by chance: 2^-128).
TEST(DnsQueryId, ForkedChildDrawsIdsOfItsOwn)
{
	camutil::dns::next_query_id(); // the parent's block is read
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		uint16_t ids[8];
		for (uint16_t &id : ids)
			id = camutil::dns::next_query_id();
		// _exit skips the exit handlers and stdio buffers inherited from the test process, which
		// would otherwise run and be flushed twice.
		_exit(write(fds[1], ids, sizeof ids) == ssize_t(sizeof ids) ? 0 : 1);
	}
	// With the parent's write end closed, the read below sees end of file if the child dies early,
	// instead of blocking forever.
	close(fds[1]);
	uint16_t child[8] = {};
	EXPECT_EQ(read(fds[0], child, sizeof child), ssize_t(sizeof child));
	close(fds[0]);
	waitpid(pid, nullptr, 0);
	// Drawn after the fork, so these are the IDs a child working from an inherited block would
	// have sent too.
	uint16_t parent[8];
	for (uint16_t &id : parent)
		id = camutil::dns::next_query_id();
	EXPECT_NE(std::memcmp(child, parent, sizeof parent), 0);
}

// A 1512-octet heap buffer holding the reply, so ASan sees any read past it.
struct Packet {
	// The trailing parentheses zero the buffer, so whatever a short reply does not cover reads as
	// zeros.
	std::unique_ptr<unsigned char[]> buf{new unsigned char[camutil::dns::kPacketSize]()};
	explicit Packet(const Bytes &b)
	{
		std::memcpy(buf.get(), b.data(), std::min(b.size(), camutil::dns::kPacketSize));
	}
	const unsigned char *data() const { return buf.get(); }
};

// Runs the multi-address decoder with one slot more than max, all preset to 0xFFFFFFFF. With max 2
// there are three slots, and each slot from the returned count on must be untouched, which catches
// a store past either the count or max. A negative max still gives one guard slot.
std::vector<uint32_t> decode_all(const Packet &p, int qlen, int max = 8)
{
	std::vector<uint32_t> out(static_cast<std::size_t>(std::max(max, 0)) + 1, 0xFFFFFFFF);
	int n = get_muti_ip_addr_from_response_pkt(p.data(), qlen, out.data(), max);
	for (std::size_t i = static_cast<std::size_t>(std::max(n, 0)); i < out.size(); ++i)
		EXPECT_EQ(out[i], 0xFFFFFFFF) << "stored past the count";
	out.resize(static_cast<std::size_t>(std::max(n, 0)));
	return out;
}

TEST(DnsDecode, AnswerSections)
{
	const std::string name = "cam.example.com";
	// Tells the decoders where the answers start: 15 characters plus 6 make 21, so the first
	// record is at octet 33.
	const int qlen = dns_query_field_length(name.c_str());
	const Bytes labels = {3,   'c', 'a', 'm', 7,   'e', 'x', 'a', 'm',
			      'p', 'l', 'e', 3,   'c', 'o', 'm', 0};
	struct Row {
		const char *what;
		Reply reply;
		int max;
		// What the multi-address decoder must store, in record order and cut at max; first is the
		// single-address decoder's result, 0 when there is no A record.
		std::vector<uint32_t> all;
		uint32_t first;
	};
	// In the RDLENGTH row the second address is found only if the walk steps over all 6 octets of
	// the first record's data, not just the 4 it takes.
	const Row rows[] = {
		{"CNAME then two A",
		 Reply(1, name).cname().a("10.0.0.1").a("10.0.0.2"),
		 8,
		 {ip("10.0.0.1"), ip("10.0.0.2")},
		 ip("10.0.0.1")},
		{"max 2 of four",
		 Reply(1, name).a("1.1.1.1").a("2.2.2.2").a("3.3.3.3").a("4.4.4.4"),
		 2,
		 {ip("1.1.1.1"), ip("2.2.2.2")},
		 ip("1.1.1.1")},
		{"RDLENGTH other than 4 gives its first 4 octets",
		 Reply(1, name).record(1, {10, 9, 8, 7, 6, 5}).a("10.0.0.3"),
		 8,
		 {ip("10.9.8.7"), ip("10.0.0.3")},
		 ip("10.9.8.7")},
		{"no answers", Reply(1, name), 8, {}, 0},
		{"only a CNAME", Reply(1, name).cname(), 8, {}, 0},
		{"uncompressed owner names",
		 Reply(1, name).a("10.1.1.1", labels).a("10.1.1.2", labels),
		 8,
		 {ip("10.1.1.1"), ip("10.1.1.2")},
		 ip("10.1.1.1")},
		{"root owner name",
		 Reply(1, name).a("10.2.2.2", {0}),
		 8,
		 {ip("10.2.2.2")},
		 ip("10.2.2.2")},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Packet p(row.reply.bytes);
		EXPECT_EQ(decode_all(p, qlen, row.max), row.all);
		EXPECT_EQ(dns_query_ip(p.data(), qlen), row.first);
	}
}

TEST(DnsDecode, OwnerRulesDifferOnLabelsEndingInPointer)
{
	// Labels followed by a pointer: the multi-address decoder stops at the
	// pointer, the single-address one scans on to the next zero octet.
	const std::string name = "x.y";
	const int qlen = dns_query_field_length(name.c_str());
	Packet p(Reply(1, name).a("10.3.3.3", {3, 'w', 'w', 'w', 0xC0, 0x0C}).bytes);
	EXPECT_EQ(decode_all(p, qlen), (std::vector<uint32_t>{ip("10.3.3.3")}));
	// The first zero after the pointer is the high octet of TYPE 0x0001, so a scan ending there
	// reads the record's fields one octet out of step and misses the address.
	EXPECT_NE(dns_query_ip(p.data(), qlen), ip("10.3.3.3"));
}

TEST(DnsDecode, MaxBelowOneStoresNothing)
{
	Packet p(Reply(1, "a.b").a("10.0.0.1").bytes);
	// 9 is the question length of "a.b", 3 characters plus 6.
	EXPECT_TRUE(decode_all(p, 9, 0).empty());
	EXPECT_TRUE(decode_all(p, 9, -1).empty());
	EXPECT_EQ(get_muti_ip_addr_from_response_pkt(p.data(), 9, nullptr, 8), 0);
	EXPECT_EQ(get_muti_ip_addr_from_response_pkt(nullptr, 9, nullptr, 8), 0);
	EXPECT_EQ(dns_query_ip(nullptr, 9), 0u);
}

TEST(DnsDecode, HostileRepliesStayInsideTheBuffer)
{
	const std::string name = "a.b";
	const int qlen = dns_query_field_length(name.c_str());
	// Replaces the zero tail a Packet would have with a chosen octet, so a walk that runs on meets
	// that value up to the last octet.
	auto fill_to_end = [](Bytes b, unsigned char value) {
		b.resize(camutil::dns::kPacketSize, value);
		return b;
	};
	Reply huge_count(1, name);
	huge_count.set_ancount(0xFFFF);
	Reply rdlength_past_end(1, name);
	// With empty RDATA the record ends in its RDLENGTH, so the last two octets can be patched in
	// place. The A record added after it must not be found, as the claimed 65280 octets lead far
	// past the buffer.
	rdlength_past_end.record(5, {}).bytes.back() = 0;
	rdlength_past_end.bytes[rdlength_past_end.bytes.size() - 2] = 0xFF; // RDLENGTH 0xFF00
	rdlength_past_end.a("10.0.0.1");
	// A CNAME whose RDATA reaches octet 1498, then an A record whose 4 RDATA
	// octets would need octets 1510 to 1513.
	Reply straddle(1, name);
	// 12 octets of header, 9 of question and 12 of record fields before the RDATA make 33; 1465
	// more reach 1498.
	straddle.record(5, Bytes(1465, 0));
	const Bytes tail = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0};
	straddle.bytes.insert(straddle.bytes.end(), tail.begin(), tail.end());
	// The tail was appended by hand, so the answer count has to be set to include it.
	straddle.set_ancount(2);
	// Guards the arithmetic above: at any other size the last record would no longer cross the
	// buffer's end.
	EXPECT_EQ(straddle.bytes.size(), camutil::dns::kPacketSize);

	struct Row {
		const char *what;
		Bytes bytes;
		int qlen;
	};
	// The last two rows carry a valid A record, so an address would show that the bad length was
	// not refused. A length of -20 would put the answers at 12 - 20, 8 octets before the buffer.
	const Row rows[] = {
		{"ANCOUNT 65535 over zeros", huge_count.bytes, qlen},
		{"ANCOUNT 65535 over 0x41 (a name that never ends)",
		 fill_to_end(huge_count.bytes, 0x41), qlen},
		{"pointer octets everywhere", fill_to_end(huge_count.bytes, 0xC0), qlen},
		{"RDLENGTH jumps past the end", rdlength_past_end.bytes, qlen},
		{"A record whose RDATA crosses the end", straddle.bytes, qlen},
		{"question length past the end", Reply(1, name).a("10.0.0.1").bytes, 5000},
		{"negative question length", Reply(1, name).a("10.0.0.1").bytes, -20},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Packet p(row.bytes);
		EXPECT_TRUE(decode_all(p, row.qlen).empty());
		EXPECT_EQ(dns_query_ip(p.data(), row.qlen), 0u);
	}
}

TEST(DnsDecode, LengthBoundedWalkIgnoresBytesPastTheDatagram)
{
	Reply r(1, "a.b");
	r.a("10.0.0.1").a("10.0.0.2");
	uint32_t out[8];
	// The second record's RDATA is cut by the datagram's end.
	EXPECT_EQ(camutil::dns::decode_answers(r.bytes.data(), r.bytes.size() - 1, 9, out, 8,
					       camutil::dns::OwnerRule::kAnyPointer),
		  1);
	// 11 octets do not even hold the header, so no record may be read, though the vector has two
	// complete ones.
	EXPECT_EQ(camutil::dns::decode_answers(r.bytes.data(), 11, 9, out, 8,
					       camutil::dns::OwnerRule::kAnyPointer),
		  0);
}

} // namespace
