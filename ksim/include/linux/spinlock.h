/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_SPINLOCK_H
#define _KSIM_LINUX_SPINLOCK_H

#include <linux/types.h>

/* Taking one twice never returns on one processor: ksim stops there. Only a
 * raw one may be taken in hard-interrupt context (it would sleep on RT). */
typedef struct spinlock spinlock_t;
typedef struct raw_spinlock raw_spinlock_t;

#define spin_lock_init(lock) ksim_spin_lock_init(lock, 0)
#define spin_lock(lock) ksim_spin_lock(lock)
#define spin_unlock(lock) ksim_spin_unlock(lock)
#define spin_lock_irqsave(lock, flags) \
	do { (flags) = ksim_irq_save(); ksim_spin_lock(lock); } while (0)
#define spin_unlock_irqrestore(lock, flags) \
	do { ksim_spin_unlock(lock); ksim_irq_restore(flags); } while (0)

#define raw_spin_lock_init(l) ksim_spin_lock_init(&(l)->lock, 1)
#define raw_spin_lock(l) ksim_spin_lock(&(l)->lock)
#define raw_spin_unlock(l) ksim_spin_unlock(&(l)->lock)
#define raw_spin_lock_irqsave(l, flags) \
	do { (flags) = ksim_irq_save(); ksim_spin_lock(&(l)->lock); } while (0)
#define raw_spin_unlock_irqrestore(l, flags) \
	do { ksim_spin_unlock(&(l)->lock); ksim_irq_restore(flags); } while (0)

#endif
