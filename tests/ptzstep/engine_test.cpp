// SPDX-License-Identifier: MIT
// The stepping engine as the lines see it: phase rows, step periods, the
// ramp, stops, retargets and what happens to lines another owner holds.
#include "harness.h"

#include <algorithm>
#include <cstdlib>

namespace ptztest {
namespace {

constexpr int64_t period_ns(int freq)
{
	return 1000000000 / freq;
}

// Speeds that give these step frequencies on the test head.
constexpr unsigned kFreq1000 = 900;
constexpr unsigned kFreq300 = 264;
constexpr unsigned kFreq89 = 79;

class EngineTest : public PtzTest {
protected:
	std::vector<int> rows_of(const std::vector<LineEvent> &steps)
	{
		std::vector<int> out;
		for (const LineEvent &e : steps)
			out.push_back(e.row);
		return out;
	}
};

TEST_F(EngineTest, ShortMoveStaysAtTheRampStart)
{
	start();
	ASSERT_EQ(probe_speed_to_freq(0, kFreq1000), 1000);
	int64_t t0 = ksim_now_ns();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, 10), 0);
	ksim_sleep_ms(1);
	// The lines are held only while the move runs.
	EXPECT_TRUE(ksim_gpio_requested(kXBase));
	EXPECT_STREQ(ksim_gpio_label(kXBase + 3), "x_D");
	ksim_wait_idle();
	EXPECT_FALSE(ksim_gpio_requested(kXBase));

	auto steps = steps_of(kXBase);
	EXPECT_EQ(rows_of(steps), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
	EXPECT_EQ(steps.front().time_ns, t0); // the first step comes at once
	for (int64_t p : periods(steps))
		EXPECT_EQ(p, period_ns(100));
	auto all = line_events(kXBase);
	ASSERT_EQ(all.size(), 11u);
	EXPECT_EQ(all.back().pattern, 0); // coils unpowered at rest
	EXPECT_EQ(all.back().time_ns - steps.back().time_ns, period_ns(100));
	EXPECT_EQ(probe_acc_index(0), 0);

	motor_status s = status(x_);
	EXPECT_EQ(s.steps, 10);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_EQ(s.direction, 1);
	EXPECT_EQ(s.speed, int(kFreq1000));

	motor_run_time rt{};
	ASSERT_EQ(ksim_ioctl(x_, MOTOR_IOC_GET_RUN_TIME, &rt), 0);
	EXPECT_GE(rt.run_time_ms, 100u);
	EXPECT_LE(rt.run_time_ms, 102u);
}

TEST_F(EngineTest, LongMoveRampsCruisesAndSlowsDown)
{
	start();
	ASSERT_EQ(probe_speed_to_freq(0, kFreq300), 300);
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, kFreq300, 400), 0);
	ksim_wait_idle();
	auto p = periods(steps_of(kXBase));
	ASSERT_EQ(p.size(), 399u);
	// p[k-1] is the wait after step k.
	for (int k = 1; k <= 7; k++)
		EXPECT_EQ(p[k - 1], period_ns(100)) << k;
	for (int k = 8; k <= 12; k++)
		EXPECT_EQ(p[k - 1], period_ns(110)) << k;
	EXPECT_EQ(p[13 - 1], period_ns(120));
	EXPECT_EQ(p[38 - 1], period_ns(290));
	for (int k = 39; k <= 362; k++)
		ASSERT_EQ(p[k - 1], period_ns(300)) << k;
	EXPECT_EQ(p[363 - 1], period_ns(290));
	EXPECT_EQ(p[364 - 1], period_ns(280));
	EXPECT_EQ(p[399 - 1], period_ns(100));
	EXPECT_EQ(probe_acc_index(0), 0);
	EXPECT_EQ(status(x_).steps, 400);
}

TEST_F(EngineTest, StopSlowsDownOverTheRampSoFar)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, 400), 0);
	ASSERT_TRUE(sleep_until([] { return steps_of(kXBase).size() >= 20; }));
	ASSERT_EQ(steps_of(kXBase).size(), 20u);
	ASSERT_EQ(probe_acc_index(0), 20);
	EXPECT_EQ(action(x_, MOTOR_ACTION_STOP, 0, 0, 0), 0); // returns at rest
	motor_status s = status(x_);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_EQ(s.steps, 40);
	EXPECT_EQ(probe_acc_index(0), 0);
	auto p = periods(steps_of(kXBase));
	EXPECT_EQ(p.back(), period_ns(100));
}

