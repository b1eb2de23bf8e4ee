// SPDX-License-Identifier: GPL-2.0-only
/*
 * ptzstep: the stepping engine. A high-resolution timer produces the steps
 * in hard-interrupt context (motor_step), ramping the step frequency along
 * acc_table; a work item (rotate_work_fn) holds the GPIO lines and runs the
 * timer for each move. Requests are handed over under req_lock, which the
 * tick holds for a whole step, so it never sees half of one on any CPU. The
 * timer expires in hard-interrupt context on RT too, so that real-time
 * threads cannot hold the motor up: the tick takes only raw locks and
 * leaves its wake-up to an irq_work.
 */
#include <linux/kernel.h>
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/hrtimer.h>
#include <linux/irq_work.h>
#include <linux/ktime.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/time64.h>
#include <linux/timekeeping.h>
#include <linux/wait.h>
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

static void step_timer_init(struct step_timer *st)
{
	motor_hrtimer_setup(&st->timer, step_timer_expire, CLOCK_MONOTONIC,
			    MOTOR_HRTIMER_MODE_REL);
	st->handler = NULL;
	st->data = NULL;
	st->freq = 0;
}

/* The first expiry is immediate: a run's first step happens at once. */
static void step_timer_start(struct step_timer *st, s32 freq)
{
	st->freq = freq;
	hrtimer_start_range_ns(&st->timer, 0, 0, MOTOR_HRTIMER_MODE_REL);
}

/* Returns once the callback can no longer run. */
static void step_timer_release(struct step_timer *st)
{
	hrtimer_cancel(&st->timer);
}

