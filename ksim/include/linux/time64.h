/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_TIME64_H
#define _KSIM_LINUX_TIME64_H

#include <linux/types.h>

/* Time unit constants, and the split of a nanosecond count into seconds and a non-negative
   remainder. */
#define MSEC_PER_SEC 1000L
#define NSEC_PER_MSEC 1000000L
#define NSEC_PER_SEC 1000000000L

struct timespec64 {
	time64_t tv_sec;
	long tv_nsec;
};

static inline struct timespec64 ns_to_timespec64(const s64 nsec)
{
	struct timespec64 ts = { 0, 0 };
	s64 rem;

	if (!nsec)
		return ts;
	ts.tv_sec = nsec / NSEC_PER_SEC;
	rem = nsec % NSEC_PER_SEC;
	/* A C remainder takes the dividend's sign, so borrow one second: -1 ns becomes -1 s plus
	   999999999 ns. */
	if (rem < 0) {
		ts.tv_sec--;
		rem += NSEC_PER_SEC;
	}
	ts.tv_nsec = (long)rem;
	return ts;
}

#endif
