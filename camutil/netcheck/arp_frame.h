/* SPDX-License-Identifier: MIT */
// The ARP request frame, the answer test and the countdown of the wait:
// the parts of probing that need no socket.
#ifndef CAMUTIL_NETCHECK_ARP_FRAME_H
#define CAMUTIL_NETCHECK_ARP_FRAME_H

#include <stddef.h>
#include <stdint.h>
#include <linux/if_packet.h>

namespace camutil::netcheck {

constexpr size_t kArpFrameSize = 60; // Ethernet minimum, no FCS
constexpr size_t kArpAnswerMin = 42; // Ethernet header + ARP for IPv4
constexpr size_t kArpOpOffset = 20;
constexpr size_t kArpSenderMacOffset = 22;
constexpr size_t kArpSenderAddrOffset = 28;
constexpr size_t kArpTargetAddrOffset = 38;

// Fills frame with the broadcast request for probed_addr (network order).
void arp_build_request(uint8_t (&frame)[kArpFrameSize], uint32_t probed_addr, uint32_t src_addr,
		       const uint8_t *src_mac);

// The send address of a packet socket: ARP, broadcast, on interface ifindex.
void arp_send_address(sockaddr_ll &address, unsigned ifindex);

// True for a reply (operation 2) of at least 42 bytes whose sender protocol
// address is probed_addr; nothing else of the frame is looked at.
bool arp_is_answer(const uint8_t *frame, size_t length, uint32_t probed_addr);

// The milliseconds left after a cycle that took elapsed_us without an answer,
// or -1 once the wait is over. remaining starts as the timeout.
int64_t arp_countdown(int64_t remaining, uint64_t elapsed_us, uint32_t timeout_ms);

} // namespace camutil::netcheck

#endif
