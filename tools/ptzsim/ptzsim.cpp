// SPDX-License-Identifier: MIT
// ptzsim: the pan/tilt driver's user-space build on a simulated head. Loads
// the module with insmod-style parameters, runs a script of ptzctl commands
// in virtual time, and records what the motors did: the head turns with each
// phase step, but not past its mechanical end stops.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <camutil/version.h>
#include <ksim/ksim.h>

#include "../cli.h"
#include "ptzcmd.h"
#include "ptzstep/uapi/motor_ioctl.h"
#include "support/ptzstep/head_preset.h"
#include "support/ptzstep/phase_rows.h"

extern char **environ;

namespace {

// One axis of the head: decodes the phase rows its four lines show into
// steps and turns the axis, stopping at the end stops.
struct Axis {
	const char *name;
	bool present = false;
	unsigned gpio[4] = {};
	bool opp = false;
	int motor_direction = 1;
	int phy_min = 0, phy_max = 0;
	int position = 0;	// where the axis really is, in the driver's frame
	PhaseLines lines{};
	int last_row = -1;
	int64_t last_step_ns = -1;
	double freq = 0;
	uint64_t steps = 0;
};

struct Sample {
	int64_t time_ns;
	int axis;
	int position;
	double freq;
};

struct Head {
	Axis axis[2] = {{"x"}, {"y"}};
	std::vector<Sample> samples;
};

Head head;

void on_gpio_write(void *, int64_t t, unsigned gpio, int value)
{
	for (int a = 0; a < 2; a++) {
		Axis &ax = head.axis[a];
		if (!ax.present)
			continue;
		for (int i = 0; i < 4; i++) {
			if (ax.gpio[i] != gpio)
				continue;
			if (!ax.lines.take(i, value, ax.opp))
				return;
			int row = phase_row(ax.lines.pattern);
			if (row < 0) {	// coils off: the move is over
				ax.freq = 0;
				ax.last_step_ns = -1;
				head.samples.push_back(Sample{t, a, ax.position, 0});
				return;
			}
			int delta = 0;
			if (ax.last_row >= 0 && row == (ax.last_row + 1) % 8)
				delta = 1;
			else if (ax.last_row >= 0 && row == (ax.last_row + 7) % 8)
				delta = -1;
			ax.last_row = row;
			delta *= ax.motor_direction;
			ax.position += delta;
			if (ax.position > ax.phy_max)
				ax.position = ax.phy_max;	// against the stop: the motor slips
			if (ax.position < ax.phy_min)
				ax.position = ax.phy_min;
			if (ax.last_step_ns >= 0 && t > ax.last_step_ns)
				ax.freq = 1e9 / double(t - ax.last_step_ns);
			ax.last_step_ns = t;
			ax.steps++;
			head.samples.push_back(Sample{t, a, ax.position, ax.freq});
			return;
		}
	}
}

int param_int(const std::string &name)
{
	char buf[64];
	if (ksim_param_get(name.c_str(), buf, sizeof(buf)) < 0)
		return 0;
	return std::atoi(buf);
}

struct Options {
	std::vector<std::pair<std::string, std::string>> params;	// NAME, VALUE in load order
	std::string script = "-";
	std::string csv = "ptzsim.csv";
	std::string plot;
	int start[2] = {INT32_MIN, INT32_MIN};
	bool log = false;
};

void usage()
{
	std::printf(
		"usage: ptzsim [OPTION]... [NAME=VALUE]...\n"
		"Loads the stepper driver on a simulated two-axis head and runs a script\n"
		"of ptzctl commands in virtual time. The head is the preset one; each\n"
		"NAME=VALUE (a module parameter, as insmod takes it) replaces that value.\n"
		"Script lines:\n"
		"  x|y COMMAND [ARGS] [--speed S] [--wait] [--phy] [--no-clamp]\n"
		"  sleep MS            let MS milliseconds of virtual time pass\n"
		"  idle                wait until both axes are at rest\n"
		"  # comment\n"
		"After each command the axis's status is printed, taken once the move the\n"
		"command started has taken its first step (no virtual time passes).\n"
		"options:\n"
		"  --script FILE       the script (default: standard input)\n"
		"  --csv FILE          samples: time, axis (x or y), position, step frequency\n"
		"                      (default ptzsim.csv)\n"
		"  --plot FILE.png     plot position and step frequency against time (gnuplot)\n"
		"  --start-x POS, --start-y POS\n"
		"                      where the axis really is at load (default mid-range)\n"
		"  --no-preset         start from the driver's built-in values, not the preset\n"
		"  --log               copy the kernel log to standard error\n"
		"  -h, --help          print this help and exit\n"
		"  --version           print the version and exit\n"
		"%s"
		"exit status:\n"
		"  0  the script ran without a refused or malformed command\n"
		"  1  a command failed, or the script, the driver load, the samples or\n"
		"     the plot failed\n"
		"  2  bad usage, an unknown parameter or a start outside the end stops\n",
		ptzcmd::usage);
}

// Sets NAME=VALUE: a NAME already there keeps its place and takes the value.
void set_param(Options &opt, const std::string &token)
{
	size_t eq = token.find('=');
	std::string name = token.substr(0, eq), value = token.substr(eq + 1);
	for (auto &p : opt.params)
		if (p.first == name) {
			p.second = value;
			return;
		}
	opt.params.emplace_back(name, value);
}

std::string insmod_args(const Options &opt)
{
	std::string args;
	for (const auto &p : opt.params) {
		bool quote = p.second.find_first_of(" \t") != std::string::npos;
		args += p.first + "=" + (quote ? "\"" + p.second + "\"" : p.second) + " ";
	}
	return args;
}

bool write_csv(const std::string &path)
{
	std::ofstream f(path);
	if (!f)
		return false;
	// One axis after the other, so that each draws as one line.
	std::vector<Sample> sorted = head.samples;
	std::stable_sort(sorted.begin(), sorted.end(),
			 [](const Sample &a, const Sample &b) { return a.axis < b.axis; });
	f << "time_s,axis,position,freq_hz\n";
	char line[96];
	for (const Sample &s : sorted) {
		std::snprintf(line, sizeof(line), "%.6f,%s,%d,%.1f\n", s.time_ns / 1e9,
			      head.axis[s.axis].name, s.position, s.freq);
		f << line;
	}
	return bool(f);
}

int plot(const std::string &csv, const std::string &png)
{
	std::string script = png + ".gp";
	std::ofstream f(script);
	f << "set terminal pngcairo size 1400,900 font 'sans,10'\n"
	     "set output '" << png << "'\n"
	     "set datafile separator ','\n"
	     "set key autotitle columnhead\n"
	     "set multiplot layout 2,1 title 'ptzstep on the simulated head'\n"
	     "set grid\n"
	     "set ylabel 'position (half-steps)'\n"
	     "plot '" << csv << "' using 1:(strcol(2) eq 'x'?$3:1/0) with lines lw 2 title 'x (pan)', "
	     "'' using 1:(strcol(2) eq 'y'?$3:1/0) with lines lw 2 title 'y (tilt)'\n"
	     "set xlabel 'virtual time (s)'\n"
	     "set ylabel 'step frequency (steps/s)'\n"
	     "plot '" << csv << "' using 1:(strcol(2) eq 'x'?$4:1/0) with steps lw 1 title 'x (pan)', "
	     "'' using 1:(strcol(2) eq 'y'?$4:1/0) with steps lw 1 title 'y (tilt)'\n"
	     "unset multiplot\n";
	f.close();
	pid_t pid;
	const char *argv[] = {"gnuplot", script.c_str(), nullptr};
	if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr, const_cast<char **>(argv), environ)) {
		std::fprintf(stderr, "ptzsim: cannot run gnuplot: %s\n", std::strerror(errno));
		return 1;
	}
	int status;
	waitpid(pid, &status, 0);
	std::remove(script.c_str());
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

