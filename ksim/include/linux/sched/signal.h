/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_SCHED_SIGNAL_H
#define _KSIM_LINUX_SCHED_SIGNAL_H

#include <linux/types.h>

/* Only the calling thread's own signals can be asked about. */
struct task_struct;
#define current ((struct task_struct *)0)

#define signal_pending(task) \
	((void)(task), ksim_signal_pending_state(KSIM_WAIT_INTERRUPTIBLE))
#define fatal_signal_pending(task) \
	((void)(task), ksim_signal_pending_state(KSIM_WAIT_KILLABLE))

#endif