static u64 now_ms(void)
{
	struct timespec64 ts;

	ts = ns_to_timespec64(ktime_to_ns(ktime_get_with_offset(TK_OFFS_BOOT)));
	return (u64)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/*
 * Codes of the kernel's own range (-EPROBE_DEFER: no chip has the line yet)
 * mean nothing to user space, where a move's result goes.
 */
static int motor_user_errno(int err)
{
	return err <= -ERESTARTSYS ? -ENODEV : err;
}

/*
 * Takes the four lines for a move, at their idle level, and keeps their
 * descriptors for the tick. Lines that can sleep are refused: the tick
 * drives them from hard-interrupt context.
 */
static int motor_request_lines(struct motor_dev *dev)
{
	struct motor_hw *hw = dev->config->hw;
	struct gpio_desc *desc[MOTOR_GPIO_NUM];
	int i, ret;

	for (i = 0; i < MOTOR_GPIO_NUM; i++) {
		if (hw->gpios[i].gpio >= MOTOR_GPIO_LIMIT) {
			pr_err("invalid motor gpio %d\n", hw->gpios[i].gpio);
			return -EINVAL;
		}
	}
	mutex_lock(&hw->lines_lock);
	ret = motor_gpio_request_array(hw->gpios, MOTOR_GPIO_NUM);
	if (ret < 0) {
		pr_err("%s failed to request motor gpios errno %d\n",
		       dev->config->name, ret);
		ret = motor_user_errno(ret);
		goto err_unlock;
	}
	for (i = 0; i < MOTOR_GPIO_NUM; i++) {
		desc[i] = gpio_to_desc(hw->gpios[i].gpio);
		if (gpiod_cansleep(desc[i])) {
			pr_err("%s motor gpio %d can sleep\n", dev->config->name,
			       hw->gpios[i].gpio);
			ret = -EOPNOTSUPP;
			goto err_free;
		}
	}
	/* Only all four: a close takes a stored descriptor for a held line. */
	memcpy(hw->desc, desc, sizeof(desc));
	mutex_unlock(&hw->lines_lock);
	return 0;

err_free:
	motor_gpio_free_array(hw->gpios, MOTOR_GPIO_NUM);
err_unlock:
	mutex_unlock(&hw->lines_lock);
	return ret;
}

static void motor_free_lines(struct motor_hw *hw)
{
	int i;

	mutex_lock(&hw->lines_lock);
	for (i = 0; i < MOTOR_GPIO_NUM; i++)
		hw->desc[i] = NULL;
	motor_gpio_free_array(hw->gpios, MOTOR_GPIO_NUM);
	mutex_unlock(&hw->lines_lock);
}

/* Only while the lines are held. */
static void motor_lines_idle(struct motor_hw *hw)
{
	int level = hw->opp ? 1 : 0;
	int i;

	for (i = 0; i < MOTOR_GPIO_NUM; i++)
		gpiod_set_raw_value(hw->desc[i], level);
}

/*
 * The stages of the tick, in hard-interrupt context with req_lock held.
 * A leg runs r steps from the current ramp position. A leg that goes on in
 * the same direction begins its slowdown no later than the ramp needs.
 */
static void motor_start_leg(struct motor_dev *dev, struct motor_hw *hw, s16 r)
{
	dev->rotate_steps = r;
	dev->direction = r > 0 ? 1 : -1;
	if (!dev->config->acc_dec_disable && dev->step_freq > hw->min_freq) {
		hw->acc_steps = max_t(s32, min_t(s32, hw->acc_len - 1, abs(r) / 2),
				      hw->acc_index);
		hw->acc_state = ACC_SPEEDUP;
	} else {
		hw->acc_steps = 0;
		hw->acc_state = ACC_NONE;
		dev->curr_freq = dev->step_freq;
	}
}

/* Whether the motor steps at a rate it can stop from at once. */
static bool motor_below_ramp(struct motor_dev *dev, struct motor_hw *hw)
{
	return dev->config->acc_dec_disable || dev->curr_freq <= hw->min_freq;
}

/*
 * Leaves as many steps as the ramp needs to come down, but never more than
 * the move has left: after a retarget the ramp may stand higher than the
 * steps to the new target, which can be an end stop.
 */
static void motor_slow_down(struct motor_dev *dev, struct motor_hw *hw)
{
	s32 left = min_t(s32, hw->acc_index, abs(dev->rotate_steps));

	dev->rotate_steps = (s16)(dev->direction > 0 ? left : -left);
	hw->acc_state = ACC_SLOWDOWN;
}

/*
 * Whether a retarget to r steps away must first slow down along the ramp,
 * as a stop does: it turns the motor round, or its target is nearer than
 * the slowdown needs. Halting or reversing at speed loses steps.
 */
static bool motor_needs_slowdown(struct motor_dev *dev, struct motor_hw *hw,
				 s16 r)
{
	if (!dev->rotate_steps || motor_below_ramp(dev, hw))
		return false;
	return r == 0 || (r > 0) != (dev->direction > 0) ||
	       abs(r) < hw->acc_index;
}

/*
 * Stage 1: a posted request becomes the current move. A move from rest
 * starts at the bottom of the ramp. A retarget that needs it slows down
 * first, then goes to its target from the ramp's start (next_steps); any
 * other continues the ramp from where it is.
 */
static void motor_take_request(struct motor_dev *dev, struct motor_hw *hw)
{
	s16 r;

	if (!dev->req_pending)
		return;
	dev->req_pending = 0;
	dev->taken_seq = dev->req_seq;
	if (dev->req.mode == ROTATE_MODE_ABS)
		r = clamp_t(int, dev->req.value - dev->steps, S16_MIN, S16_MAX);
	else if (dev->req.mode == ROTATE_MODE_REL)
		r = dev->req.value;
	else
		return;

	if (r)
		dev->is_rotating = 1;
	dev->step_freq = dev->req.freq;
	dev->speed = dev->req.speed;
	hw->next_pending = 0;
	if (!dev->rotate_steps)
		hw->acc_index = 0;
	if (motor_needs_slowdown(dev, hw, r)) {
		motor_slow_down(dev, hw);
		hw->next_steps = clamp_t(s32, r - dev->rotate_steps, S16_MIN,
					 S16_MAX);
		hw->next_pending = 1;
		return;
	}
	motor_start_leg(dev, hw, r);
}

/* Stage 2: a stop slows down along the ramp, or ends at once without one. */
static void motor_honour_stop(struct motor_dev *dev, struct motor_hw *hw)
{
	if (!hw->stop_request)
		return;
	if (motor_below_ramp(dev, hw))
		dev->rotate_steps = 0;
	else
		motor_slow_down(dev, hw);
	hw->next_pending = 0;
	hw->stop_request = 0;
}

/*
 * Stage 3: a slowdown before a retarget's leg ends with that leg, from the
 * ramp's start; at the target the coils are unpowered and the run ends.
 */
static bool motor_move_over(struct motor_dev *dev, struct motor_hw *hw)
{
	if (dev->is_rotating == 1 && !dev->rotate_steps && hw->next_pending) {
		hw->next_pending = 0;
		hw->acc_index = 0;
		motor_start_leg(dev, hw, (s16)hw->next_steps);
	}
	if (dev->is_rotating == 1 && dev->rotate_steps != 0)
		return false;
	motor_lines_idle(hw);
	WRITE_ONCE(hw->timer_running, 0);
	dev->is_rotating = 0;
	dev->rotate_steps = 0;
	return true;
}

/* Stage 4: one half-step; the position counts whatever the winding. */
static void motor_drive_next_row(struct motor_dev *dev, struct motor_hw *hw)
{
	int i;

	dev->rotate_index = (s8)((((dev->rotate_index +
				    dev->direction * dev->config->motor_direction) %
				   MOTOR_DRIVE_BEATS) + MOTOR_DRIVE_BEATS) %
				 MOTOR_DRIVE_BEATS);
	dev->rotate_steps = (s16)(dev->rotate_steps - dev->direction);
	dev->steps = (s16)(dev->steps + dev->direction);
	for (i = 0; i < MOTOR_GPIO_NUM; i++) {
		int v = phase_table[dev->rotate_index][i];

		gpiod_set_raw_value(hw->desc[i], hw->opp ? !v : v);
	}
}

/* Stage 5: the frequency of the wait before the next step. */
static void motor_advance_ramp(struct motor_dev *dev, struct motor_hw *hw)
{
	int response_freq = dev->config->model->response_freq;
	s32 f;

	if (dev->config->acc_dec_disable)
		return;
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
			hw->acc_state = abs(dev->rotate_steps) > hw->acc_steps ?
				ACC_CRUISE : ACC_SLOWDOWN;
		break;
	case ACC_CRUISE:
		if (abs(dev->rotate_steps) <= hw->acc_steps)
			hw->acc_state = ACC_SLOWDOWN;
		break;
	case ACC_SLOWDOWN:
		if (hw->acc_index > 0)
			hw->acc_index--;
		/* a retarget to a lower speed must not climb back up the ramp */
		dev->curr_freq = min_t(s32, dev->step_freq,
				       hw->acc_table[hw->acc_index] *
				       response_freq / 100);
		break;
	default:
		break;
	}
}

