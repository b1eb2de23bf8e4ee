// SPDX-License-Identifier: MIT
// A timer added and cancelled on the loop thread, as a callback re-arming a
// timer does, against libuv's uv_timer_start/uv_timer_stop. A 1 ms repeating
// timer drives the loop; its callback does nothing for kPasses firings (the
// base) and then adds and cancels a one-shot timer on each of kPasses more,
// so the figure is the whole loop's extra cost per add+cancel, including any
// wake-up it causes.
//   icount_timer camutil|libuv
#include <camutil/inet.h>

#include "bench/icount/icount.h"

#include <uv.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kWarmUp = 20;
constexpr int kPasses = 1000;

const icount::Region kCamutilBase = {"timer.camutil.base", "-", "camutil", "-"};
const icount::Region kCamutil = {"timer.camutil", "timer add+cancel (loop thread)", "camutil",
				 "operation", "timer.camutil.base"};
const icount::Region kLibuvBase = {"timer.libuv.base", "-", "libuv", "-"};
const icount::Region kLibuv = {"timer.libuv", "timer add+cancel (loop thread)", "libuv",
			       "operation", "timer.libuv.base"};

// Which phase a firing belongs to; true while the operation should run.
template <typename Finish>
bool step(int &firing, const icount::Region &base, const icount::Region &measured, Finish finish)
{
	int n = firing++;
	if (n == kWarmUp)
		icount::begin(base);
	if (n == kWarmUp + kPasses) {
		icount::end(base);
		icount::report(base, kPasses);
		icount::begin(measured);
	}
	if (n == kWarmUp + 2 * kPasses) {
		icount::end(measured);
		icount::report(measured, kPasses);
		finish();
	}
	return n >= kWarmUp + kPasses;
}

int camutil_firing = 0;

void camutil_noop(void *) {}

void camutil_tick(void *)
{
	if (step(camutil_firing, kCamutilBase, kCamutil, [] { _exit(0); })) {
		int handle =
			inet_add_high_precision_timer(camutil_noop, nullptr, 1000, INET_TIMER_ONCE);
		inet_del_timer(handle);
	}
}

int run_camutil()
{
	if (inet_init() != 0) {
		fprintf(stderr, "icount_timer: inet_init failed\n");
		return 1;
	}
	inet_add_high_precision_timer(camutil_tick, nullptr, 1, INET_TIMER_REPEAT);
	inet_start_loop(); // never returns: the last firing exits
	return 1;
}

int libuv_firing = 0;
uv_timer_t libuv_extra;

void libuv_noop(uv_timer_t *) {}

void libuv_tick(uv_timer_t *tick)
{
	if (step(libuv_firing, kLibuvBase, kLibuv, [tick] { uv_stop(tick->loop); })) {
		uv_timer_start(&libuv_extra, libuv_noop, 1000, 0);
		uv_timer_stop(&libuv_extra);
	}
}

int run_libuv()
{
	uv_loop_t *loop = uv_default_loop();
	uv_timer_t tick;
	uv_timer_init(loop, &tick);
	uv_timer_init(loop, &libuv_extra);
	uv_timer_start(&tick, libuv_tick, 1, 1);
	uv_run(loop, UV_RUN_DEFAULT);
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && strcmp(argv[1], "camutil") == 0)
		return run_camutil();
	if (argc == 2 && strcmp(argv[1], "libuv") == 0)
		return run_libuv();
	fprintf(stderr, "usage: icount_timer camutil|libuv\n");
	return 2;
}
