// SPDX-License-Identifier: MIT
// ptzsim on its preset head: parameters, script errors, the status it
// prints after a move and the samples it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
	EXPECT_EQ(r.err,
		  file + ":3: unknown command fly\n" + file +
			  ":5: sleep: invalid value 'soon' (milliseconds from 0 to 86400000)\n" +
			  file + ":6: idle takes no arguments\n" + file +
			  ":7: no such axis or command: z\n" + file +
			  ":8: abs: '99999' is not a number from -32768 to 32767\n" + file +
			  ":9: abs: position 5000 is outside the user range 0..3982: Invalid "
			  "argument (EINVAL)\n" +
			  file + ":10: --help and --version belong on ptzsim's command line\n");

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

// Where gnuplot would be found, or "" when it is not installed.
std::string find_gnuplot()
{
	std::istringstream path(getenv("PATH") ? getenv("PATH") : "");
	for (std::string dir; std::getline(path, dir, ':');)
		if (!dir.empty() && access((dir + "/gnuplot").c_str(), X_OK) == 0)
			return dir + "/gnuplot";
	return "";
}

std::set<std::string> files_in(const std::string &dir)
{
	std::set<std::string> names;
	for (const auto &entry : std::filesystem::directory_iterator(dir))
		names.insert(entry.path().filename().string());
	return names;
}

// Plot names gnuplot would parse: a quote that ends the string and goes on
// with a command, and a name gnuplot takes for a pipe to a command. Each
// must come out as a plot of exactly that name and run nothing; the script
// goes to gnuplot on its standard input, so no file is left beside the plot.
TEST_F(Ptzsim, PlotNamesRunNothing)
{
	if (find_gnuplot().empty())
		GTEST_SKIP() << "gnuplot (Debian gnuplot-nox) is not installed";
	// Relative names, taken from the scratch directory.
	struct InScratch {
		std::filesystem::path was = std::filesystem::current_path();
		explicit InScratch(const std::string &dir) { std::filesystem::current_path(dir); }
		~InScratch() { std::filesystem::current_path(was); }
	} in_scratch(path(""));
	const std::string names[] = {
		"p.png'; system('touch PWNED'); set output 'q.png",
		"|touch PWNED",
	};
	for (const std::string &name : names) {
		SCOPED_TRACE(name);
		const Outcome r = sim("x rel 20 --wait\n", {"--plot", name});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.out.find("plot: " + name + "\n"), std::string::npos) << r.out;
		EXPECT_EQ(files_in(path("")),
			  (std::set<std::string>{"script", "samples.csv", name}));
		std::filesystem::remove(path(name));
	}
}

// A name gnuplot's line-by-line script cannot hold is refused up front;
// gnuplot's own failure is ptzsim's error, exit status 1.
TEST_F(Ptzsim, PlotFailuresArePtzsimErrors)
{
	Outcome r = sim("", {"--plot", path("a\nsystem('touch " + path("PWNED") + "')\n.png")});
	EXPECT_EQ(r.status, 2);
	EXPECT_FALSE(std::filesystem::exists(path("PWNED")));
	EXPECT_EQ(r.err.rfind("ptzsim: --plot: gnuplot cannot take a file name with control "
			      "characters\n",
			      0),
		  0u)
		<< r.err;

	// A gnuplot that fails without reading its script.
	std::ofstream(path("gnuplot")) << "#!/bin/sh\necho 'gnuplot: out of ink' >&2\nexit 3\n";
	std::filesystem::permissions(path("gnuplot"), std::filesystem::perms::owner_all);
	const std::string saved = getenv("PATH") ? getenv("PATH") : "";
	setenv("PATH", (path("") + ":" + saved).c_str(), 1);
	r = sim("", {"--plot", path("p.png")});
	setenv("PATH", saved.c_str(), 1);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "gnuplot: out of ink\nptzsim: gnuplot could not plot " + path("p.png") +
				 " (exit status 3)\n");
	EXPECT_EQ(r.out.find("plot: "), std::string::npos) << r.out;
}

} // namespace
} // namespace toolstest
