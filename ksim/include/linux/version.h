/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_VERSION_H
#define _KSIM_LINUX_VERSION_H
/* The user-space stand-in offers the interfaces of the target kernel. */
#define KERNEL_VERSION(a, b, c) (((a) << 16) + ((b) << 8) + (c))
#define LINUX_VERSION_CODE KERNEL_VERSION(4, 19, 0)
#endif
