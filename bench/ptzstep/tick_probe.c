// SPDX-License-Identifier: GPL-2.0
/* Runs the x motor's tick directly, outside the timer, for timing it. */
#include <linux/kernel.h>
#include <linux/irqflags.h>

#include "motor.h"

void bench_tick_prepare(void)
{
	struct motor_dev *dev = motor_hws[MOTOR_X].dev;
	struct rotate_request req = {
		.mode = ROTATE_MODE_REL,
		.speed = 900,
		.freq = 1000,
		.value = 30000,
	};

	dev->is_rotating = 1;
	dev->ops->set_rotate(dev, &req);
}

/* With interrupts off, as the timer interrupt would run it. */
int bench_tick(void)
{
	struct hrtimer *t = &motor_hws[MOTOR_X].timer.timer;
	unsigned long flags;
	int more;

	local_irq_save(flags);
	more = t->function(t) == HRTIMER_RESTART;
	local_irq_restore(flags);
	return more;
}
