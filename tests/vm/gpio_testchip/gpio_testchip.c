// SPDX-License-Identifier: GPL-2.0-only
/*
 * A test fixture, not part of the product: a non-sleeping GPIO chip at a
 * fixed base whose lines only remember their level. debugfs shows, per line,
 * its level and how many times it changed, and the last level changes with
 * their times, so a test can check what a driver drove, and when, without
 * any hardware.
 *
 * The lock is a raw spinlock: drivers write these lines from hard-interrupt
 * context (a stepper's hrtimer), where a spinlock_t sleeps on PREEMPT_RT.
 */
#include <linux/debugfs.h>
#include <linux/gpio/driver.h>
#include <linux/module.h>
#include <linux/seq_file.h>
#include <linux/ktime.h>
#include <linux/spinlock.h>
#include <linux/version.h>

/* 5.5 named the results of get_direction(); before, 1 was input, 0 output. */
#if LINUX_VERSION_CODE < KERNEL_VERSION(5, 5, 0)
#define GPIO_LINE_DIRECTION_IN	1
#define GPIO_LINE_DIRECTION_OUT	0
#endif

#define TESTCHIP_BASE	400
#define TESTCHIP_LINES	32
/* A power of two: enough for a few seconds of steps at 1000 per second. */
#define TESTCHIP_EDGES	8192

/* One level change: when, which line, to what. */
struct testchip_edge {
	u64 ns;			/* CLOCK_MONOTONIC, as user space reads it */
	u16 offset;
	u16 level;
};

static DEFINE_RAW_SPINLOCK(testchip_lock);
static int levels[TESTCHIP_LINES];
static unsigned long changes[TESTCHIP_LINES];
/* The last TESTCHIP_EDGES changes; edge_count counts every one since reset. */
static struct testchip_edge edges[TESTCHIP_EDGES];
static u64 edge_count;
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
	raw_spin_lock_irqsave(&testchip_lock, flags);
	if (levels[offset] != value) {
		struct testchip_edge *e;

		e = &edges[edge_count & (TESTCHIP_EDGES - 1)];
		levels[offset] = value;
		changes[offset]++;
		e->ns = ktime_get_ns();
		e->offset = offset;
		e->level = value;
		edge_count++;
	}
	raw_spin_unlock_irqrestore(&testchip_lock, flags);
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

		raw_spin_lock_irqsave(&testchip_lock, flags);
		level = levels[i];
		count = changes[i];
		raw_spin_unlock_irqrestore(&testchip_lock, flags);
		seq_printf(s, "%d %d %lu\n", TESTCHIP_BASE + i, level, count);
	}
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(lines);

/*
 * The kept level changes, oldest first, one a line: "<ns> <number> <level>".
 * The lock is taken per record, not across the printing, so that reading
 * delays no writer by more than a copy; a record overwritten meanwhile is
 * left out.
 */
static int edges_show(struct seq_file *s, void *unused)
{
	struct testchip_edge e;
	unsigned long flags;
	u64 i, first, end;

	raw_spin_lock_irqsave(&testchip_lock, flags);
	end = edge_count;
	raw_spin_unlock_irqrestore(&testchip_lock, flags);
	first = end > TESTCHIP_EDGES ? end - TESTCHIP_EDGES : 0;
	for (i = first; i < end; i++) {
		bool kept;

		raw_spin_lock_irqsave(&testchip_lock, flags);
		kept = edge_count - i <= TESTCHIP_EDGES;
		e = edges[i & (TESTCHIP_EDGES - 1)];
		raw_spin_unlock_irqrestore(&testchip_lock, flags);
		if (kept)
			seq_printf(s, "%llu %d %u\n", e.ns, TESTCHIP_BASE + e.offset,
				   e.level);
	}
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(edges);

/* Writing anything sets every count back to 0 and forgets the changes. */
static ssize_t reset_write(struct file *file, const char __user *buf,
			   size_t count, loff_t *ppos)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&testchip_lock, flags);
	memset(changes, 0, sizeof(changes));
	edge_count = 0;
	raw_spin_unlock_irqrestore(&testchip_lock, flags);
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
	debugfs_create_file("edges", 0444, testchip_dir, NULL, &edges_fops);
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
MODULE_DESCRIPTION("Test GPIO chip whose lines record their levels and timed changes");