TEST_F(EngineTest, StopWithoutRampEndsBeforeTheNextStep)
{
	struct Row {
		const char *name;
		const char *params;
		unsigned speed;
		size_t stop_after;
	};
	const Row rows[] = {
		{"ramps disabled", "CONFIG_X_MOTOR_ACC_AND_DEC_DISABLE=1", kFreq1000, 20},
		{"at the lowest frequency", "", kFreq1000, 3},
		{"below the ramp", "", kFreq89, 5},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		start(r.params);
		ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, r.speed, 400), 0);
		ASSERT_TRUE(sleep_until([&] { return steps_of(kXBase).size() >= r.stop_after; }));
		EXPECT_EQ(action(x_, MOTOR_ACTION_STOP, 0, 0, 0), 0);
		EXPECT_EQ(status(x_).steps, int(r.stop_after));
		EXPECT_EQ(steps_of(kXBase).size(), r.stop_after);
		unload();
	}
}

TEST_F(EngineTest, ConstantFrequencyWithoutRamp)
{
	struct Row {
		const char *name;
		const char *params;
		unsigned speed;
		int freq;
	};
	const Row rows[] = {
		{"ramps disabled", "CONFIG_X_MOTOR_ACC_AND_DEC_DISABLE=1", kFreq1000, 1000},
		{"at or below min_freq", "", kFreq89, 89},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		start(r.params);
		ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, r.speed, 50), 0);
		ksim_wait_idle();
		auto p = periods(steps_of(kXBase));
		ASSERT_EQ(p.size(), 49u);
		for (int64_t v : p)
			EXPECT_EQ(v, period_ns(r.freq));
		unload();
	}
}

TEST_F(EngineTest, TargetAtThePositionFinishesAtOnce)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, kFreq1000, 0), 0);
	ksim_wait_idle();
	EXPECT_TRUE(steps_of(kXBase).empty());
	auto all = line_events(kXBase);
	ASSERT_EQ(all.size(), 1u);
	EXPECT_EQ(all[0].pattern, 0);
	EXPECT_EQ(status(x_).is_rotating, 0);
}

// A one-step move leaves the ramp one entry up; the next move from rest
// starts at its bottom all the same, and comes back down to it.
TEST_F(EngineTest, MoveFromRestStartsTheRampAtItsBottom)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_WAIT, kFreq1000, 1), 0);
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 1);
	EXPECT_EQ(probe_acc_index(0), 1);
	ASSERT_EQ(action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_WAIT, kFreq1000, 2), 0);
	EXPECT_EQ(probe_acc_index(0), 0);
}

// Turning round at speed loses steps: the motor slows down along the ramp
// first, as a stop does, and sets off back from the ramp's start.
TEST_F(EngineTest, RetargetBehindSlowsDownBeforeItTurns)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, 3000), 0);
	ASSERT_TRUE(sleep_until([] { return probe_acc_index(0) == 61; }));
	size_t before = steps_of(kXBase).size();
	int pos = status(x_).steps;
	ASSERT_EQ(pos, int(before));
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, 0), 0);
	ksim_sleep_ms(5);
	EXPECT_EQ(status(x_).direction, 1); // still slowing down
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 0);
	EXPECT_EQ(status(x_).direction, -1);
	EXPECT_EQ(probe_acc_index(0), 0);

	auto steps = steps_of(kXBase);
	ASSERT_EQ(steps.size(), before + 61 + size_t(pos) + 61);
	auto p = periods(steps);
	// p[k - 1] is the wait before step k: 61 more steps on, each slower ...
	for (size_t k = before; k < before + 61; k++) {
		EXPECT_EQ((steps[k - 1].row + 1) % 8, steps[k].row) << k;
		EXPECT_GE(p[k], p[k - 1]) << k;
	}
	// ... then the turn, at the start frequency.
	EXPECT_EQ((steps[before + 60].row + 7) % 8, steps[before + 61].row);
	EXPECT_EQ(p[before + 60], period_ns(100));
	EXPECT_EQ(p[before + 61], period_ns(100));
}

// A retarget nearer than the slowdown needs overshoots and comes back; one
// with room to slow down but not to speed up starts its slowdown in time.
// Neither it nor the next move halts or starts at speed.
TEST_F(EngineTest, NearRetargetSlowsDownInTime)
{
	struct Row {
		const char *name;
		int offset;
		int steps; // after the retarget
	};
	const Row rows[] = {
		{"nearer than the slowdown", 30, 93 + 63}, // up to 93 on, then back
		{"room to slow down", 120, 120},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		start();
		ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, 3900), 0);
		ksim_sleep_ms(900);
		ASSERT_EQ(probe_acc_index(0), 93);
		int from = status(x_).steps;
		ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, from + r.offset), 0);
		ksim_wait_idle();
		EXPECT_EQ(status(x_).steps, from + r.offset);
		auto steps = steps_of(kXBase);
		EXPECT_EQ(steps.size(), size_t(from + r.steps));
		EXPECT_EQ(periods(steps).back(), period_ns(100));
		EXPECT_EQ(probe_acc_index(0), 0);

		ksim_gpio_clear_writes();
		ASSERT_EQ(action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_WAIT, kFreq1000, 100), 0);
		EXPECT_EQ(periods(steps_of(kXBase)).front(), period_ns(100));
		unload();
	}
}

