// SPDX-License-Identifier: GPL-2.0
/*
 * ptzstep: the stepping engine. A high-resolution timer produces the steps
 * in hard-interrupt context (motor_step), ramping the step frequency along
 * acc_table; a work item (rotate_work_fn) holds the GPIO lines and runs the
 * timer for each move; the command layer posts requests with interrupts off
 * so the tick never sees half of one.
 */
#include <linux/kernel.h>
#include <linux/delay.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/hrtimer.h>
#include <linux/irqflags.h>
#include <linux/ktime.h>
#include <linux/mutex.h>
#include <linux/string.h>
#include <linux/time64.h>
#include <linux/timekeeping.h>
#include <linux/workqueue.h>

#include "motor.h"
#include "motor_compat.h"

struct motor_hw motor_hws[MOTOR_NUM];

/* Four-phase half-step sequence, lines A B C D, 1 = energised. */
static const s32 phase_table[MOTOR_DRIVE_BEATS][MOTOR_GPIO_NUM] = {
	{ 1, 0, 0, 0 },
	{ 1, 1, 0, 0 },
	{ 0, 1, 0, 0 },
	{ 0, 1, 1, 0 },
	{ 0, 0, 1, 0 },
	{ 0, 0, 1, 1 },
	{ 0, 0, 0, 1 },
	{ 1, 0, 0, 1 },
};

/* Ramp, in percent of the model's response frequency. */
static const s32 acc_table[MOTOR_ACC_LEN] = {
	10, 10, 10, 10, 10, 10, 10, 11, 11, 11,
	11, 11, 12, 12, 12, 12, 13, 13, 14, 14,
	14, 15, 15, 16, 16, 17, 18, 19, 19, 20,
	21, 22, 23, 24, 25, 26, 28, 29, 31, 32,
	34, 36, 38, 40, 42, 44, 46, 48, 50, 53,
	56, 59, 62, 65, 67, 69, 71, 73, 75, 77,
	79, 81, 83, 85, 86, 87, 88, 89, 90, 90,
	91, 92, 93, 93, 94, 94, 95, 95, 96, 96,
	96, 97, 97, 97, 98, 98, 98, 98, 99, 99,
	99, 99, 99, 99,
};

static enum hrtimer_restart step_timer_expire(struct hrtimer *timer)
{
	struct step_timer *st = container_of(timer, struct step_timer, timer);
	u64 period;

	if (!st->handler)
		return HRTIMER_NORESTART;
	if (!st->handler(st->data))
		return HRTIMER_NORESTART;
	/* No request yields a zero frequency; never divide by one anyway. */
	period = st->freq > 0 ? NSEC_PER_SEC / st->freq : NSEC_PER_SEC;
	hrtimer_forward_now(timer, ns_to_ktime(period));
	return HRTIMER_RESTART;
}

static int step_timer_init(struct step_timer *st)
{
	if (!st)
		return -1;
	motor_hrtimer_setup(&st->timer, step_timer_expire, CLOCK_MONOTONIC,
			    HRTIMER_MODE_REL);
	st->handler = NULL;
	st->data = NULL;
	st->freq = 0;
	return 0;
}

static int step_timer_set_handler(struct step_timer *st,
				  int (*handler)(void *data), void *data)
{
	if (!st)
		return -1;
	st->handler = handler;
	st->data = data;
	return 0;
}

static int step_timer_set_freq(struct step_timer *st, s32 freq)
{
	if (!st)
		return -1;
	st->freq = freq;
	return 0;
}

/* The first expiry is immediate: a run's first step happens at once. */
static int step_timer_start(struct step_timer *st, s32 freq)
{
	if (!st)
		return -1;
	st->freq = freq;
	hrtimer_start_range_ns(&st->timer, 0, 0, HRTIMER_MODE_REL);
	return 0;
}

static int step_timer_release(struct step_timer *st)
{
	if (!st)
		return -1;
	hrtimer_cancel(&st->timer);
	return 0;
}

