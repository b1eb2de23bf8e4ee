// SPDX-License-Identifier: MIT
// The answer-section walk. Replies come from the network: every read is
// checked against the buffer's end, whatever ANCOUNT, the owner names or
// RDLENGTH claim.
#include "dns/codec.h"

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

struct Walk {
	OwnerRule rule;
	bool in_only;   // class IN records only
	uint32_t *ttls; // or null
};

int walk_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		 int max, const Walk &walk)
{
	if (pkt == nullptr || out == nullptr || max < 1 || question_len < 0 || len < kHeaderSize)
		return 0;
	unsigned ancount = get16(pkt + kAncountOffset);
	std::size_t pos = kHeaderSize + static_cast<std::size_t>(question_len);
	int found = 0;
	for (unsigned i = 0; i < ancount && found < max; ++i) {
		if (pos >= len)
			break;
		std::size_t fields = skip_owner(pkt, len, pos, walk.rule);
		if (fields == 0 || fields > len || len - fields < kFixedFields)
			break;
		unsigned type = get16(pkt + fields);
		bool wanted_class = !walk.in_only || get16(pkt + fields + 2) == kClassIn;
		std::size_t rdlength = get16(pkt + fields + 8);
		std::size_t rdata = fields + kFixedFields;
		if (type == kTypeA && wanted_class) {
			if (len - rdata < 4)
				break;
			if (walk.ttls != nullptr)
				walk.ttls[found] = get32(pkt + fields + 4);
			std::memcpy(&out[found++], pkt + rdata, 4);
		}
		pos = rdata + rdlength;
	}
	return found;
}

} // namespace

int decode_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		   int max, OwnerRule rule)
{
	return walk_answers(pkt, len, question_len, out, max, Walk{rule, false, nullptr});
}

int decode_in_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		      uint32_t *ttls, int max)
{
	return walk_answers(pkt, len, question_len, out, max,
			    Walk{OwnerRule::kAnyPointer, true, ttls});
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
