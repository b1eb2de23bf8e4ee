// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "base/mutex_guard.h"
#include "sysutil/process_launch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace camutil::sysutil {

namespace {

// SIGINT and SIGQUIT are process-wide: with several calls at once the first
// one in saves the caller's actions and the last one out puts them back, so
// no call can save (and later restore) another call's SIG_IGN.
pthread_mutex_t interrupt_lock = PTHREAD_MUTEX_INITIALIZER;
int calls_in_progress = 0;
struct sigaction saved_interrupt, saved_quit;

void ignore_interrupts()
{
	camutil::MutexGuard lock(interrupt_lock);
	if (calls_in_progress++ > 0)
		return;
	struct sigaction ignore {};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	sigaction(SIGINT, &ignore, &saved_interrupt);
	sigaction(SIGQUIT, &ignore, &saved_quit);
}

void restore_interrupts()
{
	camutil::MutexGuard lock(interrupt_lock);
	if (--calls_in_progress > 0)
		return;
	sigaction(SIGINT, &saved_interrupt, nullptr);
	sigaction(SIGQUIT, &saved_quit, nullptr);
}

// A /proc/self/fd entry's name as a descriptor, or -1 for "." and "..".
int descriptor_number(const char *name)
{
	if (*name < '0' || *name > '9')
		return -1;
	int fd = 0;
	for (; *name >= '0' && *name <= '9'; ++name)
		fd = fd * 10 + (*name - '0');
	return fd;
}

// The child of a threaded process may only make system calls: opendir and
// readdir allocate, and another thread may have held the allocator's lock at
// the fork. So the directory is read with getdents64 into the stack.
bool close_listed_descriptors()
{
	const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0)
		return false;
	// Records of the kernel's linux_dirent64 layout, which is glibc's dirent64.
	alignas(dirent64) char records[2048];
	long got;
	while ((got = syscall(SYS_getdents64, dir, records, sizeof(records))) > 0) {
		for (long at = 0; at < got;) {
			const auto *entry = reinterpret_cast<const dirent64 *>(records + at);
			at += entry->d_reclen;
			const int fd = descriptor_number(entry->d_name);
			// Closing while listing is safe: the kernel lists by number,
			// and only numbers already listed go.
			if (fd >= 3 && fd != dir)
				close(fd);
		}
	}
	close(dir);
	return got == 0;
}

// Without /proc: as far as the soft limit goes. A descriptor above a limit
// lowered after it was opened stays open then.
void close_up_to_soft_limit()
{
	struct rlimit limit {};
	unsigned int end = 1024;
	if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
		end = limit.rlim_cur > static_cast<rlim_t>(INT_MAX)
			      ? static_cast<unsigned int>(INT_MAX)
			      : static_cast<unsigned int>(limit.rlim_cur);
	for (unsigned int fd = 3; fd < end; ++fd)
		close(static_cast<int>(fd));
}

[[noreturn]] void run_shell(const char *command, const sigset_t &caller_mask)
{
	// The child gets the caller's own settings, not the ones of the wait.
	// The saved actions cannot change while this call counts as in progress.
	sigaction(SIGINT, &saved_interrupt, nullptr);
	sigaction(SIGQUIT, &saved_quit, nullptr);
	sigprocmask(SIG_SETMASK, &caller_mask, nullptr);
	close_inherited_descriptors();
	execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
	_exit(127);
}

} // namespace

void close_inherited_descriptors(CloseWay way)
{
#ifdef SYS_close_range
	if (way == CloseWay::best && syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
		return;
#endif
	if (way != CloseWay::up_to_soft_limit && close_listed_descriptors())
		return;
	close_up_to_soft_limit();
}

} // namespace camutil::sysutil

using namespace camutil::sysutil;

extern "C" {

int kelt_system(const char *command)
{
	if (!command)
		return -1;

	sigset_t child_signal, caller_mask;
	sigemptyset(&child_signal);
	sigaddset(&child_signal, SIGCHLD);
	pthread_sigmask(SIG_BLOCK, &child_signal, &caller_mask);
	ignore_interrupts();

	const pid_t pid = fork();
	if (pid == 0)
		run_shell(command, caller_mask);

	if (pid > 0) {
		while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
		}
	}

	restore_interrupts();
	pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
	return pid < 0 ? -1 : 0;
}

} // extern "C"
