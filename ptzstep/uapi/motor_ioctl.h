/* SPDX-License-Identifier: GPL-2.0-only OR MIT */
/**
 * @file
 * ptzstep: the ioctl interface of the pan/tilt stepper devices
 * /dev/x-motor and /dev/y-motor (open them read-only).
 *
 * Installed as <ptzstep/motor_ioctl.h>; ptzstep(4) describes each request.
 *
 * Positions and step counts are half-steps, angles whole degrees, speeds
 * tenths of a degree per second. Every record is 16 bytes, little-endian;
 * reply bytes no field covers are zero, request bytes no field covers are
 * ignored.
 */
#ifndef _UAPI_PTZSTEP_MOTOR_IOCTL_H
#define _UAPI_PTZSTEP_MOTOR_IOCTL_H

#include <linux/ioctl.h>
#include <linux/types.h>

/** The ioctl type byte of every request. */
#define MOTOR_IOC_MAGIC 0xde
/** The highest request number. */
#define MOTOR_IOC_MAXNR 5

/** MOTOR_IOC_GET_INFO reply: the motor's geometry. */
struct motor_info {
	__s16 angle_range;	/**< end_angle - start_angle, degrees */
	__u16 max_speed;	/**< the MAX_SPEED parameter */
	__s16 max_steps;	/**< user range is positions 0..max_steps */
	__s16 phy_min_steps;	/**< position of the lower end stop */
	__s16 phy_max_steps;	/**< position of the upper end stop */
	__s16 step0_angle;	/**< angle of position 0 */
	__s8 forward_direction;	/**< 1: positions grow with the angle */
	__u8 reserved[3];	/**< zero in a reply, ignored in a request */
};

/** MOTOR_IOC_GET_STATUS reply. */
struct motor_status {
	__s16 steps;		/**< current position */
	__s16 speed;		/**< speed of the current or last request */
	__s8 is_rotating;	/**< 1 while a move is posted or runs */
	__s8 is_calibrating;	/**< 1 while a calibration runs */
	__s8 direction;		/**< +1 or -1, sense of the current or last move */
	__u8 reserved[9];	/**< zero in a reply, ignored in a request */
};

/** MOTOR_IOC_GET_RUN_TIME reply. */
struct motor_run_time {
	__u64 run_time_ms;	/**< milliseconds spent running moves since load */
	__u8 reserved[8];	/**< zero in a reply, ignored in a request */
};

/** MOTOR_IOC_SET_LIMIT argument: soft limits; equal values reset them to the
 * whole user range, limit_min > limit_max is refused (EINVAL). */
struct motor_limit {
	__s16 limit_min;	/**< lowest position a move may reach */
	__s16 limit_max;	/**< highest position a move may reach */
	__u8 reserved[12];	/**< zero in a reply, ignored in a request */
};

/** What a MOTOR_IOC_ACTION request does. */
enum motor_action_type {
	MOTOR_ACTION_TO_LIMIT = 0,	/**< value's low byte > 0: upper end, else lower */
	MOTOR_ACTION_ABS = 1,		/**< value: target position */
	MOTOR_ACTION_REL = 2,		/**< value: step count */
	MOTOR_ACTION_STOP = 3,		/**< decelerating stop */
	MOTOR_ACTION_CALIB_SWEEP = 4,	/**< find the end stop, then cross to the other */
	MOTOR_ACTION_CALIB = 5,		/**< find the end stop and stay there */
};

#define MOTOR_FLAG_WAIT (1 << 0)	/**< return when the action is over */
#define MOTOR_FLAG_PHY (1 << 1)		/**< mechanical range, not soft limits */
#define MOTOR_FLAG_NO_CLAMP (1 << 2)	/**< relative moves are not clamped */

/** MOTOR_IOC_ACTION argument. */
struct motor_action {
	__s32 type;		/**< enum motor_action_type */
	__s32 flags;		/**< MOTOR_FLAG_* */
	__u16 speed;		/**< tenths of a degree per second */
	__s16 value;		/**< target, step count or direction byte */
	__u8 reserved[4];	/**< zero in a reply, ignored in a request */
};

/** Gives the motor's geometry. */
#define MOTOR_IOC_GET_INFO _IOR(MOTOR_IOC_MAGIC, 0, struct motor_info)
/** Gives the motion state. */
#define MOTOR_IOC_GET_STATUS _IOR(MOTOR_IOC_MAGIC, 1, struct motor_status)
/** Sets the soft limits. */
#define MOTOR_IOC_SET_LIMIT _IOW(MOTOR_IOC_MAGIC, 2, struct motor_limit)
/** Starts a move, a stop or a calibration. */
#define MOTOR_IOC_ACTION _IOW(MOTOR_IOC_MAGIC, 3, struct motor_action)
/** Writes the motor's state, geometry, model and gear to the kernel log. */
#define MOTOR_IOC_DUMP _IO(MOTOR_IOC_MAGIC, 4)
/** Gives the time spent moving. */
#define MOTOR_IOC_GET_RUN_TIME _IOR(MOTOR_IOC_MAGIC, 5, struct motor_run_time)

/* The layout checks are for the compiler, not part of the reference. */
/** @cond */
#ifdef __cplusplus
#define MOTOR_RECORD_SIZE_CHECK(t) static_assert(sizeof(t) == 16, #t " is 16 bytes")
#else
#define MOTOR_RECORD_SIZE_CHECK(t) _Static_assert(sizeof(t) == 16, #t " is 16 bytes")
#endif
MOTOR_RECORD_SIZE_CHECK(struct motor_info);
MOTOR_RECORD_SIZE_CHECK(struct motor_status);
MOTOR_RECORD_SIZE_CHECK(struct motor_run_time);
MOTOR_RECORD_SIZE_CHECK(struct motor_limit);
MOTOR_RECORD_SIZE_CHECK(struct motor_action);
#undef MOTOR_RECORD_SIZE_CHECK
/** @endcond */

#endif
