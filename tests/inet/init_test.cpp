// SPDX-License-Identifier: MIT
// inet_init and the wake-up socket, each case in a fresh child process
// (initialisation happens once per process).
#include <camutil/inet.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Runs body in a child and returns what it printed and its exit status.
std::pair<std::string, int> in_child(const std::function<int()> &body)
{
	int pipe_fds[2];
	EXPECT_EQ(pipe(pipe_fds), 0);
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(pipe_fds[1], STDOUT_FILENO);
		close(pipe_fds[0]);
		int status = body();
		fflush(stdout);
		_exit(status);
	}
	close(pipe_fds[1]);
	std::string out;
	char buffer[256];
	ssize_t n;
	while ((n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0)
		out.append(buffer, static_cast<size_t>(n));
	close(pipe_fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return {out, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

std::string trigger_path()
{
	return "/tmp/inet_triger_" + std::to_string(getpid());
}

void noop(void *) {}
void noop_fd(int) {}

TEST(InetInit, RegistrationsBeforeInitAreRefused)
{
	auto [out, status] = in_child([] {
		if (inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_ONCE) != -1)
			return 1;
		if (inet_add_socket(3, noop_fd, nullptr, nullptr) != -1)
			return 2;
		if (inet_del_timer(0) != -1 || inet_del_socket(0) != -1)
			return 3;
		return 0;
	});
	EXPECT_EQ(status, 0);
}

TEST(InetInit, SecondCallSaysSoAndSucceeds)
{
	auto [out, status] = in_child([] {
		if (inet_init() != 0 || inet_init() != 0)
			return 1;
		struct stat st;
		return stat(trigger_path().c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? 0 : 2;
	});
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "inetd has been initialized.\n");
}

// A daemon that closed standard input first: the loop never watches
// descriptor 0, so the trigger socket must not land there.
TEST(InetInit, TriggerSocketIsNeverDescriptorZero)
{
	auto [out, status] = in_child([] {
		close(STDIN_FILENO);
		if (inet_init() != 0)
			return 1;
		return fcntl(STDIN_FILENO, F_GETFD) == -1 ? 0 : 2;
	});
	EXPECT_EQ(status, 0);
}

TEST(InetInit, StaleSocketFromAnEarlierProcessIsReplaced)
{
	auto [out, status] = in_child([] {
		// An earlier process with our pid left its socket file behind (one
		// may really have: start from our own).
		unlink(trigger_path().c_str());
		int old = socket(AF_UNIX, SOCK_DGRAM, 0);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, trigger_path().c_str(), sizeof(address.sun_path) - 1);
		if (bind(old, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
			return 1;
		close(old);
		return inet_init() == 0 ? 0 : 2;
	});
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "");
}

TEST(InetInit, SomethingElseAtThePathIsLeftAloneAndInitFails)
{
	auto [out, status] = in_child([] {
		const std::string path = trigger_path();
		unlink(path.c_str());
		int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
		close(fd);
		int result = inet_init();
		struct stat st;
		bool kept = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
		unlink(path.c_str());
		// Without a wake-up socket timers still register.
		if (inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_ONCE) < 0)
			return 3;
		return result == -1 && kept ? 0 : 1;
	});
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "udp set bind socket failed!\ninit timer_triger_fd error.\n");
}

} // namespace
