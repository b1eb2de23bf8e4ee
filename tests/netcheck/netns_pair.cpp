// SPDX-License-Identifier: MIT
#include "netns_pair.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace nctest {

namespace {

// Builds two network namespaces joined by a veth pair and runs programs or callbacks inside them.
// create first tries namespaces that only descriptors keep alive, falls back on named ones, then
// links and addresses both sides and reads their hardware addresses. A step that fails leaves its
// reason in why and what was already made to the destructor. Programs switch namespace in a forked
// child and callbacks on a thread that is then joined, so the caller stays in its own.
bool write_file(const char *path, const std::string &text)
{
	const int fd = open(path, O_WRONLY);
	if (fd < 0)
		return false;
	const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return ok;
}

bool ok(const Output &out, const char *what, std::string &why)
{
	if (out.status == 0)
		return true;
	why = std::string(what) + " failed: " + out.text;
	return false;
}

} // namespace

void enter_user_namespace_if_unprivileged()
{
	if (geteuid() == 0)
		return;
	// Read before unshare: in the new namespace the ids show as unmapped until the maps are
	// written.
	const uid_t uid = geteuid();
	const gid_t gid = getegid();
	if (unshare(CLONE_NEWUSER) != 0)
		return;
	// The kernel lets an unprivileged process write gid_map only after setgroups is denied. With
	// uid 1000 the uid map reads "0 1000 1": root inside stands for 1000 outside, for one id.
	write_file("/proc/self/setgroups", "deny");
	write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
	write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

uint32_t ip(const char *dotted)
{
	in_addr a{};
	inet_pton(AF_INET, dotted, &a);
	return a.s_addr;
}

Output NetnsPair::run(int ns, const std::vector<std::string> &argv)
{
	Output out;
	int pipe_fds[2];
	if (pipe2(pipe_fds, O_CLOEXEC) != 0)
		return out;
	std::vector<char *> args;
	for (const auto &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);

	const pid_t pid = fork();
	if (pid == 0) {
		dup2(pipe_fds[1], 1);
		dup2(pipe_fds[1], 2);
		if (ns >= 0 && setns(ns, CLONE_NEWNET) != 0)
			_exit(126);
		execvp(args[0], args.data());
		_exit(127);
	}
	// While the parent kept a write end open, the read loop below would never see the end of the
	// output.
	close(pipe_fds[1]);
	if (pid < 0) {
		close(pipe_fds[0]);
		return out;
	}
	char buf[4096];
	ssize_t got;
	// Reading to the end comes before waitpid; a program that filled the pipe would otherwise
	// block while the parent waited for it.
	while ((got = read(pipe_fds[0], buf, sizeof buf)) > 0)
		out.text.append(buf, static_cast<size_t>(got));
	close(pipe_fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return out;
}

void NetnsPair::on(int ns, const std::function<void()> &body)
{
	std::thread worker([&] {
		if (setns(ns, CLONE_NEWNET) != 0) {
			fprintf(stderr, "setns: %s\n", strerror(errno));
			// Running body anyway would send its frames on the network the test itself lives in.
			abort();
		}
		body();
	});
	worker.join();
}

// Namespaces held only by descriptors vanish with the process, even if it
// crashes; this needs CAP_SYS_ADMIN (root, or our own user namespace).
bool NetnsPair::make_private(std::string &why)
{
	int fds[2] = {-1, -1};
	for (int &fd : fds) {
		std::thread maker([&] {
			if (unshare(CLONE_NEWNET) == 0)
				fd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
		});
		maker.join();
	}
	// Both or neither: with the odd one closed, ns_a_ and ns_b_ stay -1 and make_named starts from
	// nothing.
	if (fds[0] < 0 || fds[1] < 0) {
		for (int fd : fds)
			if (fd >= 0)
				close(fd);
		why = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
		return false;
	}
	ns_a_ = fds[0];
	ns_b_ = fds[1];
	return true;
}

bool NetnsPair::make_named(std::string &why)
{
	for (const char side : {'a', 'b'}) {
		const std::string name = "nctest-" + std::to_string(getpid()) + "-" + side;
		const Output out = run(-1, {"ip", "netns", "add", name});
		if (out.status != 0) {
			why += "ip netns add " + name + ": " + out.text;
			return false;
		}
		// Recorded before the open, so the destructor deletes the name even if the open fails.
		named_.push_back(name);
		const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0) {
			why += "cannot open /run/netns/" + name + "; ";
			return false;
		}
		(side == 'a' ? ns_a_ : ns_b_) = fd;
	}
	return true;
}

bool NetnsPair::read_mac(int ns, const char *ifname, Mac &mac, std::string &why) const
{
	const Output out = run(ns, {"ip", "-o", "link", "show", "dev", ifname});
	const size_t at = out.text.find("link/ether ");
	unsigned b[6];
	// The npos test has to come before sscanf, which would otherwise start outside the text.
	if (out.status != 0 || at == std::string::npos ||
	    sscanf(out.text.c_str() + at, "link/ether %x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2],
		   &b[3], &b[4], &b[5]) != 6) {
		why = std::string("cannot read the hardware address of ") + ifname + ": " +
		      out.text;
		return false;
	}
	for (int i = 0; i < 6; ++i)
		mac[i] = static_cast<uint8_t>(b[i]);
	return true;
}

bool NetnsPair::create(std::string &why)
{
	const char *forced = getenv("NCTEST_NETNS");
	std::string private_why;
	const bool made =
		(forced == nullptr || strcmp(forced, "named") != 0) && make_private(private_why);
	if (!made && !make_named(why)) {
		why = "no network namespaces: " + private_why + "; " + why;
		return false;
	}

	// The descriptor of side b is inherited by ip, which opens it by path.
	const std::string peer_ns = "/proc/self/fd/" + std::to_string(ns_b_);
	// make_private and make_named both open it close-on-exec, and with that flag the path would
	// name nothing once ip is executed.
	const int flags = fcntl(ns_b_, F_GETFD);
	fcntl(ns_b_, F_SETFD, flags & ~FD_CLOEXEC);
	if (!ok(run_a({"ip", "link", "add", ifname_a, "type", "veth", "peer", "name", ifname_b,
		       "netns", peer_ns}),
		"ip link add veth", why))
		return false;
	const struct {
		bool a;
		const char *ifname, *addr;
	} sides[] = {{true, ifname_a, addr_a}, {false, ifname_b, addr_b}};
	for (const auto &s : sides) {
		const int ns = s.a ? ns_a_ : ns_b_;
		if (!ok(run(ns,
			    {"ip", "addr", "add", std::string(s.addr) + "/24", "dev", s.ifname}),
			"ip addr add", why) ||
		    !ok(run(ns, {"ip", "link", "set", s.ifname, "up"}), "ip link set up", why))
			return false;
	}
	return read_mac(ns_a_, ifname_a, mac_a, why) && read_mac(ns_b_, ifname_b, mac_b, why);
}

NetnsPair::~NetnsPair()
{
	// Closing the last descriptor of a private namespace destroys it and
	// the veth pair with it; named ones must be deleted.
	for (int fd : {ns_a_, ns_b_})
		if (fd >= 0)
			close(fd);
	for (const auto &name : named_)
		run(-1, {"ip", "netns", "del", name});
}

} // namespace nctest
