/* SPDX-License-Identifier: MIT */
// What fuzz_motor_commands knows of each motor of the current load, and the
// invariants it checks after every item. A violation prints what broke and
// aborts, which libFuzzer reports as a crash.
#ifndef FUZZ_PTZSTEP_MOTOR_CHECKS_H
#define FUZZ_PTZSTEP_MOTOR_CHECKS_H

#include <cstdint>

#include "head_params.h"
#include "motor_view.h"

namespace fuzzptz {

[[noreturn]] void violated(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#define INVARIANT(cond, ...)                                                                       \
	do {                                                                                       \
		if (!(cond))                                                                       \
			::fuzzptz::violated(__VA_ARGS__);                                          \
	} while (0)

struct AxisModel {
	bool registered = false;
	AxisLines lines{};
	// No unclamped relative move since load or since the last calibration
	// that declared a position: the counter then stays inside the end stops.
	bool position_trusted = true;
	// An unwaited calibration was started: trust comes back once it has
	// declared a position.
	bool calibration_watched = false;
	bool line_written[4] = {}; // driven since load
	uint64_t run_time_ms = 0;
	int64_t load_ns = 0;
};

void check_axis(int motor, AxisModel &axis);
// Nothing is driven that the driver does not hold, and no line is freed twice.
void check_line_ownership();
// After an unload or a refused load.
void check_nothing_left(const char *after);

// Where a move command ends: the driver's target for the action on a motor
// whose state is v.
int16_t expected_target(const motor_view &v, int type, int flags, int16_t value);
// The position a calibration declares and moves to.
int16_t expected_calibration_end(const motor_view &v, int type, int16_t value);

} // namespace fuzzptz

#endif
