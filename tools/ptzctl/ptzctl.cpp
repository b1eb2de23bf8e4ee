// SPDX-License-Identifier: MIT
// ptzctl: commands the pan/tilt stepper driver through its device node.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <camutil/version.h>

#include "../cli.h"
#include "ptzcmd.h"

namespace {

const char kUsage[] = "usage: ptzctl [OPTION]... COMMAND [ARG]...\n"
		      "Commands a stepper motor of the pan/tilt head through its device node.\n"
		      "Options may come before or after the command; a negative number is an\n"
		      "argument, and after -- everything is.\n";

const char kOptions[] = "other options:\n"
			"  --device PATH       motor node (default /dev/x-motor)\n"
			"  -h, --help          print this help and exit\n"
			"  --version           print the version and exit\n"
			"exit status:\n"
			"  0  done (a move without --wait is done once it is accepted)\n"
			"  1  the node could not be opened, or the driver refused the command\n"
			"  2  bad usage\n";

} // namespace

// Help and version are answered before the node is opened, so both work on a machine without the
// motor. The words may be empty in those two cases, so neither may go on to run.
int main(int argc, char **argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	ptzcmd::Command cmd;
	std::string error;
	if (!ptzcmd::parse(args, cmd, error))
		return cli_usage_error("ptzctl", "%s", error.c_str());
	if (cmd.help) {
		std::printf("%s%s%s", kUsage, ptzcmd::usage, kOptions);
		return 0;
	}
	if (cmd.version) {
		std::printf("ptzctl (camutil) %s\n", CAMUTIL_VERSION_STRING);
		return 0;
	}
	int fd = open(cmd.device.c_str(), O_RDONLY);
	if (fd < 0) {
		std::fprintf(stderr, "ptzctl: %s: %s\n", cmd.device.c_str(),
			     ptzcmd::errno_text(errno).c_str());
		return 1;
	}
	auto do_ioctl = [fd](unsigned int request, void *arg) -> long {
		// ioctl reports failure as -1 with the reason in errno, while ptzcmd::Ioctl promises 0 or
		// a negative errno; positive results are folded into 0 as well.
		return ioctl(fd, request, arg) < 0 ? -errno : 0;
	};
	std::string out;
	int r = ptzcmd::run(cmd, do_ioctl, out, error);
	// The descriptor stays open until run returns, because do_ioctl uses it for each request. The
	// text in error is already built, so close cannot disturb it.
	close(fd);
	if (r) {
		std::fprintf(stderr, "ptzctl: %s: %s\n", cmd.device.c_str(), error.c_str());
		return 1;
	}
	// The reply brings its own line ends and is not used as a format string.
	std::fputs(out.c_str(), stdout);
	return 0;
}
