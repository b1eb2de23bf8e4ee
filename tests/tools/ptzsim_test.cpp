// SPDX-License-Identifier: MIT
// ptzsim on its preset head: parameters, script errors, the status it
// prints after a move and the samples it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/run_tool.h"
#include "tests/sysutil/scratch_dir.h"

namespace toolstest {
namespace {

class Ptzsim : public ScratchDir {
protected:
	// ptzsim with the script text in a file of its own, and --csv FILE.
	Outcome sim(const std::string &script, std::vector<std::string> args = {})
	{
		std::ofstream(path("script")) << script;
		args.insert(args.end(), {"--script", path("script"), "--csv", path("samples.csv")});
		return run_tool(PTZSIM_PATH, args);
	}
	// The status lines ptzsim printed for an axis, in order.
	static std::vector<std::string> statuses(const std::string &out, const std::string &axis)
	{
		std::vector<std::string> lines;
		std::istringstream in(out);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("    " + axis + ": ", 0) == 0)
				lines.push_back(line.substr(axis.size() + 6));
		return lines;
	}
};

TEST_F(Ptzsim, ParametersReplaceOnlyTheirPresetValue)
{
	Outcome r = sim("x info\ny info\n", {"CONFIG_X_MOTOR_MAX_SPEED=450"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(
		r.out.find(
			"x-motor: max_steps:3982 angle_range:350 step0_angle:0 "
			"forward_direction:1 phy_min_steps:-56 phy_max_steps:4039 max_speed:450\n"),
		std::string::npos)
		<< r.out;
	// The rest of the preset stays: the tilt axis is there as it was.
	EXPECT_NE(
		r.out.find(
			"y-motor: max_steps:1024 angle_range:90 step0_angle:90 "
			"forward_direction:-1 phy_min_steps:-56 phy_max_steps:1080 max_speed:600\n"),
		std::string::npos)
		<< r.out;

	const struct {
		std::string arg, err;
	} refused[] = {
		{"CONFIG_X_MOTOR_BOGUS=1",
		 "ptzsim: unknown parameter CONFIG_X_MOTOR_BOGUS (see ptzstep(4))\n"},
		{"CONFIG_X_MOTOR_MAX_SPEED",
		 "ptzsim: not a NAME=VALUE parameter: CONFIG_X_MOTOR_MAX_SPEED\n"},
	};
	for (const auto &row : refused) {
		r = sim("", {row.arg});
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err.substr(0, row.err.size()), row.err);
	}
}

TEST_F(Ptzsim, ScriptErrorsNameTheLine)
{
	const Outcome r = sim("# comment\n"
			      "x status\n"
			      "x fly\n"
			      "\n"
			      "sleep soon\n"
			      "idle now\n"
			      "z abs 10\n"
			      "x abs 99999\n"
			      "x abs 5000\n"
			      "y stop --help\n");
	EXPECT_EQ(r.status, 1);
	const std::string file = path("script");
	EXPECT_EQ(r.err, file + ":3: unknown command fly\n" + file +
				 ":5: sleep takes MS, milliseconds from 0 to 86400000\n" + file +
				 ":6: idle takes no arguments\n" + file +
				 ":7: no such axis or command: z\n" + file +
				 ":8: abs: '99999' is not a number from -32768 to 32767\n" + file +
				 ":9: abs: Invalid argument (EINVAL)\n" + file +
				 ":10: --help and --version belong on ptzsim's command line\n");

	// From standard input the file is "<stdin>".
	std::ofstream(path("stdin")) << "x fly\n";
	const Outcome piped =
		run_tool(PTZSIM_PATH, {"--csv=" + path("samples.csv")}, path("stdin"));
	EXPECT_EQ(piped.err, "<stdin>:1: unknown command fly\n");
}

// The driver takes a posted move at a step of the axis. The status shown
// after a command that does not wait is the move's: its speed and sense,
// also for a calibration; a move retargeted behind the axis shows its speed,
// but the axis keeps its sense until it has slowed down and turned.
TEST_F(Ptzsim, StatusAfterAMoveThatDoesNotWaitIsTheMoves)
{
	// The driver counts from 0 at load.
	const Outcome r = sim("x abs 1000 --speed 300\n"
			      "sleep 200\n"
			      "x abs 0\n"
			      "idle\n"
			      "x calib 1\n");
	ASSERT_EQ(r.status, 0) << r.err;
	const auto x = statuses(r.out, "x");
	ASSERT_EQ(x.size(), 3u) << r.out;
	const std::string expected[] = {
		"speed:300 rotating:1 calibrating:0 direction:1",
		"speed:900 rotating:1 calibrating:0 direction:1",
		"speed:900 rotating:1 calibrating:1 direction:1",
	};
	for (size_t i = 0; i < 3; i++)
		EXPECT_NE(x[i].find(expected[i]), std::string::npos) << x[i];
}

TEST_F(Ptzsim, SamplesNameTheAxis)
{
	ASSERT_EQ(sim("x rel 20 --wait\ny rel 20 --wait\n").status, 0);
	std::ifstream csv(path("samples.csv"));
	std::string line;
	std::getline(csv, line);
	EXPECT_EQ(line, "time_s,axis,position,freq_hz");
	std::set<std::string> axes;
	while (std::getline(csv, line)) {
		std::istringstream fields(line);
		std::string time, axis;
		std::getline(fields, time, ',');
		std::getline(fields, axis, ',');
		axes.insert(axis);
	}
	EXPECT_EQ(axes, (std::set<std::string>{"x", "y"}));
}

} // namespace
} // namespace toolstest
