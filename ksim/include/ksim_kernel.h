/* SPDX-License-Identifier: MIT */
/*
 * Records and entry points shared by the stand-in kernel headers (linux/ headers)
 * and their implementation in ksim/src. Compiles as C and as C++ so the
 * implementation sees the very layout the module sees.
 */
#ifndef KSIM_KERNEL_H
#define KSIM_KERNEL_H

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the plain records and C-linkage functions that the linux/ headers wrap: a driver calls
   the usual kernel name, a static inline there forwards to the ksim_ function here, and the record
   passed along carries the state between calls. Some wrappers read fields directly instead, as
   hrtimer_is_queued does with queued and iminor with i_rdev, so changing a field's meaning also
   changes those wrappers. Classes, devices and GPIO descriptors cross this boundary as void
   pointers and are cast back to opaque types on the driver's side. */
typedef int64_t ksim_ktime_t;
typedef uint32_t ksim_dev_t;

struct module {
	const char *name;
	int refcnt;
};

struct mutex {
	void *owner;		/* simulated thread holding it */
	const char *name;
	unsigned int magic;
};

/* One processor: a spinlock is interrupts off plus a held flag. A raw one
 * stays a spinning lock on PREEMPT_RT; any other sleeps there, so only raw
 * ones may be taken in hard-interrupt context. */
struct spinlock {
	int held;
	int raw;
	unsigned int magic;
};

struct raw_spinlock {
	struct spinlock lock;
};

/* There is no list of waiters in the record, so who waits on a head has to be tracked outside it. */
struct wait_queue_head {
	unsigned int magic;
};

/* Declared ahead of its body because the callback type takes a pointer to the very record that
   stores the callback. */
struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	work_func_t func;
	/* scheduler state: instance numbers for flush_work */
	int pending;
	/* Queued and running instances are numbered apart because a work item may be queued again
	   while its function still runs; one flag could not tell a flush which of the two it waits
	   for. */
	uint64_t queued_seq;
	uint64_t running_seq;
	uint64_t done_seq;
	void *running_on;
};

struct workqueue_struct {
	const char *name;
};

/* What a timer callback returns: HRTIMER_RESTART asks for the timer to be queued again at its
   expiry time, which the callback is expected to have moved forward first. */
enum hrtimer_restart {
	HRTIMER_NORESTART,
	HRTIMER_RESTART,
};

struct hrtimer {
	enum hrtimer_restart (*function)(struct hrtimer *timer);
	ksim_ktime_t expires;
	int clockid;
	int queued;
	int running;
	uint64_t seq;
	int is_hard;	/* expires in hard-interrupt context even on RT */
};

/* Runs soon after it is queued, in interrupt context but not in the hard
 * interrupt that queued it (a thread on PREEMPT_RT). */
struct irq_work {
	void (*func)(struct irq_work *work);
	int pending;
};

struct file_operations;
struct inode;
struct file;

/* The device numbers served are the count consecutive ones starting at dev. */
struct cdev {
	struct module *owner;
	const struct file_operations *ops;
	ksim_dev_t dev;
	unsigned int count;
	int added;
};

struct inode {
	ksim_dev_t i_rdev;
	struct cdev *i_cdev;
};

struct file {
	unsigned int f_mode;
	unsigned int f_flags;
	const struct file_operations *f_op;
	void *private_data;
	struct inode *f_inode;
};

/* Only these four operations exist, so a driver that fills in another one, such as read, does not
   compile until a member is added here. */
struct file_operations {
	struct module *owner;
	int (*open)(struct inode *inode, struct file *file);
	int (*release)(struct inode *inode, struct file *file);
	long (*unlocked_ioctl)(struct file *file, unsigned int cmd,
			       unsigned long arg);
	long (*compat_ioctl)(struct file *file, unsigned int cmd,
			     unsigned long arg);
};

/* Tells what the untyped value pointer of a ksim_param points to. The tag must match the
   variable's real type: a short tagged KSIM_PARAM_INT would be accessed beyond its own two bytes. */
enum ksim_param_type {
	KSIM_PARAM_INT,
	KSIM_PARAM_UINT,
	KSIM_PARAM_SHORT,
	KSIM_PARAM_USHORT,
	KSIM_PARAM_BOOL,
	KSIM_PARAM_CHARP,
};

struct ksim_param {
	const char *name;
	enum ksim_param_type type;
	void *value;
	unsigned short perm;
};

