// SPDX-License-Identifier: GPL-2.0
/*
 * ptzstep: module load and unload. The x motor is always handled before the
 * y motor. A failing registration step skips only that motor; a model,
 * range or gear error fails the whole load and leaves nothing behind.
 */
#include <linux/kernel.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/err.h>
#include <linux/fs.h>
#include <linux/init.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/string.h>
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
			hw->gpios[j].flags = GPIOF_OUT_INIT_LOW;
			hw->gpios[j].label = gpio_labels[i][j];
		}
	}
}

/*
 * Brings a registered motor to rest and takes it down: the node goes first
 * so no new command arrives, then the motion ends and the timer is
 * cancelled, and only then is the record freed.
 */
static void motor_unregister(int i)
{
	struct motor_dev *dev = motor_devs[i];

	device_destroy(dev->class, dev->devt);
	class_destroy(dev->class);
	cdev_del(&dev->cdev);

	dev->ops.stop(dev, 0);
	flush_work(&dev->calib_work);
	flush_work(&dev->rotate_work);
	dev->ops.hw_exit(dev);

	unregister_chrdev_region(dev->devt, 1);
	kfree(dev);
	motor_devs[i] = NULL;
}

/* Sub-steps 2 to 11 of one motor; a failure skips the motor (returns 0). */
static void motor_register(int i)
{
	struct motor_config *cfg = &motor_configs[i];
	dev_t devt = MKDEV(MOTOR_MAJOR, cfg->index);
	struct motor_dev *dev;
	int ret;

	dev = kzalloc(sizeof(*dev), GFP_KERNEL);
	if (!dev)
		return;
	dev->config = cfg;
	motor_devs[i] = dev;

	ret = register_chrdev_region(devt, 1, "motor");
	if (ret) {
		pr_err("can't get major %d for gpio motor\n", MOTOR_MAJOR);
		goto err_free;
	}
	dev->devt = devt;

	if (cfg->interface < 0 || cfg->interface >= ARRAY_SIZE(interface_setup) ||
	    !interface_setup[cfg->interface]) {
		pr_err("motor %d interface %d not supported\n", cfg->index,
		       cfg->interface);
		goto err_region;
	}
	interface_setup[cfg->interface](dev);

	if (dev->ops.hw_init && dev->ops.hw_init(dev) < 0) {
		pr_err("failed to init motor hw\n");
		goto err_region;
	}

	cdev_init(&dev->cdev, &motor_fops);
	dev->cdev.owner = THIS_MODULE;
	ret = cdev_add(&dev->cdev, devt, 1);
	if (ret) {
		pr_err("Error %d adding %s dev\n", ret, cfg->name);
		goto err_region;
	}

	dev->class = motor_class_create(cfg->name);
	if (IS_ERR(dev->class)) {
		pr_err("failed in creating class.\n");
		goto err_cdev;
	}

	/* Ready before the node exists: no command can come earlier. */
	dev->steps = 0;
	dev->speed = (s16)cfg->max_speed;
	mutex_init(&dev->rotate_lock);
	dev->rotate_index = 0;
	dev->direction = 1;
	dev->rotate_steps = 0;
	dev->is_rotating = 0;
	dev->is_calibrating = 0;
	dev->run_time_ms = 0;

	dev->device = device_create(dev->class, NULL, devt, NULL, "%s",
				    cfg->name);
	if (IS_ERR(dev->device)) {
		pr_err("failed in creating device.\n");
		goto err_class;
	}

	pr_info("Registered character driver %s\n", cfg->name);
	return;

err_class:
	class_destroy(dev->class);
err_cdev:
	cdev_del(&dev->cdev);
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
		struct motor_config *cfg = &motor_configs[i];

		if (!support_flags[i])
			continue;
		cfg->model = find_motor_model(cfg->model_name);
		if (!cfg->model) {
			pr_err("motor model %s match failed\n",
			       cfg->model_name ? cfg->model_name : "(null)");
			goto err_config;
		}
		if (motor_geometry_init(cfg))
			goto err_config;
		motor_register(i);
	}
	return 0;

err_config:
	pr_err("motor %d init failed\n", motor_configs[i].index);
	motor_unregister_all();
	return -1;
}

static void __exit ptzstep_exit(void)
{
	motor_unregister_all();
}

module_init(ptzstep_init);
module_exit(ptzstep_exit);

MODULE_LICENSE("GPL v2");
MODULE_DESCRIPTION("Driver for the stepper motors of a pan/tilt camera head");
