/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_COMPILER_H
#define _KSIM_LINUX_COMPILER_H

#define __user
#define __iomem
#define __force
#define __must_check __attribute__((warn_unused_result))
#define __maybe_unused __attribute__((unused))
#define __always_unused __attribute__((unused))
#define __printf(a, b) __attribute__((format(printf, a, b)))
/* The double negation turns any true value into 1, the value expected: without it likely(x & 4)
   would compare 4 with 1 and hint the wrong way. */
#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

/* The volatile access makes the compiler really load each time instead of reusing an earlier
   value; it does not order other memory accesses. */
#define READ_ONCE(x) (*(const volatile __typeof__(x) *)&(x))
#define WRITE_ONCE(x, val) \
	do { *(volatile __typeof__(x) *)&(x) = (val); } while (0)

#endif
