/* SPDX-License-Identifier: MIT */
// ptzsim's command line: its options, and the module parameters it loads
// the driver with (the preset's, each NAME=VALUE given replacing one).
#ifndef TOOLS_PTZSIM_OPTIONS_H
#define TOOLS_PTZSIM_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ptzsim {

constexpr int kMidRange = INT32_MIN; // no --start-x/-y: the axis starts mid-range

struct Options {
	std::vector<std::pair<std::string, std::string>> params; // NAME, VALUE in load order
	std::string script = "-";
	std::string csv = "ptzsim.csv";
	std::string plot;
	int start[2] = {kMidRange, kMidRange};
	bool log = false;
};

// Reads the command line into opt. False when ptzsim is to exit at once
// with exit_status: 0 after --help or --version, 2 after a usage error
// (told on standard error).
bool parse_options(int argc, char **argv, Options &opt, int &exit_status);

// The parameters as insmod takes them, a value with blanks in quotes.
std::string insmod_args(const Options &opt);

} // namespace ptzsim

#endif
