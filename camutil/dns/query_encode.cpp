// SPDX-License-Identifier: MIT
// Building and sending the one-question A/IN query.
#include "dns/codec.h"

#include <array>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <camutil/dns.h>

namespace camutil::dns {

namespace {

constexpr std::size_t kWorkArea = 260;

void put16(unsigned char *p, uint16_t v)
{
	p[0] = static_cast<unsigned char>(v >> 8);
	p[1] = static_cast<unsigned char>(v);
}

} // namespace

std::size_t host_part_length(const char *name)
{
	std::size_t n = 0;
	while (name[n] != '\0' && name[n] != '/')
		++n;
	return n;
}

int build_query(const char *name, uint16_t id, unsigned char *out, std::size_t cap)
{
	if (name == nullptr || name[0] == '\0')
		return -1;
	std::size_t n = host_part_length(name);
	if (n > kMaxHostPart || cap < n + 18)
		return -1;

	// QNAME: each "." becomes the length of the label after it; the first
	// length sits in front of the first character.
	std::array<unsigned char, kWorkArea> q{};
	std::size_t pending = 0;
	unsigned label = 0;
	for (std::size_t i = 0; i < n; ++i) {
		if (name[i] == '.') {
			q[pending] = static_cast<unsigned char>(label);
			pending = i + 1;
			label = 0;
		} else {
			q[i + 1] = static_cast<unsigned char>(name[i]);
			++label;
		}
	}
	if (label != 0)
		q[pending] = static_cast<unsigned char>(label);
	q[n + 1] = 0;
	put16(&q[n + 2], kTypeA);
	put16(&q[n + 4], kClassIn);

	std::memset(out, 0, kHeaderSize);
	put16(out, id);
	out[2] = 0x01;     // RD
	put16(out + 4, 1); // QDCOUNT
	std::memcpy(out + kHeaderSize, q.data(), n + 6);
	return static_cast<int>(n + 18);
}

namespace {

// Sends the built query pkt[0, len) with id to port 53 of server.
int send_built(unsigned char *pkt, int len, uint16_t id, uint32_t server, int sock)
{
	put16(pkt, id);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(53);
	to.sin_addr.s_addr = server;
	ssize_t sent = sendto(sock, pkt, static_cast<std::size_t>(len), 0,
			      reinterpret_cast<const sockaddr *>(&to), sizeof to);
	return sent == -1 ? -1 : 0;
}

using Packet = std::array<unsigned char, kMaxQuerySize>;

// The query datagram for name, ID still 0: its length, or -1 when the
// arguments or the name cannot make one.
int build_for(const char *name, uint32_t server, int sock, Packet &pkt)
{
	if (server == 0 || sock < 0)
		return -1;
	return build_query(name, 0, pkt.data(), pkt.size());
}

} // namespace

int send_query(const char *name, uint32_t server, int sock, uint16_t *id_out)
{
	Packet pkt;
	int len = build_for(name, server, sock, pkt);
	if (len < 0)
		return -1;
	uint16_t id = next_query_id(); // drawn only for a query that fits
	if (send_built(pkt.data(), len, id, server, sock) != 0)
		return -1;
	if (id_out != nullptr)
		*id_out = id;
	return 0;
}

int send_query_with_id(const char *name, uint32_t server, int sock, uint16_t id)
{
	Packet pkt;
	int len = build_for(name, server, sock, pkt);
	return len < 0 ? -1 : send_built(pkt.data(), len, id, server, sock);
}

} // namespace camutil::dns

extern "C" int send_dns_query_packet(const char *name, uint32_t server, int sock)
{
	return camutil::dns::send_query(name, server, sock, nullptr);
}

extern "C" int dns_query_field_length(const char *name)
{
	if (name == nullptr || name[0] == '\0')
		return 0;
	return static_cast<int>(camutil::dns::host_part_length(name) + 6);
}
