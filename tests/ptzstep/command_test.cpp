// SPDX-License-Identifier: MIT
// The control device: open rules, command decoding, records and the checks
// every action goes through.
#include "harness.h"

#include <fcntl.h>

#include <cstring>

namespace ptztest {
namespace {

// Drives the control device through its commands and checks result codes, replies, log lines and
// where the motor ends up. SetUp() loads the driver with default parameters, so each test begins
// at position 0 with x_ open. go() runs a move that must be accepted and lets it finish, while
// tests of refusals or of moves under way call action() directly. dump_line() reads values that
// the status record does not carry, such as the step frequency and the stored limits.
class CommandTest : public PtzTest {
protected:
	void SetUp() override
	{
		PtzTest::SetUp();
		start();
	}
	// Only for moves expected to succeed. A failed assertion here returns from go() alone; the
	// calling test carries on.
	void go(int type, int flags, int value, unsigned speed = 900)
	{
		ASSERT_EQ(action(x_, type, flags | MOTOR_FLAG_WAIT, speed, value), 0);
		ksim_wait_idle();
	}
	std::string dump_line(int n)
	{
		auto lines = dump(x_);
		// A missing line becomes an empty string, so a search in it finds nothing instead of
		// reading past the vector.
		return size_t(n) < lines.size() ? lines[n] : "";
	}
};

TEST_F(CommandTest, OpenReadOnlyOnly)
{
	for (int flags : {O_RDWR, O_WRONLY}) {
		ksim_log_clear();
		EXPECT_EQ(ksim_open("/dev/x-motor", flags), -EACCES);
		auto lines = log_lines();
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0].text, "You can't open the RO devices RW!");
		EXPECT_EQ(lines[0].level, KSIM_LOG_DEFAULT);
	}
	// Opening is not exclusive: a second descriptor for the same motor works beside x_.
	int second = open_ro();
	EXPECT_NE(second, x_);
	EXPECT_EQ(info(second).max_steps, 3982);
	open_ro("/dev/y-motor");
}

TEST_F(CommandTest, CommandNumbersAreDecodedInOrder)
{
	struct Row {
		unsigned cmd;
		const char *message;
	};
	// The rows pin the order of the checks: type byte first, then number, then the whole command.
	// 0x8010dfff is wrong in both type and number but reports the type; 0x4010de06 has the right
	// type 0xde but a number past 5; 0x8010de02 passes both and fails only because command 2 is a
	// write, 0x4010de02.
	const Row rows[] = {
		{0x8010de02, "unsupported gpio motors cmd"}, // right number, wrong direction
		{0x4010de01, "unsupported gpio motors cmd"},
		{0xde00, "unsupported gpio motors cmd"}, // no size
		{0x4010de06, "gpio motors cmd NR error!"},
		{0x8010df01, "gpio motors cmd type error!"},
		{0x8010dfff, "gpio motors cmd type error!"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.message);
		ksim_log_clear();
		unsigned char buf[16] = {};
		EXPECT_EQ(ksim_ioctl(x_, r.cmd, buf), -ENOTTY);
		auto lines = log_lines();
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0].text, r.message);
		EXPECT_EQ(lines[0].level, 3);
	}
	// User programs are built with these values, so a changed record size or direction bit would
	// break them. 0x10 is the 16-byte record size; the dump carries no record and so has neither
	// size nor direction.
	EXPECT_EQ(MOTOR_IOC_GET_INFO, 0x8010de00u);
	EXPECT_EQ(MOTOR_IOC_GET_STATUS, 0x8010de01u);
	EXPECT_EQ(MOTOR_IOC_SET_LIMIT, 0x4010de02u);
	EXPECT_EQ(MOTOR_IOC_ACTION, 0x4010de03u);
	EXPECT_EQ(MOTOR_IOC_DUMP, 0xde04u);
	EXPECT_EQ(MOTOR_IOC_GET_RUN_TIME, 0x8010de05u);
}

TEST_F(CommandTest, BadAddressesFault)
{
	void *bad = ksim_bad_user_address();
	// The dump is left out because it takes no record.
	for (unsigned cmd : {MOTOR_IOC_GET_INFO, MOTOR_IOC_GET_STATUS, MOTOR_IOC_GET_RUN_TIME,
			     MOTOR_IOC_SET_LIMIT, MOTOR_IOC_ACTION}) {
		EXPECT_EQ(ksim_ioctl(x_, cmd, bad), -EFAULT) << std::hex << cmd;
		EXPECT_EQ(ksim_ioctl(x_, cmd, nullptr), -EFAULT) << std::hex << cmd;
	}
	EXPECT_EQ(log_lines().size(), 0u);
	// An action whose record could not be read must not have started a move.
	EXPECT_EQ(status(x_).is_rotating, 0);
}

