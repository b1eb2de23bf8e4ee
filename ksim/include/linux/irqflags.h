/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_IRQFLAGS_H
#define _KSIM_LINUX_IRQFLAGS_H
#include <linux/types.h>
/* A macro because it assigns to the caller's own variable, which is passed by name and not by
   address. */
#define local_irq_save(flags) do { (flags) = ksim_irq_save(); } while (0)
#define local_irq_restore(flags) ksim_irq_restore(flags)
#endif
