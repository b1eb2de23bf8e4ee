/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_KTIME_H
#define _KSIM_LINUX_KTIME_H

#include <linux/types.h>
#include <linux/time64.h>

/* Time is one count of nanoseconds, so conversions are casts and adding or subtracting is plain
   integer arithmetic. */
typedef ksim_ktime_t ktime_t;

static inline ktime_t ns_to_ktime(u64 ns)
{
	return (ktime_t)ns;
}

static inline s64 ktime_to_ns(ktime_t kt)
{
	return kt;
}

static inline ktime_t ktime_set(s64 secs, unsigned long nsecs)
{
	return secs * NSEC_PER_SEC + (s64)nsecs;
}

#define ktime_add_ns(kt, nsval) ((kt) + (s64)(nsval))
#define ktime_sub(a, b) ((a) - (b))

static inline s64 ktime_to_ms(ktime_t kt)
{
	/* The remainder is dropped, not rounded: 1999999 ns gives 1 ms. */
	return kt / NSEC_PER_MSEC;
}

#endif
