#include "tests/dns/netns.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dnstest {

namespace {

bool write_file(const char *path, const std::string &text)
{
	int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return ok;
}

}  // namespace

bool enter_private_netns(std::string *why)
{
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
		*why = std::string("unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(errno);
		return false;
	}
	write_file("/proc/self/setgroups", "deny");
	if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
	    !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
		*why = std::string("writing the namespace's id maps: ") + std::strerror(errno);
		return false;
	}
	int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	ifreq req{};
	std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
	bool up = sock >= 0 && ioctl(sock, SIOCGIFFLAGS, &req) == 0;
	req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
	up = up && ioctl(sock, SIOCSIFFLAGS, &req) == 0;
	if (sock >= 0)
		close(sock);
	if (!up) {
		*why = std::string("bringing lo up: ") + std::strerror(errno);
		return false;
	}
	return true;
}

}  // namespace dnstest
