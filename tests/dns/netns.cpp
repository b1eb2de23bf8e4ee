// SPDX-License-Identifier: MIT
#include "tests/dns/netns.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dnstest {

namespace {

// Moves the test process into a user and network namespace of its own, either by unsharing in
// place or by running the same command line again under unshare(1). Both routes end in raising lo,
// because a new network namespace starts with it down. An environment variable tells the second
// run that it is already inside, so it neither unshares nor re-executes again.
bool write_file(const char *path, const std::string &text)
{
	int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return ok;
}

constexpr const char *kInsideVar = "CAMUTIL_TEST_IN_NETNS";

bool bring_lo_up(std::string *why)
{
	int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	ifreq req{};
	std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
	bool up = sock >= 0 && ioctl(sock, SIOCGIFFLAGS, &req) == 0;
	req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
	up = up && ioctl(sock, SIOCSIFFLAGS, &req) == 0;
	if (sock >= 0)
		close(sock);
	if (!up)
		*why = std::string("bringing lo up: ") + std::strerror(errno);
	return up;
}

} // namespace

bool enter_private_netns(std::string *why)
{
	if (getenv(kInsideVar) != nullptr)
		return bring_lo_up(why);
	// Both ids are read before unshare: inside the new user namespace they show as the overflow id
	// until the maps are written.
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
		int err = errno;
		*why = std::string("unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(err);
		errno = err; // EINVAL: the process has threads already
		return false;
	}
	// The kernel refuses an unprivileged gid_map write until setgroups is denied, so this has to
	// come first. If it fails, the gid_map write below reports it.
	write_file("/proc/self/setgroups", "deny");
	if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
	    !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
		*why = std::string("writing the namespace's id maps: ") + std::strerror(errno);
		return false;
	}
	return bring_lo_up(why);
}

void reexec_in_private_netns(const char *emulator)
{
	if (getenv(kInsideVar) != nullptr)
		return;
	// The command line as the program itself sees it (an emulator shows
	// the guest's own).
	std::ifstream in("/proc/self/cmdline", std::ios::binary);
	std::vector<std::string> args;
	std::string arg;
	while (std::getline(in, arg, '\0'))
		args.push_back(arg);
	char exe[4096];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (args.empty() || n <= 0)
		return;
	exe[n] = '\0';
	std::vector<std::string> cmd = {"unshare", "--user", "--map-root-user", "--net", "--"};
	std::istringstream words(emulator != nullptr ? emulator : "");
	for (std::string w; words >> w;)
		cmd.push_back(w);
	cmd.push_back(exe);
	// exe takes the place of args[0], so the copy starts at the second argument.
	cmd.insert(cmd.end(), args.begin() + 1, args.end());
	std::vector<char *> argv;
	for (std::string &c : cmd)
		argv.push_back(&c[0]);
	argv.push_back(nullptr);
	// Set before execvp so that the new program inherits it, and removed again if execvp returns,
	// which it does on failure alone.
	setenv(kInsideVar, "1", 1);
	std::fflush(nullptr);
	execvp(argv[0], argv.data());
	unsetenv(kInsideVar);
}

} // namespace dnstest
