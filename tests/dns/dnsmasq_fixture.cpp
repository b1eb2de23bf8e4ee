// SPDX-License-Identifier: MIT
#include "tests/dns/dnsmasq_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/dns/reply_builder.h"

namespace dnstest {

namespace {

// one.test: 1 A, three.test: 3, nine.test: 9, alias1 -> alias2 -> three.test.
const char *const kConfig = "port=53\n"
			    "listen-address=127.0.0.10\n"
			    "bind-interfaces\n"
			    "no-resolv\n"
			    "no-hosts\n"
			    "no-poll\n"
			    "pid-file=\n"
			    // Its own records go out with TTL 0 unless told: a real zone has one.
			    "local-ttl=300\n"
			    "local=/test/\n"
			    "host-record=one.test,10.1.0.1\n"
			    "host-record=three.test,10.3.0.1\n"
			    "host-record=three.test,10.3.0.2\n"
			    "host-record=three.test,10.3.0.3\n"
			    "host-record=nine.test,10.9.0.1\n"
			    "host-record=nine.test,10.9.0.2\n"
			    "host-record=nine.test,10.9.0.3\n"
			    "host-record=nine.test,10.9.0.4\n"
			    "host-record=nine.test,10.9.0.5\n"
			    "host-record=nine.test,10.9.0.6\n"
			    "host-record=nine.test,10.9.0.7\n"
			    "host-record=nine.test,10.9.0.8\n"
			    "host-record=nine.test,10.9.0.9\n"
			    "cname=alias1.test,alias2.test\n"
			    "cname=alias2.test,three.test\n";

// The first executable path in the list wins; null tells start() that there is nothing to run.
const char *find_dnsmasq()
{
	for (const char *path : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"})
		if (access(path, X_OK) == 0)
			return path;
	return nullptr;
}

bool answers()
{
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	// Reply serves as a query here: no answers are added, and flags 0x0100 leave the response bit
	// clear and ask for recursion.
	Reply probe(0x4242, "one.test", 0x0100);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(53);
	to.sin_addr.s_addr = ip(kDnsmasqAddr);
	sendto(fd, probe.bytes.data(), probe.bytes.size(), 0, reinterpret_cast<sockaddr *>(&to),
	       sizeof to);
	pollfd p{fd, POLLIN, 0};
	// Whatever datagram arrives within 200 ms counts as an answer; its contents are not looked at.
	bool ok = poll(&p, 1, 200) == 1;
	close(fd);
	return ok;
}

} // namespace

bool Dnsmasq::start(std::string *why)
{
	const char *binary = find_dnsmasq();
	if (binary == nullptr) {
		*why = "dnsmasq is not installed (Debian package dnsmasq-base)";
		return false;
	}
	// mkdtemp() writes the final name over the X's, so this must be a writable array and not a
	// pointer to a literal.
	char tmpl[] = "/tmp/camutil-dnsmasq-XXXXXX";
	if (mkdtemp(tmpl) == nullptr) {
		*why = "mkdtemp failed";
		return false;
	}
	// Set once the directory exists: from here on the destructor cleans up, also when a later step
	// fails.
	dir_ = tmpl;
	std::string conf = dir_ + "/dnsmasq.conf";
	std::string log = dir_ + "/dnsmasq.log";
	FILE *f = std::fopen(conf.c_str(), "w");
	if (f == nullptr) {
		*why = "cannot write " + conf;
		return false;
	}
	std::fputs(kConfig, f);
	std::fclose(f);

	// Both arguments are built before the fork, so the child has nothing left to allocate.
	std::string conf_arg = "--conf-file=" + conf;
	std::string log_arg = "--log-facility=" + log;
	pid_ = fork();
	if (pid_ == 0) {
		// The setting survives the exec, but the signal is tied to the thread that forked: call
		// start() from a thread that lives as long as the server is needed.
		prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a crashed test
		int devnull = open("/dev/null", O_RDWR);
		dup2(devnull, 0);
		dup2(devnull, 1);
		dup2(devnull, 2);
		// -d: no fork and no change of user, which a user namespace with
		// setgroups denied would refuse.
		execl(binary, "dnsmasq", "-d", conf_arg.c_str(), log_arg.c_str(),
		      static_cast<char *>(nullptr));
		// Reached when the exec fails. The parent sees it as an early exit, and _exit() skips the
		// exit handlers copied from the test process.
		_exit(127);
	}
	if (pid_ < 0) {
		*why = "fork failed";
		return false;
	}
	// A turn takes at most about 250 ms, 200 for the probe and 50 for the pause, so a server that
	// comes up is noticed quickly.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (std::chrono::steady_clock::now() < deadline) {
		if (answers())
			return true;
		int status;
		if (waitpid(pid_, &status, WNOHANG) == pid_) {
			// The child has been reaped and its number may be reused, so the destructor must not
			// signal it.
			pid_ = -1;
			*why = "dnsmasq exited at start; see " + log;
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	*why = "dnsmasq did not answer within 10 s; see " + log;
	return false;
}

Dnsmasq::~Dnsmasq()
{
	if (pid_ > 0) {
		kill(pid_, SIGTERM);
		// Waits for the server to end, so no zombie is left and its files are no longer in use
		// when they are removed.
		waitpid(pid_, nullptr, 0);
	}
	if (!dir_.empty()) {
		std::remove((dir_ + "/dnsmasq.conf").c_str());
		std::remove((dir_ + "/dnsmasq.log").c_str());
		// rmdir() needs an empty directory, hence the files go first.
		rmdir(dir_.c_str());
	}
}

} // namespace dnstest
