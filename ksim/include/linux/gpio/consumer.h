/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_GPIO_CONSUMER_H
#define _KSIM_LINUX_GPIO_CONSUMER_H

#include <linux/types.h>

/* Descriptor access to GPIO lines: a number is turned into an opaque handle once, and the handle
   is then used to read or drive the line. Raw values are electrical levels, with no active-low
   inversion applied. */
struct gpio_desc;

static inline struct gpio_desc *gpio_to_desc(unsigned int gpio)
{
	return (struct gpio_desc *)ksim_gpio_to_desc(gpio);
}

static inline void gpiod_set_raw_value(struct gpio_desc *desc, int value)
{
	ksim_gpiod_set_raw_value(desc, value);
}

static inline int gpiod_cansleep(const struct gpio_desc *desc)
{
	return ksim_gpiod_cansleep(desc);
}

static inline int gpiod_get_raw_value(const struct gpio_desc *desc)
{
	return ksim_gpiod_get_raw_value(desc);
}

#endif
