// SPDX-License-Identifier: MIT
/*
 * compat32 DEVICE TARGET: a 32-bit x86 program (no C library) that reads
 * the motor's info, moves it to TARGET and reads its status, to show that a
 * 32-bit caller on a 64-bit kernel reaches every command. Exit 0 on success.
 */
#include "ptzstep/uapi/motor_ioctl.h"

static long sys3(long nr, long a, long b, long c)
{
	long ret;

	__asm__ volatile("int $0x80" : "=a"(ret) : "a"(nr), "b"(a), "c"(b), "d"(c) : "memory");
	return ret;
}

#define SYS_exit  1
#define SYS_write 4
#define SYS_open  5
#define SYS_ioctl 54

static void say(const char *s)
{
	long n = 0;

	while (s[n])
		n++;
	sys3(SYS_write, 1, (long)s, n);
}

static int atoi10(const char *s)
{
	int v = 0;

	while (*s >= '0' && *s <= '9')
		v = v * 10 + *s++ - '0';
	return v;
}

static int run(int argc, char **argv)
{
	struct motor_info info = {0};
	struct motor_status st = {0};
	struct motor_action a = {0};
	long fd;

	if (argc != 3)
		return 2;
	fd = sys3(SYS_open, (long)argv[1], 0, 0);
	if (fd < 0)
		return 2;
	if (sys3(SYS_ioctl, fd, MOTOR_IOC_GET_INFO, (long)&info) || info.max_steps <= 0) {
		say("compat32: GET_INFO refused\n");
		return 1;
	}
	a.type = MOTOR_ACTION_ABS;
	a.flags = MOTOR_FLAG_WAIT;
	a.speed = info.max_speed;
	a.value = (__s16)atoi10(argv[2]);
	if (sys3(SYS_ioctl, fd, MOTOR_IOC_ACTION, (long)&a)) {
		say("compat32: ACTION refused\n");
		return 1;
	}
	if (sys3(SYS_ioctl, fd, MOTOR_IOC_GET_STATUS, (long)&st) || st.steps != a.value) {
		say("compat32: GET_STATUS refused or wrong\n");
		return 1;
	}
	say("compat32: info, move and status ok\n");
	return 0;
}

__attribute__((used)) static void start_c(long *sp)
{
	sys3(SYS_exit, run((int)sp[0], (char **)(sp + 1)), 0, 0);
}

__asm__(".globl _start\n_start:\n\tpushl %esp\n\tcall start_c\n");
