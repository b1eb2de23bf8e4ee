// SPDX-License-Identifier: MIT
// Calibration against the end stops and the debug dump.
#include "harness.h"

namespace ptztest {
namespace {

// Checks calibration and the debug dump of the x motor by result code, reported status, log text
// and the steps seen on the simulated lines. moves() turns the recorded line events into signed
// step counts, which lets a test tell a single run to an end stop from a sweep with a return leg.
// Each test loads the driver with start() before it uses x_, and lets the motion end before it
// reads moves().
class CalibTest : public PtzTest {
protected:
	// Signed step counts of the moves the lines show, split at idle writes.
	std::vector<int> moves()
	{
		std::vector<int> out;
		int prev = -1, run = 0;
		// An idle write closes a run but leaves prev alone, so the next move's direction is read
		// against the last row driven. Rows 1, 2, 3, idle, 2, 1 give {3, -2}.
		for (const LineEvent &e : line_events(kXBase)) {
			if (e.row < 0) {
				if (run)
					out.push_back(run);
				run = 0;
				continue;
			}
			// Rows wrap at 8: 7 to 0 counts as +1 and 0 to 7 as -1.
			if (prev >= 0)
				run += e.row == (prev + 1) % 8 ? 1 : -1;
			else
				run += e.row == 1 ? 1 : -1; // rows start at 0 after load
			prev = e.row;
		}
		if (run)
			out.push_back(run);
		return out;
	}
};

// margin is 10 degrees (113 steps); the stops are at -56 and 4039.
constexpr int kTravel = 113 + 4039 + 56;

TEST_F(CalibTest, EndStopAndTargetByTypeAndDirection)
{
	struct Row {
		const char *name;
		const char *params;
		int type;
		int value;
		std::vector<int> moves;
		int end;
	};
	// Each row starts at position 0. The first leg is the full 4208 steps, and the end position is
	// the stop's own figure, not a count: 0 + 4208 is not 4039. A sweep's return leg has no
	// margin: 4039 - 4095 = -56. With the axis reversed, value -1 runs up to 4039. Value 2 runs
	// forward but gets no return leg.
	const Row rows[] = {
		{"calibrate forward", "", MOTOR_ACTION_CALIB, 1, {kTravel}, 4039},
		{"calibrate backward", "", MOTOR_ACTION_CALIB, -1, {-kTravel}, -56},
		{"sweep forward", "", MOTOR_ACTION_CALIB_SWEEP, 1, {kTravel, -4095}, -56},
		{"sweep backward", "", MOTOR_ACTION_CALIB_SWEEP, -1, {-kTravel, 4095}, 4039},
		{"reversed axis, calibrate -1",
		 "CONFIG_X_MOTOR_FORWARD_DIRECTION=-1",
		 MOTOR_ACTION_CALIB,
		 -1,
		 {kTravel},
		 4039},
		{"reversed axis, sweep -1",
		 "CONFIG_X_MOTOR_FORWARD_DIRECTION=-1",
		 MOTOR_ACTION_CALIB_SWEEP,
		 -1,
		 {kTravel, -4095},
		 -56},
		{"direction byte 2 is not forward 1",
		 "",
		 MOTOR_ACTION_CALIB_SWEEP,
		 2,
		 {kTravel},
		 4039},
		{"direction byte of 0x0101", "", MOTOR_ACTION_CALIB, 0x0101, {kTravel}, 4039},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		start(r.params);
		ASSERT_EQ(action(x_, r.type, MOTOR_FLAG_WAIT, 0, r.value), 0);
		motor_status s = status(x_);
		EXPECT_EQ(s.is_calibrating, 0); // the wait outlasts the calibration
		EXPECT_EQ(s.is_rotating, 0);
		EXPECT_EQ(s.steps, r.end);
		EXPECT_EQ(s.speed, 900); // at max_speed
		ksim_wait_idle();
		EXPECT_EQ(moves(), r.moves);
		EXPECT_EQ(log_lines().size(), 0u);
		unload();
	}
}

TEST_F(CalibTest, DirectionByteZeroIsRefused)
{
	start();
	// 256 is 0x0100: its low byte is 0, and only that byte gives the direction.
	EXPECT_EQ(action(x_, MOTOR_ACTION_CALIB, MOTOR_FLAG_WAIT, 0, 256), -EINVAL);
	EXPECT_EQ(action(x_, MOTOR_ACTION_CALIB_SWEEP, 0, 0, 0), -EINVAL);
	ksim_wait_idle();
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
	EXPECT_EQ(status(x_).is_calibrating, 0);
}

TEST_F(CalibTest, EveryActionIsBusyWhileCalibrating)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_CALIB, 0, 0, 1), 0);
	// 4208 steps at 1000 a second or less take over four seconds, so 100 ms falls well inside the
	// calibration.
	ksim_sleep_ms(100);
	motor_status s = status(x_);
	EXPECT_EQ(s.is_calibrating, 1);
	EXPECT_EQ(s.is_rotating, 1);
	// Type 9 is unknown, yet it must give -EBUSY too: the busy check comes before the type check.
	for (int type : std::initializer_list<int>{MOTOR_ACTION_TO_LIMIT, MOTOR_ACTION_ABS,
						   MOTOR_ACTION_REL, MOTOR_ACTION_STOP,
						   MOTOR_ACTION_CALIB_SWEEP, MOTOR_ACTION_CALIB, 9})
		EXPECT_EQ(action(x_, type, 0, 900, 1), -EBUSY) << type;
	motor_limit l{};
	l.limit_min = 10;
	l.limit_max = 20;
	// Setting limits is no action and is accepted meanwhile; 10 to 20 must not cut the travel
	// short of 4039.
	EXPECT_EQ(ksim_ioctl(x_, MOTOR_IOC_SET_LIMIT, &l), 0);
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 4039);
	EXPECT_EQ(status(x_).is_calibrating, 0);
	EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 15), 0);
}

