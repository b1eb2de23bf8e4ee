/* SPDX-License-Identifier: MIT */
// Builds DNS replies for the decoder and resolver tests, byte by byte, so a
// test can also build replies no real server would send.
#ifndef TESTS_DNS_REPLY_BUILDER_H
#define TESTS_DNS_REPLY_BUILDER_H

#include <arpa/inet.h>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace dnstest {

using Bytes = std::vector<unsigned char>;

inline uint32_t ip(const char *dotted)
{
	in_addr a{};
	inet_pton(AF_INET, dotted, &a);
	return a.s_addr;
}

inline std::string dotted(uint32_t addr)
{
	char text[INET_ADDRSTRLEN];
	in_addr a{};
	a.s_addr = addr;
	inet_ntop(AF_INET, &a, text, sizeof text);
	return text;
}

inline void put16(Bytes &b, unsigned v)
{
	b.push_back(static_cast<unsigned char>(v >> 8));
	b.push_back(static_cast<unsigned char>(v));
}

// A plain dotted name in wire form, uncompressed.
inline Bytes wire_name(const std::string &name)
{
	Bytes q;
	std::size_t start = 0;
	while (start <= name.size()) {
		std::size_t dot = name.find('.', start);
		if (dot == std::string::npos)
			dot = name.size();
		if (dot > start) {
			q.push_back(static_cast<unsigned char>(dot - start));
			q.insert(q.end(), name.begin() + static_cast<long>(start),
				 name.begin() + static_cast<long>(dot));
		}
		start = dot + 1;
	}
	q.push_back(0);
	return q;
}

// QNAME + QTYPE A + QCLASS IN for a plain dotted name.
inline Bytes question(const std::string &name)
{
	Bytes q = wire_name(name);
	put16(q, 1);
	put16(q, 1);
	return q;
}

struct Reply {
	Bytes bytes;
	uint32_t ttl = 60;  // of the records added from now on
	unsigned klass = 1; // IN

	Reply(uint16_t id, const std::string &name, unsigned flags = 0x8180)
	{
		put16(bytes, id);
		put16(bytes, flags);
		put16(bytes, 1);
		put16(bytes, 0); // ANCOUNT, counted by the adders
		put16(bytes, 0);
		put16(bytes, 0);
		Bytes q = question(name);
		bytes.insert(bytes.end(), q.begin(), q.end());
	}
	void set_ancount(unsigned n)
	{
		bytes[6] = static_cast<unsigned char>(n >> 8);
		bytes[7] = static_cast<unsigned char>(n);
	}
	unsigned ancount() const { return (bytes[6] << 8) | bytes[7]; }
	// A record with the given owner octets (default: pointer to the question).
	Reply &record(unsigned type, const Bytes &rdata, const Bytes &owner = {0xC0, 0x0C})
	{
		bytes.insert(bytes.end(), owner.begin(), owner.end());
		put16(bytes, type);
		put16(bytes, klass);
		put16(bytes, ttl >> 16);
		put16(bytes, ttl & 0xffff);
		put16(bytes, static_cast<unsigned>(rdata.size()));
		bytes.insert(bytes.end(), rdata.begin(), rdata.end());
		set_ancount(ancount() + 1);
		return *this;
	}
	Reply &a(const char *addr, const Bytes &owner = {0xC0, 0x0C})
	{
		uint32_t v = ip(addr);
		const auto *p = reinterpret_cast<const unsigned char *>(&v);
		return record(1, Bytes(p, p + 4), owner);
	}
	Reply &cname(const Bytes &target = {0xC0, 0x0C}) { return record(5, target); }
};

} // namespace dnstest

#endif
