// SPDX-License-Identifier: MIT
// The answer-section walk. Replies come from the network: every read is
// checked against the buffer's end, whatever ANCOUNT, the owner names or
// RDLENGTH claim.
#include "dns/codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <camutil/dns.h>

namespace camutil::dns {

namespace {

constexpr std::size_t kFixedFields = 10; // TYPE, CLASS, TTL, RDLENGTH

// Offset of the fields after the owner name at pos, or 0 if the name runs
// to the end of the buffer.
std::size_t skip_owner(const unsigned char *pkt, std::size_t len, std::size_t pos, OwnerRule rule)
{
	unsigned char first = pkt[pos];
	if (rule == OwnerRule::kExactC0) {
		if (first == 0xC0)
			return pos + 2;
		for (std::size_t i = pos; i < len; ++i)
			if (pkt[i] == 0)
				return i + 1;
		return 0;
	}
	if (first == 0)
		return pos + 1;
	if (first >= 0xC0)
		return pos + 2;
	// Octets, not label lengths, are examined: a label character of 0xC0
	// or more also ends the name.
	for (std::size_t i = pos + 1; i < len; ++i) {
		if (pkt[i] == 0)
			return i + 1;
		if (pkt[i] >= 0xC0)
			return i + 2;
	}
	return 0;
}

uint32_t get32(const unsigned char *p)
{
	return (static_cast<uint32_t>(get16(p)) << 16) | get16(p + 2);
}

// The exported decoders' walk: owners skipped by rule, any class.
int walk_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		 int max, OwnerRule rule)
{
	if (pkt == nullptr || out == nullptr || max < 1 || question_len < 0 || len < kHeaderSize)
		return 0;
	unsigned ancount = get16(pkt + kAncountOffset);
	std::size_t pos = kHeaderSize + static_cast<std::size_t>(question_len);
	int found = 0;
	for (unsigned i = 0; i < ancount && found < max; ++i) {
		if (pos >= len)
			break;
		std::size_t fields = skip_owner(pkt, len, pos, rule);
		if (fields == 0 || fields > len || len - fields < kFixedFields)
			break;
		unsigned type = get16(pkt + fields);
		std::size_t rdlength = get16(pkt + fields + 8);
		std::size_t rdata = fields + kFixedFields;
		if (type == kTypeA) {
			if (len - rdata < 4)
				break;
			std::memcpy(&out[found++], pkt + rdata, 4);
		}
		pos = rdata + rdlength;
	}
	return found;
}

constexpr unsigned kTypeCname = 5;
constexpr std::size_t kMaxName = 255; // octets of a name in wire form
// Pointers one name may follow: more than the labels a name can hold, so
// only a loop reaches it.
constexpr int kMaxPointers = 128;
// The question's name and the aliases its CNAME chain may reach.
constexpr int kMaxChain = 12;

// A name as its labels spell it, uncompressed and folded to lower case.
struct WireName {
	std::size_t len;
	unsigned char octets[kMaxName];
	bool operator==(const WireName &other) const
	{
		return len == other.len && std::memcmp(octets, other.octets, len) == 0;
	}
};

// Reads the (possibly compressed) name at pos into out. Returns the offset
// just after the name where it lies, or 0 when it leaves the datagram, loops
// or is longer than a name.
std::size_t read_name(const unsigned char *pkt, std::size_t len, std::size_t pos, WireName &out)
{
	std::size_t end = 0; // set at the first pointer
	out.len = 0;
	for (int pointers = 0; pos < len;) {
		unsigned c = pkt[pos];
		if ((c & 0xC0) == 0xC0) {
			if (len - pos < 2 || ++pointers > kMaxPointers)
				return 0;
			if (end == 0)
				end = pos + 2;
			pos = ((c & 0x3Fu) << 8) | pkt[pos + 1];
			continue;
		}
		// Room for this label and, after a non-empty one, the root. A
		// length of 64 to 191 is a label too, as the query builder sends
		// one for a name that has it.
		std::size_t room = out.len + 1 + c + (c != 0 ? 1 : 0);
		if (len - pos <= c || room > kMaxName)
			return 0;
		out.octets[out.len++] = static_cast<unsigned char>(c);
		if (c == 0)
			return end != 0 ? end : pos + 1;
		for (unsigned i = 1; i <= c; ++i) {
			unsigned char ch = pkt[pos + i];
			out.octets[out.len++] =
				ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch + 32) : ch;
		}
		pos += 1 + c;
	}
	return 0;
}

struct Record {
	WireName owner;
	unsigned type;
	unsigned klass;
	uint32_t ttl;
	std::size_t rdata;     // offset
	std::size_t rdlength;  // as the record claims
	std::size_t rdata_len; // the octets of it inside the datagram
};

