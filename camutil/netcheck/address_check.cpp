// SPDX-License-Identifier: MIT
#include <camutil/netcheck.h>

#include <arpa/inet.h>

namespace {

// The first octet is the first byte in memory, whatever the host's order.
unsigned first_octet(uint32_t addr)
{
	return ntohl(addr) >> 24;
}

bool usable_host_address(uint32_t addr)
{
	return valid_ip_addr(addr) == 1 && is_multi_ip(addr) != 1;
}

} // namespace

extern "C" {

char ip_network_id(uint32_t addr)
{
	const unsigned octet = first_octet(addr);

	if (octet < 128)
		return 'A';
	if (octet < 192)
		return 'B';
	if (octet < 224)
		return 'C';
	if (octet < 240)
		return 'D';
	return 'E';
}

int valid_ip_addr(uint32_t addr)
{
	const unsigned octet = first_octet(addr);

	return octet != 0 && octet != 127 && octet < 240;
}

int is_multi_ip(uint32_t addr)
{
	return (first_octet(addr) & 0xf0u) == 0xe0u;
}

int valid_mask(uint32_t mask)
{
	const uint32_t m = ntohl(mask);

	if (m == 0)
		return 0;
	// The lowest set bit must be where the run of ones from the top ends.
	const int low = __builtin_ctz(m);
	return m == (0xffffffffu << low);
}

int valid_ip_mask_pair(uint32_t addr, uint32_t mask)
{
	const uint32_t a = ntohl(addr);
	const uint32_t m = ntohl(mask);
	const char cls = ip_network_id(addr);

	if (!usable_host_address(addr))
		return 0;
	const uint32_t network = a & m;
	if (network == 0 || network == m)
		return 0;
	const uint32_t host = a & ~m;
	if (host == 0 || host == ~m)
		return 0;
	// Only a non-contiguous mask can fail here: contiguous ones that got
	// this far always cover the class's network octets.
	uint32_t class_network = a;
	if (cls == 'A')
		class_network &= 0xff000000u;
	else if (cls == 'B')
		class_network &= 0xffff0000u;
	else
		class_network &= 0xffffff00u;
	return class_network < m;
}

int check_valid_param(int32_t mtu, uint32_t addr, uint32_t mask, uint32_t gateway)
{
	if (mtu < 576 || mtu > 1500)
		return -1;
	if (!usable_host_address(addr))
		return -1;
	if (valid_mask(mask) != 1)
		return -1;
	if (valid_ip_mask_pair(addr, mask) != 1)
		return -1;
	if (gateway == 0)
		return 0;
	return usable_host_address(gateway) ? 0 : -1;
}

} // extern "C"
