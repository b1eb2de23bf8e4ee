// SPDX-License-Identifier: MIT
// inet_init and the wake-up channel, each case in a fresh child process
// (initialisation happens once per process).
#include <camutil/inet.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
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

// Where the wake-up socket used to be bound. A planted file there made
// inet_init fail for every daemon started afterwards.
std::string old_trigger_path()
{
	return "/tmp/inet_triger_" + std::to_string(getpid());
}

void noop(void *) {}
void noop_fd(int) {}
// Ends the child from the loop, which never returns.
void exit_from_loop(void *)
{
	fflush(stdout);
	_exit(0);
}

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
	auto [out, status] = in_child([] { return inet_init() == 0 && inet_init() == 0 ? 0 : 1; });
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "inetd has been initialized.\n");
}

// A daemon that closed standard input first: the loop never watches
// descriptor 0, so neither end of the wake-up channel may land there.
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

// The open descriptors, the listing's own left out.
std::set<int> open_descriptors()
{
	std::set<int> fds;
	DIR *dir = opendir("/proc/self/fd");
	while (dirent *entry = dir ? readdir(dir) : nullptr)
		if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(dir))
			fds.insert(atoi(entry->d_name));
	if (dir)
		closedir(dir);
	return fds;
}

// A command the daemon launches, or a helper it execs, must not inherit the
// channel; and a full channel must never block a registering thread.
TEST(InetInit, WakeUpChannelIsCloseOnExecAndNonBlocking)
{
	auto [out, status] = in_child([] {
		const std::set<int> before = open_descriptors();
		if (inet_init() != 0)
			return 1;
		int opened = 0;
		for (int fd : open_descriptors()) {
			if (before.count(fd))
				continue;
			++opened;
			if (!(fcntl(fd, F_GETFD) & FD_CLOEXEC) ||
			    !(fcntl(fd, F_GETFL) & O_NONBLOCK))
				return 2;
		}
		return opened == 2 ? 0 : 3;
	});
	EXPECT_EQ(status, 0);
}

// Another account may have put anything at the old path: it is nothing to
// the loop now, and left as it is.
TEST(InetInit, NothingInTmpIsUsedOrCreated)
{
	auto [out, status] = in_child([] {
		const std::string path = old_trigger_path();
		unlink(path.c_str());
		int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
		close(fd);
		const int result = inet_init();
		struct stat st;
		const bool kept = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
		unlink(path.c_str());
		if (result != 0 || !kept)
			return 1;
		// Without the planted file nothing appears either.
		return stat(path.c_str(), &st) == -1 ? 0 : 2;
	});
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "");
}

// Every descriptor below FD_SETSIZE taken: the channel's descriptor would not
// fit the loop's fd_set, so inet_init refuses it and the loop runs without.
TEST(InetInit, TriggerThatWouldNotFitTheSetIsRefused)
{
	struct rlimit limit {};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
	if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < FD_SETSIZE + 16)
		GTEST_SKIP() << "hard open-file limit " << limit.rlim_max << " too low";
	auto [out, status] = in_child([] {
		struct rlimit limit {};
		getrlimit(RLIMIT_NOFILE, &limit);
		limit.rlim_cur = FD_SETSIZE + 16;
		if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
			return 10;
		for (int fd = 3; fd < FD_SETSIZE; ++fd)
			if (fcntl(fd, F_GETFD) == -1 && dup2(STDERR_FILENO, fd) != fd)
				return 11;
		if (inet_init() != -1)
			return 1;
		// The loop still runs its timers, without touching the set.
		if (inet_add_high_precision_timer(exit_from_loop, nullptr, 10, INET_TIMER_ONCE) < 0)
			return 2;
		inet_start_loop();
		return 3;
	});
	EXPECT_EQ(status, 0);
	EXPECT_EQ(out, "trigger sock above FD_SETSIZE!\ninit timer_triger_fd error.\n");
}

} // namespace
