// SPDX-License-Identifier: MIT
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <camutil/version.h>
#include <ksim/ksim.h>

#include "../cli.h"
#include "ptzcmd.h"
#include "support/ptzstep/head_preset.h"

namespace ptzsim {
namespace {

// What read_switches returns when the command line goes on to the parameters.
constexpr int kGoOn = -1;

// Starts at CLI_LONG, and the same values serve as the last column of kLongOptions and as the
// cases in read_switches, so a new option needs an entry in all three.
enum { kScript = CLI_LONG, kCsv, kPlot, kStartX, kStartY, kNoPreset, kLog, kHelp, kVersion };

// The null flag column makes getopt_long return the id in the last column; the row of zeros ends
// the table.
const option kLongOptions[] = {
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
		"  2  bad usage, an unknown parameter, a start outside the end stops or\n"
		"     a plot's file name with a control character\n",
		ptzcmd::usage);
}

// --start-x or --start-y POS: a position the driver's 16 bits can hold.
int read_start(int axis, const char *text, Options &opt)
{
	char *end = nullptr;
	// strtol sets errno on overflow but does not clear it on success, so an old error would
	// otherwise refuse a good number.
	errno = 0;
	long pos = std::strtol(text, &end, 10);
	// An empty text leaves end at text, "12x" leaves end at the x, and 40000 fails the range. The
	// range also keeps kMidRange from being entered, so that value can only mean that no start was
	// given.
	if (errno || end == text || *end || pos < INT16_MIN || pos > INT16_MAX)
		return cli_usage_error("ptzsim",
				       "--start-%c: invalid value '%s' (a position from -32768 to "
				       "32767)",
				       axis == 0 ? 'x' : 'y', text);
	opt.start[axis] = int(pos);
	return kGoOn;
}

// The options, up to the parameters getopt_long leaves from optind on.
int read_switches(int argc, char **argv, Options &opt, bool &preset)
{
	int c;
	// Silences getopt_long's own messages. Together with the leading ':' in the option string,
	// which tells a missing argument (':') from an unknown option ('?'), this leaves the wording
	// to cli_option_error.
	opterr = 0;
	while ((c = getopt_long(argc, argv, ":h", kLongOptions, nullptr)) != -1) {
		int status = kGoOn;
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
		case kStartY:
			status = read_start(c == kStartX ? 0 : 1, optarg, opt);
			break;
		case kNoPreset:
			preset = false;
			break;
		case kLog:
			opt.log = true;
			break;
		case 'h':
		case kHelp:
			usage();
			// Ends at once with status 0: later options and the parameters are not looked at,
			// though an error before --help has already returned.
			return 0;
		case kVersion:
			std::printf("ptzsim (camutil) %s\n", CAMUTIL_VERSION_STRING);
			return 0;
		default:
			return cli_option_error("ptzsim", c, argv, kLongOptions);
		}
		if (status != kGoOn)
			return status;
	}
	return kGoOn;
}

// Sets NAME=VALUE: a NAME already there keeps its place and takes the value.
void set_param(Options &opt, const std::string &token)
{
	// Splits at the first '=', so a value may hold more of them: "a=b=c" sets a to "b=c".
	size_t eq = token.find('=');
	std::string name = token.substr(0, eq), value = token.substr(eq + 1);
	for (auto &p : opt.params)
		if (p.first == name) {
			p.second = value;
			return;
		}
	opt.params.emplace_back(name, value);
}

// The preset's parameters, then each NAME=VALUE of the command line, which
// must name a parameter of the driver.
int read_params(int argc, char **argv, bool preset, Options &opt)
{
	if (preset) {
		// Splitting at whitespace means that a preset value cannot contain blanks; one from the
		// command line can, since it arrives as a single argument.
		std::istringstream words(ptzstep_preset_head);
		for (std::string w; words >> w;)
			set_param(opt, w);
	}
	// Relies on optind as read_switches left it, so it must run after it. Coming after the preset,
	// these values replace the preset's, and of two for the same name the last one wins.
	for (int i = optind; i < argc; i++) {
		std::string a = argv[i];
		size_t eq = a.find('=');
		// "=5" is refused for its missing name, while "NAME=" passes and sets an empty value.
		if (eq == std::string::npos || eq == 0)
			return cli_usage_error("ptzsim", "not a NAME=VALUE parameter: %s",
					       a.c_str());
		char buf[64];
		// Only -ENOENT refuses the name; another error from the read lets it through. This runs
		// before load_driver boots the machine, so a misspelt name costs no driver load.
		if (ksim_param_get(a.substr(0, eq).c_str(), buf, sizeof(buf)) == -ENOENT)
			return cli_usage_error("ptzsim", "unknown parameter %s (see ptzstep(4))",
					       a.substr(0, eq).c_str());
		set_param(opt, a);
	}
	return kGoOn;
}

// The names a plot hands to gnuplot: its script is read line by line, so a
// control character (a newline above all) could end the quoted name and
// start a command of its own.
int check_plot_names(const Options &opt)
{
	// Without a plot no name reaches gnuplot, so the samples file may then be called anything.
	if (opt.plot.empty())
		return kGoOn;
	// The samples file is checked too because the plot script names it as its data. The bytes are
	// compared as unsigned char, so those of a UTF-8 name, 0x80 and above, do not turn negative
	// and fall below 0x20.
	const struct {
		const char *option;
		const std::string &name;
	} names[] = {{"--plot", opt.plot}, {"--csv", opt.csv}};
	for (const auto &n : names)
		for (unsigned char c : n.name)
			if (c < 0x20 || c == 0x7f)
				return cli_usage_error("ptzsim",
						       "%s: gnuplot cannot take a file name with "
						       "control characters",
						       n.option);
	return kGoOn;
}

} // namespace

// Each stage runs only if the one before returned kGoOn, so --help works even beside an unknown
// parameter. When this returns true, exit_status holds kGoOn, which is not a status to exit with.
bool parse_options(int argc, char **argv, Options &opt, int &exit_status)
{
	bool preset = true;
	exit_status = read_switches(argc, argv, opt, preset);
	if (exit_status == kGoOn)
		exit_status = check_plot_names(opt);
	if (exit_status == kGoOn)
		exit_status = read_params(argc, argv, preset, opt);
	return exit_status == kGoOn;
}

std::string insmod_args(const Options &opt)
{
	std::string args;
	for (const auto &p : opt.params) {
		// A blank would otherwise end the value: NAME with the value "1 2" becomes NAME="1 2",
		// with the quotes around the value alone. Each parameter is followed by a space, the last
		// one included.
		bool quote = p.second.find_first_of(" \t") != std::string::npos;
		args += p.first + "=" + (quote ? "\"" + p.second + "\"" : p.second) + " ";
	}
	return args;
}

} // namespace ptzsim
