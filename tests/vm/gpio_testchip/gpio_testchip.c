// SPDX-License-Identifier: GPL-2.0-only
/*
 * A test fixture, not part of the product: a non-sleeping GPIO chip at a
 * fixed base whose lines only remember their level. debugfs shows, per line,
 * its level and how many times it changed, so a test can check what a driver
 * drove without any hardware.
 */
#include <linux/debugfs.h>
#include <linux/gpio/driver.h>
#include <linux/module.h>
#include <linux/seq_file.h>
#include <linux/spinlock.h>
#include <linux/version.h>

/* 5.5 named the results of get_direction(); before, 1 was input, 0 output. */
#if LINUX_VERSION_CODE < KERNEL_VERSION(5, 5, 0)
#define GPIO_LINE_DIRECTION_IN	1
#define GPIO_LINE_DIRECTION_OUT	0
#endif

#define TESTCHIP_BASE	400
#define TESTCHIP_LINES	32

static DEFINE_SPINLOCK(testchip_lock);
static int levels[TESTCHIP_LINES];
static unsigned long changes[TESTCHIP_LINES];
static bool outputs[TESTCHIP_LINES];
static struct dentry *testchip_dir;

static int testchip_get(struct gpio_chip *chip, unsigned int offset)
{
	return levels[offset];
}

static void testchip_set(struct gpio_chip *chip, unsigned int offset, int value)
{
	unsigned long flags;

	value = !!value;
	spin_lock_irqsave(&testchip_lock, flags);
	if (levels[offset] != value) {
		levels[offset] = value;
		changes[offset]++;
	}
	spin_unlock_irqrestore(&testchip_lock, flags);
}

static int testchip_direction_output(struct gpio_chip *chip, unsigned int offset,
				     int value)
{
	outputs[offset] = true;
	testchip_set(chip, offset, value);
	return 0;
}

static int testchip_direction_input(struct gpio_chip *chip, unsigned int offset)
{
	outputs[offset] = false;
	return 0;
}

static int testchip_get_direction(struct gpio_chip *chip, unsigned int offset)
{
	return outputs[offset] ? GPIO_LINE_DIRECTION_OUT : GPIO_LINE_DIRECTION_IN;
}

static struct gpio_chip testchip = {
	.label			= "gpio-testchip",
	.owner			= THIS_MODULE,
	.base			= TESTCHIP_BASE,
	.ngpio			= TESTCHIP_LINES,
	.can_sleep		= false,
	.get			= testchip_get,
	.set			= testchip_set,
	.direction_output	= testchip_direction_output,
	.direction_input	= testchip_direction_input,
	.get_direction		= testchip_get_direction,
};

/* One line per GPIO: "<number> <level> <changes>". */
static int lines_show(struct seq_file *s, void *unused)
{
	unsigned long flags;
	int i;

	for (i = 0; i < TESTCHIP_LINES; i++) {
		int level;
		unsigned long count;

		spin_lock_irqsave(&testchip_lock, flags);
		level = levels[i];
		count = changes[i];
		spin_unlock_irqrestore(&testchip_lock, flags);
		seq_printf(s, "%d %d %lu\n", TESTCHIP_BASE + i, level, count);
	}
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(lines);

/* Writing anything sets every count back to 0. */
static ssize_t reset_write(struct file *file, const char __user *buf,
			   size_t count, loff_t *ppos)
{
	unsigned long flags;

	spin_lock_irqsave(&testchip_lock, flags);
	memset(changes, 0, sizeof(changes));
	spin_unlock_irqrestore(&testchip_lock, flags);
	return count;
}

static const struct file_operations reset_fops = {
	.owner	= THIS_MODULE,
	.write	= reset_write,
};

static int __init testchip_init(void)
{
	int ret = gpiochip_add_data(&testchip, NULL);

	if (ret)
		return ret;
	testchip_dir = debugfs_create_dir("gpio_testchip", NULL);
	debugfs_create_file("lines", 0444, testchip_dir, NULL, &lines_fops);
	debugfs_create_file("reset", 0200, testchip_dir, NULL, &reset_fops);
	return 0;
}

static void __exit testchip_exit(void)
{
	debugfs_remove_recursive(testchip_dir);
	gpiochip_remove(&testchip);
}

module_init(testchip_init);
module_exit(testchip_exit);
MODULE_LICENSE("GPL v2");
MODULE_DESCRIPTION("Test GPIO chip whose lines record their levels and changes");