TEST_F(CalibTest, MoveUnderWaySlowsDownFirst)
{
	start();
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 3000), 0);
	ksim_sleep_ms(400);
	ASSERT_EQ(action(x_, MOTOR_ACTION_CALIB, MOTOR_FLAG_WAIT, 0, -1), 0);
	auto m = moves();
	// Two entries mean the lines went idle in between; otherwise moves() would net both directions
	// into one count.
	ASSERT_EQ(m.size(), 2u);
	EXPECT_GT(m[0], 0); // the move ended on its own slowdown ...
	EXPECT_LT(m[0], 3000);
	EXPECT_EQ(m[1], -kTravel); // ... before the calibration travel began
	EXPECT_EQ(status(x_).steps, -56);
}

// No move ran, so no stop was found: nothing may be declared.
TEST_F(CalibTest, RefusedLinesFailTheCalibration)
{
	start();
	ksim_gpio_claim(kXBase + 2);
	EXPECT_EQ(action(x_, MOTOR_ACTION_CALIB, MOTOR_FLAG_WAIT, 0, 1), -EBUSY);
	motor_status s = status(x_);
	EXPECT_EQ(s.steps, 0);
	EXPECT_EQ(s.is_calibrating, 0);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_GE(log_find("x-motor calibration failed errno -16"), 0);

	ksim_log_clear(); // unwaited: the log is all there is to tell
	// Unwaited, the call returns 0 although the claimed line still makes the calibration fail.
	ASSERT_EQ(action(x_, MOTOR_ACTION_CALIB_SWEEP, 0, 0, -1), 0);
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 0);
	EXPECT_GE(log_find("x-motor calibration failed errno -16"), 0);
	EXPECT_EQ(ksim_gpio_foreign_writes(), 0u);
}

TEST_F(CalibTest, DumpOfAFreshMotor)
{
	start();
	auto lines = dump(x_);
	// The step figures fit 8 teeth x 8 beats x 64 = 4096 steps per 360 degrees, cut toward zero:
	// 350 degrees give 3982, -5 give -56 and 355 give 4039.
	const std::vector<std::string> expected = {
		"name:x-motor, steps:0 speed:900 step_freq:0 curr_freq:0 is_rotating:0 "
		"is_calibrating:0 rotate_steps:0 rotate_index:0 direction:1",
		"start_angle:0 end_angle:350 max_steps:3982 limit_min:0 limit_max:3982 "
		"forward_direction:1 step0_angle:0 max_speed:900",
		"model: name:24BYJ48_64 phase:4 teeth:8 r_ration:64 r_ration_div:1 beats:8 "
		"start_freq:500 response_freq:1000",
		"construct: phy_min_steps:-56 phy_max_steps:4039 phy_start_angle:-5 "
		"phy_end_angle:355 master teeth:10 slave teeth:10",
		std::string(43, '-'),
	};
	EXPECT_EQ(lines, expected);
	for (size_t i = 0; i < ksim_log_count(); i++) {
		ksim_log_line l;
		ksim_log_get(i, &l);
		EXPECT_EQ(l.level, KSIM_LOG_DEFAULT);
		EXPECT_TRUE(l.terminated);
	}
}

TEST_F(CalibTest, DumpPrintsUnsignedFieldsUnsigned)
{
	// A one-degree axis, so that gears this large still give 16-bit steps.
	start("CONFIG_Y_MOTOR_SUPPORT=0 CONFIG_X_MOTOR_MAX_SPEED=32767 "
	      "CONFIG_X_MOTOR_START_ANGLE=0 CONFIG_X_MOTOR_END_ANGLE=1 "
	      "CONFIG_X_MOTOR_PHY_START_ANGLE=0 CONFIG_X_MOTOR_PHY_END_ANGLE=1 "
	      "CONFIG_X_MOTOR_CONSTRUCT_MASTER_TEETH=40000 CONFIG_X_MOTOR_CONSTRUCT_SLAVE_TEETH=40000");
	auto lines = dump(x_);
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_NE(lines[1].find("max_speed:32767"), std::string::npos);
	// Read as signed 16 bits, 40000 would print as -25536.
	EXPECT_NE(lines[3].find("master teeth:40000 slave teeth:40000"), std::string::npos);
}

} // namespace
} // namespace ptztest
