/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_WAIT_H
#define _KSIM_LINUX_WAIT_H

#include <linux/types.h>
#include <linux/errno.h>

typedef struct wait_queue_head wait_queue_head_t;

#define init_waitqueue_head(wq) ksim_init_waitqueue_head(wq)
/* Takes the queue's spinlock_t: not in hard-interrupt context. */
#define wake_up(wq) ksim_wake_up(wq)

/* As the kernel orders it: the condition, then a signal, then sleep. */
#define __ksim_wait_event(wq, condition, state) \
	({ \
		int __ret = 0; \
		while (!(condition)) { \
			if (ksim_signal_pending_state(state)) { \
				__ret = -ERESTARTSYS; \
				break; \
			} \
			ksim_wait_on(&(wq), #condition, state); \
		} \
		__ret; \
	})

#define wait_event(wq, condition) \
	((void)__ksim_wait_event(wq, condition, KSIM_WAIT_UNINTERRUPTIBLE))
#define wait_event_idle(wq, condition) wait_event(wq, condition)
#define wait_event_killable(wq, condition) \
	__ksim_wait_event(wq, condition, KSIM_WAIT_KILLABLE)
#define wait_event_interruptible(wq, condition) \
	__ksim_wait_event(wq, condition, KSIM_WAIT_INTERRUPTIBLE)

#endif