/* Scheduler and time */
void ksim_msleep(unsigned int ms);
ksim_ktime_t ksim_ktime_get(void);
ksim_ktime_t ksim_ktime_get_boot(void);
unsigned long ksim_irq_save(void);
void ksim_irq_restore(unsigned long flags);
void ksim_mutex_init(struct mutex *lock, const char *name);
void ksim_mutex_lock(struct mutex *lock);
void ksim_mutex_unlock(struct mutex *lock);
int ksim_mutex_is_locked(struct mutex *lock);
void ksim_spin_lock_init(struct spinlock *lock, int raw);
void ksim_spin_lock(struct spinlock *lock);
void ksim_spin_unlock(struct spinlock *lock);
void ksim_init_waitqueue_head(struct wait_queue_head *wq);
/* Wait states: signals end only killable (fatal ones) and interruptible
 * waits. */
#define KSIM_WAIT_UNINTERRUPTIBLE 0
#define KSIM_WAIT_KILLABLE 1
#define KSIM_WAIT_INTERRUPTIBLE 2
void ksim_wait_on(struct wait_queue_head *wq, const char *what, int state);
/* Whether a signal the wait state lets through is pending for the caller. */
int ksim_signal_pending_state(int state);
void ksim_init_irq_work(struct irq_work *work, void (*func)(struct irq_work *));
bool ksim_irq_work_queue(struct irq_work *work);
void ksim_irq_work_sync(struct irq_work *work);
void ksim_wake_up(struct wait_queue_head *wq);
bool ksim_queue_work(struct work_struct *work);
bool ksim_flush_work(struct work_struct *work);
bool ksim_cancel_work_sync(struct work_struct *work);
/* work_busy(): queued and not yet started, running, or both. */
#define WORK_BUSY_PENDING (1 << 0)
#define WORK_BUSY_RUNNING (1 << 1)
unsigned int ksim_work_busy(const struct work_struct *work);
/* The bit of an hrtimer mode that asks for hard-interrupt expiry. */
#define KSIM_HRTIMER_MODE_HARD 0x08
void ksim_hrtimer_init(struct hrtimer *timer, int clockid, int mode);
void ksim_hrtimer_start(struct hrtimer *timer, ksim_ktime_t tim, int mode);
int ksim_hrtimer_cancel(struct hrtimer *timer);
uint64_t ksim_hrtimer_forward(struct hrtimer *timer, ksim_ktime_t now,
			      ksim_ktime_t interval);
void ksim_bug(const char *file, int line, const char *what)
	__attribute__((noreturn));

/* Memory, user copies, log */
void *ksim_kmalloc(size_t size, int zero);
void ksim_kfree(const void *ptr);
int ksim_access_ok(const void *addr, unsigned long size);
/* As with the kernel's user copies, the result is the number of bytes left uncopied: zero means
   success, and a failure is not a negative error number. */
unsigned long ksim_copy_from_user(void *to, const void *from, unsigned long n);
unsigned long ksim_copy_to_user(void *to, const void *from, unsigned long n);
int ksim_vprintk(const char *fmt, va_list args);

/* GPIO */
int ksim_gpio_request_one(unsigned int gpio, unsigned long flags,
			  const char *label);
void ksim_gpio_free(unsigned int gpio);
void *ksim_gpio_to_desc(unsigned int gpio);
int ksim_gpiod_cansleep(const void *desc);
void ksim_gpiod_set_raw_value(void *desc, int value);
int ksim_gpiod_get_raw_value(const void *desc);

/* Character devices, classes, devices */
int ksim_register_chrdev_region(ksim_dev_t first, unsigned int count,
				const char *name);
void ksim_unregister_chrdev_region(ksim_dev_t first, unsigned int count);
void ksim_cdev_init(struct cdev *cdev, const struct file_operations *fops);
int ksim_cdev_add(struct cdev *cdev, ksim_dev_t dev, unsigned int count);
void ksim_cdev_del(struct cdev *cdev);
/* A struct named class cannot be declared in C++, and this header must compile there too, hence
   the void pointer. */
void *ksim_class_create(struct module *owner, const char *name);
void ksim_class_destroy(void *cls);
void *ksim_device_create(void *cls, void *parent, ksim_dev_t devt,
			 void *drvdata, const char *name);
void ksim_device_destroy(void *cls, ksim_dev_t devt);

/* Module parameters */
void ksim_param_register(const struct ksim_param *param);
void ksim_param_describe(const char *name, const char *text);

#ifdef __cplusplus
}
#endif

#endif