// A same-direction retarget to a lower speed: the slowdown at its end
// never climbs back up the ramp above the new speed.
TEST_F(EngineTest, SlowerRetargetNeverStepsFasterThanItsSpeed)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 3900), 0);
	ksim_sleep_ms(900);
	ASSERT_EQ(probe_acc_index(0), 93);
	int from = status(x_).steps;
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 264, from + 400), 0); // 300 steps/s
	ksim_sleep_ms(20);
	size_t mark = steps_of(kXBase).size();
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, from + 400);
	auto p = periods(steps_of(kXBase));
	int64_t shortest = INT64_MAX;
	for (size_t k = mark; k < p.size(); k++)
		shortest = std::min(shortest, p[k]);
	EXPECT_GE(shortest, period_ns(300) - 1000);
}

// A stop never carries the motor past the target of the move it stops,
// even after a retarget nearer than the ramp needs: its slowdown ends no
// further than the end stop, and the motor does not come back.
TEST_F(EngineTest, StopAfterRetargetStopsNoFurtherThanTheOldTarget)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT | MOTOR_FLAG_PHY, 900, 3960), 0);
	// Up to the upper end stop, 4039; well up the ramp 280 ms later.
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_PHY, 900, 4039), 0);
	ksim_sleep_ms(280);
	int target = status(x_).steps + 12;
	ASSERT_EQ(action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_PHY, 900, 12), 0);
	ksim_sleep_ms(12); // the tick has taken the retarget
	ASSERT_GT(probe_acc_index(0), target - status(x_).steps);
	ASSERT_EQ(action(x_, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	ksim_wait_idle();
	EXPECT_GT(status(x_).steps, target);
	EXPECT_LE(status(x_).steps, 4039);
}

TEST_F(EngineTest, PhaseOrderFollowsDirectionAndMotorDirection)
{
	struct Row {
		const char *name;
		const char *params;
		int flags;
		int value;
		std::vector<int> rows;
		int position;
	};
	const Row rows[] = {
		{"forward", "", 0, 3, {1, 2, 3}, 3},
		{"forward, reversed winding", "CONFIG_X_MOTOR_DIRECTION=-1", 0, 3, {7, 6, 5}, 3},
		{"backward", "", MOTOR_FLAG_NO_CLAMP, -3, {7, 6, 5}, -3},
		{"no winding order", "CONFIG_X_MOTOR_DIRECTION=0", 0, 3, {0, 0, 0}, 3},
		{"only the low byte counts", "CONFIG_X_MOTOR_DIRECTION=257", 0, 2, {1, 2}, 2},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		start(r.params);
		ASSERT_EQ(
			action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_WAIT | r.flags, kFreq1000, r.value),
			0);
		ksim_wait_idle();
		EXPECT_EQ(rows_of(steps_of(kXBase)), r.rows);
		EXPECT_EQ(status(x_).steps, r.position);
		unload();
	}
}

TEST_F(EngineTest, InvertedLinesIdleHigh)
{
	ASSERT_EQ(load("CONFIG_X_MOTOR_GPIO_OPP=1"), 0);
	for (unsigned g = kXBase; g < kXBase + 4; g++)
		EXPECT_EQ(ksim_gpio_level(g), 1); // set idle at load already
	x_ = open_ro();
	ksim_gpio_clear_writes();
	ASSERT_EQ(action(x_, MOTOR_ACTION_REL, MOTOR_FLAG_WAIT, kFreq1000, 1), 0);
	ksim_wait_idle();
	const ksim_gpio_write *w = ksim_gpio_writes();
	ASSERT_EQ(ksim_gpio_write_count(), 8u);
	int row1[4] = {w[0].value, w[1].value, w[2].value, w[3].value};
	EXPECT_EQ(row1[0], 0);
	EXPECT_EQ(row1[1], 0);
	EXPECT_EQ(row1[2], 1);
	EXPECT_EQ(row1[3], 1);
	for (unsigned g = kXBase; g < kXBase + 4; g++)
		EXPECT_EQ(ksim_gpio_level(g), 1);
}

