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

	// ls lists the shell's descriptors, not its own; the redirection is made
	// in a subshell so the shell keeps no saved copy of its output.
	const std::string out = path("fds");
	const std::string line = "(ls /proc/$$/fd) > " + out + "; true";
	ASSERT_EQ(kelt_system(line.c_str()), 0);
	for (int fd : held)
		close(fd);

	std::istringstream listed(read(out));
	std::set<std::string> fds;
	for (std::string fd; listed >> fd;)
		fds.insert(fd);
	EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
}

// Both ways of closing, the single kernel call and the loop that kernels
// before 5.9 need: everything from 3 up to the soft limit, nothing above it.
TEST(LaunchDescriptors, ClosedUpToTheSoftLimit)
{
	for (bool allow_close_range : {true, false}) {
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			const int above = dup2(0, 70);
			struct rlimit limit {};
			getrlimit(RLIMIT_NOFILE, &limit);
			limit.rlim_cur = 64;
			if (above != 70 || setrlimit(RLIMIT_NOFILE, &limit) != 0 ||
			    dup2(0, 10) != 10 || dup2(0, 63) != 63)
				_exit(100);
			close_inherited_descriptors(allow_close_range);
			int wrong = 0;
			for (int fd = 0; fd <= 70; ++fd) {
				const bool open = fcntl(fd, F_GETFD) != -1;
				const bool should_be_open = fd <= 2 || fd == 70;
				wrong += open != should_be_open;
			}
			_exit(wrong);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0)
			<< "descriptors wrongly open or closed, close_range " << allow_close_range;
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
