// SPDX-License-Identifier: MIT
#include "motor_checks.h"

#include <ksim/ksim.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ptzstep/uapi/motor_ioctl.h"

namespace fuzzptz {

void violated(const char *fmt, ...)
{
	std::fprintf(stderr, "fuzz_motor_commands: invariant violated at %lld ns: ",
		     static_cast<long long>(ksim_now_ns()));
	va_list args;
	va_start(args, fmt);
	std::vfprintf(stderr, fmt, args);
	va_end(args);
	std::fputc('\n', stderr);
	std::fflush(stderr);
	std::abort();
}

namespace {

bool any_line_requested(const AxisLines &lines)
{
	for (unsigned gpio : lines.gpio)
		if (ksim_gpio_requested(gpio))
			return true;
	return false;
}

bool all_lines_requested(const AxisLines &lines)
{
	for (unsigned gpio : lines.gpio)
		if (!ksim_gpio_requested(gpio))
			return false;
	return true;
}

// The step timer runs only inside a move: the work holds the lines and the
// tick sets is_rotating to 0 in the step that ends the run. One exception:
// a stop that finds no step under way clears is_rotating at once and waits
// for the run to end; until the next tick, which ends it without a step,
// the timer stays armed with nothing posted and nothing left to do.
void check_motion(int motor, const AxisModel &axis, const motor_view &v)
{
	INVARIANT(v.is_rotating == 0 || v.is_rotating == 1, "motor %d is_rotating %d", motor,
		  v.is_rotating);
	if (v.timer_queued) {
		INVARIANT(v.is_rotating == 1 || (!v.req_pending && v.rotate_steps == 0),
			  "motor %d: step timer armed while not rotating", motor);
		INVARIANT(v.rotate_work_busy && v.lines_held && all_lines_requested(axis.lines),
			  "motor %d: step timer armed outside a move that holds the lines", motor);
	}
	if (v.is_rotating)
		INVARIANT(v.timer_queued || v.rotate_work_busy || v.calib_work_busy,
			  "motor %d: rotating with no timer, move or calibration behind it", motor);
	INVARIANT(!v.is_calibrating || v.calib_work_busy,
		  "motor %d: calibrating with no calibration work", motor);
	INVARIANT(!v.lines_held || v.rotate_work_busy,
		  "motor %d: line descriptors kept outside a move", motor);
	if (!v.rotate_work_busy)
		INVARIANT(!any_line_requested(axis.lines),
			  "motor %d: a line is held with no move under way", motor);
}

// Between runs of the timer every line the driver has driven is at rest.
void check_idle_lines(int motor, const AxisModel &axis, const motor_view &v)
{
	if (v.timer_queued)
		return;
	int idle = axis.lines.opp ? 1 : 0;
	for (int i = 0; i < 4; i++) {
		unsigned gpio = axis.lines.gpio[i];
		// Claims last the boot: lines another owner took are excluded.
		if (!axis.line_written[i] || ksim_gpio_claimed(gpio))
			continue;
		INVARIANT(ksim_gpio_level(gpio) == idle,
			  "motor %d: line %u at %d with no move running (idle is %d)", motor, gpio,
			  ksim_gpio_level(gpio), idle);
	}
}

void check_position(int motor, AxisModel &axis, const motor_view &v)
{
	bool calibrating = v.is_calibrating || v.calib_work_busy;
	if (axis.calibration_watched && !calibrating) {
		axis.calibration_watched = false;
		if (v.calib_result == 0)
			axis.position_trusted = true;
	}
	if (!axis.position_trusted || calibrating)
		return;
	INVARIANT(v.steps >= v.phy_min_steps && v.steps <= v.phy_max_steps,
		  "motor %d: position %d outside the end stops %d..%d", motor, v.steps,
		  v.phy_min_steps, v.phy_max_steps);
}

// Run time only grows, and by no more than the time since load: the runs of
// one motor's work never overlap.
void check_run_time(int motor, AxisModel &axis, const motor_view &v)
{
	INVARIANT(v.run_time_ms >= axis.run_time_ms,
		  "motor %d: run time went back from %llu to %llu", motor,
		  static_cast<unsigned long long>(axis.run_time_ms), v.run_time_ms);
	uint64_t since_load = uint64_t(ksim_now_ns() / 1000000 - axis.load_ns / 1000000);
	INVARIANT(v.run_time_ms <= since_load, "motor %d: run time %llu ms in %llu ms since load",
		  motor, v.run_time_ms, static_cast<unsigned long long>(since_load));
	axis.run_time_ms = v.run_time_ms;
}

} // namespace

void check_axis(int motor, AxisModel &axis)
{
	if (!axis.registered)
		return;
	motor_view v;
	motor_view_read(motor, &v);
	check_motion(motor, axis, v);
	check_idle_lines(motor, axis, v);
	check_position(motor, axis, v);
	check_run_time(motor, axis, v);
}

void check_line_ownership()
{
	INVARIANT(ksim_gpio_unheld_writes() == 0, "%lu writes to lines the driver did not hold",
		  ksim_gpio_unheld_writes());
	INVARIANT(ksim_gpio_foreign_writes() == 0, "%lu writes to lines another owner holds",
		  ksim_gpio_foreign_writes());
	INVARIANT(ksim_gpio_bad_frees() == 0, "%lu frees of lines not held", ksim_gpio_bad_frees());
}

void check_nothing_left(const char *after)
{
	ksim_counts c;
	ksim_get_counts(&c);
	INVARIANT(!c.regions && !c.cdevs && !c.classes && !c.devices,
		  "after %s: %d regions, %d cdevs, %d classes, %d devices left", after, c.regions,
		  c.cdevs, c.classes, c.devices);
	INVARIANT(!c.gpios_held, "after %s: %d lines still held", after, c.gpios_held);
	INVARIANT(!c.allocations, "after %s: %ld allocations not freed", after, c.allocations);
	INVARIANT(!c.timers_armed, "after %s: %d timers armed", after, c.timers_armed);
	INVARIANT(!c.works_busy, "after %s: %d work items queued or running", after, c.works_busy);
	INVARIANT(!c.open_files, "after %s: %d files open", after, c.open_files);
	check_line_ownership();
}

int16_t expected_target(const motor_view &v, int type, int flags, int16_t value)
{
	int lo, hi;
	if (flags & MOTOR_FLAG_PHY) {
		lo = v.phy_min_steps;
		hi = v.phy_max_steps;
	} else {
		int user_lo = std::min(0, v.max_steps), user_hi = std::max(0, v.max_steps);
		lo = std::clamp(v.limit_min, user_lo, user_hi);
		hi = std::clamp(v.limit_max, user_lo, user_hi);
		if (lo > hi)
			std::swap(lo, hi);
	}
	switch (type) {
	case MOTOR_ACTION_TO_LIMIT:
		return static_cast<int16_t>(static_cast<int8_t>(value & 0xff) > 0 ? hi : lo);
	case MOTOR_ACTION_ABS:
		return value;
	default: {
		int target = v.steps + value;
		if (flags & MOTOR_FLAG_NO_CLAMP)
			return static_cast<int16_t>(std::clamp(target, INT16_MIN, INT16_MAX));
		// In the driver's order: end stops given the wrong way round
		// would make lo > hi here.
		if (target > hi)
			return static_cast<int16_t>(hi);
		return static_cast<int16_t>(target < lo ? lo : target);
	}
	}
}

int16_t expected_calibration_end(const motor_view &v, int type, int16_t value)
{
	bool forward = static_cast<int8_t>(value & 0xff) == v.forward_direction;
	bool to_max = type == MOTOR_ACTION_CALIB_SWEEP ? !forward : forward;
	return static_cast<int16_t>(to_max ? v.phy_max_steps : v.phy_min_steps);
}

} // namespace fuzzptz
