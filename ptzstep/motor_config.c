// SPDX-License-Identifier: GPL-2.0
/*
 * ptzstep: module parameters, the motor model table and the geometry that
 * turns degrees of the camera axis into half-steps and speeds into step
 * frequencies.
 */
#include <linux/kernel.h>
#include <linux/errno.h>
#include <linux/math64.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/string.h>

#include "motor.h"

struct motor_params motor_params[MOTOR_NUM] = {
	[MOTOR_X] = { .support = 1, .forward_direction = 1 },
	[MOTOR_Y] = { .support = 1, .forward_direction = 1 },
};

#define MOTOR_PARAM(axis, idx, suffix, field, type, desc) \
	module_param_named(CONFIG_##axis##_MOTOR_##suffix, \
			   motor_params[idx].field, type, 0644); \
	MODULE_PARM_DESC(CONFIG_##axis##_MOTOR_##suffix, #axis " motor: " desc)

#define MOTOR_PARAMS(axis, idx) \
	MOTOR_PARAM(axis, idx, SUPPORT, support, int, \
		    "1: set up at load, 0: no such motor (default 1)"); \
	MOTOR_PARAM(axis, idx, INTERFACE, interface, int, \
		    "drive interface, 0: four GPIO lines, the only one (default 0)"); \
	MOTOR_PARAM(axis, idx, GPIO_A, gpio[0], int, \
		    "GPIO number of phase line A, 0-511 (default 0)"); \
	MOTOR_PARAM(axis, idx, GPIO_B, gpio[1], int, \
		    "GPIO number of phase line B, 0-511 (default 0)"); \
	MOTOR_PARAM(axis, idx, GPIO_C, gpio[2], int, \
		    "GPIO number of phase line C, 0-511 (default 0)"); \
	MOTOR_PARAM(axis, idx, GPIO_D, gpio[3], int, \
		    "GPIO number of phase line D, 0-511 (default 0)"); \
	MOTOR_PARAM(axis, idx, GPIO_OPP, gpio_opp, int, \
		    "non-zero: lines inverted, an energised phase is low and idle is high (default 0)"); \
	MOTOR_PARAM(axis, idx, MODEL, model, charp, \
		    "model name, exactly one of 24BYJ48_64 35BYJ46_30 24BYJ48_25 24BYJ48_32 35BYJ46_22P3 (no default)"); \
	MOTOR_PARAM(axis, idx, MAX_SPEED, max_speed, ushort, \
		    "highest speed and calibration speed, tenths of a degree/s of the axis, 0-32767 (default 0)"); \
	MOTOR_PARAM(axis, idx, DIRECTION, direction, int, \
		    "phase advance per step, 1 or -1 by winding order; 0 never advances (default 0)"); \
	MOTOR_PARAM(axis, idx, FORWARD_DIRECTION, forward_direction, int, \
		    "1: position 0 is START_ANGLE and grows with the angle; else position 0 is END_ANGLE (default 1)"); \
	MOTOR_PARAM(axis, idx, START_ANGLE, start_angle, short, \
		    "start of the user range, degrees (default 0)"); \
	MOTOR_PARAM(axis, idx, END_ANGLE, end_angle, short, \
		    "end of the user range, degrees (default 0)"); \
	MOTOR_PARAM(axis, idx, PHY_START_ANGLE, phy_start_angle, short, \
		    "lower end stop, degrees, at or below START_ANGLE (default 0)"); \
	MOTOR_PARAM(axis, idx, PHY_END_ANGLE, phy_end_angle, short, \
		    "upper end stop, degrees, at or above END_ANGLE (default 0)"); \
	MOTOR_PARAM(axis, idx, CONSTRUCT_MASTER_TEETH, master_teeth, ushort, \
		    "teeth of the motor-side gear, non-zero (default 0)"); \
	MOTOR_PARAM(axis, idx, CONSTRUCT_SLAVE_TEETH, slave_teeth, ushort, \
		    "teeth of the axis-side gear (default 0)"); \
	MOTOR_PARAM(axis, idx, ACC_AND_DEC_DISABLE, acc_dec_disable, int, \
		    "non-zero: constant step rate, no acceleration or deceleration ramp (default 0)"); \
	MOTOR_PARAM(axis, idx, PWM_SET, pwm_set, int, \
		    "accepted and ignored (default 0)")

MOTOR_PARAMS(X, MOTOR_X);
MOTOR_PARAMS(Y, MOTOR_Y);

int support_flags[MOTOR_NUM];
struct motor_config motor_configs[MOTOR_NUM];

static const struct motor_model motor_models[] = {
	{ "24BYJ48_64", 4, 8, 8, 64, 1, 500, 1000 },
	{ "35BYJ46_30", 4, 8, 6, 30, 1, 350, 700 },
	{ "24BYJ48_25", 4, 8, 8, 25, 1, 500, 1000 },
	{ "24BYJ48_32", 4, 8, 8, 32, 1, 500, 1000 },
	{ "35BYJ46_22P3", 4, 8, 12, 223, 10, 1000, 1200 },
};

static const char * const motor_names[MOTOR_NUM] = { "x-motor", "y-motor" };

void motor_config_load(void)
{
	int i;

	/* A fresh load starts from empty records, as static storage does. */
	memset(motor_configs, 0, sizeof(motor_configs));
	for (i = 0; i < MOTOR_NUM; i++)
		support_flags[i] = motor_params[i].support;

	for (i = 0; i < MOTOR_NUM; i++) {
		const struct motor_params *p = &motor_params[i];
		struct motor_config *cfg = &motor_configs[i];

		if (!support_flags[i])
			continue;
		strscpy(cfg->name, motor_names[i], sizeof(cfg->name));
		cfg->index = i;
		cfg->interface = p->interface;
		cfg->max_speed = p->max_speed;
		cfg->model_name = p->model;
		cfg->start_angle = p->start_angle;
		cfg->end_angle = p->end_angle;
		cfg->phy_start_angle = p->phy_start_angle;
		cfg->phy_end_angle = p->phy_end_angle;
		cfg->master_teeth = p->master_teeth;
		cfg->slave_teeth = p->slave_teeth;
		cfg->acc_dec_disable = p->acc_dec_disable;
		cfg->motor_direction = (s8)p->direction;
		cfg->forward_direction = (s8)p->forward_direction;
		cfg->drive_beats = MOTOR_DRIVE_BEATS;
	}
}

const struct motor_model *find_motor_model(const char *name)
{
	size_t i;

	if (!name)
		return NULL;
	for (i = 0; i < ARRAY_SIZE(motor_models); i++)
		if (!strcmp(name, motor_models[i].name))
			return &motor_models[i];
	return NULL;
}

/*
 * Products in 32 bits as the formula has them; they wrap rather than trap
 * for out-of-range gear figures. The divisor is never zero: load refuses a
 * motor whose master teeth or model divisor is zero.
 */
s16 angle_to_steps(const struct motor_config *cfg, s16 angle)
{
	const struct motor_model *m = cfg->model;
	s32 num, den;

	num = (s32)((u32)(s32)angle * cfg->slave_teeth * cfg->drive_beats *
		    m->teeth * m->r_ration);
	den = (s32)(360u * m->r_ration_div * cfg->master_teeth);
	if (!den)
		return 0;
	return (s16)(num / den);
}

int speed_to_freq(const struct motor_config *cfg, s16 speed)
{
	const struct motor_model *m = cfg->model;
	int max_freq = m->beats ?
		cfg->drive_beats * m->response_freq / m->beats : 0;
	int magnitude = speed < 0 ? -(int)speed : speed;
	s16 freq = (s16)(angle_to_steps(cfg, (s16)magnitude) / 10);

	if (freq > max_freq || freq <= 0)
		return max_freq;
	return freq;
}

/* angle_to_steps in 64 bits: neither the angle nor the result truncated. */
static s64 exact_steps(const struct motor_config *cfg, s32 angle)
{
	const struct motor_model *m = cfg->model;
	s64 num = (s64)angle * cfg->slave_teeth * cfg->drive_beats *
		  m->teeth * m->r_ration;

	return div64_s64(num, 360LL * m->r_ration_div * cfg->master_teeth);
}

/* Steps of an angle difference: as the formula has them, or exact. */
static s64 span_steps(const struct motor_config *cfg, s32 angle, bool exact)
{
	return exact ? exact_steps(cfg, angle) : angle_to_steps(cfg, (s16)angle);
}

struct motor_span {
	s64 phy_min, phy_max, user;
};

/* The end stops and the user range in steps, measured from position 0. */
static struct motor_span motor_span(const struct motor_config *cfg, bool exact)
{
	struct motor_span span;

	if (cfg->forward_direction == 1) {
		span.phy_min = span_steps(cfg, cfg->phy_start_angle - cfg->start_angle, exact);
		span.phy_max = span_steps(cfg, cfg->phy_end_angle - cfg->start_angle, exact);
	} else {
		span.phy_min = -span_steps(cfg, cfg->phy_end_angle - cfg->end_angle, exact);
		span.phy_max = -span_steps(cfg, cfg->phy_start_angle - cfg->end_angle, exact);
	}
	span.user = span_steps(cfg, cfg->end_angle - cfg->start_angle, exact);
	return span;
}

static bool fits_s16(s64 v)
{
	return v >= S16_MIN && v <= S16_MAX;
}

/*
 * Positions, ranges and the calibration travel are 16-bit step counts: a
 * gearing whose figures do not fit would wrap, and the axis would be driven
 * the wrong way or past its end stops. The derived values must equal the
 * exact ones, which catches a wrap in the 32-bit products as well.
 */
static int motor_check_steps(const struct motor_config *cfg)
{
	struct motor_span exact = motor_span(cfg, true);
	s64 travel = exact_steps(cfg, 10) + exact.phy_max - exact.phy_min;

	if (exact.phy_min == cfg->phy_min_steps && exact.phy_max == cfg->phy_max_steps &&
	    exact.user == cfg->max_steps && fits_s16(travel))
		return 0;
	pr_err("motor steps error: max steps:%lld phy min steps:%lld phy max steps:%lld calib travel:%lld\n",
	       exact.user, exact.phy_min, exact.phy_max, travel);
	return -EINVAL;
}

/*
 * Runs right after the model match. Fails (with its messages) on a range
 * the end stops do not enclose, on a zero gear divisor or on step counts
 * beyond 16 bits.
 */
int motor_geometry_init(struct motor_config *cfg)
{
	struct motor_span span;

	if (!cfg->master_teeth || !cfg->model->r_ration_div) {
		pr_err("motor %d gear divisor is zero: master teeth:%u r_ration_div:%u\n",
		       cfg->index, cfg->master_teeth, cfg->model->r_ration_div);
		return -EINVAL;
	}
	/* a range may be given downwards, START_ANGLE above END_ANGLE */
	if (cfg->phy_start_angle > min(cfg->start_angle, cfg->end_angle) ||
	    max(cfg->start_angle, cfg->end_angle) > cfg->phy_end_angle) {
		pr_err("motor angle error: phy start:%d phy end:%d usr start:%d usr end:%d\n",
		       cfg->phy_start_angle, cfg->phy_end_angle,
		       cfg->start_angle, cfg->end_angle);
		return -EINVAL;
	}
	span = motor_span(cfg, false);
	cfg->phy_min_steps = (s16)span.phy_min;
	cfg->phy_max_steps = (s16)span.phy_max;
	cfg->max_steps = (s16)span.user;
	cfg->step0_angle = cfg->forward_direction == 1 ? cfg->start_angle : cfg->end_angle;
	cfg->limit_min = 0;
	cfg->limit_max = cfg->max_steps;
	return motor_check_steps(cfg);
}
