/* SPDX-License-Identifier: MIT */
// Shared fixture of the stepper driver tests: a fresh simulated machine per
// test, the module loaded with insmod-style parameters, the devices opened
// read-only, and the GPIO write log decoded into steps.
#ifndef TESTS_PTZSTEP_HARNESS_H
#define TESTS_PTZSTEP_HARNESS_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ksim/ksim.h>

#include "ptzstep/uapi/motor_ioctl.h"

extern "C" {
int probe_acc_index(int motor);
int probe_min_freq(int motor);
int probe_angle_to_steps(int motor, int angle);
int probe_speed_to_freq(int motor, int speed);
}

namespace ptztest {

// The preset head with y wound, counted and as fast as x. x: 24BYJ48_64
// with equal gears, user range 0..350, end stops at -5 and 355 (max_steps
// 3982, phy -56..4039), lines 10..13. y: the same motor on a 0..90 tilt
// range, lines 20..23. MAX_SPEED 900 gives the full 1000 steps/s.
extern const std::string kHead;
constexpr unsigned kXBase = 10;
constexpr unsigned kYBase = 20;

// One decoded write of all four lines of a motor.
struct LineEvent {
	int64_t time_ns;
	int pattern; // A in bit 3 .. D in bit 0, as energised (opp undone)
	int row;     // phase row 0..7, or -1 when no row (idle)
};

std::vector<LineEvent> line_events(unsigned base, bool opp = false);
// Only the events that drive a phase row.
std::vector<LineEvent> steps_of(unsigned base, bool opp = false);
// Intervals between successive steps, nanoseconds.
std::vector<int64_t> periods(const std::vector<LineEvent> &steps);

struct LogEntry {
	int level;
	std::string text;
};
std::vector<LogEntry> log_lines();
// Index of the first line equal to text, or -1.
int log_find(const std::string &text);

class PtzTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	int load(const std::string &extra = "");
	// Loads, opens the x motor into x_ and clears the GPIO and kernel logs.
	void start(const std::string &extra = "");
	// Closes every file and unloads, for the next row of a table.
	void unload();
	int open_ro(const char *path = "/dev/x-motor");
	long action(int fd, int type, int flags, unsigned speed, int value);
	motor_status status(int fd);
	motor_info info(int fd);
	// The dump's lines for the motor behind fd.
	std::vector<std::string> dump(int fd);
	// Sleeps in 1 ms steps until pred() or the limit passes.
	template <class Pred>
	bool sleep_until(Pred pred, unsigned limit_ms = 60000)
	{
		for (unsigned i = 0; i < limit_ms; i++) {
			if (pred())
				return true;
			ksim_sleep_ms(1);
		}
		return pred();
	}

	std::vector<int> fds_;
	int x_ = -1;
};

} // namespace ptztest

#endif
