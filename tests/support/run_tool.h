/* SPDX-License-Identifier: MIT */
// Runs one of the tools (through the emulator in a cross build) and keeps
// its exit status and its two output streams apart.
#ifndef TESTS_SUPPORT_RUN_TOOL_H
#define TESTS_SUPPORT_RUN_TOOL_H

#include <string>
#include <vector>

namespace toolstest {

struct Outcome {
	int status = -1; // exit status, -1 if it did not exit normally
	std::string out, err;
};

// path with args, standard input from stdin_file (empty: /dev/null).
Outcome run_tool(const std::string &path, const std::vector<std::string> &args,
		 const std::string &stdin_file = "");

} // namespace toolstest

#endif
