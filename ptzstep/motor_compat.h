/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ptzstep: the kernel interfaces that changed between the camera's 4.19
 * kernel and current ones, in one place.
 */
#ifndef _PTZSTEP_MOTOR_COMPAT_H
#define _PTZSTEP_MOTOR_COMPAT_H

#include <linux/device.h>
#include <linux/fs.h>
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

/*
 * The four lines of a motor are requested and freed as one array. 6.10
 * dropped gpio_request_array() and gpio_free_array(); struct gpio and
 * gpio_request_one() stayed, so later kernels get the same loop here: all
 * lines or none (those already requested are freed again on failure).
 */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 10, 0)
static inline int motor_gpio_request_array(const struct gpio *array, size_t num)
{
	size_t i;
	int ret;

	for (i = 0; i < num; i++) {
		ret = gpio_request_one(array[i].gpio, array[i].flags, array[i].label);
		if (ret) {
			while (i--)
				gpio_free(array[i].gpio);
			return ret;
		}
	}
	return 0;
}

static inline void motor_gpio_free_array(const struct gpio *array, size_t num)
{
	size_t i;

	for (i = 0; i < num; i++)
		gpio_free(array[i].gpio);
}
#else
#define motor_gpio_request_array(array, num) gpio_request_array(array, num)
#define motor_gpio_free_array(array, num) gpio_free_array(array, num)
#endif

/* 6.13 added hrtimer_setup(); 6.15 dropped hrtimer_init(). */
static inline void motor_hrtimer_setup(struct hrtimer *timer,
				       enum hrtimer_restart (*function)(struct hrtimer *),
				       clockid_t clock_id, enum hrtimer_mode mode)
{
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 13, 0)
	hrtimer_setup(timer, function, clock_id, mode);
#else
	hrtimer_init(timer, clock_id, mode);
	timer->function = function;
#endif
}

/*
 * 5.4 added the HARD modes, which keep a timer's expiry in hard-interrupt
 * context on PREEMPT_RT too (it would run in a thread there otherwise).
 * Before them every timer not asked to be soft expires there anyway.
 */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 4, 0)
#define MOTOR_HRTIMER_MODE_REL HRTIMER_MODE_REL_HARD
#else
#define MOTOR_HRTIMER_MODE_REL HRTIMER_MODE_REL
#endif

/*
 * For file_operations.compat_ioctl: the records are laid out alike for 32-
 * and 64-bit callers and the argument is a pointer (or unused), so a 32-bit
 * caller's value only needs compat_ptr(). 5.5 added compat_ptr_ioctl() for
 * exactly that (NULL without CONFIG_COMPAT); before it, the same here.
 */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(5, 5, 0)
#define motor_compat_ioctl compat_ptr_ioctl
#elif defined(CONFIG_COMPAT)
#include <linux/compat.h>

static inline long motor_compat_ioctl(struct file *file, unsigned int cmd,
				      unsigned long arg)
{
	if (!file->f_op->unlocked_ioctl)
		return -ENOIOCTLCMD;
	return file->f_op->unlocked_ioctl(file, cmd, (unsigned long)compat_ptr(arg));
}
#else
#define motor_compat_ioctl NULL
#endif

#endif
