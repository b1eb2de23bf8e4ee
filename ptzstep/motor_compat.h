/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ptzstep: the kernel interfaces that changed between the camera's 4.19
 * kernel and current ones, in one place.
 */
#ifndef _PTZSTEP_MOTOR_COMPAT_H
#define _PTZSTEP_MOTOR_COMPAT_H

#include <linux/device.h>
#include <linux/gpio.h>
#include <linux/hrtimer.h>
#include <linux/uaccess.h>
#include <linux/version.h>

/* 5.0 dropped the direction argument of access_ok(). */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 0, 0)
#define motor_access_ok(dir, addr, size) access_ok(addr, size)
#else
#define motor_access_ok(dir, addr, size) access_ok(dir, addr, size)
#endif

/* 6.4 dropped the owner argument of class_create(). */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 4, 0)
#define motor_class_create(name) class_create(name)
#else
#define motor_class_create(name) class_create(THIS_MODULE, name)
#endif

/* 5.5 added compat_ptr_ioctl(); motor_cdev.c has its own for older ones. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 5, 0)
#define motor_compat_ptr_ioctl compat_ptr_ioctl
#endif

/* The four lines of a motor are requested and freed as one array. */
#define motor_gpio_request_array(array, num) gpio_request_array(array, num)
#define motor_gpio_free_array(array, num) gpio_free_array(array, num)

static inline void motor_hrtimer_setup(struct hrtimer *timer,
				       enum hrtimer_restart (*function)(struct hrtimer *),
				       clockid_t clock_id, enum hrtimer_mode mode)
{
	hrtimer_init(timer, clock_id, mode);
	timer->function = function;
}

#endif
