// SPDX-License-Identifier: MIT
// Median latency of one uncached A lookup through this resolver, c-ares and
// glibc's res_nquery, all asking the same dnsmasq on loopback inside a
// private network namespace; the resolver's lookups also started from the
// loop thread; and the cost of a cached dns_query_start. The whole set runs
// twice: on every core, then again (a child process) with the process and
// dnsmasq pinned to one core, as on the camera. A first argument of
// --every-core or --one-core runs only that set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <resolv.h>
#include <sched.h>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <ares.h>

#include <camutil/dns.h>
#include <camutil/inet.h>

#include "bench/dns/cares_query.h"
#include "tests/dns/dnsmasq_fixture.h"
#include "tests/dns/netns.h"
#include "tests/dns/reply_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times one lookup at a time through each of the three clients and leaves the results in median_us
// and cached_ns, which main reads once every benchmark has run. The resolver reports through
// callbacks, so its benchmarks clear done, start a query and spin until a callback stores 1 for an
// address or 2 for a failure. The c-ares benchmark pumps its own sockets, and res_nquery simply
// blocks. main must enter the namespace, start dnsmasq, register the server and start the loop
// thread before any benchmark runs.
constexpr const char *kName = "one.test";
std::atomic<int> done{0};
std::atomic<uint32_t> last_addr{0};

double median_us[3]; // resolver, c-ares, res_nquery
double from_loop_us = 0;
double cached_ns = 0;

// Names dnsmasq as the first server and leaves the other two slots 0.
int provider(uint32_t *a, uint32_t *b, uint32_t *c)
{
	*a = dnstest::ip(dnstest::kDnsmasqAddr);
	*b = *c = 0;
	return 0;
}
void got_addr(uint32_t addr, uint32_t)
{
	last_addr = addr;
	done = 1;
}
void got_failure(uint32_t, int)
{
	done = 2;
}

// Takes its vector by value because nth_element reorders it. An even count yields the upper of the
// two middle values: {1, 2, 3, 4} gives 3. An empty vector gives 0, the same value as a benchmark
// that never ran.
double median(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
	return v[v.size() / 2];
}

// Has no timeout: it returns only after got_addr or got_failure has stored a non-zero value.
void wait_done()
{
	while (done.load(std::memory_order_acquire) == 0)
		std::this_thread::yield();
}

void BM_ResolverUncached(benchmark::State &state)
{
	std::vector<double> lat;
	for (auto _ : state) {
		// Cleared before the query starts, since a callback may run before dns_query_start
		// returns; clearing it afterwards could erase that result and leave wait_done spinning.
		done = 0;
		auto t0 = Clock::now();
		dns_query_start(kName, got_addr, got_failure, 1);
		wait_done();
		double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
		// Google Benchmark expects seconds here, so 250 us is passed as 0.00025.
		state.SetIterationTime(us / 1e6);
		lat.push_back(us);
		// The sample is already taken, so the cost of this call is not in it.
		dns_query_free(kName, got_addr, got_failure, 1);
		if (done != 1)
			state.SkipWithError("lookup failed");
	}
	median_us[0] = median(lat);
	state.counters["median_us"] = median_us[0];
}

// Lookups chained on the loop thread: each success frees its entry and
// starts the next, as a daemon's callback would.
constexpr int kChain = 100;
int chain_left = 0; // loop thread only
Clock::time_point chain_start, chain_end;

void chain_failed(uint32_t, int)
{
	done = 2;
}

void chain_next(uint32_t, uint32_t key)
{
	dns_query_free(kName, chain_next, chain_failed, key);
	if (--chain_left > 0) {
		dns_query_start(kName, chain_next, chain_failed, key);
		return;
	}
	chain_end = Clock::now();
	done.store(1, std::memory_order_release);
}

void chain_begin(void *)
{
	chain_left = kChain;
	chain_start = Clock::now();
	dns_query_start(kName, chain_next, chain_failed, 3);
}

