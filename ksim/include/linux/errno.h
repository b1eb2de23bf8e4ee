/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_ERRNO_H
#define _KSIM_LINUX_ERRNO_H

/* The Linux error numbers the driver and its stand-in use. */
#define EPERM 1
#define ENOENT 2
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define E2BIG 7
#define ENOEXEC 8
#define EBADF 9
#define EAGAIN 11
#define ENOMEM 12
#define EACCES 13
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define EINVAL 22
#define ENOTTY 25
#define ENOSPC 28
#define ERANGE 34
#define ENOSYS 38
#define EOPNOTSUPP 95
#define ECANCELED 125

/* Kernel-internal codes that never reach user space as such. */
#define ERESTARTSYS 512
#define ENOIOCTLCMD 515
#define EPROBE_DEFER 517

#endif
