/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_SLAB_H
#define _KSIM_LINUX_SLAB_H

#include <linux/types.h>

/* Allocation wrappers over one simulator call, whose second argument is 1 for kzalloc and 0 for
   kmalloc; the flags are ignored. */
#define GFP_KERNEL 0x01u
#define GFP_ATOMIC 0x02u

static inline void *kmalloc(size_t size, gfp_t flags)
{
	(void)flags;
	return ksim_kmalloc(size, 0);
}

static inline void *kzalloc(size_t size, gfp_t flags)
{
	(void)flags;
	return ksim_kmalloc(size, 1);
}

static inline void kfree(const void *ptr)
{
	ksim_kfree(ptr);
}

#endif
