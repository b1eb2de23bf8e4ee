/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_FS_H
#define _KSIM_LINUX_FS_H

#include <linux/types.h>
#include <linux/kdev_t.h>

/* Device-number reservation and file-mode bits for character drivers; a reserved range is given
   back with the same first number and count. */
typedef unsigned int fmode_t;

/* Separate bits: a file opened for both has mode 3, so test each with & and not by equality. */
#define FMODE_READ 0x1u
#define FMODE_WRITE 0x2u

static inline int register_chrdev_region(dev_t from, unsigned int count,
					 const char *name)
{
	return ksim_register_chrdev_region(from, count, name);
}

static inline void unregister_chrdev_region(dev_t from, unsigned int count)
{
	ksim_unregister_chrdev_region(from, count);
}

static inline unsigned int iminor(const struct inode *inode)
{
	return MINOR(inode->i_rdev);
}

#endif
