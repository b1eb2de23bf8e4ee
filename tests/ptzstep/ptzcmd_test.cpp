// SPDX-License-Identifier: MIT
// The command language ptzctl and ptzsim share, against the simulated driver.
#include "harness.h"

#include "ptzcmd.h"

namespace ptztest {
namespace {

TEST(PtzcmdParse, RefusesMalformedCommandLines)
{
	struct Row {
		std::vector<std::string> args;
		const char *error;
	};
	const Row rows[] = {
		{{}, "no command"},
		{{"abs"}, "abs takes 1 argument"},
		{{"set-limit", "1"}, "set-limit takes 2 arguments"},
		{{"abs", "x"}, "abs: 'x' is not a number from -32768 to 32767"},
		{{"rel", "40000"}, "rel: '40000' is not a number from -32768 to 32767"},
		{{"stop", "--speed"}, "--speed needs a value"},
		{{"--speed", "70000", "stop"},
		 "--speed: invalid value '70000' (a number from 0 to 65535)"},
		{{"stop", "--speed=fast"},
		 "--speed: invalid value 'fast' (a number from 0 to 65535)"},
		{{"--fast", "stop"}, "unknown option --fast"},
		{{"-x", "stop"}, "unknown option -x"},
		{{"stop", "--wait=1"}, "--wait takes no value"},
		{{"--", "rel", "--wait"}, "rel: '--wait' is not a number from -32768 to 32767"},
		{{"fly"}, "unknown command fly"},
	};
	for (const Row &r : rows) {
		ptzcmd::Command c;
		std::string error;
		EXPECT_FALSE(ptzcmd::parse(r.args, c, error));
		EXPECT_EQ(error, r.error);
	}
}

TEST(PtzcmdParse, TakesOptionsTheGetoptLongWay)
{
	// Before or after the words, --opt value or --opt=value, unique
	// prefixes; a negative number is a word, and so is all after "--".
	const std::vector<std::string> lines[] = {
		{"--device", "/dev/y-motor", "rel", "-5", "--wait", "--phy", "--no-clamp",
		 "--speed", "0x10"},
		{"--dev=/dev/y-motor", "--speed=16", "--wa", "--ph", "--no", "rel", "--", "-5"},
	};
	for (const auto &line : lines) {
		ptzcmd::Command c;
		std::string error;
		ASSERT_TRUE(ptzcmd::parse(line, c, error)) << error;
		EXPECT_EQ(c.device, "/dev/y-motor");
		EXPECT_EQ(c.words, (std::vector<std::string>{"rel", "-5"}));
		EXPECT_TRUE(c.wait && c.phy && c.no_clamp);
		EXPECT_EQ(c.speed, 16);
		EXPECT_FALSE(c.help || c.version);
	}

	// --help and --version end the parse: what follows is not checked.
	const struct {
		std::vector<std::string> args;
		bool help, version;
	} rows[] = {
		{{"abs", "-h", "--fast"}, true, false},
		{{"--help"}, true, false},
		{{"--version", "fly"}, false, true},
	};
	for (const auto &r : rows) {
		ptzcmd::Command c;
		std::string error;
		EXPECT_TRUE(ptzcmd::parse(r.args, c, error)) << error;
		EXPECT_EQ(c.help, r.help);
		EXPECT_EQ(c.version, r.version);
	}
}

class PtzcmdRun : public PtzTest {
protected:
	int run(std::vector<std::string> args, std::string &out, std::string &error)
	{
		ptzcmd::Command c;
		EXPECT_TRUE(ptzcmd::parse(args, c, error)) << error;
		int fd = x_;
		return ptzcmd::run(
			c, [fd](unsigned cmd, void *arg) { return ksim_ioctl(fd, cmd, arg); }, out,
			error);
	}
};

TEST_F(PtzcmdRun, PrintsPositionsWithTheirAngles)
{
	start("CONFIG_X_MOTOR_FORWARD_DIRECTION=-1");
	std::string out, error;
	ASSERT_EQ(run({"info"}, out, error), 0);
	EXPECT_NE(out.find("user range 350.0..0.0 deg, end stops at 354.9 and -5.0 deg, "
			   "max speed 90.0 deg/s"),
		  std::string::npos)
		<< out;
	ASSERT_EQ(run({"abs", "1000", "--wait", "--speed", "500"}, out, error), 0);
	ASSERT_EQ(run({"status"}, out, error), 0);
	EXPECT_EQ(out,
		  "position:1000 (262.1 deg) speed:500 rotating:0 calibrating:0 direction:1\n");
	ASSERT_EQ(run({"runtime"}, out, error), 0);
	EXPECT_EQ(out.rfind("run_time_ms:", 0), 0u);
}

TEST_F(PtzcmdRun, NamesTheErrnoOfARefusedCommand)
{
	start();
	std::string out, error;
	EXPECT_EQ(run({"set-limit", "10", "5"}, out, error), -EINVAL);
	EXPECT_EQ(error, "set-limit: Invalid argument (EINVAL)");
	ASSERT_EQ(run({"calib", "1"}, out, error), 0);
	EXPECT_EQ(run({"stop"}, out, error), -EBUSY);
	EXPECT_EQ(error, "stop: Device or resource busy (EBUSY)");
}

// A refused absolute target says why, where the geometry shows it (x: user
// range 0..3982, end stops -56..4039); the soft limits are the only other
// bound of an unwaited move.
TEST_F(PtzcmdRun, SaysWhyAPositionIsRefused)
{
	start();
	std::string out, error;
	ASSERT_EQ(run({"set-limit", "100", "200"}, out, error), 0);
	const struct {
		std::vector<std::string> args;
		const char *error;
	} rows[] = {
		{{"abs", "5000"},
		 "abs: position 5000 is outside the user range 0..3982: Invalid argument (EINVAL)"},
		{{"abs", "-1"},
		 "abs: position -1 is outside the user range 0..3982: Invalid argument (EINVAL)"},
		{{"abs", "4040", "--phy"},
		 "abs: position 4040 is outside the end stops -56..4039: Invalid argument (EINVAL)"},
		{{"abs", "300"},
		 "abs: position 300 is outside the soft limits: Invalid argument (EINVAL)"},
		// A waited move may also fail on its lines: nothing is guessed.
		{{"abs", "300", "--wait"}, "abs: Invalid argument (EINVAL)"},
	};
	for (const auto &r : rows) {
		EXPECT_EQ(run(r.args, out, error), -EINVAL) << r.args[1];
		EXPECT_EQ(error, r.error);
	}
	EXPECT_EQ(run({"abs", "-56", "--phy", "--wait"}, out, error), 0) << error;
}

// run() also takes commands nobody parsed (ptzsim builds its own): what the
// table does not know, or words that do not fit, reach no request, so no
// word can fall through to some other command, such as a sweep.
TEST_F(PtzcmdRun, RefusesWordsOutsideTheTableAndDrivesNothing)
{
	start();
	const struct {
		std::vector<std::string> words;
		const char *error;
	} rows[] = {
		{{"fly", "1"}, "unknown command fly"},
		{{"sweep"}, "sweep takes 1 argument"},
		{{}, "no command"},
	};
	for (const auto &r : rows) {
		ptzcmd::Command c;
		c.words = r.words;
		int requests = 0;
		int fd = x_;
		std::string out, error;
		EXPECT_EQ(ptzcmd::run(
				  c,
				  [&](unsigned cmd, void *arg) {
					  requests++;
					  return ksim_ioctl(fd, cmd, arg);
				  },
				  out, error),
			  -EINVAL);
		EXPECT_EQ(error, r.error);
		EXPECT_EQ(requests, 0);
	}
	ksim_sleep_ms(1000);
	EXPECT_EQ(ksim_gpio_write_count(), 0u);
	EXPECT_FALSE(status(x_).is_rotating);
}

} // namespace
} // namespace ptztest