TEST_F(CommandTest, RepliesFillOnlyTheirFields)
{
	unsigned char buf[16];
	// The 0xaa fill exposes bytes the driver leaves alone: the whole 16-byte record must be
	// written, with zeros after the last field.
	std::memset(buf, 0xaa, sizeof(buf));
	ASSERT_EQ(ksim_ioctl(x_, MOTOR_IOC_GET_INFO, buf), 0);
	motor_info i;
	std::memcpy(&i, buf, sizeof(i));
	EXPECT_EQ(i.angle_range, 350);
	EXPECT_EQ(i.max_speed, 900);
	EXPECT_EQ(i.max_steps, 3982);
	EXPECT_EQ(i.phy_min_steps, -56);
	EXPECT_EQ(i.phy_max_steps, 4039);
	EXPECT_EQ(i.step0_angle, 0);
	EXPECT_EQ(i.forward_direction, 1);
	for (int b = 13; b < 16; b++)
		EXPECT_EQ(buf[b], 0) << b;

	std::memset(buf, 0xaa, sizeof(buf));
	ASSERT_EQ(ksim_ioctl(x_, MOTOR_IOC_GET_STATUS, buf), 0);
	motor_status s;
	std::memcpy(&s, buf, sizeof(s));
	EXPECT_EQ(s.steps, 0);
	EXPECT_EQ(s.speed, 900); // max_speed before the first move
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_EQ(s.is_calibrating, 0);
	EXPECT_EQ(s.direction, 1);
	for (int b = 7; b < 16; b++)
		EXPECT_EQ(buf[b], 0) << b;

	// Before the first move the run time is 0, so the entire record must read as zeros.
	std::memset(buf, 0xaa, sizeof(buf));
	ASSERT_EQ(ksim_ioctl(x_, MOTOR_IOC_GET_RUN_TIME, buf), 0);
	for (int b = 0; b < 16; b++)
		EXPECT_EQ(buf[b], 0) << b;
}

TEST_F(CommandTest, AbsoluteTargetMustLieInTheRange)
{
	struct Row {
		int flags;
		int value;
		long result;
	};
	// The plain range is 0 to 3982; MOTOR_FLAG_PHY widens it to the stops, -56 to 4039. Both ends
	// are valid targets and one step beyond is refused, not clamped. Each row starts where the
	// last accepted one ended.
	const Row rows[] = {
		{0, 3983, -EINVAL},
		{0, -1, -EINVAL},
		{0, 3982, 0},
		{0, 0, 0},
		{MOTOR_FLAG_PHY, 4040, -EINVAL},
		{MOTOR_FLAG_PHY, 4039, 0},
		{MOTOR_FLAG_PHY, -57, -EINVAL},
		{MOTOR_FLAG_PHY, -56, 0},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.value);
		ksim_log_clear();
		EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, r.flags | MOTOR_FLAG_WAIT, 900, r.value),
			  r.result);
		ksim_wait_idle();
		if (r.result) {
			// Index 0 means the message is the first line logged since the clear above.
			EXPECT_EQ(log_find("abs mv steps_pos:" + std::to_string(r.value) +
					   " invalid"),
				  0);
			EXPECT_NE(status(x_).steps, r.value);
		} else {
			EXPECT_EQ(status(x_).steps, r.value);
		}
	}
}

