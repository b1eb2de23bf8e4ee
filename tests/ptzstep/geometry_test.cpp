// SPDX-License-Identifier: MIT
// Model table, parameters and the degree/step/frequency geometry.
#include "harness.h"

namespace ptztest {
namespace {

// Loads the driver with different parameters and checks how it turns angles and speeds into steps
// and frequencies, and which settings it refuses. Parameters are read only at load, so each case
// needs its own load, and an unload before the next one. Accepted settings are checked through the
// info reply or the probe functions, refused ones through the loader's return code and the log.
// The ranges follow from steps per turn, gear teeth and the angles, measured from the start angle
// and cut toward zero.
class GeometryTest : public PtzTest {};

TEST_F(GeometryTest, UserAndMechanicalRangesInSteps)
{
	struct Row {
		const char *name;
		const char *params;
		int range, max_steps, phy_min, phy_max, step0, forward;
	};
	// With 4096 steps per turn, 350 degrees give 350 * 4096 / 360 = 3982.2, so 3982, and the lower
	// stop at -5 gives -56. Stops are counted from the start angle: starting at 100, they lie at
	// -105 and 255 degrees, or -1194 and 2901 steps. Twice the master teeth halves every count. A
	// downward range gives negative steps.
	const Row rows[] = {
		{"forward 1", "", 350, 3982, -56, 4039, 0, 1},
		{"forward -1", "CONFIG_X_MOTOR_FORWARD_DIRECTION=-1", 350, 3982, -56, 4039, 350,
		 -1},
		{"single position", "CONFIG_X_MOTOR_START_ANGLE=100 CONFIG_X_MOTOR_END_ANGLE=100",
		 0, 0, -1194, 2901, 100, 1},
		{"stops at the user ends",
		 "CONFIG_X_MOTOR_PHY_START_ANGLE=0 CONFIG_X_MOTOR_PHY_END_ANGLE=350", 350, 3982, 0,
		 3982, 0, 1},
		{"reduced by the external gears", "CONFIG_X_MOTOR_CONSTRUCT_MASTER_TEETH=20", 350,
		 1991, -28, 2019, 0, 1},
		{"range given downwards",
		 "CONFIG_X_MOTOR_START_ANGLE=350 CONFIG_X_MOTOR_END_ANGLE=0", -350, -3982, -4039,
		 56, 350, 1},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		ASSERT_EQ(load(r.params), 0);
		int fd = open_ro();
		motor_info i = info(fd);
		EXPECT_EQ(i.angle_range, r.range);
		EXPECT_EQ(i.max_steps, r.max_steps);
		EXPECT_EQ(i.phy_min_steps, r.phy_min);
		EXPECT_EQ(i.phy_max_steps, r.phy_max);
		EXPECT_EQ(i.step0_angle, r.step0);
		EXPECT_EQ(i.forward_direction, r.forward);
		EXPECT_EQ(i.max_speed, 900);
		unload();
	}
}

TEST_F(GeometryTest, AngleAndSpeedConversions)
{
	const struct {
		const char *model;
		int full_turn;
	} models[] = {
		{"24BYJ48_64", 4096}, {"35BYJ46_30", 1440},   {"24BYJ48_25", 1600},
		{"24BYJ48_32", 2048}, {"35BYJ46_22P3", 2140},
	};
	// One full turn shows a model's steps per turn directly, and the negative turn shows that the
	// sign carries through.
	for (const auto &m : models) {
		SCOPED_TRACE(m.model);
		ASSERT_EQ(load(std::string("CONFIG_X_MOTOR_MODEL=") + m.model), 0);
		EXPECT_EQ(probe_angle_to_steps(0, 360), m.full_turn);
		EXPECT_EQ(probe_angle_to_steps(0, -360), -m.full_turn);
		ASSERT_EQ(ksim_rmmod(), 0);
	}

	ASSERT_EQ(load(), 0);
	EXPECT_EQ(probe_angle_to_steps(0, -10), -113); // truncated toward zero
	// Speeds count in tenths of a degree per second: 100 * 4096 / 3600 = 113.8, cut to 113.
	EXPECT_EQ(probe_speed_to_freq(0, 100), 113);
	EXPECT_EQ(probe_speed_to_freq(0, -100), 113); // only the magnitude counts
	EXPECT_EQ(probe_speed_to_freq(0, 0), 1000);   // zero runs at full speed
	// Would be 22755 steps per second; the model's top frequency caps it.
	EXPECT_EQ(probe_speed_to_freq(0, 20000), 1000);
	EXPECT_EQ(probe_min_freq(0), 100);
	ASSERT_EQ(ksim_rmmod(), 0);

	ASSERT_EQ(load("CONFIG_X_MOTOR_MODEL=35BYJ46_30"), 0);
	EXPECT_EQ(probe_speed_to_freq(0, 100), 40);
	// 2 * 1440 / 3600 = 0.8 is cut to 0, and zero means full speed, which is 700 for this model.
	EXPECT_EQ(probe_speed_to_freq(0, 2), 700); // under one step per second
	EXPECT_EQ(probe_min_freq(0), 70);
}

TEST_F(GeometryTest, ConfigurationErrorsFailTheLoad)
{
	struct Row {
		const char *name;
		const char *params;
		std::vector<std::string> messages;
	};
	const Row rows[] = {
		{"model in other letter case",
		 "CONFIG_X_MOTOR_MODEL=24byj48_64",
		 {"motor model 24byj48_64 match failed", "motor 0 init failed"}},
		{"user range beyond the stops",
		 "CONFIG_Y_MOTOR_END_ANGLE=96",
		 {"motor angle error: phy start:-5 phy end:95 usr start:0 usr end:96",
		  "motor 1 init failed"}},
		{"start before the lower stop",
		 "CONFIG_X_MOTOR_START_ANGLE=-6",
		 {"motor angle error: phy start:-5 phy end:355 usr start:-6 usr end:350",
		  "motor 0 init failed"}},
		// A range given downwards is checked end for end, too.
		{"downward start past the upper stop",
		 "CONFIG_Y_MOTOR_START_ANGLE=100 CONFIG_Y_MOTOR_END_ANGLE=50",
		 {"motor angle error: phy start:-5 phy end:95 usr start:100 usr end:50",
		  "motor 1 init failed"}},
		{"downward end below the lower stop",
		 "CONFIG_X_MOTOR_START_ANGLE=300 CONFIG_X_MOTOR_END_ANGLE=-6",
		 {"motor angle error: phy start:-5 phy end:355 usr start:300 usr end:-6",
		  "motor 0 init failed"}},
		{"zero master teeth",
		 "CONFIG_X_MOTOR_CONSTRUCT_MASTER_TEETH=0",
		 {"motor 0 gear divisor is zero: master teeth:0 r_ration_div:1",
		  "motor 0 init failed"}},
		// 16-bit step counts: the range itself would wrap negative ...
		{"gearing 90/10",
		 "CONFIG_X_MOTOR_CONSTRUCT_SLAVE_TEETH=90",
		 {"motor steps error: max steps:35840 phy min steps:-512 phy max steps:36352 calib travel:37888",
		  "motor 0 init failed"}},
		// ... or fit while the calibration travel wraps and drives the wrong way.
		{"gearing 80/10",
		 "CONFIG_X_MOTOR_CONSTRUCT_SLAVE_TEETH=80",
		 {"motor steps error: max steps:31857 phy min steps:-455 phy max steps:32312 calib travel:33677",
		  "motor 0 init failed"}},
		// taken as signed 16 bits, 65535 would be speed 1
		{"max speed beyond 16 bits signed",
		 "CONFIG_Y_MOTOR_MAX_SPEED=32768",
		 {"motor 1 max speed 32768 above 32767", "motor 1 init failed"}},
		{"a line twice in one motor",
		 "CONFIG_X_MOTOR_GPIO_C=10",
		 {"motor 0 gpio 10 used twice", "motor 0 init failed"}},
		{"a line of x in y",
		 "CONFIG_Y_MOTOR_GPIO_D=13",
		 {"motor 1 gpio 13 used twice", "motor 1 init failed"}},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		ksim_log_clear();
		EXPECT_EQ(load(r.params), -1);
		EXPECT_FALSE(ksim_module_loaded());
		int at = log_find(r.messages[0]);
		ASSERT_GE(at, 0);
		auto lines = log_lines();
		ASSERT_LT(size_t(at + 1), lines.size());
		EXPECT_EQ(lines[at].level, 3);
		EXPECT_EQ(lines[at + 1].text, r.messages[1]);
		EXPECT_EQ(lines[at + 1].level, 3);
	}
}

TEST_F(GeometryTest, UnsetModelFailsTheLoad)
{
	// Goes straight to ksim_insmod() instead of load(), so that the X motor is left without a
	// model. Y is switched off to keep it out of the result.
	EXPECT_EQ(ksim_insmod("CONFIG_Y_MOTOR_SUPPORT=0"), -1);
	EXPECT_GE(log_find("motor model (null) match failed"), 0);
	EXPECT_GE(log_find("motor 0 init failed"), 0);
}

TEST_F(GeometryTest, UnsupportedMotorIsNeverExamined)
{
	// The model, the start angle and the zero teeth would each fail the load if Y were examined.
	EXPECT_EQ(load("CONFIG_Y_MOTOR_SUPPORT=0 CONFIG_Y_MOTOR_MODEL=nothing "
		       "CONFIG_Y_MOTOR_START_ANGLE=-300 CONFIG_Y_MOTOR_CONSTRUCT_MASTER_TEETH=0"),
		  0);
	EXPECT_TRUE(ksim_node_exists("/dev/x-motor"));
	EXPECT_FALSE(ksim_node_exists("/dev/y-motor"));
}

TEST_F(GeometryTest, ParametersAreTakenOnceAtLoad)
{
	const char *suffixes[] = {
		"SUPPORT",
		"INTERFACE",
		"GPIO_A",
		"GPIO_B",
		"GPIO_C",
		"GPIO_D",
		"GPIO_OPP",
		"MODEL",
		"MAX_SPEED",
		"DIRECTION",
		"FORWARD_DIRECTION",
		"START_ANGLE",
		"END_ANGLE",
		"PHY_START_ANGLE",
		"PHY_END_ANGLE",
		"CONSTRUCT_MASTER_TEETH",
		"CONSTRUCT_SLAVE_TEETH",
		"ACC_AND_DEC_DISABLE",
		"PWM_SET",
	};
	ASSERT_EQ(load("CONFIG_X_MOTOR_PWM_SET=7"), 0);
	char buf[64];
	for (const char *axis : {"CONFIG_X_MOTOR_", "CONFIG_Y_MOTOR_"})
		for (const char *s : suffixes)
			EXPECT_GE(ksim_param_get((std::string(axis) + s).c_str(), buf, sizeof(buf)),
				  0)
				<< axis << s;
	// Shows the value before the write below, so the unchanged 900 in the info reply can only be
	// the driver's copy.
	ksim_param_get("CONFIG_X_MOTOR_MAX_SPEED", buf, sizeof(buf));
	EXPECT_STREQ(buf, "900");

	// Writable by the owner, but the driver has already taken its copy.
	EXPECT_EQ(ksim_param_set("CONFIG_X_MOTOR_MAX_SPEED", "100"), 0);
	int fd = open_ro();
	EXPECT_EQ(info(fd).max_speed, 900);

	EXPECT_STREQ(ksim_modinfo("license"), "GPL v2");
}

// modinfo explains every parameter, naming its motor.
TEST_F(GeometryTest, EveryParameterIsDescribed)
{
	size_t i = 0;
	// Walks the parameters by index until the loader has no further name.
	for (; ksim_param_name(i); i++) {
		std::string name = ksim_param_name(i);
		const char *desc = ksim_modinfo(("parm:" + name).c_str());
		// An ASSERT, since building a std::string from a null pointer below would be undefined.
		ASSERT_NE(desc, nullptr) << name;
		// "CONFIG_" is seven characters long, so name[7] is the axis letter. Searching backwards
		// from position 0 makes rfind a test for the prefix.
		EXPECT_EQ(std::string(desc).rfind(name[7] == 'X' ? "X motor: " : "Y motor: ", 0),
			  0u)
			<< name << ": " << desc;
		EXPECT_NE(std::string(desc).find("default"), std::string::npos) << name;
	}
	// 19 settings for each of two motors; a new parameter changes this count and needs a
	// description.
	EXPECT_EQ(i, 38u);
}

TEST_F(GeometryTest, BadParameterValuesAreRefusedByTheLoader)
{
	// 70000 does not fit 16 bits. These errors come from parsing the parameters, before the
	// driver's own checks, hence -EINVAL or -ENOENT instead of the -1 of a failed motor init.
	EXPECT_EQ(load("CONFIG_X_MOTOR_MAX_SPEED=70000"), -EINVAL);
	EXPECT_EQ(load("CONFIG_X_MOTOR_START_ANGLE=abc"), -EINVAL);
	EXPECT_EQ(load("CONFIG_Z_MOTOR_MODEL=24BYJ48_64"), -ENOENT);
	EXPECT_FALSE(ksim_module_loaded());
}

} // namespace
} // namespace ptztest