std::vector<std::string> split(const std::string &line)
{
	std::istringstream in(line.substr(0, line.find('#')));
	std::vector<std::string> out;
	std::string w;
	while (in >> w)
		out.push_back(w);
	return out;
}

std::string status_line(int fd)
{
	ptzcmd::Command st;
	st.words = {"status"};
	std::string out, err;
	ptzcmd::run(st, [fd](unsigned c, void *a) { return ksim_ioctl(fd, c, a); }, out, err);
	return out.empty() ? err + "\n" : out;
}

bool rotating(int fd)
{
	motor_status st{};
	return ksim_ioctl(fd, MOTOR_IOC_GET_STATUS, &st) == 0 && st.is_rotating;
}

// The driver takes a posted move at a step of the axis: at once from rest,
// at the next step of a move under way. Until then its status still shows
// the speed and sense of the move before, so the status after a command
// that does not wait is taken at that step.
void await_first_step(int a, int fd)
{
	const uint64_t before = head.axis[a].steps;
	ksim_sleep_ms(0);	// what is due at this instant: a start from rest
	// A slow move steps about once a second at the least; the bound only
	// keeps a head whose steps go unseen from hanging the script.
	for (int ms = 0; head.axis[a].steps == before && rotating(fd) && ms < 5000; ms++)
		ksim_sleep_ms(1);
}

