// SPDX-License-Identifier: MIT
#include <camutil/inet.h>
#include <camutil/netcheck.h>

#include "base/socket.h"
#include "netcheck/arp_frame.h"

#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <linux/if_ether.h>
#include <net/if.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>

namespace {

using camutil::Socket;
using namespace camutil::netcheck;

enum class Wait { readable, quiet, failed };

// One poll of a cycle. EINTR and ENOMEM are retried, each retry a
// millisecond shorter, so a stream of signals cannot hold the call forever.
Wait wait_readable(int fd, int64_t remaining_ms)
{
	int wait_ms = remaining_ms > INT_MAX ? INT_MAX : static_cast<int>(remaining_ms);
	pollfd entry{fd, POLLIN, 0};

	for (;;) {
		const int ready = poll(&entry, 1, wait_ms);
		// Readiness without POLLIN (a socket error) brings no frame: the
		// cycle simply counts down like a quiet one.
		if (ready >= 0)
			return (entry.revents & POLLIN) ? Wait::readable : Wait::quiet;
		if (errno != EINTR && errno != ENOMEM)
			return Wait::failed;
		if (wait_ms > 0)
			--wait_ms;
	}
}

ssize_t read_frame(int fd, uint8_t (&frame)[kArpFrameSize])
{
	for (;;) {
		const ssize_t got = recv(fd, frame, sizeof frame, 0);
		if (got >= 0 || errno != EINTR)
			return got;
	}
}

int probe(uint32_t probed_addr, const uint8_t *safe_mac, uint8_t *found_mac, uint32_t src_addr,
	  const uint8_t *src_mac, const char *ifname, uint32_t timeout_ms)
{
	if (src_mac == nullptr || ifname == nullptr)
		return -1;

	// A raw packet socket sends the whole frame to the interface given by
	// index, which takes every valid name; it is not bound, so replies are
	// taken from whatever interface they arrive on. Close-on-exec: a
	// command launched meanwhile must not inherit a socket that needed
	// CAP_NET_RAW.
	Socket sock(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP)));
	if (sock.fd() < 0)
		return -1;
	if (sock_broad_cast(sock.fd()) != 0)
		return 1;
	// An unknown interface fails like a failed send.
	const unsigned ifindex = if_nametoindex(ifname);
	if (ifindex == 0)
		return 1;

	uint8_t frame[kArpFrameSize];
	arp_build_request(frame, probed_addr, src_addr, src_mac);
	sockaddr_ll to;
	arp_send_address(to, ifindex);
	if (sendto(sock.fd(), frame, sizeof frame, 0, reinterpret_cast<const sockaddr *>(&to),
		   sizeof to) < 0)
		return 1;

	// The request buffer is reused for what arrives.
	int64_t remaining = timeout_ms;
	while (remaining >= 0) {
		const uint64_t cycle_start = kelt_get_us();
		const Wait ready = wait_readable(sock.fd(), remaining);
		if (ready == Wait::failed)
			return 1;
		if (ready == Wait::readable) {
			const ssize_t got = read_frame(sock.fd(), frame);
			if (got < 0)
				return 1;
			if (arp_is_answer(frame, static_cast<size_t>(got), probed_addr)) {
				const uint8_t *sender = frame + kArpSenderMacOffset;
				const int result =
					(safe_mac != nullptr && memcmp(safe_mac, sender, 6) == 0)
						? 1
						: 0;
				if (found_mac != nullptr)
					memcpy(found_mac, sender, 6);
				return result;
			}
		}
		remaining = arp_countdown(remaining, kelt_get_us() - cycle_start, timeout_ms);
	}
	return 1;
}

} // namespace

extern "C" {

int arpping(uint32_t probed_addr, const uint8_t *safe_mac, uint32_t src_addr,
	    const uint8_t *src_mac, const char *ifname, uint32_t timeout_ms)
{
	return probe(probed_addr, safe_mac, nullptr, src_addr, src_mac, ifname, timeout_ms);
}

int arpping_getmac(uint32_t probed_addr, const uint8_t *safe_mac, uint8_t *found_mac,
		   uint32_t src_addr, const uint8_t *src_mac, const char *ifname,
		   uint32_t timeout_ms)
{
	return probe(probed_addr, safe_mac, found_mac, src_addr, src_mac, ifname, timeout_ms);
}

} // extern "C"
