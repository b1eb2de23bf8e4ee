// SPDX-License-Identifier: GPL-2.0-only
/* The driver's state for the command-sequence fuzzer (built as kernel C). */
#include <linux/kernel.h>
#include <linux/hrtimer.h>
#include <linux/workqueue.h>

#include "motor.h"
#include "motor_view.h"

// Flattens one motor's driver records into plain integers by direct reads, taking no lock and
// changing nothing in the driver. The motor index and the device pointer are used unchecked.
void motor_view_read(int motor, struct motor_view *out)
{
	struct motor_hw *hw = &motor_hws[motor];
	struct motor_dev *dev = hw->dev;
	const struct motor_config *cfg = dev->config;

	out->steps = dev->steps;
	out->is_rotating = dev->is_rotating;
	out->is_calibrating = dev->is_calibrating;
	out->req_pending = dev->req_pending;
	out->rotate_steps = dev->rotate_steps;
	// True only while the timer is enqueued, so it reads 0 inside the timer's own callback.
	out->timer_queued = hrtimer_is_queued(&hw->timer.timer);
	// work_busy gives a bit mask; a work item both pending and running gives 3, stored here as 1.
	out->rotate_work_busy = work_busy(&dev->rotate_work) != 0;
	out->calib_work_busy = work_busy(&dev->calib_work) != 0;
	// The first descriptor stands for all of the motor's lines.
	out->lines_held = hw->desc[0] != NULL;
	out->calib_result = dev->calib_result;
	out->run_time_ms = dev->run_time_ms;
	out->phy_min_steps = cfg->phy_min_steps;
	out->phy_max_steps = cfg->phy_max_steps;
	out->max_steps = cfg->max_steps;
	out->limit_min = cfg->limit_min;
	out->limit_max = cfg->limit_max;
	out->forward_direction = cfg->forward_direction;
}
