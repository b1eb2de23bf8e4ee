/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_DEVICE_H
#define _KSIM_LINUX_DEVICE_H

#include <stdio.h>
#include <linux/types.h>
#include <linux/err.h>
#include <linux/module.h>

/* Typed wrappers over the simulator's void pointer handles for device classes and the nodes
   created in them. Both types stay opaque, and using class as a name makes this header C only. A
   node is found again by its class and device number, not by the pointer device_create returned. */
struct class;
struct device;

static inline struct class *class_create(struct module *owner,
					 const char *name)
{
	return (struct class *)ksim_class_create(owner, name);
}

static inline void class_destroy(struct class *cls)
{
	ksim_class_destroy(cls);
}

__attribute__((format(printf, 5, 6)))
static inline struct device *device_create(struct class *cls,
					   struct device *parent, dev_t devt,
					   void *drvdata, const char *fmt, ...)
{
	/* Names are cut to 63 characters plus the terminator. The buffer lives only for this call, so
	   the receiver must copy a name it wants to keep. */
	char name[64];
	va_list args;

	va_start(args, fmt);
	vsnprintf(name, sizeof(name), fmt, args);
	va_end(args);
	return (struct device *)ksim_device_create(cls, parent, devt, drvdata,
						   name);
}

static inline void device_destroy(struct class *cls, dev_t devt)
{
	ksim_device_destroy(cls, devt);
}

#endif
