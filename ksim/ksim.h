/* SPDX-License-Identifier: MIT */
/*
 * ksim: a deterministic user-space stand-in for the kernel services the
 * stepper driver uses. Tests and tools drive it through this header; the
 * driver itself only sees the stand-in linux/ headers headers.
 *
 * One simulated processor: exactly one simulated thread runs at a time and
 * virtual time advances only when every simulated thread is blocked (in
 * msleep, on a mutex, in flush_work, idle). Timer callbacks run in
 * "hard-interrupt context" at their expiry, before any thread runs, and
 * never inside a local_irq_save section. Every call below must come from a
 * simulated thread: the thread that called ksim_boot or one started with
 * ksim_thread_start.
 */
#ifndef KSIM_KSIM_H
#define KSIM_KSIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* World lifecycle. ksim_boot resets everything (time 0, empty log, all GPIO
 * lines free and low, no faults armed) and makes the caller a simulated
 * thread. ksim_shutdown waits until nothing is left to run, then stops the
 * work-queue threads; a module still loaded stays loaded in name only. */
void ksim_boot(void);
void ksim_shutdown(void);

/* Virtual time (monotonic, nanoseconds) and blocking waits for the caller. */
int64_t ksim_now_ns(void);
void ksim_sleep_ms(unsigned int ms);
/* Returns once no work is queued or running, no timer is armed and no other
 * thread is sleeping: the driver has come to rest. */
void ksim_wait_idle(void);

/* Extra simulated threads (several user processes at once). */
typedef struct ksim_thread ksim_thread;
ksim_thread *ksim_thread_start(const char *name, void (*fn)(void *arg), void *arg);
void ksim_thread_join(ksim_thread *thread);
/* A signal to a thread: it ends the thread's interruptible waits, and a
 * fatal one (SIGKILL) its killable waits too; uninterruptible ones go on.
 * A signal that is not fatal is handled when the thread's ioctl returns; a
 * fatal one stays pending, and the thread should return soon. */
void ksim_thread_signal(ksim_thread *thread, int fatal);

/* Module loading as insmod/rmmod do it: args is "NAME=VALUE NAME=VALUE ..."
 * (values may be double-quoted). Every load starts from the built-in
 * parameter values. Results: 0 or a negative errno (-ENOENT for an unknown
 * parameter, -EINVAL for a bad value, the init function's own result, -EEXIST
 * when already loaded; rmmod: -ENOENT when not loaded, -EBUSY while a file of
 * the module is open). */
int ksim_insmod(const char *args);
int ksim_rmmod(void);
int ksim_module_loaded(void);
/* The module's parameter directory: read (formatted as sysfs does) and write
 * (only with the owner-write permission bit; -EPERM otherwise). */
int ksim_param_get(const char *name, char *buf, size_t len);
int ksim_param_set(const char *name, const char *value);
/* "license" or "description" of the module, "parm:NAME" for a parameter's
 * description, or NULL. */
const char *ksim_modinfo(const char *key);
/* Name of the index-th parameter, or NULL past the last. */
const char *ksim_param_name(size_t index);

/* Device nodes created by device_create appear as "/dev/<name>". Results are
 * a descriptor (>= 0) or a negative errno (-ENOENT no node, -ENXIO no driver
 * behind it, -EBADF bad descriptor); ksim_ioctl gives the driver's result,
 * with -ENOIOCTLCMD turned into -ENOTTY as the system call does. */
int ksim_node_exists(const char *path);
int ksim_open(const char *path, int flags);
/* A node made by hand (mknod), so reachable as soon as cdev_add returns.
 * devt is (major << 20) | minor. */
int ksim_open_devt(unsigned int devt, int flags);
/* Called right after each successful cdev_add, from inside it. */
void ksim_on_cdev_add(void (*fn)(void *ctx, unsigned int devt), void *ctx);
long ksim_ioctl(int fd, unsigned int cmd, void *arg);
int ksim_close(int fd);
/* An address user copies refuse (access_ok fails for it). */
void *ksim_bad_user_address(void);

/* Kernel log. level is 0..7, or KSIM_LOG_DEFAULT for a line printed without
 * a level; terminated tells whether the line ended with a newline. */
#define KSIM_LOG_DEFAULT (-1)
struct ksim_log_line {
	int level;
	const char *text;
	int64_t time_ns;
	int terminated;
};
size_t ksim_log_count(void);
int ksim_log_get(size_t index, struct ksim_log_line *out);
void ksim_log_clear(void);
/* Also copy every line to stderr as "<level>text". */
void ksim_log_echo(int on);

/* GPIO lines 0..1023. Every raw write is recorded with its virtual time
 * (unless recording is off) and passed to the observer, if any. */
struct ksim_gpio_write {
	int64_t time_ns;
	unsigned int gpio;
	int value;
};
size_t ksim_gpio_write_count(void);
const struct ksim_gpio_write *ksim_gpio_writes(void);
void ksim_gpio_clear_writes(void);
void ksim_gpio_record(int on);
typedef void (*ksim_gpio_observer)(void *ctx, int64_t time_ns, unsigned int gpio, int value);
void ksim_gpio_set_observer(ksim_gpio_observer fn, void *ctx);
int ksim_gpio_level(unsigned int gpio);
int ksim_gpio_requested(unsigned int gpio);
const char *ksim_gpio_label(unsigned int gpio);
/* Mark a line as held by some other owner: requests fail with -EBUSY and
 * any write to it is counted as a foreign write. */
void ksim_gpio_claim(unsigned int gpio);
int ksim_gpio_claimed(unsigned int gpio);
/* Mark a line as one whose chip sleeps (an I2C expander, say). */
void ksim_gpio_set_cansleep(unsigned int gpio);
unsigned long ksim_gpio_foreign_writes(void);
/* Writes to a line nobody had requested at the time. */
unsigned long ksim_gpio_unheld_writes(void);
unsigned long ksim_gpio_bad_frees(void);

/* Failure injection: the nth call (1 = the next) of the named service fails
 * with err (a negative errno; NULL for allocations, a short copy for user
 * copies). Points: "kmalloc", "register_chrdev_region", "cdev_add",
 * "class_create", "device_create", "gpio_request", "copy_from_user",
 * "copy_to_user". */
void ksim_fail_next(const char *point, int nth, int err);

/* What is registered or held right now. */
struct ksim_counts {
	int regions;
	int cdevs;
	int classes;
	int devices;
	int gpios_held;
	long allocations;
	int timers_armed;
	int works_busy;
	int open_files;
};
void ksim_get_counts(struct ksim_counts *out);
/* Timer callbacks run since boot (for benchmarks). */
uint64_t ksim_timer_callbacks(void);

#ifdef __cplusplus
}
#endif

#endif
