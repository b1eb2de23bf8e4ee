/* SPDX-License-Identifier: MIT */
/*
 * What fuzz_motor_commands reads of a registered motor's state, straight
 * from the driver's records: on the simulated processor nothing else runs
 * while the fuzzer reads, so the fields form one snapshot.
 */
#ifndef FUZZ_PTZSTEP_MOTOR_VIEW_H
#define FUZZ_PTZSTEP_MOTOR_VIEW_H

#ifdef __cplusplus
extern "C" {
#endif

struct motor_view {
	int steps;
	int is_rotating;
	int is_calibrating;
	int req_pending;      /* a move posted that the tick has not taken */
	int rotate_steps;     /* steps left of the current move */
	int timer_queued;     /* the step timer is armed */
	int rotate_work_busy; /* queued or running */
	int calib_work_busy;
	int lines_held;   /* the tick has descriptors to drive */
	int calib_result; /* of the last calibration */
	unsigned long long run_time_ms;
	/* the geometry and soft limits as loaded and set */
	int phy_min_steps;
	int phy_max_steps;
	int max_steps;
	int limit_min;
	int limit_max;
	int forward_direction;
};

/* Only for a motor whose node exists: its record is live. */
void motor_view_read(int motor, struct motor_view *out);

#ifdef __cplusplus
}
#endif

#endif
