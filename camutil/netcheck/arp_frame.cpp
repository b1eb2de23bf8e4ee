// SPDX-License-Identifier: MIT
#include "netcheck/arp_frame.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <string.h>
#include <sys/socket.h>

namespace camutil::netcheck {

namespace {

// The fixed head of an Ethernet/IPv4 ARP request, offsets 12 to 21.
constexpr uint8_t kRequestHead[] = {
	0x08, 0x06, // EtherType ARP
	0x00, 0x01, // hardware type Ethernet
	0x08, 0x00, // protocol type IPv4
	6,    4,    // address lengths
	0x00, 0x01, // operation: request
};

} // namespace

void arp_build_request(uint8_t (&frame)[kArpFrameSize], uint32_t probed_addr, uint32_t src_addr,
		       const uint8_t *src_mac)
{
	memset(frame, 0, sizeof frame);
	memset(frame, 0xff, 6);
	memcpy(frame + 6, src_mac, 6);
	memcpy(frame + 12, kRequestHead, sizeof kRequestHead);
	memcpy(frame + kArpSenderMacOffset, src_mac, 6);
	// Addresses are already in wire order: copied byte for byte.
	memcpy(frame + kArpSenderAddrOffset, &src_addr, 4);
	memcpy(frame + kArpTargetAddrOffset, &probed_addr, 4);
}

void arp_send_address(sockaddr_ll &address, unsigned ifindex)
{
	memset(&address, 0, sizeof address);
	address.sll_family = AF_PACKET;
	address.sll_protocol = htons(ETH_P_ARP);
	address.sll_ifindex = static_cast<int>(ifindex);
	address.sll_halen = 6;
	memset(address.sll_addr, 0xff, 6);
}

bool arp_is_answer(const uint8_t *frame, size_t length, uint32_t probed_addr)
{
	return length >= kArpAnswerMin && frame[kArpOpOffset] == 0 &&
	       frame[kArpOpOffset + 1] == 2 &&
	       memcmp(frame + kArpSenderAddrOffset, &probed_addr, 4) == 0;
}

int64_t arp_countdown(int64_t remaining, uint64_t elapsed_us, uint32_t timeout_ms)
{
	// Each cycle costs at least a millisecond, so noise cannot stall the
	// countdown; a result below zero or above the timeout ends the wait.
	const int64_t spent = static_cast<int64_t>(elapsed_us / 1000u) + 1;
	remaining -= spent;
	if (remaining < 0 || remaining > static_cast<int64_t>(timeout_ms))
		return -1;
	return remaining;
}

} // namespace camutil::netcheck
