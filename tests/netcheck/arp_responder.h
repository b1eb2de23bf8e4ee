/* SPDX-License-Identifier: MIT */
// A station of our own on side b, on a packet socket: it waits for the probe's
// request and then sends frames the kernel never would (short, late, noise).
#ifndef CAMUTIL_TESTS_ARP_RESPONDER_H
#define CAMUTIL_TESTS_ARP_RESPONDER_H

#include "netns_pair.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace nctest {

using Frame = std::vector<uint8_t>;

// An Ethernet/IPv4 ARP frame of 60 bytes; cut or pad it as a test needs.
Frame arp_frame(uint16_t op, const Mac &eth_src, const Mac &eth_dst, const Mac &sender_mac,
		uint32_t sender_addr, uint32_t target_addr);

struct Plan {
	uint32_t probed = 0; // the request to wait for
	struct Step {
		int at_ms; // after the request arrived
		Frame frame;
	};
	std::vector<Step> steps;
	// Sent in turn every noise_every_ms from the request on, until stop().
	std::vector<Frame> noise;
	int noise_every_ms = 0;
};

class Responder {
public:
	// Starts on side b and returns once it is listening.
	Responder(const NetnsPair &net, Plan plan);
	~Responder() { stop(); }
	void stop();
	// True once the request for the probed address has arrived, waiting
	// up to limit for it.
	bool wait_request(std::chrono::milliseconds limit) const;

	// After stop(): the request, or empty if none for the probed address came.
	Frame request() const { return request_; }
	int noise_sent() const { return noise_sent_; }

private:
	void serve(int fd);

	Plan plan_;
	std::thread thread_;
	std::atomic<bool> stop_{false};
	std::atomic<int> noise_sent_{0};
	std::atomic<bool> have_request_{false};
	Frame request_;
};

} // namespace nctest

#endif
