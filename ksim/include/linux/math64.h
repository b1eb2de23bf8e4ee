/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_MATH64_H
#define _KSIM_LINUX_MATH64_H
#include <linux/types.h>
/* Signed 64-bit division that truncates toward zero; the divisor must not be zero. */
static inline s64 div64_s64(s64 dividend, s64 divisor)
{
	return dividend / divisor;
}
#endif
