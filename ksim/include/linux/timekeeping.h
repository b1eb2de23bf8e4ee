/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_TIMEKEEPING_H
#define _KSIM_LINUX_TIMEKEEPING_H

#include <linux/ktime.h>

/* Reads the simulator's clocks as ktime_t; ktime_get_with_offset picks the boot clock for
   TK_OFFS_BOOT and gives the plain ktime_get value for the other offsets. */
enum tk_offsets {
	TK_OFFS_REAL,
	TK_OFFS_BOOT,
	TK_OFFS_TAI,
	TK_OFFS_MAX,
};

static inline ktime_t ktime_get(void)
{
	return ksim_ktime_get();
}

static inline ktime_t ktime_get_with_offset(enum tk_offsets offs)
{
	return offs == TK_OFFS_BOOT ? ksim_ktime_get_boot() : ksim_ktime_get();
}

static inline ktime_t ktime_get_boottime(void)
{
	return ktime_get_with_offset(TK_OFFS_BOOT);
}

#endif
