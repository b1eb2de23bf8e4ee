/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_WORKQUEUE_H
#define _KSIM_LINUX_WORKQUEUE_H

#include <linux/types.h>
#include <linux/string.h>

/* Routes the kernel's work calls to the simulator: schedule_work, queue_work and queue_work_on all
   end in ksim_queue_work, which receives the item alone, so the choice of CPU or queue has no
   effect. INIT_WORK must come before the first of them. */
#define WORK_CPU_UNBOUND 1

extern struct workqueue_struct *system_wq;

/* Clears the whole item, including its pending flag, so it must not be applied to work that is
   queued or running. */
#define INIT_WORK(_work, _func) \
	do { memset((_work), 0, sizeof(*(_work))); (_work)->func = (_func); } while (0)

static inline bool queue_work_on(int cpu, struct workqueue_struct *wq,
				 struct work_struct *work)
{
	(void)cpu;
	(void)wq;
	return ksim_queue_work(work);
}

static inline bool queue_work(struct workqueue_struct *wq,
			      struct work_struct *work)
{
	return queue_work_on(WORK_CPU_UNBOUND, wq, work);
}

static inline bool schedule_work(struct work_struct *work)
{
	return queue_work(system_wq, work);
}

static inline bool flush_work(struct work_struct *work)
{
	return ksim_flush_work(work);
}

static inline bool cancel_work_sync(struct work_struct *work)
{
	return ksim_cancel_work_sync(work);
}

/* Reads the item's flag directly, while work_busy asks the simulator. */
static inline bool work_pending(const struct work_struct *work)
{
	return work->pending;
}

static inline unsigned int work_busy(struct work_struct *work)
{
	return ksim_work_busy(work);
}

#endif
