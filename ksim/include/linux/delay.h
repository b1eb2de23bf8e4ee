/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_DELAY_H
#define _KSIM_LINUX_DELAY_H
#include <linux/types.h>
/* Hands the sleep to the simulator's scheduler; as in the kernel, only callers that may block can
   use it. */
static inline void msleep(unsigned int msecs)
{
	ksim_msleep(msecs);
}
#endif