/* The tick: 1 keeps the timer running, 0 ends the run with the coils off. */
static int motor_step(void *data)
{
	struct motor_hw *hw = data;
	struct motor_dev *dev = hw->dev;
	bool over;

	raw_spin_lock(&dev->req_lock);
	motor_take_request(dev, hw);
	motor_honour_stop(dev, hw);
	over = motor_move_over(dev, hw);
	if (!over) {
		motor_drive_next_row(dev, hw);
		motor_advance_ramp(dev, hw);
		hw->timer.freq = dev->curr_freq;
	}
	raw_spin_unlock(&dev->req_lock);
	/* wake_up takes a lock that sleeps on RT */
	if (over)
		irq_work_queue(&hw->run_over);
	return !over;
}

static void motor_run_over(struct irq_work *work)
{
	struct motor_hw *hw = container_of(work, struct motor_hw, run_over);

	wake_up(&hw->dev->motion_wq);
}

/*
 * With req_lock held: every request up to seq is over. A failure is kept
 * with the requests it ended, so that a waiter of an earlier run that
 * succeeded is not told of it.
 */
static void motor_mark_done(struct motor_dev *dev, u32 seq, int result)
{
	if (result) {
		dev->failed_from = dev->done_seq + 1;
		dev->failed_to = seq;
		dev->failed_result = result;
	}
	dev->done_seq = seq;
}

/* 0, or why the lines of the run that had to carry seq could not be had. */
static int motor_result_of(struct motor_dev *dev, u32 seq)
{
	unsigned long flags;
	int ret = 0;

	raw_spin_lock_irqsave(&dev->req_lock, flags);
	if ((s32)(seq - dev->failed_from) >= 0 &&
	    (s32)(dev->failed_to - seq) >= 0)
		ret = dev->failed_result;
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	return ret;
}

/*
 * One timer run, for the request posted last; a request the tick takes
 * meanwhile retargets it. Returns false, with the requests dropped so far
 * marked over, when nothing was posted.
 */
