/* SPDX-License-Identifier: MIT */
// A scriptable DNS server on one loopback address, port 53, for what a real
// server will not do: forged sources and IDs, error codes, silence, hostile
// and repeated replies. It records every query it receives.
#ifndef TESTS_DNS_FAKE_DNS_SERVER_H
#define TESTS_DNS_FAKE_DNS_SERVER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/dns/reply_builder.h"

namespace dnstest {

struct Query {
	uint32_t server;      // address it was sent to
	uint32_t client_addr; // network order
	uint16_t client_port; // network order
	uint16_t id;
	std::string name; // decoded QNAME, dotted
	Bytes raw;
};

// One datagram to send back; the default source is the server's own socket.
struct Answer {
	Bytes bytes;
	const char *from_addr = nullptr; // another source address (port below)
	uint16_t from_port = 53;
	int delay_ms = 0;
};

using Responder = std::function<std::vector<Answer>(const Query &)>;

class FakeDnsServer {
public:
	explicit FakeDnsServer(const char *addr);
	~FakeDnsServer();
	FakeDnsServer(const FakeDnsServer &) = delete;
	FakeDnsServer &operator=(const FakeDnsServer &) = delete;

	bool ok() const { return fd_ >= 0; }
	uint32_t addr() const { return addr_; }
	void set_responder(Responder r);
	std::vector<Query> queries();
	void clear();
	// Waits until at least n queries arrived; false on timeout.
	bool wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));

	// An answer to q: a NOERROR reply with these A records.
	static Bytes reply_with(const Query &q, std::initializer_list<const char *> addrs,
				unsigned flags = 0x8180);

private:
	void serve();
	void send_answer(const Query &q, const Answer &a);

	uint32_t addr_ = 0;
	int fd_ = -1;
	int stop_pipe_[2] = {-1, -1};
	std::mutex mutex_;
	std::condition_variable arrived_;
	Responder responder_;
	std::vector<Query> queries_;
	std::thread thread_;
};

} // namespace dnstest

#endif
