/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_HRTIMER_H
#define _KSIM_LINUX_HRTIMER_H

#include <linux/types.h>
#include <linux/ktime.h>
#include <linux/timekeeping.h>

/* Lets driver code written against the kernel's hrtimer interface run on the simulator's timers.
   Starting, cancelling and forwarding go through thin wrappers to the ksim functions, while the
   state queries read the fields of the timer itself. */
typedef int clockid_t;

#define CLOCK_REALTIME 0
#define CLOCK_MONOTONIC 1
#define CLOCK_BOOTTIME 7

/* A timer not in a HARD mode expires in a thread on PREEMPT_RT. */
enum hrtimer_mode {
	HRTIMER_MODE_ABS = 0x00,
	HRTIMER_MODE_REL = 0x01,
	HRTIMER_MODE_HARD = KSIM_HRTIMER_MODE_HARD,
	HRTIMER_MODE_ABS_HARD = HRTIMER_MODE_ABS | HRTIMER_MODE_HARD,
	/* Modes combine as bits: relative (0x01) with hard expiry (0x08) gives 0x09. */
	HRTIMER_MODE_REL_HARD = HRTIMER_MODE_REL | HRTIMER_MODE_HARD,
};

static inline void hrtimer_init(struct hrtimer *timer, clockid_t which_clock,
				enum hrtimer_mode mode)
{
	ksim_hrtimer_init(timer, which_clock, mode);
}

static inline void hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim,
					  u64 range_ns,
					  const enum hrtimer_mode mode)
{
	(void)range_ns;
	/* The slack range is dropped, so only the expiry and the mode reach the simulator. */
	ksim_hrtimer_start(timer, tim, mode);
}

static inline void hrtimer_start(struct hrtimer *timer, ktime_t tim,
				 const enum hrtimer_mode mode)
{
	hrtimer_start_range_ns(timer, tim, 0, mode);
}

static inline int hrtimer_cancel(struct hrtimer *timer)
{
	return ksim_hrtimer_cancel(timer);
}

static inline int hrtimer_try_to_cancel(struct hrtimer *timer)
{
	/* Takes the same path as hrtimer_cancel, so both answer alike for the same timer state. */
	return ksim_hrtimer_cancel(timer);
}

static inline ktime_t hrtimer_cb_get_time(struct hrtimer *timer)
{
	(void)timer;
	return ksim_ktime_get();
}

static inline u64 hrtimer_forward(struct hrtimer *timer, ktime_t now,
				  ktime_t interval)
{
	return ksim_hrtimer_forward(timer, now, interval);
}

static inline u64 hrtimer_forward_now(struct hrtimer *timer, ktime_t interval)
{
	return hrtimer_forward(timer, hrtimer_cb_get_time(timer), interval);
}

static inline bool hrtimer_is_queued(struct hrtimer *timer)
{
	return timer->queued;
}

static inline bool hrtimer_active(const struct hrtimer *timer)
{
	/* Counts a timer whose callback is running as active even when it is not queued. */
	return timer->queued || timer->running;
}

static inline ktime_t hrtimer_get_expires(const struct hrtimer *timer)
{
	return timer->expires;
}

#endif
