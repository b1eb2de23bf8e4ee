// SPDX-License-Identifier: GPL-2.0
/*
 * ptzstep: module load and unload. The x motor is always handled before the
 * y motor. Both are examined before either is registered: a model, range,
 * gear or line error fails the whole load with nothing registered. A failing
 * registration step skips only that motor.
 */
#include <linux/kernel.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/init.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/wait.h>
#include <linux/workqueue.h>

#include "motor.h"
#include "motor_compat.h"

static struct motor_dev *motor_devs[MOTOR_NUM];

/* Indexed by the INTERFACE parameter; slot 1 has no routine. */
static void (* const interface_setup[2])(struct motor_dev *dev) = {
	gpio_ops_install,
	NULL,
};

static const char * const gpio_labels[MOTOR_NUM][MOTOR_GPIO_NUM] = {
	{ "x_A", "x_B", "x_C", "x_D" },
	{ "y_A", "y_B", "y_C", "y_D" },
};

static void motor_hw_setup(void)
{
	int i, j;

	memset(motor_hws, 0, sizeof(motor_hws));
	for (i = 0; i < MOTOR_NUM; i++) {
		const struct motor_params *p = &motor_params[i];
		struct motor_hw *hw = &motor_hws[i];

		if (!support_flags[i] || p->interface != 0)
			continue;
		strscpy(hw->name, i == MOTOR_X ? "x-motor" : "y-motor",
			sizeof(hw->name));
		hw->opp = p->gpio_opp;
		for (j = 0; j < MOTOR_GPIO_NUM; j++) {
			hw->gpios[j].gpio = p->gpio[j];
			/* requested at the idle level: no coil is powered */
			hw->gpios[j].flags = p->gpio_opp ? GPIOF_OUT_INIT_HIGH :
				GPIOF_OUT_INIT_LOW;
			hw->gpios[j].label = gpio_labels[i][j];
		}
	}
}

/* A line named twice would be driven by two phases, or by both motors. */
static int motor_check_lines(int i)
{
	int j, k, l;

	for (j = 0; j < MOTOR_GPIO_NUM; j++) {
		unsigned int gpio = motor_hws[i].gpios[j].gpio;

		for (k = 0; k <= i; k++) {
			if (!motor_hws[k].name[0])
				continue;
			for (l = 0; l < (k == i ? j : MOTOR_GPIO_NUM); l++) {
				if (motor_hws[k].gpios[l].gpio == gpio) {
					pr_err("motor %d gpio %u used twice\n",
					       motor_configs[i].index, gpio);
					return -EINVAL;
				}
			}
		}
	}
	return 0;
}

static int motor_configure(int i)
{
	struct motor_config *cfg = &motor_configs[i];
	int ret;

	cfg->model = find_motor_model(cfg->model_name);
	if (!cfg->model) {
		pr_err("motor model %s match failed\n",
		       cfg->model_name ? cfg->model_name : "(null)");
		return -EINVAL;
	}
	ret = motor_geometry_init(cfg);
	if (ret)
		return ret;
	/* Speeds are signed 16-bit inside: 65535 would run at speed 1. */
	if (cfg->max_speed > S16_MAX) {
		pr_err("motor %d max speed %u above %d\n", cfg->index,
		       cfg->max_speed, S16_MAX);
		return -EINVAL;
	}
	if (motor_hws[i].name[0])
		return motor_check_lines(i);
	return 0;
}

/*
 * Takes a registered motor down: the node goes first so no new command
 * arrives, then the motion ends (a calibration is cut short) and the timer
 * is cancelled, and only then is the record freed.
 */
static void motor_unregister(int i)
{
	struct motor_dev *dev = motor_devs[i];

	device_destroy(dev->class, dev->devt);
	class_destroy(dev->class);
	cdev_del(&dev->cdev);

	motor_halt(dev);
	dev->ops->hw_exit(dev);

	unregister_chrdev_region(dev->devt, 1);
	kfree(dev);
	motor_devs[i] = NULL;
}

