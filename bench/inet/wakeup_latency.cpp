// SPDX-License-Identifier: MIT
// Cross-thread wake-up: the loop waits with no timers, another thread adds a
// 1 ms one-shot timer, and we time add-to-callback. The same scenario on
// libuv (uv_async_send, then uv_timer_start on the loop) is the reference.
#include <camutil/inet.h>

#include <benchmark/benchmark.h>
#include <uv.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Measures how long a loop asleep on one thread takes to run a timer callback requested from
// another. Each benchmark notes the time, asks its loop for a timer, then blocks in
// Completion::wait until the callback on the loop thread calls complete, which records the firing
// time. The samples are reduced to a median and a 99th percentile in two file-level results, and
// main compares them after both benchmarks have run.
struct Completion {
	std::mutex mutex;
	std::condition_variable done_cv;
	bool done = false;
	Clock::time_point at;

	void complete()
	{
		std::lock_guard<std::mutex> lock(mutex);
		// Read on the loop thread before the waiter is notified, so the time the benchmark thread
		// needs to wake is not part of the sample.
		at = Clock::now();
		done = true;
		done_cv.notify_one();
	}
	Clock::time_point wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		// The flag covers a callback that fires before wait is entered, as well as spurious
		// wake-ups.
		done_cv.wait(lock, [&] { return done; });
		// Rearms the object for the next iteration. Each wait must pair with one complete, because
		// two in a row would merge into a single flag.
		done = false;
		return at;
	}
};

struct Percentiles {
	double median_us = 0, p99_us = 0;
};

Percentiles summarise(std::vector<double> samples)
{
	Percentiles p;
	if (samples.empty())
		return p;
	std::sort(samples.begin(), samples.end());
	p.median_us = samples[samples.size() / 2];
	// For 300 samples the index is 300 * 99 / 100 = 297, the 298th smallest value; the median
	// above uses index 150.
	p.p99_us = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
	return p;
}

Percentiles camutil_result, libuv_result;

void report(benchmark::State &state, const std::vector<double> &samples, Percentiles *out)
{
	*out = summarise(samples);
	state.counters["median_us"] = out->median_us;
	state.counters["p99_us"] = out->p99_us;
}

// camutil: the loop runs on a thread of its own for the rest of the process.
Completion camutil_done;
void camutil_fired(void *)
{
	camutil_done.complete();
}

void BM_CamutilWakeup(benchmark::State &state)
{
	// A static initialiser runs once, so if the library calls this function again the same loop
	// thread is reused.
	static bool started = [] {
		inet_init();
		std::thread([] { inet_start_loop(); }).detach();
		return true;
	}();
	(void)started;
	std::vector<double> samples;
	for (auto _ : state) {
		// Let the loop settle into its idle wait first.
		std::this_thread::sleep_for(std::chrono::milliseconds(3));
		// Taken before the timer is added, so the sample holds the registration, the wake-up and
		// the 1 ms delay itself.
		const auto added = Clock::now();
		inet_add_high_precision_timer(camutil_fired, nullptr, 1, INET_TIMER_ONCE);
		const auto fired = camutil_done.wait();
		const double us = std::chrono::duration<double, std::micro>(fired - added).count();
		samples.push_back(us);
		state.SetIterationTime(us / 1e6);
	}
	report(state, samples, &camutil_result);
}
BENCHMARK(BM_CamutilWakeup)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// libuv: an async handle asks the loop thread to start a 1 ms timer.
struct UvLoop {
	uv_loop_t loop;
	uv_async_t start_timer, stop;
	uv_timer_t timer;
	Completion done;
	std::thread thread;

	UvLoop()
	{
		uv_loop_init(&loop);
		// The callbacks are plain function pointers and cannot capture, so they find this object
		// through the loop.
		loop.data = this;
		// uv_async_send may be called from any thread but uv_timer_start may not, so the timer is
		// started inside this callback, on the loop thread.
		uv_async_init(&loop, &start_timer, [](uv_async_t *handle) {
			auto *self = static_cast<UvLoop *>(handle->loop->data);
			uv_timer_start(
				&self->timer,
				[](uv_timer_t *t) {
					static_cast<UvLoop *>(t->loop->data)->done.complete();
				},
				1, 0);
		});
		uv_async_init(&loop, &stop, [](uv_async_t *handle) { uv_stop(handle->loop); });
		uv_timer_init(&loop, &timer);
		// Started last, once every handle the loop will use has been initialised.
		thread = std::thread([this] { uv_run(&loop, UV_RUN_DEFAULT); });
	}
	~UvLoop()
	{
		// The open async handles would keep uv_run going forever, so the loop is told to stop.
		// Only after the join may this thread touch the handles.
		uv_async_send(&stop);
		thread.join();
		uv_close(reinterpret_cast<uv_handle_t *>(&start_timer), nullptr);
		uv_close(reinterpret_cast<uv_handle_t *>(&stop), nullptr);
		uv_close(reinterpret_cast<uv_handle_t *>(&timer), nullptr);
		// uv_close only finishes during a loop run; without this second run uv_loop_close would
		// return UV_EBUSY.
		uv_run(&loop, UV_RUN_DEFAULT);
		uv_loop_close(&loop);
	}
};

void BM_LibuvWakeup(benchmark::State &state)
{
	UvLoop uv;
	std::vector<double> samples;
	for (auto _ : state) {
		std::this_thread::sleep_for(std::chrono::milliseconds(3));
		const auto added = Clock::now();
		uv_async_send(&uv.start_timer);
		const auto fired = uv.done.wait();
		const double us = std::chrono::duration<double, std::micro>(fired - added).count();
		samples.push_back(us);
		state.SetIterationTime(us / 1e6);
	}
	report(state, samples, &libuv_result);
}
BENCHMARK(BM_LibuvWakeup)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (camutil_result.median_us > 0 && libuv_result.median_us > 0) {
		printf("\nwake-up latency, add to callback of a 1 ms timer:\n");
		printf("  camutil  median %8.1f us  p99 %8.1f us\n", camutil_result.median_us,
		       camutil_result.p99_us);
		printf("  libuv    median %8.1f us  p99 %8.1f us\n", libuv_result.median_us,
		       libuv_result.p99_us);
		printf("  camutil / libuv: median %.2f, p99 %.2f\n",
		       camutil_result.median_us / libuv_result.median_us,
		       camutil_result.p99_us / libuv_result.p99_us);
	}
	return 0;
}
