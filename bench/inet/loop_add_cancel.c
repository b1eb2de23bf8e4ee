// SPDX-License-Identifier: MIT
/*
 * A timer added and cancelled on the loop thread, as a callback re-arming a
 * timer does, once per loop pass. Every pass is the same: a descriptor that
 * is always readable ends each wait at once, its callback does the
 * add+cancel (or nothing), and the timer pass walks a resident one-hour
 * timer (a daemon always has one) and frees the cancelled record.
 *
 *   bench_loop_add_cancel               both ways, wall time per pass
 *   bench_loop_add_cancel with|without [PASSES] [bare]
 *                                       one way only, for callgrind or
 *                                       strace; "bare": no resident timer
 *
 * The cost of an add+cancel is the difference between the two ways, over
 * the whole pass: instructions from valgrind --tool=callgrind, system calls
 * from strace -c -f (none are expected).
 */
#include <camutil/inet.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int passes_left;
static int add_and_cancel;

static void never_called(void *arg)
{
	(void)arg;
}

static void on_ready(int fd)
{
	(void)fd;
	if (add_and_cancel)
		inet_del_timer(
			inet_add_high_precision_timer(never_called, NULL, 1000, INET_TIMER_ONCE));
	if (--passes_left == 0)
		inet_stop_loop();
}

/* Runs the loop for passes passes; the wall time of each, in nanoseconds. */
static double run(int passes, int with)
{
	uint64_t start = kelt_get_us();

	passes_left = passes;
	add_and_cancel = with;
	inet_start_loop();
	return (double)(kelt_get_us() - start) * 1000.0 / passes;
}

int main(int argc, char **argv)
{
	int ends[2];
	int one_way = argc > 1 && (strcmp(argv[1], "with") == 0 || strcmp(argv[1], "without") == 0);
	int passes = one_way && argc > 2 ? atoi(argv[2]) : 100000;
	int bare = one_way && argc > 3 && strcmp(argv[3], "bare") == 0;

	if (passes <= 0 || inet_init() != 0 || socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0)
		return 1;
	/* Never read: every wait ends at once. */
	if (send(ends[1], "x", 1, 0) != 1 || inet_add_socket(ends[0], on_ready, NULL, NULL) < 0)
		return 1;
	if (!bare && inet_add_timer(never_called, NULL, 3600, INET_TIMER_REPEAT) < 0)
		return 1;

	if (one_way) {
		run(passes, strcmp(argv[1], "with") == 0);
		return 0;
	}
	double without = run(passes, 0);
	double with = run(passes, 1);
	printf("loop pass: %.0f ns, with an add+cancel on the loop thread %.0f ns (+%.0f ns)\n",
	       without, with, with - without);
	return 0;
}
