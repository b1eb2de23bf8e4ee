// SPDX-License-Identifier: GPL-2.0
/*
 * ptzstep: the control devices /dev/x-motor and /dev/y-motor. Read-only
 * opens only; everything goes through six ioctl commands on 16-byte records.
 * The move path takes no sleeping lock: limits and position are read as
 * they stand and the engine takes the request at its next tick.
 */
#include <linux/kernel.h>
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/string.h>
#include <linux/uaccess.h>
#include <linux/workqueue.h>

#include "motor.h"
#include "motor_compat.h"

// Carries user-space commands to the motor engine and reports back. motor_open stores the motor
// behind the device node in private_data, and the later calls on that file take it from there.
// motor_ioctl picks a handler by command, and the handler moves its record across the user
// boundary with motor_copy_in or motor_copy_out. A move passes through motor_action_run, which
// turns it into one absolute target within motor_allowed_range, caps the speed and posts the
// request; it sleeps until the end only if MOTOR_FLAG_WAIT is set.
static int motor_copy_out(unsigned long arg, const void *reply, size_t size)
{
	void __user *uptr = (void __user *)arg;

	if (!motor_access_ok(VERIFY_WRITE, uptr, size))
		return -EFAULT;
	if (copy_to_user(uptr, reply, size))
		return -EFAULT;
	return 0;
}

static int motor_copy_in(void *record, unsigned long arg, size_t size)
{
	const void __user *uptr = (const void __user *)arg;

	if (!motor_access_ok(VERIFY_READ, uptr, size))
		return -EFAULT;
	// The return value is the number of bytes not copied, so anything but 0 means a partial record
	// that callers must not use.
	if (copy_from_user(record, uptr, size))
		return -EFAULT;
	return 0;
}

static int motor_open(struct inode *inode, struct file *file)
{
	struct motor_dev *dev = container_of(inode->i_cdev, struct motor_dev,
					     cdev);

	file->private_data = dev;
	// The kernel calls no release for a failed open, so nothing has to be undone here.
	if (file->f_mode & FMODE_WRITE) {
		printk(KERN_DEFAULT "You can't open the RO devices RW!\n");
		return -EACCES;
	}
	return 0;
}

static int motor_release(struct inode *inode, struct file *file)
{
	struct motor_dev *dev = file->private_data;

	if (dev->ops->release)
		dev->ops->release(dev, file);
	return 0;
}

// Equal bounds, whatever their value, restore the full range: 0/0 and 50/50 both give 0 to
// max_steps. Takes rotate_lock, which a stop holds until its slowdown has ended, so this call may
// sleep that long.
int motor_set_limit(struct motor_dev *dev, const struct motor_limit *limit)
{
	struct motor_config *cfg = dev->config;

	if (limit->limit_min > limit->limit_max)
		return -EINVAL;
	mutex_lock(&dev->rotate_lock);
	if (limit->limit_min == limit->limit_max) {
		cfg->limit_min = 0;
		cfg->limit_max = cfg->max_steps;
	} else {
		cfg->limit_min = limit->limit_min;
		cfg->limit_max = limit->limit_max;
	}
	mutex_unlock(&dev->rotate_lock);
	return 0;
}

/*
 * The range a move may end in. Soft limits are stored as given, so both
 * bounds are clamped into the user range: limits beyond it never take the
 * axis past 0 or max_steps.
 */
static void motor_allowed_range(const struct motor_config *cfg, int flags,
				s16 *lo, s16 *hi)
{
	s16 user_lo, user_hi;

	if (flags & MOTOR_FLAG_PHY) {
		*lo = cfg->phy_min_steps;
		*hi = cfg->phy_max_steps;
		return;
	}
	// max_steps is negative for a range given downwards. With max_steps -500 and default limits 0
	// and -500, the user range is -500 to 0, the clamps leave lo 0 and hi -500, and the swap puts
	// them in order.
	user_lo = min_t(s16, 0, cfg->max_steps);
	user_hi = max_t(s16, 0, cfg->max_steps);
	*lo = clamp_t(s16, cfg->limit_min, user_lo, user_hi);
	*hi = clamp_t(s16, cfg->limit_max, user_lo, user_hi);
	if (*lo > *hi)
		swap(*lo, *hi);	/* a range given from max_steps < 0 down */
}

/*
 * Where a move action ends: a limit, an absolute position (-EINVAL outside
 * the allowed range) or a relative one, clamped unless told not to, and
 * then only kept within 16 bits.
 */
static int motor_action_target(struct motor_dev *dev,
			       const struct motor_action *act, s16 *target)
{
	s16 lo, hi;
	int sum;

	motor_allowed_range(dev->config, act->flags, &lo, &hi);
	switch (act->type) {
	case MOTOR_ACTION_TO_LIMIT:
		*target = (s8)(act->value & 0xff) > 0 ? hi : lo;
		return 0;
	case MOTOR_ACTION_ABS:
		if (act->value < lo || act->value > hi) {
			pr_err("abs mv steps_pos:%d invalid\n", act->value);
			return -EINVAL;
		}
		*target = act->value;
		return 0;
	default:
		/* summed in int: a sum past 16 bits must not wrap round */
		sum = READ_ONCE(dev->steps) + act->value;
		if (act->flags & MOTOR_FLAG_NO_CLAMP)
			*target = clamp_t(int, sum, S16_MIN, S16_MAX);
		else if (sum > hi)
			*target = hi;
		else if (sum < lo)
			*target = lo;
		else
			*target = sum;
		return 0;
	}
}

