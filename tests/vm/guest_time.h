// SPDX-License-Identifier: MIT
/* Time helpers of the guest test programs (one translation unit each). */
#ifndef TESTS_VM_GUEST_TIME_H
#define TESTS_VM_GUEST_TIME_H

#include <errno.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#define MS 1000000LL /* nanoseconds */

/* CLOCK_MONOTONIC, the clock of the test chip's change times. */
static inline int64_t now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* Sleeps the whole time, signals or not. */
static inline void sleep_ms(int ms)
{
	struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000};

	while (nanosleep(&ts, &ts) && errno == EINTR) {
	}
}

/* Waits up to MS_LEFT for child PID; its wait status, or -1 if it still runs. */
static inline int reap_within(pid_t pid, int ms_left)
{
	int status;

	for (; ms_left > 0; ms_left -= 5) {
		if (waitpid(pid, &status, WNOHANG) == pid)
			return status;
		sleep_ms(5);
	}
	return -1;
}

#endif
