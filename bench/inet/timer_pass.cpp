// SPDX-License-Identifier: MIT
// Cost of one timer pass over N registered timers, none of them due: the
// loop pays this on every iteration (one clock read per pass when none is due).
#include "inet/loop_state.h"

#include <benchmark/benchmark.h>

namespace {

void never_called(void *) {}

void BM_TimerPass(benchmark::State &state)
{
	static const int initialised = inet_init();
	(void)initialised;
	std::vector<int> handles;
	for (int i = 0; i < state.range(0); ++i)
		handles.push_back(inet_add_high_precision_timer(never_called, nullptr, 1000000,
								INET_TIMER_REPEAT));
	timeval timeout;
	for (auto _ : state) {
		camutil::inet::LoopLock lock;
		benchmark::DoNotOptimize(camutil::inet::run_timer_pass(kelt_get_us, &timeout));
	}
	for (int h : handles)
		inet_del_timer(h);
	camutil::inet::LoopLock lock;
	camutil::inet::run_timer_pass(kelt_get_us, &timeout);
	state.counters["ns_per_timer"] =
		benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
				   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimerPass)->Arg(1)->Arg(100)->Arg(1000);

} // namespace
