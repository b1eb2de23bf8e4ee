// SPDX-License-Identifier: MIT
// How fast the driver runs on the simulated machine: virtual seconds of a
// long two-axis session per wall-clock second, and the cost of one tick.
#include <fcntl.h>

#include <benchmark/benchmark.h>
#include <ksim/ksim.h>

#include <chrono>

#include "ptzstep/uapi/motor_ioctl.h"
#include "support/ptzstep/head_preset.h"

extern "C" {
void bench_tick_prepare(void);
int bench_tick(void);
}

namespace {

bool boot_head(benchmark::State &state)
{
	ksim_boot();
	ksim_gpio_record(0);
	if (ksim_insmod(ptzstep_preset_head) == 0)
		return true;
	state.SkipWithError("load failed");
	ksim_shutdown();
	return false;
}

long act(int fd, int type, int flags, unsigned speed, int value)
{
	motor_action a{};
	a.type = type;
	a.flags = flags;
	a.speed = static_cast<__u16>(speed);
	a.value = static_cast<__s16>(value);
	return ksim_ioctl(fd, MOTOR_IOC_ACTION, &a);
}

// Both axes calibrated, then 40 presets each, the y axis moving while x runs,
// a few stops and retargets on the way: about two virtual minutes.
void BM_TwoAxisSession(benchmark::State &state)
{
	double virtual_s = 0;
	uint64_t ticks = 0;
	double wall_s = 0;
	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		if (!boot_head(state))
			return;
		int x = ksim_open("/dev/x-motor", O_RDONLY);
		int y = ksim_open("/dev/y-motor", O_RDONLY);
		act(x, MOTOR_ACTION_CALIB, 0, 0, 1);
		act(y, MOTOR_ACTION_CALIB_SWEEP, MOTOR_FLAG_WAIT, 0, 1);
		ksim_wait_idle();
		for (int i = 0; i < 40; i++) {
			act(x, MOTOR_ACTION_ABS, 0, 300 + (i * 37) % 600, (i * 1447) % 3982);
			act(y, MOTOR_ACTION_ABS, 0, 200 + (i * 53) % 400, (i * 389) % 1024);
			ksim_sleep_ms(400);
			if (i % 7 == 3)
				act(x, MOTOR_ACTION_STOP, 0, 0, 0);
			if (i % 5 == 2)
				act(y, MOTOR_ACTION_ABS, 0, 600, (i * 211) % 1024);
			ksim_wait_idle();
		}
		virtual_s += ksim_now_ns() / 1e9;
		ticks += ksim_timer_callbacks();
		ksim_close(x);
		ksim_close(y);
		ksim_rmmod();
		ksim_shutdown();
		wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
				  .count();
	}
	state.counters["virtual_s_per_wall_s"] = virtual_s / wall_s;
	state.counters["virtual_s"] = virtual_s / double(state.iterations());
	state.counters["wall_ns_per_tick"] = wall_s * 1e9 / double(ticks);
}
BENCHMARK(BM_TwoAxisSession)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tick alone: take the request, step, write the four lines, advance the
// ramp, forward the timer.
void BM_Tick(benchmark::State &state)
{
	if (!boot_head(state))
		return;
	bench_tick_prepare();
	for (auto _ : state) {
		if (!bench_tick()) {
			state.PauseTiming();
			bench_tick_prepare();
			state.ResumeTiming();
		}
	}
	ksim_rmmod();
	ksim_shutdown();
}
BENCHMARK(BM_Tick);

} // namespace

BENCHMARK_MAIN();