/* The motion state a command may touch as soon as the device is live. */
static void motor_state_init(struct motor_dev *dev)
{
	dev->steps = 0;
	dev->speed = (s16)dev->config->max_speed;
	mutex_init(&dev->rotate_lock);
	raw_spin_lock_init(&dev->req_lock);
	init_waitqueue_head(&dev->motion_wq);
	dev->rotate_index = 0;
	dev->direction = 1;
	dev->rotate_steps = 0;
	dev->is_rotating = 0;
	dev->is_calibrating = 0;
	dev->run_time_ms = 0;
}

/* Gives the motor its interface's operations and motion state and checks
 * its hardware. */
static int motor_setup(struct motor_dev *dev)
{
	struct motor_config *cfg = dev->config;

	if (cfg->interface < 0 || cfg->interface >= ARRAY_SIZE(interface_setup) ||
	    !interface_setup[cfg->interface]) {
		pr_err("motor %d interface %d not supported\n", cfg->index,
		       cfg->interface);
		return -EINVAL;
	}
	interface_setup[cfg->interface](dev);
	motor_state_init(dev);

	if (dev->ops->hw_init && dev->ops->hw_init(dev) < 0) {
		pr_err("failed to init motor hw\n");
		return -EIO;
	}
	return 0;
}

/* Makes the class, the character device and its node: commands can reach
 * the motor from cdev_add on, so this comes last. */
static int motor_add_device(struct motor_dev *dev)
{
	struct motor_config *cfg = dev->config;
	int ret;

	dev->class = motor_class_create(cfg->name);
	if (IS_ERR(dev->class)) {
		pr_err("failed in creating class.\n");
		return PTR_ERR(dev->class);
	}

	cdev_init(&dev->cdev, &motor_fops);
	dev->cdev.owner = THIS_MODULE;
	ret = cdev_add(&dev->cdev, dev->devt, 1);
	if (ret) {
		pr_err("Error %d adding %s dev\n", ret, cfg->name);
		goto err_class;
	}

	dev->device = device_create(dev->class, NULL, dev->devt, NULL, "%s",
				    cfg->name);
	if (IS_ERR(dev->device)) {
		pr_err("failed in creating device.\n");
		ret = PTR_ERR(dev->device);
		goto err_cdev;
	}
	return 0;

err_cdev:
	cdev_del(&dev->cdev);
err_class:
	class_destroy(dev->class);
	return ret;
}

/* Registers one motor; a failing step undoes the steps before it and skips
 * the motor. */
static void motor_register(int i)
{
	struct motor_config *cfg = &motor_configs[i];
	dev_t devt = MKDEV(MOTOR_MAJOR, cfg->index);
	struct motor_dev *dev;

	dev = kzalloc(sizeof(*dev), GFP_KERNEL);
	if (!dev)
		return;
	dev->config = cfg;
	motor_devs[i] = dev;

	if (register_chrdev_region(devt, 1, "motor")) {
		pr_err("can't get major %d for gpio motor\n", MOTOR_MAJOR);
		goto err_free;
	}
	dev->devt = devt;

	if (motor_setup(dev) || motor_add_device(dev))
		goto err_region;

	pr_info("Registered character driver %s\n", cfg->name);
	return;

err_region:
	unregister_chrdev_region(devt, 1);
err_free:
	kfree(dev);
	motor_devs[i] = NULL;
}

static void motor_unregister_all(void)
{
	int i;

	for (i = 0; i < MOTOR_NUM; i++)
		if (support_flags[i] && motor_devs[i])
			motor_unregister(i);
}

static int __init ptzstep_init(void)
{
	int i;

	motor_config_load();
	motor_hw_setup();

	for (i = 0; i < MOTOR_NUM; i++) {
		if (support_flags[i] && motor_configure(i)) {
			pr_err("motor %d init failed\n", motor_configs[i].index);
			return -1;
		}
	}
	for (i = 0; i < MOTOR_NUM; i++)
		if (support_flags[i])
			motor_register(i);
	return 0;
}

static void __exit ptzstep_exit(void)
{
	motor_unregister_all();
}

module_init(ptzstep_init);
module_exit(ptzstep_exit);

MODULE_LICENSE("GPL v2");
MODULE_DESCRIPTION("Driver for the stepper motors of a pan/tilt camera head");
