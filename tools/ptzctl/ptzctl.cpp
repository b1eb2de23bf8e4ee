// ptzctl: commands the pan/tilt stepper driver through its device node.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ptzcmd.h"

int main(int argc, char **argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	if (args.empty() || args[0] == "--help" || args[0] == "-h") {
		std::printf("usage: ptzctl [options] COMMAND [ARGS]\n%s", ptzcmd::usage);
		return args.empty() ? 2 : 0;
	}
	ptzcmd::Command cmd;
	std::string error;
	if (!ptzcmd::parse(args, cmd, error)) {
		std::fprintf(stderr, "ptzctl: %s (try --help)\n", error.c_str());
		return 2;
	}
	int fd = open(cmd.device.c_str(), O_RDONLY);
	if (fd < 0) {
		std::fprintf(stderr, "ptzctl: %s: %s\n", cmd.device.c_str(),
			     ptzcmd::errno_text(errno).c_str());
		return 1;
	}
	auto do_ioctl = [fd](unsigned int request, void *arg) -> long {
		return ioctl(fd, request, arg) < 0 ? -errno : 0;
	};
	std::string out;
	int r = ptzcmd::run(cmd, do_ioctl, out, error);
	close(fd);
	if (r) {
		std::fprintf(stderr, "ptzctl: %s: %s\n", cmd.device.c_str(), error.c_str());
		return 1;
	}
	std::fputs(out.c_str(), stdout);
	return 0;
}