// A script error, as FILE:LINE: message on standard error.
void script_error(const std::string &file, int line, const std::string &message)
{
	std::fflush(stdout);
	std::fprintf(stderr, "%s:%d: %s\n", file == "-" ? "<stdin>" : file.c_str(), line,
		     message.c_str());
}

int run_script(std::istream &in, const std::string &file, int fds[2])
{
	std::string line;
	int failures = 0, number = 0;
	auto fail = [&](const std::string &message) {
		script_error(file, number, message);
		failures++;
	};
	while (std::getline(in, line)) {
		number++;
		auto words = split(line);
		if (words.empty())
			continue;
		std::printf("[%9.3f s] %s\n", ksim_now_ns() / 1e9, line.c_str());
		long ms;
		if (words[0] == "sleep") {
			char *end = nullptr;
			if (words.size() != 2 || (ms = std::strtol(words[1].c_str(), &end, 10)) < 0 ||
			    *end || ms > 86400000)
				fail("sleep takes MS, milliseconds from 0 to 86400000");
			else
				ksim_sleep_ms(unsigned(ms));
			continue;
		}
		if (words[0] == "idle") {
			if (words.size() != 1)
				fail("idle takes no arguments");
			else
				ksim_wait_idle();
			continue;
		}
		int a = words[0] == "x" ? 0 : words[0] == "y" ? 1 : -1;
		if (a < 0) {
			fail("no such axis or command: " + words[0]);
			continue;
		}
		if (fds[a] < 0) {
			fail(std::string("the ") + head.axis[a].name + " axis is not loaded");
			continue;
		}
		ptzcmd::Command cmd;
		std::string error, out;
		words.erase(words.begin());
		if (!ptzcmd::parse(words, cmd, error)) {
			fail(error);
			continue;
		}
		if (cmd.help || cmd.version) {
			fail("--help and --version belong on ptzsim's command line");
			continue;
		}
		int fd = fds[a];
		int r = ptzcmd::run(cmd, [fd](unsigned c, void *arg) { return ksim_ioctl(fd, c, arg); },
				    out, error);
		if (r)
			fail(error);
		else if (out != "ok\n")
			std::printf("    %s", out.c_str());
		static const std::set<std::string> moves = {"abs", "rel", "limit", "calib", "sweep"};
		if (!r && !cmd.wait && moves.count(cmd.words[0]))
			await_first_step(a, fd);
		std::printf("    %s: %s", head.axis[a].name, status_line(fd).c_str());
	}
	return failures;
}

} // namespace