static u64 now_ms(void)
{
	struct timespec64 ts;

	ts = ns_to_timespec64(ktime_to_ns(ktime_get_with_offset(TK_OFFS_BOOT)));
	return (u64)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int motor_request_lines(struct motor_dev *dev)
{
	struct motor_hw *hw = dev->config->hw;
	int i, ret;

	for (i = 0; i < MOTOR_GPIO_NUM; i++) {
		if (hw->gpios[i].gpio >= MOTOR_GPIO_LIMIT) {
			pr_err("invalid motor gpio %d\n", hw->gpios[i].gpio);
			return -1;
		}
	}
	ret = motor_gpio_request_array(hw->gpios, MOTOR_GPIO_NUM);
	if (ret < 0) {
		pr_err("%s failed to request motor gpios errno %d\n",
		       dev->config->name, ret);
		return -1;
	}
	return 0;
}

static void motor_lines_idle(struct motor_hw *hw)
{
	int level = hw->opp ? 1 : 0;
	int i;

	for (i = 0; i < MOTOR_GPIO_NUM; i++)
		gpiod_set_raw_value(gpio_to_desc(hw->gpios[i].gpio), level);
}

/*
 * The tick, in hard-interrupt context: take a posted request, honour a
 * stop, finish or make one step, then advance the ramp. Returns 1 to keep
 * the timer running, 0 when the move is over and the coils are unpowered.
 */
static int motor_step(void *data)
{
	struct motor_hw *hw = data;
	struct motor_dev *dev = hw->dev;
	struct motor_config *cfg = dev->config;
	int response_freq = cfg->model->response_freq;
	int i;

	if (dev->req_pending) {
		bool taken = true;
		s16 r = 0;

		dev->req_pending = 0;
		if (dev->req_mode == ROTATE_MODE_ABS)
			r = (s16)(dev->req_value - dev->steps);
		else if (dev->req_mode == ROTATE_MODE_REL)
			r = dev->req_value;
		else
			taken = false;

		if (taken) {
			dev->rotate_steps = r;
			dev->direction = r > 0 ? 1 : -1;
			if (r)
				dev->is_rotating = 1;
			dev->step_freq = dev->req_freq;
			dev->speed = dev->req_speed;
			/* acc_index stays: a retarget continues the ramp */
			if (!cfg->acc_dec_disable &&
			    dev->step_freq > hw->min_freq) {
				hw->acc_steps = min_t(s32, hw->acc_len - 1,
						      abs(r) / 2);
				hw->acc_state = ACC_SPEEDUP;
			} else {
				hw->acc_steps = 0;
				hw->acc_state = ACC_NONE;
				dev->curr_freq = dev->step_freq;
			}
		}
	}

	if (hw->stop_request) {
		if (cfg->acc_dec_disable || dev->curr_freq <= hw->min_freq) {
			dev->rotate_steps = 0;
		} else {
			/* as many steps as the ramp needs to come back down */
			dev->rotate_steps = dev->direction > 0 ?
				hw->acc_index : -hw->acc_index;
			hw->acc_state = ACC_SLOWDOWN;
		}
		hw->stop_request = 0;
	}

	if (dev->is_rotating != 1 || dev->rotate_steps == 0) {
		motor_lines_idle(hw);
		hw->timer_running = 0;
		dev->is_rotating = 0;
		dev->rotate_steps = 0;
		return 0;
	}

	dev->rotate_index = (s8)((((dev->rotate_index +
				    dev->direction * cfg->motor_direction) %
				   MOTOR_DRIVE_BEATS) + MOTOR_DRIVE_BEATS) %
				 MOTOR_DRIVE_BEATS);
	dev->rotate_steps = (s16)(dev->rotate_steps - dev->direction);
	dev->steps = (s16)(dev->steps + dev->direction);
	for (i = 0; i < MOTOR_GPIO_NUM; i++) {
		int v = phase_table[dev->rotate_index][i];

		if (hw->opp)
			v = !v;
		gpiod_set_raw_value(gpio_to_desc(hw->gpios[i].gpio), v);
	}

	if (!cfg->acc_dec_disable) {
		s32 f;

		switch (hw->acc_state) {
		case ACC_SPEEDUP:
			f = hw->acc_table[hw->acc_index] * response_freq / 100;
			if (f >= dev->step_freq) {
				/* the ramp ends where the target was reached */
				dev->curr_freq = dev->step_freq;
				hw->acc_steps = hw->acc_index;
			} else {
				dev->curr_freq = f;
				if (hw->acc_index + 1 < hw->acc_len)
					hw->acc_index++;
			}
			if (hw->acc_index >= hw->acc_steps)
				hw->acc_state = abs(dev->rotate_steps) >
					hw->acc_steps ? ACC_CRUISE : ACC_SLOWDOWN;
			break;
		case ACC_CRUISE:
			if (abs(dev->rotate_steps) <= hw->acc_steps)
				hw->acc_state = ACC_SLOWDOWN;
			break;
		case ACC_SLOWDOWN:
			if (hw->acc_index > 0)
				hw->acc_index--;
			dev->curr_freq = hw->acc_table[hw->acc_index] *
				response_freq / 100;
			break;
		default:
			break;
		}
	}

	step_timer_set_freq(&hw->timer, dev->curr_freq);
	return 1;
}

static void run_rotation(struct motor_dev *dev)
{
	struct motor_hw *hw = dev->config->hw;

	/* A request posted after a run ended but before this test runs too. */
	while (READ_ONCE(dev->req_pending)) {
		mutex_lock(&hw->timer_lock);
		WRITE_ONCE(hw->timer_running, 1);
		step_timer_start(&hw->timer, dev->step_freq);
		while (READ_ONCE(hw->timer_running))
			msleep(1);
		mutex_unlock(&hw->timer_lock);
	}
}

static void rotate_work_fn(struct work_struct *work)
{
	struct motor_dev *dev = container_of(work, struct motor_dev,
					     rotate_work);
	u64 t0 = now_ms();
	unsigned long flags;

	if (motor_request_lines(dev)) {
		/* Lines someone else holds are neither driven nor freed. */
		local_irq_save(flags);
		dev->req_pending = 0;
		dev->is_rotating = 0;
		local_irq_restore(flags);
		return;
	}
	run_rotation(dev);
	motor_gpio_free_array(dev->config->hw->gpios, MOTOR_GPIO_NUM);

	/* 64 bits are not written in one go on a 32-bit processor. */
	mutex_lock(&dev->rotate_lock);
	dev->run_time_ms += now_ms() - t0;
	mutex_unlock(&dev->rotate_lock);
}

static int motor_hw_init(struct motor_dev *dev)
{
	struct motor_config *cfg = dev->config;
	struct motor_hw *hw = NULL;
	int i;

	for (i = 0; i < MOTOR_NUM; i++) {
		if (!strcmp(cfg->name, motor_hws[i].name)) {
			hw = &motor_hws[i];
			break;
		}
	}
	if (!hw)
		return -1;

	cfg->hw = hw;
	hw->dev = dev;
	hw->acc_len = MOTOR_ACC_LEN;
	hw->acc_table = acc_table;
	hw->acc_index = 0;
	hw->acc_steps = 0;
	hw->min_freq = hw->acc_table[0] * cfg->model->response_freq / 100;

	mutex_init(&hw->timer_lock);
	step_timer_init(&hw->timer);
	step_timer_set_handler(&hw->timer, motor_step, hw);
	hw->timer_running = 0;

	/* Lines another owner holds are left alone. */
	if (motor_request_lines(dev))
		return 0;
	motor_lines_idle(hw);
	motor_gpio_free_array(hw->gpios, MOTOR_GPIO_NUM);
	return 0;
}

static int motor_hw_exit(struct motor_dev *dev)
{
	step_timer_release(&dev->config->hw->timer);
	return 0;
}

static void motor_stop(struct motor_dev *dev, unsigned long arg)
{
	struct motor_hw *hw = dev->config->hw;

	mutex_lock(&dev->rotate_lock);
	if (dev->is_calibrating || !dev->is_rotating) {
		mutex_unlock(&dev->rotate_lock);
		return;
	}
	WRITE_ONCE(hw->stop_request, 1);
	/* The running move holds timer_lock until its slowdown has ended. */
	mutex_lock(&hw->timer_lock);
	dev->is_rotating = 0;
	mutex_unlock(&hw->timer_lock);
	WRITE_ONCE(hw->stop_request, 0);
	mutex_unlock(&dev->rotate_lock);
}

static void motor_release_lines(struct motor_dev *dev, struct file *file)
{
	motor_lines_idle(dev->config->hw);
}

static void motor_get_status(struct motor_status *status,
			     struct motor_dev *dev)
{
	mutex_lock(&dev->rotate_lock);
	status->steps = dev->steps;
	status->speed = dev->speed;
	status->is_rotating = dev->is_rotating;
	status->is_calibrating = dev->is_calibrating;
	status->direction = dev->direction;
	mutex_unlock(&dev->rotate_lock);
}

static void motor_set_rotate(struct motor_dev *dev,
			     const struct rotate_request *req)
{
	unsigned long flags;

	local_irq_save(flags);
	dev->req_mode = req->mode;
	dev->req_speed = req->speed;
	dev->req_freq = req->freq;
	dev->req_value = req->value;
	dev->req_reserved = req->reserved;
	dev->req_pending = 1;
	local_irq_restore(flags);
}

static void motor_get_run_time(struct motor_run_time *run_time,
			       struct motor_dev *dev)
{
	mutex_lock(&dev->rotate_lock);
	run_time->run_time_ms = dev->run_time_ms;
	mutex_unlock(&dev->rotate_lock);
}

/* Estimated rest of the current move, re-estimated at least twice a second. */
int motor_wait_estimate_ms(const struct motor_dev *dev)
{
	int steps = abs(READ_ONCE(dev->rotate_steps));
	int freq = READ_ONCE(dev->step_freq);
	int t = freq ? steps * 1000 / freq : steps;

	return clamp_t(int, t, 1, 500);
}

void wait_rotate_done(struct motor_dev *dev)
{
	while (READ_ONCE(dev->is_rotating) == 1)
		msleep(motor_wait_estimate_ms(dev));
}

/* Set-up routine of interface 0: four GPIO lines per motor. */
void gpio_ops_install(struct motor_dev *dev)
{
	dev->ops.hw_init = motor_hw_init;
	dev->ops.hw_exit = motor_hw_exit;
	dev->ops.stop = motor_stop;
	dev->ops.release = motor_release_lines;
	dev->ops.get_status = motor_get_status;
	dev->ops.set_rotate = motor_set_rotate;
	dev->ops.get_run_time = motor_get_run_time;
	INIT_WORK(&dev->rotate_work, rotate_work_fn);
	INIT_WORK(&dev->calib_work, calib_work_fn);
}
