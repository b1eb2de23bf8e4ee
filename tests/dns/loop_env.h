/* SPDX-License-Identifier: MIT */
// The process-wide stage of the resolver tests: a private network
// namespace, the event loop running on a detached thread (it never returns),
// the resolver initialised, a scriptable server provider and a recorder of
// the callbacks.
#ifndef TESTS_DNS_LOOP_ENV_H
#define TESTS_DNS_LOOP_ENV_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace dnstest {

// Fallbacks every test starts with: loopback, never a public address.
constexpr const char *kFallback1 = "127.0.0.4";
constexpr const char *kFallback2 = "127.0.0.5";

// Registers the environment; call from a static initialiser of the test
// binary so it runs before any thread exists.
bool register_loop_environment(bool with_dnsmasq);
// Empty when the namespace (and dnsmasq, if asked for) is ready, else why not.
const std::string &loop_unavailable();

// The provider the resolver sees: result and up to three servers (dotted).
void provide_servers(std::vector<const char *> servers, int result = 0);
int provider_calls();
// The provider registered by the environment.
int provider_for_tests(uint32_t *s1, uint32_t *s2, uint32_t *s3);

struct Outcome {
	bool success;
	uint32_t addr;          // success
	int code;               // failure
	std::thread::id thread; // where the callback ran
};

void on_success(uint32_t addr, uint32_t user_data);
void on_failure(uint32_t user_data, int code);
// Outcomes recorded for user_data so far.
std::vector<Outcome> outcomes(uint32_t user_data);
// Waits until user_data has n outcomes; returns them.
std::vector<Outcome> wait_outcomes(uint32_t user_data, std::size_t n,
				   std::chrono::milliseconds timeout = std::chrono::seconds(5));
// A user value no other test uses.
uint32_t fresh_key();

// Waits until the key's entry has no query in flight; false on timeout.
bool wait_query_idle(const char *name, uint32_t user_data,
		     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Whether the key's entry has a query in flight (false without an entry):
// a query that is not in flight has no socket to send on.
bool query_in_flight(const char *name, uint32_t user_data);
// The servers the key's current query was sent to, in sending order.
std::vector<uint32_t> servers_asked(const char *name, uint32_t user_data);

// Runs fn on the loop thread's side: with the loop's lock held, as a loop
// callback would.
void under_loop_lock(void (*fn)());

} // namespace dnstest

#define SKIP_WITHOUT_NETNS()                                                                       \
	do {                                                                                       \
		if (!dnstest::loop_unavailable().empty())                                          \
			GTEST_SKIP() << dnstest::loop_unavailable();                               \
	} while (0)

#endif