int main(int argc, char **argv)
{
	enum { kScript = CLI_LONG, kCsv, kPlot, kStartX, kStartY, kNoPreset, kLog, kHelp, kVersion };
	static const option options[] = {
		{"script", required_argument, nullptr, kScript},
		{"csv", required_argument, nullptr, kCsv},
		{"plot", required_argument, nullptr, kPlot},
		{"start-x", required_argument, nullptr, kStartX},
		{"start-y", required_argument, nullptr, kStartY},
		{"no-preset", no_argument, nullptr, kNoPreset},
		{"log", no_argument, nullptr, kLog},
		{"help", no_argument, nullptr, kHelp},
		{"version", no_argument, nullptr, kVersion},
		{nullptr, 0, nullptr, 0},
	};
	Options opt;
	bool preset = true;
	int c;
	opterr = 0;
	while ((c = getopt_long(argc, argv, ":h", options, nullptr)) != -1) {
		switch (c) {
		case kScript:
			opt.script = optarg;
			break;
		case kCsv:
			opt.csv = optarg;
			break;
		case kPlot:
			opt.plot = optarg;
			break;
		case kStartX:
		case kStartY: {
			char *end = nullptr;
			errno = 0;
			long pos = std::strtol(optarg, &end, 10);
			if (errno || end == optarg || *end || pos < INT16_MIN || pos > INT16_MAX)
				return cli_usage_error("ptzsim", "--start-%c wants a position: %s",
						       c == kStartX ? 'x' : 'y', optarg);
			opt.start[c == kStartX ? 0 : 1] = int(pos);
			break;
		}
		case kNoPreset:
			preset = false;
			break;
		case kLog:
			opt.log = true;
			break;
		case 'h':
		case kHelp:
			usage();
			return 0;
		case kVersion:
			std::printf("ptzsim (camutil) %s\n", CAMUTIL_VERSION_STRING);
			return 0;
		default:
			return cli_option_error("ptzsim", c, argv, options);
		}
	}
	if (preset) {
		std::istringstream words(ptzstep_preset_head);
		for (std::string w; words >> w;)
			set_param(opt, w);
	}
	for (int i = optind; i < argc; i++) {
		std::string a = argv[i];
		size_t eq = a.find('=');
		if (eq == std::string::npos || eq == 0)
			return cli_usage_error("ptzsim", "not a NAME=VALUE parameter: %s", a.c_str());
		char buf[64];
		if (ksim_param_get(a.substr(0, eq).c_str(), buf, sizeof(buf)) == -ENOENT)
			return cli_usage_error("ptzsim", "unknown parameter %s (see ptzstep(4))",
					       a.substr(0, eq).c_str());
		set_param(opt, a);
	}

	std::ifstream file;
	if (opt.script != "-") {
		file.open(opt.script);
		if (!file) {
			std::fprintf(stderr, "ptzsim: %s: %s\n", opt.script.c_str(), std::strerror(errno));
			return 1;
		}
	}

	ksim_boot();
	ksim_log_echo(opt.log);
	ksim_gpio_record(0);
	int r = ksim_insmod(insmod_args(opt).c_str());
	if (r) {
		std::fprintf(stderr, "ptzsim: loading the driver failed: %s\n",
			     ptzcmd::errno_text(r).c_str());
		for (size_t i = 0; i < ksim_log_count(); i++) {
			ksim_log_line l;
			ksim_log_get(i, &l);
			std::fprintf(stderr, "  %s\n", l.text);
		}
		ksim_shutdown();
		return 1;
	}

	int fds[2] = {-1, -1};
	const char *nodes[2] = {"/dev/x-motor", "/dev/y-motor"};
	const char *prefix[2] = {"CONFIG_X_MOTOR_", "CONFIG_Y_MOTOR_"};
	const char *lines[4] = {"GPIO_A", "GPIO_B", "GPIO_C", "GPIO_D"};
	for (int a = 0; a < 2; a++) {
		if (!ksim_node_exists(nodes[a]))
			continue;
		fds[a] = ksim_open(nodes[a], O_RDONLY);
		motor_info info{};
		ksim_ioctl(fds[a], MOTOR_IOC_GET_INFO, &info);
		Axis &ax = head.axis[a];
		ax.present = true;
		for (int i = 0; i < 4; i++)
			ax.gpio[i] = unsigned(param_int(std::string(prefix[a]) + lines[i]));
		ax.opp = param_int(std::string(prefix[a]) + "GPIO_OPP") != 0;
		int md = int(static_cast<signed char>(param_int(std::string(prefix[a]) + "DIRECTION")));
		ax.motor_direction = md > 0 ? 1 : md < 0 ? -1 : 0;
		ax.phy_min = info.phy_min_steps;
		ax.phy_max = info.phy_max_steps;
		ax.position = opt.start[a] != INT32_MIN ? opt.start[a] : info.max_steps / 2;
		if (ax.position < ax.phy_min || ax.position > ax.phy_max) {
			std::fprintf(stderr, "ptzsim: --start-%s outside the end stops %d..%d\n",
				     ax.name, ax.phy_min, ax.phy_max);
			return 2;
		}
		head.samples.push_back(Sample{0, a, ax.position, 0});
		std::printf("%s-motor: ", ax.name);
		ptzcmd::Command cmd;
		cmd.words = {"info"};
		std::string out, err;
		ptzcmd::run(cmd, [&](unsigned c, void *arg) { return ksim_ioctl(fds[a], c, arg); }, out, err);
		std::printf("%s", out.c_str());
	}
	ksim_gpio_set_observer(on_gpio_write, nullptr);

	int failures = run_script(opt.script == "-" ? std::cin : file, opt.script, fds);
	ksim_wait_idle();
	int64_t end = ksim_now_ns();
	for (int a = 0; a < 2; a++) {
		if (fds[a] < 0)
			continue;
		head.samples.push_back(Sample{end, a, head.axis[a].position, 0});
		std::printf("[%9.3f s] end: %s-motor head at %d after %llu steps; driver %s",
			    end / 1e9, head.axis[a].name, head.axis[a].position,
			    static_cast<unsigned long long>(head.axis[a].steps),
			    status_line(fds[a]).c_str());
		ksim_close(fds[a]);
	}
	ksim_rmmod();
	ksim_gpio_set_observer(nullptr, nullptr);
	ksim_shutdown();

	if (!write_csv(opt.csv)) {
		std::fprintf(stderr, "ptzsim: cannot write %s\n", opt.csv.c_str());
		return 1;
	}
	std::printf("samples: %s\n", opt.csv.c_str());
	if (!opt.plot.empty()) {
		if (plot(opt.csv, opt.plot))
			return 1;
		std::printf("plot: %s\n", opt.plot.c_str());
	}
	return failures ? 1 : 0;
}
