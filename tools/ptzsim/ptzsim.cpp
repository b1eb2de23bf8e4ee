// SPDX-License-Identifier: MIT
// ptzsim: the pan/tilt driver's user-space build on a simulated head. Loads
// the module with insmod-style parameters, runs a script of ptzctl commands
// in virtual time, and records what the motors did: the head turns with each
// phase step, but not past its mechanical end stops.
#include <fstream>
#include <iostream>

#include "machine.h"
#include "options.h"
#include "report.h"
#include "script.h"
#include "sim_head.h"

using namespace ptzsim;

int main(int argc, char **argv)
{
	Options opt;
	int exit_status;
	if (!parse_options(argc, argv, opt, exit_status))
		return exit_status;
	std::ifstream file;
	if (!open_script(opt.script, file))
		return 1;

	Head head;
	if (!load_driver(opt))
		return 1;
	if (!attach_axes(opt, head))
		return 2;
	int failures = run_script(opt.script == "-" ? std::cin : file, opt.script, head);
	report_ends(head);
	take_down(head);

	if (!write_report(opt, head))
		return 1;
	return failures ? 1 : 0;
}
