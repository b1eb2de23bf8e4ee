/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_IRQ_WORK_H
#define _KSIM_LINUX_IRQ_WORK_H

#include <linux/types.h>

/* Maps the kernel's irq_work names one to one onto the simulator's own functions. */
#define init_irq_work(work, fn) ksim_init_irq_work(work, fn)
#define irq_work_queue(work) ksim_irq_work_queue(work)
#define irq_work_sync(work) ksim_irq_work_sync(work)

#endif
