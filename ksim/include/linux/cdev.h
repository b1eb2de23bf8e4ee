/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_CDEV_H
#define _KSIM_LINUX_CDEV_H

#include <linux/types.h>
#include <linux/fs.h>

/* Forwards the life of a character device to the simulator: cdev_init ties the operations to the
   record, cdev_add publishes it under its numbers and can fail, and cdev_del withdraws it. */
static inline void cdev_init(struct cdev *cdev,
			     const struct file_operations *fops)
{
	ksim_cdev_init(cdev, fops);
}

static inline int cdev_add(struct cdev *p, dev_t dev, unsigned int count)
{
	return ksim_cdev_add(p, dev, count);
}

static inline void cdev_del(struct cdev *p)
{
	ksim_cdev_del(p);
}

#endif