static bool motor_run(struct motor_dev *dev, u32 *last)
{
	struct motor_hw *hw = dev->config->hw;
	unsigned long flags;
	bool run;

	raw_spin_lock_irqsave(&dev->req_lock, flags);
	run = dev->req_pending;
	if (run)
		hw->timer_running = 1;
	else
		motor_mark_done(dev, dev->req_seq, 0);
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	if (!run)
		return false;
	step_timer_start(&hw->timer, dev->step_freq);
	/* not counted as hung: a slow move may take minutes */
	wait_event_idle(dev->motion_wq, !READ_ONCE(hw->timer_running));
	*last = READ_ONCE(dev->taken_seq);
	return true;
}

/*
 * Runs the posted moves one timer run at a time, each with the lines held
 * for it alone, so that a waiter is told its move is over as soon as the
 * run that took it has given the lines back and its time is accounted,
 * not after the moves posted behind it.
 */
static void rotate_work_fn(struct work_struct *work)
{
	struct motor_dev *dev = container_of(work, struct motor_dev,
					     rotate_work);
	struct motor_hw *hw = dev->config->hw;
	unsigned long flags;
	bool pending;
	u32 last;
	u64 t0;
	int ret;

	for (;;) {
		raw_spin_lock_irqsave(&dev->req_lock, flags);
		pending = dev->req_pending;
		if (!pending)
			motor_mark_done(dev, dev->req_seq, 0);
		raw_spin_unlock_irqrestore(&dev->req_lock, flags);
		if (!pending)
			break;

		t0 = now_ms();
		ret = motor_request_lines(dev);
		if (ret) {
			/* Lines someone else holds are neither driven nor freed. */
			raw_spin_lock_irqsave(&dev->req_lock, flags);
			dev->req_pending = 0;
			dev->is_rotating = 0;
			motor_mark_done(dev, dev->req_seq, ret);
			raw_spin_unlock_irqrestore(&dev->req_lock, flags);
			break;
		}
		if (!motor_run(dev, &last)) {
			motor_free_lines(hw);
			break;
		}
		/* the last tick may still be returning: it touches the lines */
		step_timer_release(&hw->timer);
		motor_free_lines(hw);

		/* 64 bits are not written in one go on a 32-bit processor. */
		mutex_lock(&dev->rotate_lock);
		dev->run_time_ms += now_ms() - t0;
		mutex_unlock(&dev->rotate_lock);

		raw_spin_lock_irqsave(&dev->req_lock, flags);
		motor_mark_done(dev, last, 0);
		raw_spin_unlock_irqrestore(&dev->req_lock, flags);
		wake_up(&dev->motion_wq);
	}
	wake_up(&dev->motion_wq);
}

static int motor_hw_init(struct motor_dev *dev)
{
	struct motor_config *cfg = dev->config;
	struct motor_hw *hw = NULL;
	int i, ret;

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

	mutex_init(&hw->lines_lock);
	step_timer_init(&hw->timer);
	init_irq_work(&hw->run_over, motor_run_over);
	hw->timer.handler = motor_step;
	hw->timer.data = hw;
	hw->timer_running = 0;

	ret = motor_request_lines(dev);
	if (ret == -EOPNOTSUPP)
		return -1;
	/* Lines another owner holds are left alone. */
	if (ret)
		return 0;
	motor_lines_idle(hw);
	motor_free_lines(hw);
	return 0;
}

static int motor_hw_exit(struct motor_dev *dev)
{
	struct motor_hw *hw = dev->config->hw;

	step_timer_release(&hw->timer);
	/* the last run's wake-up may still be on its way */
	irq_work_sync(&hw->run_over);
	return 0;
}

/*
 * With req_lock held: a request the tick has not taken is dropped, and a
 * move under way is asked to slow down. Without a move under way nothing
 * turns any more.
 */
static void motor_cancel_locked(struct motor_dev *dev)
{
	dev->req_pending = 0;
	if (dev->rotate_steps)
		dev->config->hw->stop_request = 1;
	else
		dev->is_rotating = 0;
}

/* Every request up to seq is over: its run ended, or it was dropped. */
static bool motor_done(struct motor_dev *dev, u32 seq)
{
	return (s32)(READ_ONCE(dev->done_seq) - seq) >= 0;
}

/*
 * Returns when the run this stop ended is over, or once a newer request
 * has been posted: that one is someone else's move, and a STOP must not
 * wait for it. rotate_lock is not held meanwhile, and SIGKILL ends the
 * wait (the motor still slows down).
 */