// Calls visit(record) for each answer record in order while it returns
// true; a record whose owner or fields leave the datagram ends the walk.
template <typename Visit>
void for_each_answer(const unsigned char *pkt, std::size_t len, int question_len, Visit visit)
{
	unsigned ancount = get16(pkt + kAncountOffset);
	std::size_t pos = kHeaderSize + static_cast<std::size_t>(question_len);
	Record r;
	for (unsigned i = 0; i < ancount && pos < len; ++i) {
		std::size_t fields = read_name(pkt, len, pos, r.owner);
		if (fields == 0 || len - fields < kFixedFields)
			return;
		r.type = get16(pkt + fields);
		r.klass = get16(pkt + fields + 2);
		r.ttl = get32(pkt + fields + 4);
		r.rdlength = get16(pkt + fields + 8);
		r.rdata = fields + kFixedFields;
		r.rdata_len = std::min(r.rdlength, len - r.rdata);
		if (!visit(r))
			return;
		pos = r.rdata + r.rdlength;
	}
}

struct Chain {
	int count = 0;
	WireName names[kMaxChain];
	bool holds(const WireName &name) const
	{
		for (int i = 0; i < count; ++i)
			if (names[i] == name)
				return true;
		return false;
	}
};

} // namespace

int decode_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		   int max, OwnerRule rule)
{
	return walk_answers(pkt, len, question_len, out, max, rule);
}

int decode_in_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		      uint32_t *ttls, int max)
{
	if (pkt == nullptr || out == nullptr || max < 1 || question_len < 0 || len < kHeaderSize)
		return 0;
	Chain chain;
	if (read_name(pkt, len, kHeaderSize, chain.names[0]) == 0)
		return 0;
	chain.count = 1;
	// The chain's CNAMEs first, so their order in the reply does not matter:
	// a pass that adds no alias ends it.
	for (bool grew = true; grew && chain.count < kMaxChain;) {
		grew = false;
		for_each_answer(pkt, len, question_len, [&](const Record &r) {
			if (r.type != kTypeCname || r.klass != kClassIn || !chain.holds(r.owner))
				return true;
			WireName &target = chain.names[chain.count];
			if (read_name(pkt, r.rdata + r.rdata_len, r.rdata, target) != 0 &&
			    !chain.holds(target)) {
				++chain.count;
				grew = true;
			}
			return chain.count < kMaxChain;
		});
	}
	int found = 0;
	for_each_answer(pkt, len, question_len, [&](const Record &r) {
		if (r.type != kTypeA || r.klass != kClassIn || !chain.holds(r.owner))
			return true;
		// Too short to hold an address: skipped, unless the datagram ends
		// there.
		if (r.rdata_len < 4)
			return r.rdlength < 4;
		if (ttls != nullptr)
			ttls[found] = r.ttl;
		std::memcpy(&out[found++], pkt + r.rdata, 4);
		return found < max;
	});
	return found;
}

bool question_matches(const unsigned char *pkt, std::size_t len, const char *name)
{
	unsigned char sent[kMaxQuerySize];
	int sent_len = build_query(name, 0, sent, sizeof sent);
	if (sent_len < 0 || len < static_cast<std::size_t>(sent_len) ||
	    get16(pkt + kQdcountOffset) != 1)
		return false;
	// Only label characters fold: a name may hold a label of 65 to 122
	// characters, whose length octet reads as a letter.
	const std::size_t name_end = static_cast<std::size_t>(sent_len) - 4;
	for (std::size_t at = kHeaderSize; at < name_end; at += 1u + sent[at]) {
		if (pkt[at] != sent[at])
			return false;
		for (std::size_t i = at + 1; i <= at + sent[at] && i < name_end; ++i)
			if (std::tolower(pkt[i]) != std::tolower(sent[i]))
				return false;
	}
	return std::memcmp(pkt + name_end, sent + name_end, 4) == 0;
}

} // namespace camutil::dns

extern "C" uint32_t dns_query_ip(const unsigned char *reply, int question_len)
{
	uint32_t addr = 0;
	camutil::dns::decode_answers(reply, camutil::dns::kPacketSize, question_len, &addr, 1,
				     camutil::dns::OwnerRule::kExactC0);
	return addr;
}

extern "C" int get_muti_ip_addr_from_response_pkt(const unsigned char *reply, int question_len,
						  uint32_t *addrs, int max)
{
	return camutil::dns::decode_answers(reply, camutil::dns::kPacketSize, question_len, addrs,
					    max, camutil::dns::OwnerRule::kAnyPointer);
}
