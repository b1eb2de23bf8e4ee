// SPDX-License-Identifier: MIT
#include "arp_responder.h"

#include <camutil/inet.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace nctest {

using Clock = std::chrono::steady_clock;

// Addresses are copied as they lie in memory, so they must be in network byte order; op is in host
// order. The Ethernet source and the ARP sender are separate arguments and may differ.
Frame arp_frame(uint16_t op, const Mac &eth_src, const Mac &eth_dst, const Mac &sender_mac,
		uint32_t sender_addr, uint32_t target_addr)
{
	// 60 bytes is the Ethernet minimum without checksum. What is not set below stays 0, including
	// the target MAC at 32.
	Frame f(60, 0);
	memcpy(&f[0], eth_dst.data(), 6);
	memcpy(&f[6], eth_src.data(), 6);
	const uint8_t head[] = {0x08,
				0x06,
				0x00,
				0x01,
				0x08,
				0x00,
				6,
				4,
				static_cast<uint8_t>(op >> 8),
				static_cast<uint8_t>(op)};
	memcpy(&f[12], head, sizeof head);
	memcpy(&f[22], sender_mac.data(), 6);
	memcpy(&f[28], &sender_addr, 4);
	memcpy(&f[38], &target_addr, 4);
	return f;
}

// Returns only once the thread has its socket, so a probe sent afterwards cannot be missed. For
// fd, -2 means not reported yet and -1 means failed.
Responder::Responder(const NetnsPair &net, Plan plan) : plan_(std::move(plan))
{
	std::mutex lock;
	std::condition_variable cv;
	int fd = -2;

	thread_ = std::thread([&, ns = net.ns_b()] {
		// setns() moves only the calling thread, so it is done here and the creating thread keeps
		// its namespace.
		const int s = setns(ns, CLONE_NEWNET) == 0
				      ? sock_create_raw(ETH_P_ARP, NetnsPair::ifname_b)
				      : -1;
		{
			std::lock_guard<std::mutex> guard(lock);
			fd = s;
		}
		cv.notify_one();
		if (s >= 0) {
			serve(s);
			// Held until stop() so that tests can count descriptors.
			while (!stop_)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			close(s);
		}
	});
	std::unique_lock<std::mutex> guard(lock);
	cv.wait(guard, [&] { return fd != -2; });
	if (fd < 0) {
		fprintf(stderr, "responder: no packet socket on side b: %s\n", strerror(errno));
		abort();
	}
}

// May be called more than once, as a joined thread is no longer joinable.
void Responder::stop()
{
	stop_ = true;
	if (thread_.joinable())
		thread_.join();
}

bool Responder::wait_request(std::chrono::milliseconds limit) const
{
	const auto end = Clock::now() + limit;
	while (!have_request_ && Clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return have_request_;
}

// Waits for a request for the probed address, then sends the planned steps and noise, timed from
// that request.
void Responder::serve(int fd)
{
	// Nothing that arrives after the request matters: stop listening then.
	const auto give_up = Clock::now() + std::chrono::seconds(10);
	uint8_t buf[1600];
	while (request_.empty() && !stop_ && Clock::now() < give_up) {
		pollfd p{fd, POLLIN, 0};
		// The short timeout lets the loop look at stop_ about every 20 ms on a quiet link.
		if (poll(&p, 1, 20) <= 0)
			continue;
		const ssize_t got = recv(fd, buf, sizeof buf, 0);
		// The length is tested first, as the other checks read up to byte 41. They accept
		// operation 1, a request, whose target address matches.
		if (got >= 42 && buf[20] == 0 && buf[21] == 1 &&
		    memcmp(buf + 38, &plan_.probed, 4) == 0)
			request_.assign(buf, buf + got);
	}
	have_request_ = !request_.empty();
	if (request_.empty())
		return;

	// Noise goes on well past any timeout a test uses, so a probe that
	// restarted its wait on every frame would be seen to overrun.
	const auto start = Clock::now();
	const auto noise_end = start + std::chrono::seconds(3);
	size_t next_step = 0;
	auto next_noise = start;
	while (!stop_) {
		const auto now = Clock::now();
		bool work_left = false;
		// Steps go out in list order, so they should be sorted by at_ms: one due at 10 ms listed
		// after one due at 50 waits until 50.
		while (next_step < plan_.steps.size() &&
		       now >= start + std::chrono::milliseconds(plan_.steps[next_step].at_ms)) {
			const Frame &f = plan_.steps[next_step++].frame;
			send(fd, f.data(), f.size(), 0);
		}
		work_left |= next_step < plan_.steps.size();
		if (!plan_.noise.empty() && plan_.noise_every_ms > 0 && now < noise_end) {
			work_left = true;
			if (now >= next_noise) {
				// Cycles through the noise frames: with three of them, the fourth send uses the
				// first again.
				const Frame &f = plan_.noise[noise_sent_ % plan_.noise.size()];
				send(fd, f.data(), f.size(), 0);
				++noise_sent_;
				// No catching up after a delay: a burst would be a
				// different load than the test asked for.
				next_noise = now + std::chrono::milliseconds(plan_.noise_every_ms);
			}
		}
		if (!work_left)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} // namespace nctest
