/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_MUTEX_H
#define _KSIM_LINUX_MUTEX_H

#include <linux/types.h>

/* Maps the kernel's mutex calls onto the simulator's; the lock class key is accepted to keep the
   kernel's signature and then ignored. */
struct lock_class_key {
	int unused;
};

static inline void __mutex_init(struct mutex *lock, const char *name,
				struct lock_class_key *key)
{
	(void)key;
	ksim_mutex_init(lock, name);
}

/* The static key gives each call site its own object, and #mutex passes the argument's source text
   as the lock's name. */
#define mutex_init(mutex) \
	do { static struct lock_class_key __key; \
	     __mutex_init((mutex), #mutex, &__key); } while (0)

static inline void mutex_lock(struct mutex *lock)
{
	ksim_mutex_lock(lock);
}

static inline void mutex_unlock(struct mutex *lock)
{
	ksim_mutex_unlock(lock);
}

static inline int mutex_is_locked(struct mutex *lock)
{
	return ksim_mutex_is_locked(lock);
}

static inline void mutex_destroy(struct mutex *lock)
{
	(void)lock;
}

#endif
