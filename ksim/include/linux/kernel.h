/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_KERNEL_H
#define _KSIM_LINUX_KERNEL_H

#include <limits.h>
#include <linux/types.h>
#include <linux/compiler.h>
#include <linux/printk.h>
#include <linux/bug.h>

/* Helper macros for 16-bit limits, array lengths, member-to-container pointers and comparisons;
   the statement-expression forms copy their arguments into locals, so an argument with side
   effects runs once. */
#define S16_MAX ((s16)0x7fff)
#define S16_MIN ((s16)(-S16_MAX - 1))

#define ARRAY_SIZE(arr) (sizeof(arr) / sizeof((arr)[0]))

#define container_of(ptr, type, member) \
	((type *)((char *)(ptr) - offsetof(type, member)))

/* Comparing the two addresses makes the compiler warn when x and y differ in type; min_t converts
   both to one named type instead. */
#define min(x, y) ({ __typeof__(x) _x = (x); __typeof__(y) _y = (y); \
	(void)(&_x == &_y); _x < _y ? _x : _y; })
#define max(x, y) ({ __typeof__(x) _x = (x); __typeof__(y) _y = (y); \
	(void)(&_x == &_y); _x > _y ? _x : _y; })
#define min_t(type, x, y) ({ type _x = (x); type _y = (y); _x < _y ? _x : _y; })
#define max_t(type, x, y) ({ type _x = (x); type _y = (y); _x > _y ? _x : _y; })
#define clamp_t(type, val, lo, hi) min_t(type, max_t(type, val, lo), hi)
#define swap(a, b) \
	do { __typeof__(a) _t = (a); (a) = (b); (b) = _t; } while (0)
#define abs(x) ({ long _a = (long)(x); _a < 0 ? -_a : _a; })

#endif
