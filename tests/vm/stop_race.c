// SPDX-License-Identifier: MIT
/*
 * stop_race DEVICE TARGET ROUNDS: posts a move to TARGET and a stop right
 * after it, from a real-time thread so that the move's work has not run yet
 * when the stop arrives, and checks that the stop held: the motor is at rest
 * when STOP returns and stays short of TARGET. Each round starts from 0.
 * Exit 0 when every round held.
 */
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "ptzstep/uapi/motor_ioctl.h"

static int act(int fd, int type, int flags, int value)
{
	struct motor_action a;

	memset(&a, 0, sizeof(a));
	a.type = type;
	a.flags = flags;
	a.speed = 900;
	a.value = (__s16)value;
	return ioctl(fd, MOTOR_IOC_ACTION, &a);
}

static struct motor_status status_of(int fd)
{
	struct motor_status s;

	memset(&s, 0, sizeof(s));
	ioctl(fd, MOTOR_IOC_GET_STATUS, &s);
	return s;
}

int main(int argc, char **argv)
{
	struct sched_param sp = {.sched_priority = 50};
	int target, rounds, held = 0, i, fd;

	if (argc != 4)
		return 2;
	target = atoi(argv[2]);
	rounds = atoi(argv[3]);
	fd = open(argv[1], O_RDONLY);
	if (fd < 0 || sched_setscheduler(0, SCHED_FIFO, &sp)) {
		perror("stop_race");
		return 2;
	}
	for (i = 0; i < rounds; i++) {
		struct motor_status at_stop, later;

		if (act(fd, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 0))
			return 2;
		if (act(fd, MOTOR_ACTION_ABS, 0, target) || act(fd, MOTOR_ACTION_STOP, 0, 0))
			return 2;
		at_stop = status_of(fd);
		usleep(1500 * 1000);
		later = status_of(fd);
		printf("round %d: at stop rotating:%d position:%d, later position:%d\n", i,
		       at_stop.is_rotating, at_stop.steps, later.steps);
		if (!at_stop.is_rotating && later.steps == at_stop.steps && later.steps < target)
			held++;
	}
	printf("stop held %d/%d\n", held, rounds);
	return held == rounds ? 0 : 1;
}
