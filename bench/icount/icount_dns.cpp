// SPDX-License-Identifier: MIT
// Uncached A lookups, each started, answered and freed, on dnsmasq inside a
// private user+net namespace (as bench_dns runs it): this resolver started
// from another thread (which waits on a condition variable, so its futex
// hand-off is counted) and from the loop thread (the next lookup starts in
// the previous one's success callback), and c-ares on the calling thread;
// then cached answers of this resolver.
//   icount_dns camutil|c-ares
#include <camutil/dns.h>
#include <camutil/inet.h>

#include "bench/dns/cares_query.h"
#include "bench/icount/icount.h"
#include "tests/dns/dnsmasq_fixture.h"
#include "tests/dns/netns.h"
#include "tests/dns/reply_builder.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char *kName = "one.test";
constexpr const char *kNineName = "nine.test"; // eight addresses: seven cached answers
constexpr int kWarmUp = 5;
constexpr int kLookups = 200;
constexpr int kCachedRounds = 20;

int provider(uint32_t *a, uint32_t *b, uint32_t *c)
{
	*a = dnstest::ip(dnstest::kDnsmasqAddr);
	*b = *c = 0;
	return 0;
}

struct Signal {
	std::mutex mutex;
	std::condition_variable cv;
	int state = 0; // 0 waiting, 1 answered, 2 failed

	void set(int s)
	{
		std::lock_guard<std::mutex> lock(mutex);
		state = s;
		cv.notify_one();
	}
	int wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		cv.wait(lock, [this] { return state != 0; });
		int s = state;
		state = 0;
		return s;
	}
} signal_done;

bool taking_cached = false; // set and read on the loop thread only
int cached_taken = 0;

void answered(uint32_t, uint32_t)
{
	if (taking_cached)
		cached_taken++; // the caller waits for the whole batch, not this
	else
		signal_done.set(1);
}
void failed(uint32_t, int code)
{
	fprintf(stderr, "icount_dns: lookup failed with %d\n", code);
	signal_done.set(2);
}

bool lookup_from_caller(const char *name, uint32_t key)
{
	dns_query_start(name, answered, failed, key);
	return signal_done.wait() == 1;
}

void from_other_thread()
{
	const icount::Region region = {"dns.thread.camutil", "uncached lookup (other thread)",
				       "camutil", "lookup"};
	for (int i = 0; i < kWarmUp + kLookups; i++) {
		if (i == kWarmUp)
			icount::begin(region);
		if (!lookup_from_caller(kName, 1))
			exit(1);
		dns_query_free(kName, answered, failed, 1);
	}
	icount::end(region);
	icount::report(region, kLookups);
}

// Loop-thread lookups: each success callback frees its entry and starts the
// next lookup, until the last one signals the caller.
const icount::Region kLoopRegion = {"dns.loop.camutil", "uncached lookup (loop thread)", "camutil",
				    "lookup"};
int loop_started = 0;

void loop_answered(uint32_t, uint32_t key)
{
	dns_query_free(kName, loop_answered, failed, key);
	if (loop_started == kWarmUp)
		icount::begin(kLoopRegion);
	if (loop_started == kWarmUp + kLookups) {
		icount::end(kLoopRegion);
		icount::report(kLoopRegion, kLookups);
		signal_done.set(1);
		return;
	}
	loop_started++;
	dns_query_start(kName, loop_answered, failed, key);
}

void start_on_loop(void *)
{
	loop_started = 1;
	dns_query_start(kName, loop_answered, failed, 2);
}

void from_loop_thread()
{
	inet_add_high_precision_timer(start_on_loop, nullptr, 1, INET_TIMER_ONCE);
	if (signal_done.wait() != 1)
		exit(1);
}

// One entry at a time (the entry list stays as short as in a daemon that
// resolves one name): an uncached lookup fills it, then a timer callback
// takes its seven cached answers on the loop thread, while nothing else runs.
const icount::Region kCachedRegion = {"dns.cached.camutil", "cached lookup", "camutil", "lookup"};

void cached_answers(void *)
{
	taking_cached = true;
	icount::begin(kCachedRegion);
	for (int i = 0; i < 7; i++)
		dns_query_start(kNineName, answered, failed, 3);
	icount::end(kCachedRegion);
	taking_cached = false;
	signal_done.set(1);
}

void cached()
{
	for (int round = 0; round < kCachedRounds; round++) {
		if (!lookup_from_caller(kNineName, 3))
			exit(1);
		inet_add_high_precision_timer(cached_answers, nullptr, 1, INET_TIMER_ONCE);
		signal_done.wait();
		dns_query_free(kNineName, answered, failed, 3);
	}
	if (cached_taken != 7 * kCachedRounds) {
		fprintf(stderr, "icount_dns: %d cached answers, not %d\n", cached_taken,
			7 * kCachedRounds);
		exit(1);
	}
	icount::report(kCachedRegion, cached_taken);
}

int run_camutil()
{
	inet_init();
	dns_list_init();
	// Both fallbacks equal the provider's server, so dnsmasq alone is asked.
	dns_set_fallback_servers(dnstest::kDnsmasqAddr, dnstest::kDnsmasqAddr);
	register_get_dns_server_handle(provider);
	std::thread([] { inet_start_loop(); }).detach();
	from_other_thread();
	from_loop_thread();
	cached();
	return 0;
}

void cares_done(void *arg, int status, int, unsigned char *, int)
{
	*static_cast<int *>(arg) = status == ARES_SUCCESS ? 1 : 2;
}

int run_cares()
{
	ares_channel channel;
	if (!dnsbench::cares_open(&channel, dnstest::kDnsmasqAddr)) {
		fprintf(stderr, "icount_dns: c-ares init failed\n");
		return 1;
	}
	const icount::Region region = {"dns.cares", "uncached lookup (other thread)", "c-ares",
				       "lookup"};
	for (int i = 0; i < kWarmUp + kLookups; i++) {
		if (i == kWarmUp)
			icount::begin(region);
		if (dnsbench::cares_query(channel, kName, cares_done) != 1) {
			fprintf(stderr, "icount_dns: c-ares lookup failed\n");
			return 1;
		}
	}
	icount::end(region);
	icount::report(region, kLookups);
	ares_destroy(channel);
	ares_library_cleanup();
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	bool camutil = argc == 2 && strcmp(argv[1], "camutil") == 0;
	if (!camutil && !(argc == 2 && strcmp(argv[1], "c-ares") == 0)) {
		fprintf(stderr, "usage: icount_dns camutil|c-ares\n");
		return 2;
	}
	std::string why;
	// Before any thread: the namespace must be entered single-threaded.
	if (!dnstest::enter_private_netns(&why)) {
		printf("icount_dns: skipped, no private network namespace (%s)\n", why.c_str());
		return 0;
	}
	dnstest::Dnsmasq server;
	if (!server.start(&why)) {
		printf("icount_dns: skipped, %s\n", why.c_str());
		return 0;
	}
	return camutil ? run_camutil() : run_cares();
}
