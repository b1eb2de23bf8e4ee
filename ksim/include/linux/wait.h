/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_WAIT_H
#define _KSIM_LINUX_WAIT_H

#include <linux/types.h>

typedef struct wait_queue_head wait_queue_head_t;

#define init_waitqueue_head(wq) ksim_init_waitqueue_head(wq)
#define wake_up(wq) ksim_wake_up(wq)

/* Simulated threads get no signals: the interruptible wait never fails. */
#define wait_event(wq, condition) \
	do { \
		while (!(condition)) \
			ksim_wait_on(&(wq), #condition); \
	} while (0)
#define wait_event_idle(wq, condition) wait_event(wq, condition)
#define wait_event_interruptible(wq, condition) \
	({ wait_event(wq, condition); 0; })

#endif
