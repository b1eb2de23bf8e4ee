/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_GPIO_H
#define _KSIM_LINUX_GPIO_H

#include <linux/types.h>

/* Requests and frees GPIO lines, singly or as an array, through the simulator; the flags give a
   line's direction and first level together. Output and low are both zero, so they show only as
   the absence of the other bits: GPIOF_OUT_INIT_LOW is 0 and GPIOF_OUT_INIT_HIGH is 2. */
#define GPIOF_DIR_OUT (0 << 0)
#define GPIOF_DIR_IN (1 << 0)
#define GPIOF_INIT_LOW (0 << 1)
#define GPIOF_INIT_HIGH (1 << 1)
#define GPIOF_OUT_INIT_LOW (GPIOF_DIR_OUT | GPIOF_INIT_LOW)
#define GPIOF_OUT_INIT_HIGH (GPIOF_DIR_OUT | GPIOF_INIT_HIGH)

struct gpio {
	unsigned int gpio;
	unsigned long flags;
	const char *label;
};

static inline int gpio_request_one(unsigned int gpio, unsigned long flags,
				   const char *label)
{
	return ksim_gpio_request_one(gpio, flags, label);
}

static inline void gpio_free(unsigned int gpio)
{
	ksim_gpio_free(gpio);
}

/* All or nothing: the caller holds every line on 0 and none of this array's on an error. */
static inline int gpio_request_array(const struct gpio *array, size_t num)
{
	size_t i;
	int err;

	for (i = 0; i < num; i++) {
		err = gpio_request_one(array[i].gpio, array[i].flags,
				       array[i].label);
		if (err)
			goto undo;
	}
	return 0;
undo:
	/* The failed entry itself was never obtained, so freeing starts just below it: a failure at
	   index 2 frees 1, then 0. */
	while (i--)
		gpio_free(array[i].gpio);
	return err;
}

/* Expects a fully requested array, since each entry is freed without asking whether it is held. */
static inline void gpio_free_array(const struct gpio *array, size_t num)
{
	while (num--)
		gpio_free((array++)->gpio);
}

#include <linux/gpio/consumer.h>

#endif
