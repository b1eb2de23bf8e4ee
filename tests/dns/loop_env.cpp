// SPDX-License-Identifier: MIT
#include "tests/dns/loop_env.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <camutil/dns.h>
#include <camutil/inet.h>

#include "base/loop_lock.h"
#include "dns/resolver.h"
#include "tests/dns/dnsmasq_fixture.h"
#include "tests/dns/netns.h"
#include "tests/dns/reply_builder.h"

namespace dnstest {

namespace {

// Builds the process-wide stage once and holds the state that tests and the loop thread share.
// SetUp enters the namespace, may start dnsmasq, initialises the resolver, registers the provider
// and then starts the loop; a step that fails leaves its reason in the text the skip macro reads.
// Resolver callbacks append outcomes under one mutex and wake waiting tests, while the provider's
// servers sit behind another. Helpers that look into a query's entry take the loop's lock first.
std::string unavailable = "the loop environment was not set up";

std::mutex provider_mutex;
uint32_t provided[3];
// The provider returns -1 until a test calls provide_servers.
int provided_result = -1;
int calls = 0;

} // namespace

int provider_for_tests(uint32_t *s1, uint32_t *s2, uint32_t *s3)
{
	std::lock_guard<std::mutex> lock(provider_mutex);
	++calls;
	*s1 = provided[0];
	*s2 = provided[1];
	*s3 = provided[2];
	return provided_result;
}

namespace {

std::mutex outcome_mutex;
std::condition_variable outcome_arrived;
std::map<uint32_t, std::vector<Outcome>> recorded;

void record(uint32_t user_data, Outcome o)
{
	{
		// The inner block releases the mutex before the notify, so a woken waiter can take it at
		// once.
		std::lock_guard<std::mutex> lock(outcome_mutex);
		recorded[user_data].push_back(o);
	}
	outcome_arrived.notify_all();
}

class LoopEnvironment : public ::testing::Environment {
public:
	explicit LoopEnvironment(bool with_dnsmasq) : with_dnsmasq_(with_dnsmasq) {}

	void SetUp() override
	{
		std::string why;
		bool inside = enter_private_netns(&why);
		// errno must still be what enter_private_netns left. unshare(2) gives EINVAL for a new
		// user namespace when the process already has threads, and a fresh process gets round
		// that.
		if (!inside && errno == EINVAL) {
			reexec_in_private_netns(CAMUTIL_TEST_EMULATOR);
			why += "; running again under unshare(1) failed too";
		}
		if (!inside) {
			unavailable = "no private network namespace (" + why + "): skipped";
			return;
		}
		if (with_dnsmasq_) {
			dnsmasq_ = std::make_unique<Dnsmasq>();
			if (!dnsmasq_->start(&why)) {
				unavailable = "dnsmasq unavailable (" + why + "): skipped";
				return;
			}
		}
		if (inet_init() != 0 || dns_list_init() != 0) {
			unavailable = "inet_init failed";
			return;
		}
		dns_set_fallback_servers(kFallback1, kFallback2);
		register_get_dns_server_handle(provider_for_tests);
		// Started last: entering the namespace needs a single-threaded process, and the resolver
		// is set up before the loop runs.
		std::thread([] { inet_start_loop(); }).detach();
		// Empty means ready, so this comes after the last step that can return early.
		unavailable.clear();
	}

	void TearDown() override { dnsmasq_.reset(); }

private:
	bool with_dnsmasq_;
	std::unique_ptr<Dnsmasq> dnsmasq_;
};

} // namespace

bool register_loop_environment(bool with_dnsmasq)
{
	::testing::AddGlobalTestEnvironment(new LoopEnvironment(with_dnsmasq));
	return true;
}

const std::string &loop_unavailable()
{
	return unavailable;
}

void provide_servers(std::vector<const char *> servers, int result)
{
	std::lock_guard<std::mutex> lock(provider_mutex);
	// Slots without a server become 0: one server gives {address, 0, 0}. Entries past the third
	// are ignored.
	for (std::size_t i = 0; i < 3; ++i)
		provided[i] = i < servers.size() ? ip(servers[i]) : 0;
	provided_result = result;
}

int provider_calls()
{
	std::lock_guard<std::mutex> lock(provider_mutex);
	return calls;
}

void on_success(uint32_t addr, uint32_t user_data)
{
	record(user_data, {true, addr, 0, std::this_thread::get_id()});
}
void on_failure(uint32_t user_data, int code)
{
	record(user_data, {false, 0, code, std::this_thread::get_id()});
}

std::vector<Outcome> outcomes(uint32_t user_data)
{
	std::lock_guard<std::mutex> lock(outcome_mutex);
	// Returns a copy, so the caller reads it without the lock. A key with no outcome yet gets an
	// empty list.
	return recorded[user_data];
}

std::vector<Outcome> wait_outcomes(uint32_t user_data, std::size_t n,
				   std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(outcome_mutex);
	// A timeout is not reported: the caller gets what has arrived and must check the size.
	outcome_arrived.wait_for(lock, timeout, [&] { return recorded[user_data].size() >= n; });
	return recorded[user_data];
}

uint32_t fresh_key()
{
	static std::atomic<uint32_t> next{1000};
	return next++;
}

namespace {

// Runs fn on the key's entry (or null) as the resolver's callers do: every
// resolver path takes the loop's lock first.
template <typename Fn>
auto with_entry(const char *name, uint32_t user_data, Fn fn)
{
	// fn must copy out what it needs, since the entry may change once the lock is released.
	inet_loop_lock();
	auto result = fn(camutil::dns::dns_find_query(name, on_success, on_failure, user_data));
	inet_loop_unlock();
	return result;
}

} // namespace

bool query_in_flight(const char *name, uint32_t user_data)
{
	return with_entry(name, user_data, [](const camutil::dns::dns_query_entry *e) {
		return e != nullptr && e->fd >= 0;
	});
}

std::vector<uint32_t> servers_asked(const char *name, uint32_t user_data)
{
	return with_entry(name, user_data, [](const camutil::dns::dns_query_entry *e) {
		std::vector<uint32_t> servers;
		for (int i = 0; e != nullptr && i < e->sent_count; ++i)
			servers.push_back(e->sent[i].server);
		return servers;
	});
}

bool wait_query_idle(const char *name, uint32_t user_data, std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		// A missing entry does not count as idle, so waiting for an unknown key ends in the
		// timeout.
		bool idle = with_entry(name, user_data, [](const camutil::dns::dns_query_entry *e) {
			return e != nullptr && e->fd < 0;
		});
		if (idle)
			return true;
		// Checked after the look at the entry, so even a zero timeout looks once.
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

void under_loop_lock(void (*fn)())
{
	inet_loop_lock();
	fn();
	inet_loop_unlock();
}

} // namespace dnstest
