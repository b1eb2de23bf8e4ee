/* SPDX-License-Identifier: MIT */
// Runs the camresolve tool (through the emulator in a cross build) with the
// given arguments inside the test's namespace; CAMRESOLVE_PATH and
// CAMRESOLVE_EMULATOR come from the build.
#ifndef TESTS_DNS_CAMRESOLVE_RUNNER_H
#define TESTS_DNS_CAMRESOLVE_RUNNER_H

#ifdef CAMRESOLVE_PATH
#include <sys/wait.h>

#include <cstdio>
#include <string>

// Its standard output; *status is its exit status.
inline std::string run_camresolve(const std::string &args, int *status)
{
	// Leak checks cannot run under user-mode emulation.
	std::string emulator = CAMRESOLVE_EMULATOR;
	std::string cmd = (emulator.empty() ? "" : "env ASAN_OPTIONS=detect_leaks=0 " + emulator) +
			  " " + CAMRESOLVE_PATH + " " + args;
	FILE *p = popen(cmd.c_str(), "r");
	std::string out;
	char buf[256];
	while (p != nullptr && fgets(buf, sizeof buf, p) != nullptr)
		out += buf;
	int rc = p != nullptr ? pclose(p) : -1;
	*status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
	return out;
}
#endif

#endif
