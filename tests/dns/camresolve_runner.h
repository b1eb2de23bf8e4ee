/* SPDX-License-Identifier: MIT */
// Runs the camresolve tool (through the emulator in a cross build) with the
// given arguments inside the test's namespace; CAMRESOLVE_PATH comes from
// the build.
#ifndef TESTS_DNS_CAMRESOLVE_RUNNER_H
#define TESTS_DNS_CAMRESOLVE_RUNNER_H

#ifdef CAMRESOLVE_PATH
#include "tests/support/run_tool.h"

#include <sstream>
#include <string>
#include <vector>

// Its standard output; *status is its exit status. args are words separated
// by blanks.
inline std::string run_camresolve(const std::string &args, int *status)
{
	std::vector<std::string> words;
	std::istringstream in(args);
	for (std::string word; in >> word;)
		words.push_back(word);
	const toolstest::Outcome run = toolstest::run_tool(CAMRESOLVE_PATH, words);
	*status = run.status;
	return run.out;
}
#endif

#endif
