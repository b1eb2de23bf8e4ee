// SPDX-License-Identifier: MIT
// Module load and unload: what gets registered, how failures are undone and
// how unload brings a moving motor to rest.
#include "harness.h"

namespace ptztest {
namespace {

class LoadTest : public PtzTest {
protected:
	ksim_counts counts()
	{
		ksim_counts c;
		ksim_get_counts(&c);
		return c;
	}
	// Checks every kind of resource with EXPECT, so one run reports all the leaks and not just the
	// first.
	void expect_nothing_left()
	{
		ksim_counts c = counts();
		EXPECT_EQ(c.regions, 0);
		EXPECT_EQ(c.cdevs, 0);
		EXPECT_EQ(c.classes, 0);
		EXPECT_EQ(c.devices, 0);
		EXPECT_EQ(c.gpios_held, 0);
		EXPECT_EQ(c.allocations, 0);
		EXPECT_EQ(c.timers_armed, 0);
		EXPECT_EQ(c.works_busy, 0);
	}
	// Exactly one motor registered.
	void expect_one_motor()
	{
		// Does not ask which motor it is. After a failed registration these counts show that the
		// skipped motor gave back whatever it had taken, since the other motor accounts for one of
		// each.
		ksim_counts c = counts();
		EXPECT_EQ(c.regions, 1);
		EXPECT_EQ(c.cdevs, 1);
		EXPECT_EQ(c.classes, 1);
		EXPECT_EQ(c.devices, 1);
		EXPECT_EQ(c.allocations, 1);
	}
	std::vector<std::string> texts()
	{
		std::vector<std::string> out;
		for (const LogEntry &l : log_lines())
			out.push_back(l.text);
		return out;
	}
};

TEST_F(LoadTest, BothMotorsRegisteredXFirst)
{
	ASSERT_EQ(load(), 0);
	EXPECT_EQ(texts(), (std::vector<std::string>{"Registered character driver x-motor",
						     "Registered character driver y-motor"}));
	// Level 6 is the kernel's informational level; the failure messages below are expected at
	// level 3, error.
	EXPECT_EQ(log_lines()[0].level, 6);
	EXPECT_TRUE(ksim_node_exists("/dev/x-motor"));
	EXPECT_TRUE(ksim_node_exists("/dev/y-motor"));
	ksim_counts c = counts();
	EXPECT_EQ(c.regions, 2);
	EXPECT_EQ(c.devices, 2);
	EXPECT_EQ(c.gpios_held, 0); // lines are taken only while moving
	for (unsigned g = kXBase; g < kXBase + 4; g++)
		EXPECT_EQ(ksim_gpio_level(g), 0);
	ASSERT_EQ(ksim_rmmod(), 0);
	expect_nothing_left();
	EXPECT_FALSE(ksim_node_exists("/dev/x-motor"));
}

TEST_F(LoadTest, UnsupportedYOnlyRegistersX)
{
	ASSERT_EQ(load("CONFIG_Y_MOTOR_SUPPORT=0"), 0);
	EXPECT_EQ(texts(), (std::vector<std::string>{"Registered character driver x-motor"}));
	EXPECT_FALSE(ksim_node_exists("/dev/y-motor"));
	expect_one_motor();
	ASSERT_EQ(ksim_rmmod(), 0);
	expect_nothing_left();
}

// Both motors are examined first: a file opened on x could otherwise outlive
// its record when y fails.
TEST_F(LoadTest, YModelMismatchRegistersNothing)
{
	EXPECT_EQ(load("CONFIG_Y_MOTOR_MODEL=24BYJ48_99"), -1);
	EXPECT_EQ(texts(), (std::vector<std::string>{"motor model 24BYJ48_99 match failed",
						     "motor 1 init failed"}));
	EXPECT_FALSE(ksim_module_loaded());
	EXPECT_FALSE(ksim_node_exists("/dev/x-motor"));
	expect_nothing_left();
	// This module stays loaded; TearDown() removes it and checks that rmmod succeeds.
	EXPECT_EQ(load(), 0); // and a later load starts clean
}

TEST_F(LoadTest, RegistrationFailureSkipsOnlyThatMotor)
{
	struct Row {
		const char *point;
		int err;
		std::vector<std::string> messages;
	};
	// In order of the rows, the failure comes after more and more has been set up, so each row has
	// more to undo. A failed kmalloc yields a null pointer and no errno, hence the 0, and no
	// message of its own is expected. The -12 in the cdev_add text is -ENOMEM.
	const Row rows[] = {
		{"kmalloc", 0, {}},
		{"register_chrdev_region", -EBUSY, {"can't get major 151 for gpio motor"}},
		{"cdev_add", -ENOMEM, {"Error -12 adding x-motor dev"}},
		{"class_create", -ENOMEM, {"failed in creating class."}},
		{"device_create", -ENOMEM, {"failed in creating device."}},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.point);
		ksim_log_clear();
		// Arms a single failure. The x motor registers first and uses it up, so y gets through the
		// same call unharmed.
		ksim_fail_next(r.point, 1, r.err);
		ASSERT_EQ(load(), 0);
		std::vector<std::string> expected = r.messages;
		expected.push_back("Registered character driver y-motor");
		EXPECT_EQ(texts(), expected);
		for (const LogEntry &l : log_lines()) {
			// The last expected text is y's success line; whatever else was logged must be an
			// error.
			if (l.text != expected.back()) {
				EXPECT_EQ(l.level, 3);
			}
		}
		EXPECT_FALSE(ksim_node_exists("/dev/x-motor"));
		EXPECT_TRUE(ksim_node_exists("/dev/y-motor"));
		expect_one_motor();
		// Opened directly and not through open_ro(), so the fixture does not know this descriptor
		// and it has to be closed by hand before rmmod.
		int y = ksim_open("/dev/y-motor", 0);
		ASSERT_GE(y, 0);
		// A completed move shows that y really works, beyond merely having a node.
		EXPECT_EQ(action(y, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 100), 0);
		ksim_close(y);
		ASSERT_EQ(ksim_rmmod(), 0);
		expect_nothing_left();
	}
}

// The tick drives the lines from hard-interrupt context, where a line behind
// a sleeping bus cannot be driven.
TEST_F(LoadTest, LinesThatSleepSkipTheMotor)
{
	// Set before the load, so that the check during initialisation meets it. Base 10 plus 1 is the
	// gpio 11 named in the message.
	ksim_gpio_set_cansleep(kXBase + 1);
	ASSERT_EQ(load(), 0);
	EXPECT_EQ(texts(), (std::vector<std::string>{"x-motor motor gpio 11 can sleep",
						     "failed to init motor hw",
						     "Registered character driver y-motor"}));
	expect_one_motor();
	EXPECT_EQ(counts().gpios_held, 0);
}

// A node made by hand reaches the motor as soon as cdev_add returns.
TEST_F(LoadTest, MotorIsReadyWhenItsDeviceGoesLive)
{
	struct Seen {
		int opened = 0;
		long status = -1;
		int speed = 0;
	} seen;
	// The hook runs inside load(), once per motor as its device is added. It opens the device by
	// number because the node may not exist yet. Only opened adds up over both calls; status and
	// speed keep the values of the last successful open.
	ksim_on_cdev_add(
		[](void *ctx, unsigned devt) {
			auto *s = static_cast<Seen *>(ctx);
			int fd = ksim_open_devt(devt, 0);
			if (fd < 0)
				return;
			s->opened++;
			motor_status st{};
			s->status = ksim_ioctl(fd, MOTOR_IOC_GET_STATUS, &st);
			s->speed = st.speed;
			ksim_close(fd);
		},
		&seen);
	ASSERT_EQ(load(), 0);
	// The hook holds a pointer to the local variable seen, so it is removed before that goes out
	// of scope.
	ksim_on_cdev_add(nullptr, nullptr);
	EXPECT_EQ(seen.opened, 2);
	EXPECT_EQ(seen.status, 0);
	// The configured maximum of 900 shows that the motor's state was filled in before the device
	// could be opened.
	EXPECT_EQ(seen.speed, 900);
}

TEST_F(LoadTest, OtherInterfacesAreSkipped)
{
	// A skipped motor is no load error: insmod still returns 0, and the other motor registers as
	// usual.
	ASSERT_EQ(load("CONFIG_X_MOTOR_INTERFACE=1"), 0);
	EXPECT_EQ(texts(), (std::vector<std::string>{"motor 0 interface 1 not supported",
						     "Registered character driver y-motor"}));
	expect_one_motor();
	ASSERT_EQ(ksim_rmmod(), 0);
	ASSERT_EQ(load("CONFIG_Y_MOTOR_INTERFACE=-3"), 0);
	EXPECT_FALSE(ksim_node_exists("/dev/y-motor"));
	ASSERT_EQ(ksim_rmmod(), 0);
	expect_nothing_left();
}

TEST_F(LoadTest, UnloadWaitsWhileAFileIsOpen)
{
	ASSERT_EQ(load(), 0);
	int fd = ksim_open("/dev/x-motor", 0);
	ASSERT_GE(fd, 0);
	// The refused unload must change nothing, so the node is still there and a second attempt
	// succeeds after the close.
	EXPECT_EQ(ksim_rmmod(), -EBUSY);
	EXPECT_TRUE(ksim_node_exists("/dev/x-motor"));
	ksim_close(fd);
	EXPECT_EQ(ksim_rmmod(), 0);
}

TEST_F(LoadTest, UnloadBringsMovingMotorsToRest)
{
	struct Row {
		const char *name;
		int type;
		int value;
	};
	const Row rows[] = {
		{"long move", MOTOR_ACTION_ABS, 3900},
		{"calibration", MOTOR_ACTION_CALIB_SWEEP, 1},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		ASSERT_EQ(load(), 0);
		int fd = ksim_open("/dev/x-motor", 0);
		ASSERT_GE(fd, 0);
		// Without MOTOR_FLAG_WAIT the request returns at once and the motor keeps moving. At no
		// more than 1000 steps a second, the 500 ms below cover at most 500 steps, so the unload
		// meets it in motion.
		ASSERT_EQ(action(fd, r.type, 0, 900, r.value), 0);
		ksim_sleep_ms(500);
		ksim_close(fd);
		ASSERT_EQ(ksim_rmmod(), 0);
		expect_nothing_left();
		for (unsigned g = kXBase; g < kXBase + 4; g++)
			EXPECT_EQ(ksim_gpio_level(g), 0);
		// Nothing of the motor runs after unload.
		size_t writes = ksim_gpio_write_count();
		// Simulated time, which lets a timer or work item left behind come due and show up as an
		// extra write.
		ksim_sleep_ms(5000);
		EXPECT_EQ(ksim_gpio_write_count(), writes);
	}
}

// At 11 steps a second a calibration takes minutes; unload cuts it short at
// the next step instead of waiting for it.
TEST_F(LoadTest, UnloadCutsACalibrationShort)
{
	ASSERT_EQ(load("CONFIG_X_MOTOR_MAX_SPEED=10"), 0);
	int fd = ksim_open("/dev/x-motor", 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(action(fd, MOTOR_ACTION_CALIB_SWEEP, 0, 0, 1), 0);
	ksim_sleep_ms(2000);
	ksim_close(fd);
	int64_t t0 = ksim_now_ns();
	ASSERT_EQ(ksim_rmmod(), 0);
	// At 11 steps a second a step takes about 91 ms, so 200 ms leaves room for roughly two steps,
	// while the full range of some 4000 would need about six minutes.
	EXPECT_LT(ksim_now_ns() - t0, 200 * 1000000LL);
	expect_nothing_left();
	// Errno 125 is ECANCELED: a calibration cut short by unload must not be reported as failed.
	EXPECT_EQ(log_find("x-motor calibration failed errno -125"), -1);
}

} // namespace
} // namespace ptztest
