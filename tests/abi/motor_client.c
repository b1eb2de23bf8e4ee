// SPDX-License-Identifier: MIT
/* A daemon's view of the installed driver interface: the header alone
 * gives the records and command numbers a motor is driven with. */
#include <ptzstep/motor_ioctl.h>
#include <stdio.h>

int main(void)
{
	struct motor_action move = {0};

	move.type = MOTOR_ACTION_ABS;
	move.flags = MOTOR_FLAG_WAIT;
	move.speed = 100;
	move.value = 2000;
	if (sizeof(move) != 16 || MOTOR_IOC_ACTION != 0x4010de03u ||
	    MOTOR_IOC_GET_STATUS != 0x8010de01u || MOTOR_IOC_DUMP != 0xde04u)
		return 1;
	printf("motor client built: ABS %d at speed %u\n", move.value, move.speed);
	return 0;
}