void BM_ResolverUncachedFromLoop(benchmark::State &state)
{
	std::vector<double> lat;
	for (auto _ : state) {
		done = 0;
		inet_add_high_precision_timer(chain_begin, nullptr, 1, INET_TIMER_ONCE);
		wait_done();
		if (done != 1) {
			state.SkipWithError("lookup failed");
			break;
		}
		double us =
			std::chrono::duration<double, std::micro>(chain_end - chain_start).count() /
			kChain;
		state.SetIterationTime(us / 1e6);
		lat.push_back(us);
	}
	from_loop_us = median(lat);
	state.counters["median_us"] = from_loop_us;
}

// arg points at the status variable of the waiting benchmark; a non-zero value ends its select
// loop. A reply that arrives but does not parse as an A answer counts as a failure. host is
// allocated only by a successful parse, so it is freed only there.
void cares_done(void *arg, int status, int, unsigned char *abuf, int alen)
{
	hostent *host = nullptr;
	if (status == ARES_SUCCESS &&
	    ares_parse_a_reply(abuf, alen, &host, nullptr, nullptr) == ARES_SUCCESS) {
		*static_cast<int *>(arg) = 1;
		ares_free_hostent(host);
	} else {
		*static_cast<int *>(arg) = 2;
	}
}

void BM_CaresUncached(benchmark::State &state)
{
	ares_channel channel;
	if (!dnsbench::cares_open(&channel, dnstest::kDnsmasqAddr)) {
		state.SkipWithError("c-ares init failed");
		return;
	}
	std::vector<double> lat;
	for (auto _ : state) {
		auto t0 = Clock::now();
		int status = dnsbench::cares_query(channel, kName, cares_done);
		double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
		state.SetIterationTime(us / 1e6);
		lat.push_back(us);
		if (status != 1)
			state.SkipWithError("c-ares lookup failed");
	}
	ares_destroy(channel);
	median_us[1] = median(lat);
	state.counters["median_us"] = median_us[1];
}

void BM_GlibcResNquery(benchmark::State &state)
{
	struct __res_state res {};
	if (res_ninit(&res) != 0) {
		state.SkipWithError("res_ninit failed");
		return;
	}
	// res_ninit has loaded the system's resolver settings; these lines replace its server list
	// with dnsmasq alone.
	res.nscount = 1;
	res.nsaddr_list[0].sin_family = AF_INET;
	res.nsaddr_list[0].sin_port = htons(53);
	res.nsaddr_list[0].sin_addr.s_addr = dnstest::ip(dnstest::kDnsmasqAddr);
	// Without these two options res_nquery and c-ares send the same bare name, matching
	// ARES_FLAG_NOSEARCH above.
	res.options &= ~static_cast<unsigned long>(RES_DNSRCH | RES_DEFNAMES);
	res.retry = 1;
	std::vector<double> lat;
	unsigned char answer[1512];
	for (auto _ : state) {
		auto t0 = Clock::now();
		int len = res_nquery(&res, kName, ns_c_in, ns_t_a, answer, sizeof answer);
		double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
		state.SetIterationTime(us / 1e6);
		lat.push_back(us);
		if (len <= 0)
			state.SkipWithError("res_nquery failed");
	}
	res_nclose(&res);
	median_us[2] = median(lat);
	state.counters["median_us"] = median_us[2];
}

// nine.test fills the cache with eight addresses: after the query, seven
// calls are answered from the cache; only those are timed.
void BM_ResolverCached(benchmark::State &state)
{
	double total_ns = 0;
	long calls = 0;
	for (auto _ : state) {
		// This first query and its wait lie outside the timed span; t0 is read only after its
		// callback has reported.
		done = 0;
		dns_query_start("nine.test", got_addr, got_failure, 2);
		wait_done();
		auto t0 = Clock::now();
		for (int i = 0; i < 7; ++i)
			dns_query_start("nine.test", got_addr, got_failure, 2);
		double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
		state.SetIterationTime(ns / 1e9);
		total_ns += ns;
		calls += 7;
	}
	dns_query_free("nine.test", got_addr, got_failure, 2);
	// A mean, not a median: one batch of seven is timed as a whole. With 14000 calls taking
	// 1400000 ns in total, this gives 100 ns.
	cached_ns = calls != 0 ? total_ns / static_cast<double>(calls) : 0;
	state.counters["ns_per_lookup"] = cached_ns;
	state.counters["lookups_per_s"] = cached_ns > 0 ? 1e9 / cached_ns : 0;
}

