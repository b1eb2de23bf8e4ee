/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_TYPES_H
#define _KSIM_LINUX_TYPES_H

#include <ksim_kernel.h>

/* Maps the kernel's type names onto C types. s64 and u64 are long long rather than int64_t, so
   %lld and %llu match them even where int64_t is a long. */
typedef int8_t s8;
typedef uint8_t u8;
typedef int16_t s16;
typedef uint16_t u16;
typedef int32_t s32;
typedef uint32_t u32;
typedef long long s64;
typedef unsigned long long u64;

typedef int8_t __s8;
typedef uint8_t __u8;
typedef int16_t __s16;
typedef uint16_t __u16;
typedef int32_t __s32;
typedef uint32_t __u32;
typedef long long __s64;
typedef unsigned long long __u64;

typedef ksim_dev_t dev_t;
typedef unsigned int gfp_t;
typedef long long loff_t;
typedef int64_t time64_t;
typedef __PTRDIFF_TYPE__ ssize_t;

#endif