static int motor_action_run(struct motor_dev *dev,
			    const struct motor_action *act)
{
	struct motor_config *cfg = dev->config;
	struct rotate_request req = { 0 };
	s16 target;
	u16 speed;
	u32 seq;
	int ret;

	if (READ_ONCE(dev->is_calibrating))
		return -EBUSY;
	if ((u32)act->type > MOTOR_ACTION_CALIB) {
		pr_err("motor_action unknown type:%d!\n", act->type);
		return -EINVAL;
	}
	if (act->type == MOTOR_ACTION_STOP) {
		dev->ops->stop(dev, 0);
		return 0;
	}
	if (act->type > MOTOR_ACTION_STOP)
		return calibrate(dev, act, act->type);

	ret = motor_action_target(dev, act, &target);
	if (ret)
		return ret;
	speed = min_t(u16, cfg->max_speed, act->speed);
	req.mode = ROTATE_MODE_ABS;
	req.speed = (s16)speed;
	req.freq = (s16)speed_to_freq(cfg, (s16)speed);
	req.value = target;

	ret = motor_post_move(dev, &req, false, &seq);
	if (!ret && (act->flags & MOTOR_FLAG_WAIT))
		ret = wait_rotate_done(dev, seq, true);
	return ret;
}

static long motor_ioctl_info(const struct motor_config *cfg, unsigned long arg)
{
	struct motor_info info;

	// Clears bytes not assigned below, so no stack contents reach the caller.
	memset(&info, 0, sizeof(info));
	info.angle_range = (s16)(cfg->end_angle - cfg->start_angle);
	info.max_speed = cfg->max_speed;
	info.max_steps = cfg->max_steps;
	info.phy_min_steps = cfg->phy_min_steps;
	info.phy_max_steps = cfg->phy_max_steps;
	info.step0_angle = cfg->step0_angle;
	info.forward_direction = cfg->forward_direction;
	return motor_copy_out(arg, &info, sizeof(info));
}

static long motor_ioctl_status(struct motor_dev *dev, unsigned long arg)
{
	struct motor_status status;

	if (!dev->ops->get_status)
		return 0;
	memset(&status, 0, sizeof(status));
	dev->ops->get_status(&status, dev);
	return motor_copy_out(arg, &status, sizeof(status));
}

static long motor_ioctl_run_time(struct motor_dev *dev, unsigned long arg)
{
	struct motor_run_time run_time;

	if (!dev->ops->get_run_time)
		return 0;
	memset(&run_time, 0, sizeof(run_time));
	dev->ops->get_run_time(&run_time, dev);
	return motor_copy_out(arg, &run_time, sizeof(run_time));
}

static long motor_ioctl_limit(struct motor_dev *dev, unsigned long arg)
{
	struct motor_limit limit;
	int ret;

	ret = motor_copy_in(&limit, arg, sizeof(limit));
	if (ret)
		return ret;
	return motor_set_limit(dev, &limit);
}

static long motor_ioctl_action(struct motor_dev *dev, unsigned long arg)
{
	struct motor_action act;
	int ret;

	ret = motor_copy_in(&act, arg, sizeof(act));
	if (ret)
		return ret;
	return motor_action_run(dev, &act);
}

static long motor_ioctl(struct file *file, unsigned int cmd,
			unsigned long arg)
{
	struct motor_dev *dev = file->private_data;

	// Comes before the command checks, so an unsupported motor answers 0 to any command.
	if (!support_flags[dev->config->index])
		return 0;
	if (_IOC_TYPE(cmd) != MOTOR_IOC_MAGIC) {
		pr_err("gpio motors cmd type error!\n");
		return -ENOTTY;
	}
	if (_IOC_NR(cmd) > MOTOR_IOC_MAXNR) {
		pr_err("gpio motors cmd NR error!\n");
		return -ENOTTY;
	}

	// Compares the whole command word, including direction and record size, so a known number with
	// another size ends in the default case.
	switch (cmd) {
	case MOTOR_IOC_GET_INFO:
		return motor_ioctl_info(dev->config, arg);
	case MOTOR_IOC_GET_STATUS:
		return motor_ioctl_status(dev, arg);
	case MOTOR_IOC_GET_RUN_TIME:
		return motor_ioctl_run_time(dev, arg);
	case MOTOR_IOC_SET_LIMIT:
		return motor_ioctl_limit(dev, arg);
	case MOTOR_IOC_ACTION:
		return motor_ioctl_action(dev, arg);
	case MOTOR_IOC_DUMP:
		return motor_dump(dev);
	default:
		pr_err("unsupported gpio motors cmd\n");
		return -ENOIOCTLCMD;
	}
}

// The owner field keeps the module loaded while a file is open, so unload cannot overtake a
// running ioctl.
const struct file_operations motor_fops = {
	.owner = THIS_MODULE,
	.open = motor_open,
	.release = motor_release,
	.unlocked_ioctl = motor_ioctl,
	/* the records have one layout for 32- and 64-bit callers */
	.compat_ioctl = motor_compat_ioctl,
};