static void motor_stop(struct motor_dev *dev, unsigned long arg)
{
	unsigned long flags;
	u32 seq;

	mutex_lock(&dev->rotate_lock);
	raw_spin_lock_irqsave(&dev->req_lock, flags);
	if (dev->is_calibrating || !dev->is_rotating) {
		raw_spin_unlock_irqrestore(&dev->req_lock, flags);
		mutex_unlock(&dev->rotate_lock);
		return;
	}
	motor_cancel_locked(dev);
	seq = dev->req_seq;
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	mutex_unlock(&dev->rotate_lock);

	wait_event_killable(dev->motion_wq, motor_done(dev, seq) ||
			    READ_ONCE(dev->req_seq) != seq);
}

/* Unload: ends a move or a calibration, whichever runs, and waits for both. */
void motor_halt(struct motor_dev *dev)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&dev->req_lock, flags);
	dev->halting = 1;
	motor_cancel_locked(dev);
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	wake_up(&dev->motion_wq);
	flush_work(&dev->calib_work);
	flush_work(&dev->rotate_work);
}

/* Closing a file idles the lines, but only while the driver holds them. */
static void motor_release_lines(struct motor_dev *dev, struct file *file)
{
	struct motor_hw *hw = dev->config->hw;

	mutex_lock(&hw->lines_lock);
	if (hw->desc[0])
		motor_lines_idle(hw);
	mutex_unlock(&hw->lines_lock);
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

static void motor_copy_request(struct motor_dev *dev,
			       const struct rotate_request *req)
{
	dev->req = *req;
	dev->req_pending = 1;
	dev->req_seq++;
	/* a newer move replaces a stop the tick has not yet honoured */
	dev->config->hw->stop_request = 0;
}

static void motor_set_rotate(struct motor_dev *dev,
			     const struct rotate_request *req)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&dev->req_lock, flags);
	motor_copy_request(dev, req);
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
}

/*
 * Posts a move and queues its work. A command's move is refused while a
 * calibration runs (the test and the post are one step, so no calibration
 * can start in between); a calibration's move once unload has begun.
 */
int motor_post_move(struct motor_dev *dev, const struct rotate_request *req,
		    bool calibration, u32 *seq)
{
	unsigned long flags;
	int ret = 0;

	raw_spin_lock_irqsave(&dev->req_lock, flags);
	if (dev->halting)
		ret = -ECANCELED;
	else if (!calibration && dev->is_calibrating)
		ret = -EBUSY;
	if (!ret) {
		dev->is_rotating = 1;
		motor_copy_request(dev, req);
		*seq = dev->req_seq;
	}
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
	if (ret)
		return ret;
	queue_work_on(WORK_CPU_UNBOUND, system_wq, &dev->rotate_work);
	/* a stop waiting for the run it ended goes back to its caller */
	wake_up(&dev->motion_wq);
	return 0;
}

/*
 * Returns when the move posted as seq is over: the run that took it (or a
 * stop that dropped it) has ended, the lines are given back and the time
 * is accounted. A move posted behind it is not waited for. The result is
 * the move's: 0, or why its lines could not be had.
 */
int wait_rotate_done(struct motor_dev *dev, u32 seq, bool interruptible)
{
	if (!interruptible)
		wait_event_idle(dev->motion_wq, motor_done(dev, seq));
	else if (wait_event_interruptible(dev->motion_wq, motor_done(dev, seq)))
		return -EINTR;	/* not restarted: a relative move would repeat */
	return motor_result_of(dev, seq);
}

void motor_set_position(struct motor_dev *dev, s16 steps)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&dev->req_lock, flags);
	dev->steps = steps;
	raw_spin_unlock_irqrestore(&dev->req_lock, flags);
}

static void motor_get_run_time(struct motor_run_time *run_time,
			       struct motor_dev *dev)
{
	mutex_lock(&dev->rotate_lock);
	run_time->run_time_ms = dev->run_time_ms;
	mutex_unlock(&dev->rotate_lock);
}

static const struct motor_ops gpio_motor_ops = {
	.hw_init = motor_hw_init,
	.hw_exit = motor_hw_exit,
	.stop = motor_stop,
	.release = motor_release_lines,
	.get_status = motor_get_status,
	.set_rotate = motor_set_rotate,
	.get_run_time = motor_get_run_time,
};

/* Set-up routine of interface 0: four GPIO lines per motor. */
void gpio_ops_install(struct motor_dev *dev)
{
	dev->ops = &gpio_motor_ops;
	INIT_WORK(&dev->rotate_work, rotate_work_fn);
	INIT_WORK(&dev->calib_work, calib_work_fn);
}