BENCHMARK(BM_ResolverUncached)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolverUncachedFromLoop)
	->UseManualTime()
	->Iterations(20)
	->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaresUncached)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlibcResNquery)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolverCached)->UseManualTime()->Iterations(2000)->Unit(benchmark::kNanosecond);

} // namespace

// Keeps the calling thread, and every thread and process it makes from now
// on, on the first CPU it may use.
bool pin_to_one_core()
{
	cpu_set_t allowed;
	if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
		return false;
	for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
		if (CPU_ISSET(cpu, &allowed)) {
			cpu_set_t one;
			CPU_ZERO(&one);
			CPU_SET(cpu, &one);
			return sched_setaffinity(0, sizeof one, &one) == 0;
		}
	}
	return false;
}

// The same benchmarks once more, pinned: this program again with
// --one-core, in a child that only calls execv (our threads are running).
void run_one_core_child(int argc, char **argv)
{
	static char flag[] = "--one-core";
	std::vector<char *> args(argv, argv + argc);
	args.insert(args.begin() + 1, flag);
	args.push_back(nullptr);
	std::fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		execv("/proc/self/exe", args.data());
		_exit(127);
	}
	if (pid > 0)
		waitpid(pid, nullptr, 0);
}

int main(int argc, char **argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	const bool one_core = mode == "--one-core";
	const bool both = !one_core && mode != "--every-core";
	if (!both) {
		argv[1] = argv[0];
		++argv;
		--argc;
	}
	if (one_core) {
		if (!pin_to_one_core()) {
			std::printf("bench_dns: one-core run skipped, cannot pin\n");
			return 0;
		}
	}
	std::vector<char *> own_args(argv, argv + argc); // benchmark::Initialize takes its own
	std::string why;
	// Before any thread: the namespace must be entered single-threaded.
	if (!dnstest::enter_private_netns(&why)) {
		std::printf("bench_dns: skipped, no private network namespace (%s)\n", why.c_str());
		return 0;
	}
	dnstest::Dnsmasq server;
	if (!server.start(&why)) {
		std::printf("bench_dns: skipped, %s\n", why.c_str());
		return 0;
	}
	inet_init();
	dns_list_init();
	// Both fallbacks equal the provider's server, so dnsmasq alone is asked.
	dns_set_fallback_servers(dnstest::kDnsmasqAddr, dnstest::kDnsmasqAddr);
	register_get_dns_server_handle(provider);
	std::thread([] { inet_start_loop(); }).detach();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	const char *cores = one_core ? "one core" : "every core";
	std::printf("\n%s: uncached median: camutil %.1f us (%.1f us from the loop thread), "
		    "c-ares %.1f us, res_nquery %.1f us\n",
		    cores, median_us[0], from_loop_us, median_us[1], median_us[2]);
	if (median_us[1] > 0 && median_us[0] > 0) {
		std::printf("%s: camutil / c-ares uncached: %.2fx (goal <= %s)\n", cores,
			    median_us[0] / median_us[1], one_core ? "1.30" : "1.20");
		std::printf("camutil / res_nquery uncached: %.2fx\n", median_us[0] / median_us[2]);
	}
	if (cached_ns > 0 && median_us[1] > 0)
		std::printf(
			"cached lookup %.0f ns: %.0fx faster than uncached c-ares (goal >= 100)\n",
			cached_ns, median_us[1] * 1000 / cached_ns);
	if (both)
		run_one_core_child(static_cast<int>(own_args.size()), own_args.data());
	return 0;
}
