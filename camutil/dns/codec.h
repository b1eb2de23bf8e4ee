/* SPDX-License-Identifier: MIT */
/*
 * Internals of the DNS message codec: the query builder and the answer walk
 * with an explicit buffer length, so the resolver can bound a walk by the
 * datagram it received and the fuzzers can drive both directly.
 */
#ifndef CAMUTIL_DNS_CODEC_H
#define CAMUTIL_DNS_CODEC_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace camutil::dns {

// A reply is read into, and the decoders assume, a buffer of this size.
constexpr std::size_t kPacketSize = 1512;
// The label work area is 260 octets: a longer host part does not fit.
constexpr std::size_t kMaxHostPart = 254;
constexpr std::size_t kHeaderSize = 12;
// The largest query: header, QNAME (the host part plus its first length
// octet and the root) and QTYPE/QCLASS.
constexpr std::size_t kMaxQuerySize = kHeaderSize + kMaxHostPart + 6;

// Header fields: octet offsets of the 16-bit words, and the flag bits.
constexpr std::size_t kFlagsOffset = 2;
constexpr std::size_t kQdcountOffset = 4;
constexpr std::size_t kAncountOffset = 6;
constexpr unsigned kFlagResponse = 0x8000; // QR
constexpr unsigned kRcodeMask = 0x000F;
constexpr unsigned kTypeA = 1;
constexpr unsigned kClassIn = 1;

inline unsigned get16(const unsigned char *p)
{
	return (static_cast<unsigned>(p[0]) << 8) | p[1];
}

// ID of the last query built (network-visible, so drawn at random).
extern std::atomic<uint16_t> dns_query_id;

// Characters before the first NUL or "/".
std::size_t host_part_length(const char *name);

// A uniformly random 16-bit ID from the kernel's random source; stored in
// dns_query_id as well.
uint16_t next_query_id();

// Writes the query datagram for name with id into out (cap octets). Returns
// its length (host part + 18) or -1 for a null/empty name, a host part over
// kMaxHostPart or too small a buffer.
int build_query(const char *name, uint16_t id, unsigned char *out, std::size_t cap);

// Sends the query for name to port 53 of server over sock with a fresh ID,
// reported through id_out. 0 or -1 as send_dns_query_packet.
int send_query(const char *name, uint32_t server, int sock, uint16_t *id_out);

// The same with a given ID: a retransmission of a query already sent.
int send_query_with_id(const char *name, uint32_t server, int sock, uint16_t id);

// dns_query_async that also reports the ID it sent.
int query_async(const char *name, uint32_t server, int *sock, uint16_t *id_out);

enum class OwnerRule {
	kAnyPointer, // 0 is root, 0xC0+ a pointer, else scan for 0 or 0xC0+
	kExactC0,    // exactly 0xC0 is a pointer, else scan for the next 0
};

// Walks the answer section of the reply in pkt[0, len): stores up to max A
// addresses in answer order and returns the count. Never reads at or past
// len; a record that does not fit ends the walk.
int decode_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		   int max, OwnerRule rule);

// The resolver's walk: only class-IN A records count, and each address's TTL
// (seconds) is stored in ttls beside it.
int decode_in_answers(const unsigned char *pkt, std::size_t len, int question_len, uint32_t *out,
		      uint32_t *ttls, int max);

// Whether the reply in pkt[0, len) asks the question of the query for name:
// one question, the same name (letter case aside), type A, class IN.
bool question_matches(const unsigned char *pkt, std::size_t len, const char *name);

} // namespace camutil::dns

#endif
