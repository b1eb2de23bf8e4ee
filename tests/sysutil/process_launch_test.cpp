// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "scratch_dir.h"
#include "sysutil/process_launch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using camutil::sysutil::close_inherited_descriptors;

namespace {

using LaunchTest = ScratchDir;

volatile sig_atomic_t interrupts_seen = 0;

void count_interrupt(int)
{
	interrupts_seen = interrupts_seen + 1;
}

// The signal settings a test changes, put back when it ends.
class SignalState {
public:
	SignalState()
	{
		sigaction(SIGINT, nullptr, &interrupt_);
		sigaction(SIGQUIT, nullptr, &quit_);
		pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
	}
	~SignalState()
	{
		sigaction(SIGINT, &interrupt_, nullptr);
		sigaction(SIGQUIT, &quit_, nullptr);
		pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
	}

private:
	struct sigaction interrupt_ {
	}, quit_{};
	sigset_t mask_{};
};

void set_action(int signal, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	sigemptyset(&action.sa_mask);
	ASSERT_EQ(sigaction(signal, &action, nullptr), 0);
}

void (*action_of(int signal))(int)
{
	struct sigaction action {};
	sigaction(signal, nullptr, &action);
	return action.sa_handler;
}

bool blocked(int signal)
{
	sigset_t mask;
	pthread_sigmask(SIG_SETMASK, nullptr, &mask);
	return sigismember(&mask, signal) == 1;
}

// The bit of a signal in a /proc/<pid>/status mask line ("SigIgn:\t<hex>").
bool status_bit(const std::string &status, const std::string &field, int signal)
{
	const auto at = status.find(field + ":\t");
	if (at == std::string::npos)
		return false;
	const unsigned long long mask =
		std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
	return (mask >> (signal - 1)) & 1;
}

TEST_F(LaunchTest, ResultIsZeroWhateverTheCommandDoes)
{
	const char *commands[] = {"true", "exit 3", "/nonexistent/program", "kill -TERM $$"};
	for (const char *command : commands)
		EXPECT_EQ(kelt_system(command), 0) << command;
	EXPECT_EQ(kelt_system(nullptr), -1);
}

TEST_F(LaunchTest, ShellRunsTheLineAsWritten)
{
	const std::string out = path("out");
	const std::string line = "printf 'b\\na\\n' | sort > " + out + "; echo x >> " + out +
				 "; cat " + path("missing") + " 2>/dev/null || echo y >> " + out;
	ASSERT_EQ(kelt_system(line.c_str()), 0);
	EXPECT_EQ(read(out), "a\nb\nx\ny\n");
}

TEST_F(LaunchTest, ChildHasOnlyStandardDescriptors)
{
	// Descriptors a daemon might hold without close-on-exec, some high.
	std::vector<int> held;
	for (int i = 0; i < 3; ++i)
		held.push_back(open("/dev/null", O_RDONLY));
	int pipe_ends[2];
	ASSERT_EQ(pipe(pipe_ends), 0);
	held.insert(held.end(), {pipe_ends[0], pipe_ends[1], dup2(held[0], 200)});
	// One of them above a soft limit lowered since it was opened.
	struct rlimit limit {};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
	const rlim_t soft = limit.rlim_cur;
	limit.rlim_cur = 100;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

	// ls lists the shell's descriptors, not its own; the redirection is made
	// in a subshell so the shell keeps no saved copy of its output.
	const std::string out = path("fds");
	const std::string line = "(ls /proc/$$/fd) > " + out + "; true";
	const int result = kelt_system(line.c_str());
	limit.rlim_cur = soft;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
	ASSERT_EQ(result, 0);
	for (int fd : held)
		close(fd);

	std::istringstream listed(read(out));
	std::set<std::string> fds;
	for (std::string fd; listed >> fd;)
		fds.insert(fd);
	EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
}

// Each way of closing, in a child with descriptors below and above a soft
// limit lowered after they were opened: the single kernel call and the
// /proc/self/fd listing (kernels before 5.9, the camera's 4.19) close them
// all; only the last resort, without /proc, stops at the limit.
TEST(LaunchDescriptors, EveryDescriptorFromThreeUpIsClosed)
{
	using camutil::sysutil::CloseWay;
	const struct Case {
		const char *name;
		CloseWay way;
		bool above_limit_closed;
	} cases[] = {
		{"close_range", CloseWay::best, true},
		{"listing", CloseWay::listing, true},
		{"soft limit", CloseWay::up_to_soft_limit, false},
	};
	for (const Case &c : cases) {
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			// A clean start: only what the case opens is open.
			close_inherited_descriptors(CloseWay::best);
			struct rlimit limit {};
			getrlimit(RLIMIT_NOFILE, &limit);
			const int high = limit.rlim_cur > 300 ? 300 : 70;
			if (dup2(0, 70) != 70 || dup2(0, high) != high)
				_exit(100);
			limit.rlim_cur = 64;
			if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || dup2(0, 10) != 10 ||
			    dup2(0, 63) != 63)
				_exit(101);
			close_inherited_descriptors(c.way);
			int wrong = 0;
			for (int fd = 0; fd <= high; ++fd) {
				const bool open = fcntl(fd, F_GETFD) != -1;
				const bool should_be_open = fd <= 2 || ((fd == 70 || fd == high) &&
									!c.above_limit_closed);
				wrong += open != should_be_open;
			}
			_exit(wrong);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0)
			<< "descriptors wrongly open or closed: " << c.name;
	}
}

TEST_F(LaunchTest, CallerSignalSettingsComeBackAndReachTheChild)
{
	SignalState restore;
	const std::string out = path("status");
	const std::string line = "grep '^SigIgn' /proc/self/status > " + out;

	struct Case {
		void (*interrupt)(int);
		void (*quit)(int);
	} const cases[] = {
		{count_interrupt, SIG_IGN},
		{SIG_DFL, count_interrupt},
		{SIG_IGN, SIG_DFL},
	};
	for (const auto &c : cases) {
		set_action(SIGINT, c.interrupt);
		set_action(SIGQUIT, c.quit);
		sigset_t usr1;
		sigemptyset(&usr1);
		sigaddset(&usr1, SIGUSR1);
		pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
		ASSERT_FALSE(blocked(SIGCHLD));

		ASSERT_EQ(kelt_system(line.c_str()), 0);

		EXPECT_EQ(action_of(SIGINT), c.interrupt);
		EXPECT_EQ(action_of(SIGQUIT), c.quit);
		EXPECT_TRUE(blocked(SIGUSR1));
		EXPECT_FALSE(blocked(SIGCHLD));

		// The command sees the caller's dispositions, not those of the wait
		// (handlers become the default across exec). Its mask cannot be seen
		// from here: the shell clears it when it starts.
		const std::string status = read(out);
		EXPECT_EQ(status_bit(status, "SigIgn", SIGINT), c.interrupt == SIG_IGN) << status;
		EXPECT_EQ(status_bit(status, "SigIgn", SIGQUIT), c.quit == SIG_IGN) << status;
	}
}

TEST_F(LaunchTest, InterruptsAreIgnoredWhileWaiting)
{
	SignalState restore;
	set_action(SIGINT, count_interrupt);
	set_action(SIGQUIT, count_interrupt);
	interrupts_seen = 0;
	ASSERT_EQ(kelt_system("kill -INT $PPID; kill -QUIT $PPID"), 0);
	EXPECT_EQ(interrupts_seen, 0);

	// And handled again afterwards.
	raise(SIGINT);
	EXPECT_EQ(interrupts_seen, 1);
}

} // namespace