TEST_F(EngineTest, ClosingIdlesTheLinesButTheMoveGoesOn)
{
	start();
	int other = open_ro();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, kFreq1000, 100), 0);
	ksim_sleep_ms(50);
	size_t before = line_events(kXBase).size();
	ksim_close(other);
	fds_.pop_back();
	auto after = line_events(kXBase);
	ASSERT_EQ(after.size(), before + 1);
	EXPECT_EQ(after.back().pattern, 0);
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 100);
}

// At rest the driver holds no line: another owner may have them.
TEST_F(EngineTest, ClosingAtRestTouchesNoLine)
{
	start();
	for (unsigned g = kXBase; g < kXBase + 4; g++)
		ksim_gpio_claim(g);
	int other = open_ro();
	ksim_close(other);
	fds_.pop_back();
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
	EXPECT_EQ(ksim_gpio_foreign_writes(), 0u);
}

// With inverted lines a low line is a powered coil: a request at "low" would
// power all four until the first step.
TEST_F(EngineTest, InvertedLinesAreRequestedAtTheirIdleLevel)
{
	start("CONFIG_X_MOTOR_GPIO_OPP=1");
	int powered_max = 0;
	ksim_gpio_set_observer(
		[](void *ctx, int64_t, unsigned gpio, int) {
			if (gpio < kXBase || gpio >= kXBase + 4)
				return;
			int powered = 0;
			for (unsigned g = kXBase; g < kXBase + 4; g++)
				powered += ksim_gpio_level(g) == 0;
			int *max = static_cast<int *>(ctx);
			*max = std::max(*max, powered);
		},
		&powered_max);
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, kFreq1000, 20), 0);
	ksim_gpio_set_observer(nullptr, nullptr);
	EXPECT_EQ(steps_of(kXBase, true).size(), 20u);
	EXPECT_EQ(powered_max, 2); // a half-step row powers one or two coils
}

TEST_F(EngineTest, RefusedLinesDropTheMove)
{
	start();
	ksim_gpio_claim(kXBase + 2);
	ksim_log_clear();
	// A waited move tells why it did not run.
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, kFreq1000, 100), -EBUSY);
	ksim_wait_idle();
	EXPECT_GE(log_find("x-motor failed to request motor gpios errno -16"), 0);
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
	EXPECT_EQ(ksim_gpio_foreign_writes(), 0u);
	EXPECT_EQ(ksim_gpio_bad_frees(), 0u);
	EXPECT_FALSE(ksim_gpio_requested(kXBase)); // what it got, it gave back
	motor_status s = status(x_);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_EQ(s.steps, 0);
}

// A line no chip provides yet gives -EPROBE_DEFER, which user space has no
// name for: moves and calibrations report ENODEV.
TEST_F(EngineTest, DeferredLineIsNoDevice)
{
	constexpr int kEprobeDefer = 517;
	start();
	ksim_fail_next("gpio_request", 2, -kEprobeDefer);
	EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, kFreq1000, 100), -ENODEV);
	EXPECT_GE(log_find("x-motor failed to request motor gpios errno -517"), 0);
	ksim_fail_next("gpio_request", 1, -kEprobeDefer);
	EXPECT_EQ(action(x_, MOTOR_ACTION_CALIB, MOTOR_FLAG_WAIT, 0, 1), -ENODEV);
	EXPECT_FALSE(ksim_gpio_requested(kXBase));
	EXPECT_EQ(status(x_).steps, 0);
}

// A sleeping chip is found line by line after the request; the lines before
// it were given back and must not be taken for held ones.
TEST_F(EngineTest, SleepingLineLeavesNoneToDrive)
{
	start();
	ksim_gpio_set_cansleep(kXBase + 3);
	EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 100), -EOPNOTSUPP);
	unload(); // a close idles the lines the driver holds
	EXPECT_EQ(ksim_gpio_unheld_writes(), 0u);
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
}

TEST_F(EngineTest, InvalidLineNumberIsReportedAndNeverDriven)
{
	ASSERT_EQ(load("CONFIG_X_MOTOR_GPIO_C=512"), 0);
	EXPECT_GE(log_find("invalid motor gpio 512"), 0);
	EXPECT_TRUE(ksim_node_exists("/dev/x-motor"));
	x_ = open_ro();
	ksim_log_clear();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, kFreq1000, 100), -EINVAL);
	ksim_wait_idle();
	EXPECT_GE(log_find("invalid motor gpio 512"), 0);
	EXPECT_FALSE(ksim_gpio_requested(kXBase));
	EXPECT_TRUE(steps_of(kXBase).empty());
	EXPECT_EQ(status(x_).is_rotating, 0);
}

} // namespace
} // namespace ptztest
