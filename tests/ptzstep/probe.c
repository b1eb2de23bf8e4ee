// SPDX-License-Identifier: GPL-2.0-only
/* White-box views of the driver's state for the tests (built as kernel C). */
#include <linux/kernel.h>

#include "motor.h"

int probe_acc_index(int motor)
{
	return motor_hws[motor].acc_index;
}

int probe_min_freq(int motor)
{
	return motor_hws[motor].min_freq;
}

int probe_angle_to_steps(int motor, int angle)
{
	return angle_to_steps(&motor_configs[motor], (s16)angle);
}

int probe_speed_to_freq(int motor, int speed)
{
	return speed_to_freq(&motor_configs[motor], (s16)speed);
}
