/* SPDX-License-Identifier: GPL-2.0-only */
/*
 * ptzstep: records shared by the units of the pan/tilt stepper driver.
 *
 * Per motor: a configuration record (motor_config, static, filled at load),
 * a drive record (motor_hw, static, the GPIO lines and the ramp) and a device
 * record (motor_dev, allocated at load, the motion state and the character
 * device). Lock order per motor: rotate_lock before req_lock; lines_lock
 * stands alone.
 */
#ifndef _PTZSTEP_MOTOR_H
#define _PTZSTEP_MOTOR_H

#include <linux/types.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/gpio.h>
#include <linux/hrtimer.h>
#include <linux/irq_work.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/wait.h>
#include <linux/workqueue.h>

#include "uapi/motor_ioctl.h"

#define MOTOR_NUM 2
#define MOTOR_X 0
#define MOTOR_Y 1
#define MOTOR_MAJOR 151
#define MOTOR_GPIO_NUM 4
#define MOTOR_GPIO_LIMIT 512
#define MOTOR_DRIVE_BEATS 8
#define MOTOR_ACC_LEN 94

/* Module parameters of one motor (CONFIG_X_MOTOR_* / CONFIG_Y_MOTOR_*). */
struct motor_params {
	int support;
	int interface;
	int gpio[MOTOR_GPIO_NUM];
	int gpio_opp;
	char *model;
	unsigned short max_speed;
	int direction;
	int forward_direction;
	short start_angle;
	short end_angle;
	short phy_start_angle;
	short phy_end_angle;
	unsigned short master_teeth;
	unsigned short slave_teeth;
	int acc_dec_disable;
	int pwm_set;
};

struct motor_model {
	char name[16];
	u8 phase;
	u8 beats;
	u16 teeth;
	u16 r_ration;
	u16 r_ration_div;
	u16 start_freq;
	u16 response_freq;
};

struct motor_hw;

struct motor_config {
	char name[16];
	s32 index;
	const char *model_name;
	const struct motor_model *model;
	s16 phy_start_angle;
	s16 phy_end_angle;
	s16 phy_min_steps;
	s16 phy_max_steps;
	u16 master_teeth;
	u16 slave_teeth;
	s32 acc_dec_disable;
	s32 interface;
	struct motor_hw *hw;
	u16 drive_beats;
	s16 max_steps;
	u16 max_speed;
	s16 start_angle;
	s16 end_angle;
	s16 step0_angle;
	s16 limit_min;
	s16 limit_max;
	s8 motor_direction;
	s8 forward_direction;
};

struct step_timer {
	struct hrtimer timer;
	int (*handler)(void *data);	/* 1: keep stepping, 0: stop */
	void *data;
	s32 freq;			/* steps per second */
};

enum motor_acc_state {
	ACC_NONE = 0,
	ACC_SPEEDUP = 1,
	ACC_CRUISE = 2,
	ACC_SLOWDOWN = 3,
};

struct motor_dev;

struct motor_hw {
	char name[16];
	struct gpio gpios[MOTOR_GPIO_NUM];	/* phase lines A, B, C, D */
	struct motor_dev *dev;
	s32 stop_request;
	s32 opp;
	s32 timer_running;
	struct step_timer timer;
	const s32 *acc_table;
	s32 acc_len;
	s32 acc_index;
	s32 acc_steps;
	s32 min_freq;
	enum motor_acc_state acc_state;
	/* a retarget's leg, run from the ramp's start after the slowdown */
	s32 next_steps;
	u8 next_pending;
	/* while the lines are ours: their descriptors; NULL otherwise */
	struct mutex lines_lock;
	struct gpio_desc *desc[MOTOR_GPIO_NUM];
	/* the tick's wake-up of the run's end, out of hard-interrupt context */
	struct irq_work run_over;
};

/* What set_rotate takes: mode 0 a target position, mode 1 a step count. */
struct rotate_request {
	s32 mode;
	s16 speed;
	s16 freq;
	s16 value;
	s16 reserved;
};

#define ROTATE_MODE_ABS 0
#define ROTATE_MODE_REL 1

struct motor_ops {
	int (*hw_init)(struct motor_dev *dev);
	int (*hw_exit)(struct motor_dev *dev);
	void (*stop)(struct motor_dev *dev, unsigned long arg);
	void (*release)(struct motor_dev *dev, struct file *file);
	void (*get_status)(struct motor_status *status, struct motor_dev *dev);
	void (*set_rotate)(struct motor_dev *dev,
			   const struct rotate_request *req);
	void (*get_run_time)(struct motor_run_time *run_time,
			     struct motor_dev *dev);
};

struct motor_dev {
	struct motor_config *config;
	struct cdev cdev;
	struct class *class;
	struct device *device;
	dev_t devt;
	/* hand-over request, under req_lock */
	struct rotate_request req;
	u8 req_pending;
	/*
	 * Requests are numbered as posted. The tick notes the one it takes;
	 * the move runner marks each run's requests over once the lines are
	 * back and the time accounted: everything up to done_seq is over.
	 */
	u32 req_seq;
	u32 taken_seq;
	u32 done_seq;
	/* motion state */
	s16 steps;
	s16 rotate_steps;
	s16 speed;
	s8 is_rotating;
	s8 is_calibrating;
	s8 rotate_index;
	s8 direction;
	s8 calib_direction;
	s16 step_freq;
	s32 curr_freq;
	s16 calib_target;
	struct mutex rotate_lock;
	const struct motor_ops *ops;
	struct work_struct rotate_work;
	struct work_struct calib_work;
	u64 run_time_ms;
	/*
	 * req_lock guards the request, stop_request and the motion state the
	 * tick writes; the tick holds it for the whole step, in hard-interrupt
	 * context even on RT, so it is raw. motion_wq is woken when a timer run,
	 * a move or a calibration ends.
	 */
	raw_spinlock_t req_lock;
	wait_queue_head_t motion_wq;
	/* the last failed run: its requests and why its lines were refused */
	u32 failed_from;
	u32 failed_to;
	s32 failed_result;
	s32 calib_result;	/* of the last calibration */
	u8 halting;		/* unload: calibration posts no further move */
};

/* motor_config.c */
extern struct motor_params motor_params[MOTOR_NUM];
extern int support_flags[MOTOR_NUM];
extern struct motor_config motor_configs[MOTOR_NUM];
void motor_config_load(void);
const struct motor_model *find_motor_model(const char *name);
s16 angle_to_steps(const struct motor_config *cfg, s16 angle);
int speed_to_freq(const struct motor_config *cfg, s16 speed);
int motor_geometry_init(struct motor_config *cfg);

/* motor_engine.c */
extern struct motor_hw motor_hws[MOTOR_NUM];
void gpio_ops_install(struct motor_dev *dev);
int motor_post_move(struct motor_dev *dev, const struct rotate_request *req,
		    bool calibration, u32 *seq);
int wait_rotate_done(struct motor_dev *dev, u32 seq, bool interruptible);
void motor_set_position(struct motor_dev *dev, s16 steps);
void motor_halt(struct motor_dev *dev);

/* motor_calib.c */
int calibrate(struct motor_dev *dev, const struct motor_action *action,
	      int type);
int start_calibration(struct motor_dev *dev, int direction, s16 target);
void calib_work_fn(struct work_struct *work);
int wait_calibrate_done(struct motor_dev *dev);
int motor_dump(struct motor_dev *dev);

/* motor_cdev.c */
extern const struct file_operations motor_fops;
int motor_set_limit(struct motor_dev *dev, const struct motor_limit *limit);

#endif