TEST_F(CommandTest, TargetsOfRelativeAndLimitMoves)
{
	struct Row {
		const char *name;
		int start;
		int type;
		int flags;
		int value;
		int end;
	};
	// From 3900, +1000 makes 4900: cut to 3982 in the user range, to 4039 with MOTOR_FLAG_PHY, and
	// kept with MOTOR_FLAG_NO_CLAMP. Even unclamped, a target stays within 16 bits: 3900 + 30000 =
	// 33900 becomes 32767. At the low end, -50 - 32768 = -32818 becomes -56.
	const Row rows[] = {
		{"relative, clamped", 3900, MOTOR_ACTION_REL, 0, 1000, 3982},
		{"relative, clamped below", 100, MOTOR_ACTION_REL, 0, -1000, 0},
		{"relative, unclamped", 3900, MOTOR_ACTION_REL, MOTOR_FLAG_NO_CLAMP, 1000, 4900},
		{"relative, mechanical range", 3900, MOTOR_ACTION_REL, MOTOR_FLAG_PHY, 1000, 4039},
		{"to the upper end", 100, MOTOR_ACTION_TO_LIMIT, 0, 1, 3982},
		{"direction byte 0 is the lower end", 100, MOTOR_ACTION_TO_LIMIT, 0, 256, 0},
		{"direction byte -1", 100, MOTOR_ACTION_TO_LIMIT, 0, -1, 0},
		{"to the upper stop", 100, MOTOR_ACTION_TO_LIMIT, MOTOR_FLAG_PHY, 1, 4039},
		{"to the lower stop", 100, MOTOR_ACTION_TO_LIMIT, MOTOR_FLAG_PHY, 0, -56},
		// Sums beyond 16 bits neither wrap round nor drive the wrong way.
		{"relative past 16 bits, clamped", 3970, MOTOR_ACTION_REL, 0, 32000, 3982},
		{"relative below 16 bits, mechanical range", -50, MOTOR_ACTION_REL, MOTOR_FLAG_PHY,
		 -32768, -56},
		{"relative past 16 bits, unclamped", 3900, MOTOR_ACTION_REL, MOTOR_FLAG_NO_CLAMP,
		 30000, 32767},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		// The start is reached with MOTOR_FLAG_PHY because -50 lies outside the user range.
		go(MOTOR_ACTION_ABS, MOTOR_FLAG_PHY, r.start);
		ASSERT_EQ(status(x_).steps, r.start);
		go(r.type, r.flags, r.value);
		EXPECT_EQ(status(x_).steps, r.end);
	}
}

TEST_F(CommandTest, SpeedIsCappedAtMaxSpeed)
{
	go(MOTOR_ACTION_ABS, 0, 200, 5000);
	EXPECT_EQ(status(x_).speed, 900);
	EXPECT_EQ(dump_line(0).find("step_freq:1000 "), dump_line(0).find("step_freq:"));

	go(MOTOR_ACTION_ABS, 0, 400, 0);
	EXPECT_EQ(status(x_).speed, 0);                                     // reported as asked ...
	EXPECT_NE(dump_line(0).find("step_freq:1000 "), std::string::npos); // ... run at full speed

	go(MOTOR_ACTION_ABS, 0, 500, 100);
	EXPECT_EQ(status(x_).speed, 100);
	// 113 fits 100 x 4096 / 3600 = 113.8, cut to a whole number. Speed 900 would give 1024, but
	// runs at 1000, the response_freq of the dump.
	EXPECT_NE(dump_line(0).find("step_freq:113 "), std::string::npos);
}

TEST_F(CommandTest, SoftLimits)
{
	auto set = [&](int lo, int hi) {
		motor_limit l{};
		l.limit_min = static_cast<__s16>(lo);
		l.limit_max = static_cast<__s16>(hi);
		return ksim_ioctl(x_, MOTOR_IOC_SET_LIMIT, &l);
	};
	auto limits_line = [&] { return dump_line(1); };

	// A minimum above the maximum is refused and leaves the limits in force unchanged.
	EXPECT_EQ(set(500, 100), -EINVAL);
	EXPECT_NE(limits_line().find("limit_min:0 limit_max:3982 "), std::string::npos);

	ASSERT_EQ(set(200, 3000), 0);
	go(MOTOR_ACTION_TO_LIMIT, 0, 1);
	EXPECT_EQ(status(x_).steps, 3000);
	go(MOTOR_ACTION_TO_LIMIT, 0, 0);
	EXPECT_EQ(status(x_).steps, 200);
	// 100 lies in the user range but below the limit of 200, so limits bind absolute targets as
	// well.
	EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 100), -EINVAL);
	go(MOTOR_ACTION_ABS, MOTOR_FLAG_PHY, 100); // the stops still count
	EXPECT_EQ(status(x_).steps, 100);

	ASSERT_EQ(set(100, 100), 0); // equal: back to the whole user range
	EXPECT_NE(limits_line().find("limit_min:0 limit_max:3982 "), std::string::npos);

	ASSERT_EQ(set(-50, 5000), 0); // stored as given ...
	EXPECT_NE(limits_line().find("limit_min:-50 limit_max:5000 "), std::string::npos);
	go(MOTOR_ACTION_TO_LIMIT, 0, 1); // ... but moves stay in the user range
	EXPECT_EQ(status(x_).steps, 3982);
	go(MOTOR_ACTION_TO_LIMIT, 0, -1);
	EXPECT_EQ(status(x_).steps, 0);

	// Limits wholly beyond one end shrink the range to that end, never past it.
	ASSERT_EQ(set(5000, 6000), 0);
	// Limits 5000 to 6000 leave only 3982, so even the lower end is 3982 and 3981 is refused.
	// Likewise -200 to -100 leave only 0, and the relative move of 500 below is clamped to 0.
	go(MOTOR_ACTION_TO_LIMIT, 0, 0);
	EXPECT_EQ(status(x_).steps, 3982);
	EXPECT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 3981), -EINVAL);
	ASSERT_EQ(set(-200, -100), 0);
	go(MOTOR_ACTION_TO_LIMIT, 0, 1);
	EXPECT_EQ(status(x_).steps, 0);
	go(MOTOR_ACTION_REL, 0, 500);
	EXPECT_EQ(status(x_).steps, 0);
}

