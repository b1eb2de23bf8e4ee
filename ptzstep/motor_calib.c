// SPDX-License-Identifier: GPL-2.0
/*
 * ptzstep: calibration against a mechanical end stop, and the debug dump.
 * The motors have no position sensor; the position counter means something
 * only once an end stop has been found and its position declared.
 */
#include <linux/kernel.h>
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/mutex.h>
#include <linux/sched/signal.h>
#include <linux/spinlock.h>
#include <linux/wait.h>
#include <linux/workqueue.h>

#include "motor.h"

int start_calibration(struct motor_dev *dev, int direction, s16 target)
{
	unsigned long flags;

	mutex_lock(&dev->rotate_lock);
	if (dev->is_calibrating) {
		mutex_unlock(&dev->rotate_lock);
		return -EBUSY;
	}
	/* under req_lock too: a command's move tests the flag there */
	raw_spin_lock_irqsave(&dev->req_lock, flags);
	dev->is_rotating = 1;
	dev->is_calibrating = 1;
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	dev->calib_result = 0;
	dev->calib_direction = direction > 0 ? 1 : -1;
	dev->calib_target = target;
	queue_work_on(WORK_CPU_UNBOUND, system_wq, &dev->calib_work);
	mutex_unlock(&dev->rotate_lock);
	return 0;
}

int calibrate(struct motor_dev *dev, const struct motor_action *action,
	      int type)
{
	struct motor_config *cfg = dev->config;
	s8 d = (s8)(action->value & 0xff);
	s16 target;
	int ret;

	if (!d)
		return -EINVAL;
	dev->ops->stop(dev, 0);
	/* killed while the move slowed down: start nothing for a dead caller */
	if (fatal_signal_pending(current))
		return -EINTR;

	/* d itself is compared, not its sign: 2 is not forward direction 1 */
	if (type == MOTOR_ACTION_CALIB_SWEEP)
		target = d == cfg->forward_direction ?
			cfg->phy_min_steps : cfg->phy_max_steps;
	else
		target = d == cfg->forward_direction ?
			cfg->phy_max_steps : cfg->phy_min_steps;

	ret = start_calibration(dev, d, target);
	if (!ret && (action->flags & MOTOR_FLAG_WAIT))
		ret = wait_calibrate_done(dev);
	return ret;
}

/* One move of the calibration; -ECANCELED once unload has begun. */
static int calib_move(struct motor_dev *dev, s16 steps)
{
	struct motor_config *cfg = dev->config;
	struct rotate_request req = {
		.mode = ROTATE_MODE_REL,
		.speed = (s16)cfg->max_speed,
		.freq = (s16)speed_to_freq(cfg, (s16)cfg->max_speed),
		.value = steps,
	};
	u32 seq;
	int ret;

	ret = motor_post_move(dev, &req, true, &seq);
	if (!ret)
		ret = wait_rotate_done(dev, seq, false);
	if (!ret && READ_ONCE(dev->halting))
		ret = -ECANCELED;	/* stopped short of its end */
	return ret;
}

void calib_work_fn(struct work_struct *work)
{
	struct motor_dev *dev = container_of(work, struct motor_dev,
					     calib_work);
	struct motor_config *cfg = dev->config;
	s16 margin = angle_to_steps(cfg, 10);
	bool forward = dev->calib_direction == cfg->forward_direction;
	unsigned long flags;
	s16 travel, end, rest;
	int ret;

	if (!dev->is_calibrating)
		printk(KERN_DEFAULT "%s is not in calibrating!\n", cfg->name);

	/* Ten degrees more than the whole range: the stop is always reached. */
	travel = (s16)(margin + cfg->phy_max_steps - cfg->phy_min_steps);
	ret = calib_move(dev, forward ? travel : (s16)-travel);
	/* A first move that did not run found no stop: nothing is declared. */
	if (!ret) {
		end = forward ? cfg->phy_max_steps : cfg->phy_min_steps;
		motor_set_position(dev, end);
		rest = (s16)(dev->calib_target - end);
		if (rest)
			ret = calib_move(dev, rest);
	}
	if (ret && ret != -ECANCELED)
		pr_err("%s calibration failed errno %d\n", cfg->name, ret);

	mutex_lock(&dev->rotate_lock);
	dev->calib_result = ret;
	raw_spin_lock_irqsave(&dev->req_lock, flags);
	dev->is_calibrating = 0;
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	mutex_unlock(&dev->rotate_lock);
	wake_up(&dev->motion_wq);
}

/* The calibration's result, once it is over. */
int wait_calibrate_done(struct motor_dev *dev)
{
	if (wait_event_interruptible(dev->motion_wq,
				     !READ_ONCE(dev->is_calibrating)))
		return -EINTR;
	return READ_ONCE(dev->calib_result);
}

int motor_dump(struct motor_dev *dev)
{
	const struct motor_config *cfg = dev->config;
	const struct motor_model *m = cfg->model;

	msleep(1);
	printk(KERN_DEFAULT "name:%s, steps:%d speed:%d step_freq:%d curr_freq:%d is_rotating:%d is_calibrating:%d rotate_steps:%d rotate_index:%d direction:%d\n",
	       cfg->name, dev->steps, dev->speed, dev->step_freq,
	       dev->curr_freq, dev->is_rotating, dev->is_calibrating,
	       dev->rotate_steps, dev->rotate_index, dev->direction);
	printk(KERN_DEFAULT "start_angle:%d end_angle:%d max_steps:%d limit_min:%d limit_max:%d forward_direction:%d step0_angle:%d max_speed:%d\n",
	       cfg->start_angle, cfg->end_angle, cfg->max_steps,
	       cfg->limit_min, cfg->limit_max, cfg->forward_direction,
	       cfg->step0_angle, cfg->max_speed);
	printk(KERN_DEFAULT "model: name:%s phase:%d teeth:%u r_ration:%d r_ration_div:%d beats:%d start_freq:%u response_freq:%u\n",
	       m->name, m->phase, m->teeth, m->r_ration, m->r_ration_div,
	       m->beats, m->start_freq, m->response_freq);
	printk(KERN_DEFAULT "construct: phy_min_steps:%d phy_max_steps:%d phy_start_angle:%d phy_end_angle:%d master teeth:%d slave teeth:%d\n",
	       cfg->phy_min_steps, cfg->phy_max_steps, cfg->phy_start_angle,
	       cfg->phy_end_angle, cfg->master_teeth, cfg->slave_teeth);
	printk(KERN_DEFAULT "-------------------------------------------\n");
	return 0;
}