TEST_F(CommandTest, UnknownActionType)
{
	for (int type : {6, -1}) {
		ksim_log_clear();
		EXPECT_EQ(action(x_, type, 0, 900, 10), -EINVAL);
		EXPECT_EQ(log_find("motor_action unknown type:" + std::to_string(type) + "!"), 0);
		EXPECT_EQ(log_lines()[0].level, 3);
	}
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 0);
}

TEST_F(CommandTest, RetargetWhileMoving)
{
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 2000), 0);
	ksim_sleep_ms(300);
	motor_status s = status(x_);
	EXPECT_EQ(s.is_rotating, 1);
	EXPECT_EQ(s.direction, 1);
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 500, 50), 0);
	ksim_sleep_ms(20);
	s = status(x_);
	EXPECT_EQ(s.direction, 1); // slowing down before it turns
	// The new speed is reported at once, while the motor is still slowing down in the old
	// direction.
	EXPECT_EQ(s.speed, 500);
	ASSERT_TRUE(sleep_until([&] { return status(x_).direction == -1; }, 500));
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 50);
}

// Over means the lines are given back and the time is accounted, too.
TEST_F(CommandTest, WaitReturnsWhenTheMoveIsOver)
{
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 1500), 0);
	// There is deliberately no ksim_wait_idle() before these checks: it would hide a wait that
	// returns too early.
	motor_status s = status(x_);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_EQ(s.steps, 1500);
	ksim_counts c;
	ksim_get_counts(&c);
	EXPECT_EQ(c.gpios_held, 0);
	EXPECT_EQ(c.works_busy, 0);
	motor_run_time rt{};
	ASSERT_EQ(ksim_ioctl(x_, MOTOR_IOC_GET_RUN_TIME, &rt), 0);
	// 1500 steps at 1000 a second or less take at least about 1.5 s, so 1000 ms is a loose lower
	// bound.
	EXPECT_GT(rt.run_time_ms, 1000u);
}

// The stop arrives before the move's work has run: that move must not run
// once the stop has returned.
TEST_F(CommandTest, StopRightAfterAMoveIsNotLost)
{
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 2000), 0);
	ASSERT_EQ(action(x_, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	EXPECT_EQ(status(x_).is_rotating, 0);
	// Gives a move that outlived the stop time to show itself in the position and on the lines.
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 0);
	EXPECT_TRUE(steps_of(kXBase).empty());
	go(MOTOR_ACTION_ABS, 0, 30); // and the next move is not stopped by it
	EXPECT_EQ(status(x_).steps, 30);
}

TEST_F(CommandTest, StopAtRestDoesNothing)
{
	EXPECT_EQ(action(x_, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	EXPECT_EQ(status(x_).is_rotating, 0);
	// Not even an idle write is made, as a stop at rest has no lines to switch off.
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
}

TEST_F(CommandTest, MotorsMoveIndependently)
{
	int y = open_ro("/dev/y-motor");
	ASSERT_EQ(action(x_, MOTOR_ACTION_ABS, 0, 900, 1000), 0);
	// Only y is waited for, so x's longer move may still be running when y's position is checked.
	// The step counts then show that each motor drove its own lines.
	ASSERT_EQ(action(y, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 500), 0);
	EXPECT_EQ(status(y).steps, 500);
	ksim_wait_idle();
	EXPECT_EQ(status(x_).steps, 1000);
	EXPECT_EQ(steps_of(kXBase).size(), 1000u);
	EXPECT_EQ(steps_of(kYBase).size(), 500u);
}

} // namespace
} // namespace ptztest
