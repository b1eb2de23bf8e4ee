// SPDX-License-Identifier: MIT
/*
 * motion_checks CHECK DEVICE: checks of the real module in the test VM that
 * need several processes, a real-time caller or the step times the test
 * chip keeps. DEVICE is the x motor of tests/vm/guest/30-ptzstep.sh (lines
 * 400 to 403, 1000 steps per second at its top speed 900, range 0 to 3982).
 * Each check prints what it measured; exit 0 when it held, 1 when not, 2 when
 * it could not run.
 *
 *   stop-post      STOP during a cruise and, 30 ms later, a slow move from
 *                  another process: STOP returns when its run has ended and a
 *                  third caller's GET_STATUS does not wait for the slow move.
 *   kill-waiter    a waited move whose end another process extends with a
 *                  slow move at once: SIGKILL still ends the waiter within a
 *                  second; a signal ends a wait with EINTR.
 *   rt-busy        a SCHED_FIFO-50 busy loop of 400 ms during a cruise: at
 *                  least half of the steps due are made meanwhile.
 *   ramp-from-rest a retarget to a target nearer than the ramp, then a move
 *                  from rest: both end and start at the ramp's first
 *                  frequency, not near the cruise.
 *   reverse        a retarget behind the cruising motor: it slows down along
 *                  the ramp before it turns.
 */
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "ptzstep/uapi/motor_ioctl.h"
#include "tests/vm/guest_time.h"

#define EDGES_FILE "/sys/kernel/debug/gpio_testchip/edges"
#define RESET_FILE "/sys/kernel/debug/gpio_testchip/reset"
#define FIRST_LINE 400 /* the x motor's line A */
#define TOP_SPEED  900 /* 1000 steps per second: the ramp cruises at 990 */
#define CRUISE_HZ  990

static const char *device;

static int open_motor(void)
{
	int fd = open(device, O_RDONLY);

	if (fd < 0) {
		perror(device);
		exit(2);
	}
	return fd;
}

/* 0 or the errno of a motor action. */
static int act(int fd, int type, int flags, int speed, int value)
{
	struct motor_action a;

	memset(&a, 0, sizeof(a));
	a.type = type;
	a.flags = flags;
	a.speed = (__u16)speed;
	a.value = (__s16)value;
	return ioctl(fd, MOTOR_IOC_ACTION, &a) ? errno : 0;
}

static struct motor_status status_of(int fd)
{
	struct motor_status s;

	memset(&s, 0, sizeof(s));
	if (ioctl(fd, MOTOR_IOC_GET_STATUS, &s)) {
		perror("GET_STATUS");
		exit(2);
	}
	return s;
}

/* Waits up to SECONDS for the motor to come to rest; 0 when it did. */
static int wait_rest(int fd, int seconds)
{
	int64_t end = now_ns() + seconds * 1000 * MS;

	while (now_ns() < end) {
		struct motor_status s = status_of(fd);

		if (!s.is_rotating && !s.is_calibrating)
			return 0;
		sleep_ms(20);
	}
	return -1;
}

/* Every check starts from position 0 at rest. */
static int start_at_zero(void)
{
	int fd = open_motor();

	act(fd, MOTOR_ACTION_STOP, 0, 0, 0);
	if (act(fd, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, TOP_SPEED, 0) || wait_rest(fd, 20)) {
		fprintf(stderr, "cannot bring %s to 0\n", device);
		exit(2);
	}
	return fd;
}

static void set_fifo(int priority)
{
	struct sched_param sp = {.sched_priority = priority};

	if (sched_setscheduler(0, priority ? SCHED_FIFO : SCHED_OTHER, &sp)) {
		perror("sched_setscheduler");
		exit(2);
	}
}

static void write_ns(int fd, int64_t v)
{
	if (write(fd, &v, sizeof(v)) != sizeof(v))
		_exit(2);
}

/* A value from a child's pipe, or -1 if none came within MS_LEFT. */
static int64_t read_ns_within(int fd, int ms_left)
{
	int64_t v;

	fcntl(fd, F_SETFL, O_NONBLOCK);
	for (; ms_left > 0; ms_left -= 5) {
		if (read(fd, &v, sizeof(v)) == sizeof(v))
			return v;
		sleep_ms(5);
	}
	return -1;
}

static int stop_post(void)
{
	int fd = start_at_zero(), stop_pipe[2], status_pipe[2], ok;
	int64_t stop_ns, status_ns;
	pid_t stopper, asker;

	if (pipe(stop_pipe) || pipe(status_pipe))
		return 2;
	act(fd, MOTOR_ACTION_ABS, 0, TOP_SPEED, 3900);
	sleep_ms(800);
	stopper = fork();
	if (stopper == 0) {
		int own = open_motor();
		int64_t t0 = now_ns();

		write_ns(stop_pipe[1], 0);
		act(own, MOTOR_ACTION_STOP, 0, 0, 0);
		write_ns(stop_pipe[1], now_ns() - t0);
		_exit(0);
	}
	read_ns_within(stop_pipe[0], 2000);
	sleep_ms(30);
	/* Speed 50: 56 steps per second, about ten seconds back to 0. */
	act(fd, MOTOR_ACTION_ABS, 0, 50, 0);
	sleep_ms(100);
	asker = fork();
	if (asker == 0) {
		int own = open_motor();
		int64_t t0 = now_ns();

		status_of(own);
		write_ns(status_pipe[1], now_ns() - t0);
		_exit(0);
	}
	stop_ns = read_ns_within(stop_pipe[0], 3000);
	status_ns = read_ns_within(status_pipe[0], 1000);
	printf("STOP returned after %lld ms, GET_STATUS after %lld ms (-1: not yet)\n",
	       stop_ns < 0 ? -1 : (long long)(stop_ns / MS),
	       status_ns < 0 ? -1 : (long long)(status_ns / MS));
	ok = stop_ns >= 0 && stop_ns < 2000 * MS && status_ns >= 0 && status_ns < 1000 * MS;
	/* At 56 steps per second the slow move stops at its next step. */
	act(fd, MOTOR_ACTION_STOP, 0, 0, 0);
	waitpid(stopper, NULL, 0);
	waitpid(asker, NULL, 0);
	wait_rest(fd, 20);
	return ok ? 0 : 1;
}

static void on_signal(int sig)
{
	(void)sig;
}

static int kill_waiter(void)
{
	int fd = start_at_zero(), go_waiter[2], go_poster[2], posted[2], ok = 1, status;
	struct sigaction sa;
	int64_t t0;
	pid_t waiter, poster;
	char c = 'g';

	if (pipe(go_waiter) || pipe(go_poster) || pipe(posted))
		return 2;
	/*
	 * The waiter outranks the poster, which outranks the move's work: when
	 * the waiter's move ends, the waiter sees it first, then the poster
	 * posts a slow move before the work can look for another request.
	 */
	waiter = fork();
	if (waiter == 0) {
		int own = open_motor();

		set_fifo(60);
		if (read(go_waiter[0], &c, 1) != 1)
			_exit(2);
		_exit(act(own, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, TOP_SPEED, 200) ? 1 : 0);
	}
	poster = fork();
	if (poster == 0) {
		int own = open_motor();
		int64_t end;
		struct motor_status s;

		set_fifo(50);
		if (read(go_poster[0], &c, 1) != 1)
			_exit(2);
		/* Sleeping polls while the move runs (its work needs the CPU) ... */
		end = now_ns() + 5000 * MS;
		do {
			sleep_ms(1);
			s = status_of(own);
		} while (s.is_rotating && s.steps < 196 && now_ns() < end);
		/* ... and busy ones over its last steps. */
		while (s.is_rotating && now_ns() < end)
			s = status_of(own);
		/* Speed 20: 22 steps per second, about ten seconds back to 0. */
		act(own, MOTOR_ACTION_ABS, 0, 20, 0);
		write_ns(posted[1], s.is_rotating ? -1 : s.steps);
		_exit(0);
	}
	/* The poster starts once the waiter's move is under way. */
	if (write(go_waiter[1], &c, 1) != 1)
		return 2;
	for (t0 = now_ns() + 5000 * MS; !status_of(fd).is_rotating && now_ns() < t0;)
		sleep_ms(1);
	if (write(go_poster[1], &c, 1) != 1)
		return 2;
	t0 = read_ns_within(posted[0], 10000);
	printf("the slow move was posted at position %lld (-1: during the move)\n", (long long)t0);
	sleep_ms(200);
	t0 = now_ns();
	kill(waiter, SIGKILL);
	status = reap_within(waiter, 3000);
	printf("SIGKILL ended the waiter after %lld ms (status %d)\n",
	       (long long)((now_ns() - t0) / MS), status);
	if (status < 0 || now_ns() - t0 > 1000 * MS)
		ok = 0;
	act(fd, MOTOR_ACTION_STOP, 0, 0, 0);
	waitpid(waiter, NULL, 0);
	waitpid(poster, NULL, 0);
	wait_rest(fd, 20);

	/* A plain signal during a long waited move. */
	waiter = fork();
	if (waiter == 0) {
		int own = open_motor();

		memset(&sa, 0, sizeof(sa));
		sa.sa_handler = on_signal; /* no SA_RESTART */
		sigaction(SIGUSR1, &sa, NULL);
		_exit(act(own, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, TOP_SPEED, 3900) == EINTR ? 0
											    : 1);
	}
	sleep_ms(300);
	t0 = now_ns();
	kill(waiter, SIGUSR1);
	status = reap_within(waiter, 3000);
	printf("a signal ended the wait after %lld ms with%s EINTR\n",
	       (long long)((now_ns() - t0) / MS),
	       status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "out");
	if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
	    now_ns() - t0 > 1000 * MS)
		ok = 0;
	act(fd, MOTOR_ACTION_STOP, 0, 0, 0);
	waitpid(waiter, NULL, 0);
	wait_rest(fd, 20);
	return ok ? 0 : 1;
}

static int rt_busy(void)
{
	int fd = start_at_zero(), made, due = CRUISE_HZ * 400 / 1000;
	struct motor_status before, after;
	int64_t end;

	act(fd, MOTOR_ACTION_ABS, 0, TOP_SPEED, 3900);
	sleep_ms(800);
	set_fifo(50);
	before = status_of(fd);
	for (end = now_ns() + 400 * MS; now_ns() < end;) {
	}
	after = status_of(fd);
	set_fifo(0);
	made = after.steps - before.steps;
	printf("steps made during a 400 ms SCHED_FIFO-50 busy loop: %d of %d due\n", made, due);
	act(fd, MOTOR_ACTION_STOP, 0, 0, 0);
	wait_rest(fd, 20);
	return made * 2 >= due ? 0 : 1;
}

/* Steps decoded from the test chip's kept changes of lines A to D. */
struct step {
	int64_t ns;
	int dir; /* +1, -1; 0 for the first step from idle */
};

static struct step steps[8192];

/* The half-step rows as line bits, A the lowest. */
static const int rows[8] = {0x1, 0x3, 0x2, 0x6, 0x4, 0xc, 0x8, 0x9};

static int row_of(int bits)
{
	int r;

	for (r = 0; r < 8; r++)
		if (rows[r] == bits)
			return r;
	return -1;
}

static void reset_edges(void)
{
	FILE *f = fopen(RESET_FILE, "w");

	if (!f || fputs("1\n", f) < 0 || fclose(f)) {
		perror(RESET_FILE);
		exit(2);
	}
}

/*
 * The steps since the last reset, made from idle lines (all low). A step
 * changes one line; the first step and the return to idle may change two,
 * written within one tick, so changes that close together count as one
 * when they start from or end at idle. Returns the number of steps, or -1
 * when the changes do not follow the phase sequence.
 */
static int read_steps(int *ended_idle)
{
	static int64_t ns[8192];
	static int bits[8192];
	int n = 0, count = 0, levels = 0, i, row = -1;
	unsigned long long t;
	int line, level;
	FILE *f = fopen(EDGES_FILE, "r");

	if (!f) {
		perror(EDGES_FILE);
		exit(2);
	}
	while (n < 8192 && fscanf(f, "%llu %d %d", &t, &line, &level) == 3) {
		if (line < FIRST_LINE || line >= FIRST_LINE + 4)
			continue;
		if (level)
			levels |= 1 << (line - FIRST_LINE);
		else
			levels &= ~(1 << (line - FIRST_LINE));
		ns[n] = (int64_t)t;
		bits[n++] = levels;
	}
	fclose(f);
	for (i = 0; i < n; i++) {
		int before = i ? bits[i - 1] : 0;
		int r;

		/* Two lines in one tick: the first change is not a step. */
		if (i + 1 < n && ns[i + 1] - ns[i] < 300000 && (before == 0 || bits[i + 1] == 0))
			continue;
		if (bits[i] == 0) {
			row = -1;
			continue;
		}
		r = row_of(bits[i]);
		if (r < 0)
			return -1;
		if (row >= 0 && (r - row + 8) % 8 != 1 && (row - r + 8) % 8 != 1)
			return -1;
		steps[count].ns = ns[i];
		steps[count].dir = row < 0 ? 0 : (r - row + 8) % 8 == 1 ? 1 : -1;
		count++;
		row = r;
	}
	*ended_idle = n > 0 && bits[n - 1] == 0;
	return count;
}

/* Tenths of a millisecond from one step to another. */
static long long tenths_between(int from, int to)
{
	return (long long)((steps[to].ns - steps[from].ns) / 100000);
}

/* Half of three periods at the ramp's start (10 ms each), in tenths of a ms. */
#define SLOW_3 150

static int ramp_from_rest(void)
{
	int fd = start_at_zero(), ok = 1, n, idle, target;
	struct motor_status s;

	reset_edges();
	act(fd, MOTOR_ACTION_ABS, 0, 9000, 3900);
	sleep_ms(900);
	s = status_of(fd);
	target = s.steps + 30;
	act(fd, MOTOR_ACTION_ABS, 0, 9000, target);
	if (wait_rest(fd, 20))
		return 1;
	s = status_of(fd);
	n = read_steps(&idle);
	if (n < 4 || !idle) {
		printf("the retarget's steps cannot be read (%d steps)\n", n);
		return 1;
	}
	printf("retarget to %d ended at %d; its last three steps took %lld.%lld ms\n", target,
	       s.steps, tenths_between(n - 4, n - 1) / 10, tenths_between(n - 4, n - 1) % 10);
	if (s.steps != target || tenths_between(n - 4, n - 1) < SLOW_3)
		ok = 0;

	reset_edges();
	if (act(fd, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, TOP_SPEED, target + 200))
		return 1;
	n = read_steps(&idle);
	if (n < 6) {
		printf("the move's steps cannot be read (%d steps)\n", n);
		return 1;
	}
	/* Ramp index 0 to 4: 10 ms each, 50 ms for the first five periods. */
	printf("the move from rest: first five periods %lld.%lld ms (ramp start: 50 ms)\n",
	       tenths_between(0, 5) / 10, tenths_between(0, 5) % 10);
	if (tenths_between(0, 5) < 350 || tenths_between(0, 5) > 1000)
		ok = 0;
	return ok ? 0 : 1;
}

static int reverse(void)
{
	int fd = start_at_zero(), n, idle, turn;
	struct motor_status s;

	reset_edges();
	act(fd, MOTOR_ACTION_ABS, 0, TOP_SPEED, 3900);
	sleep_ms(800);
	act(fd, MOTOR_ACTION_ABS, 0, TOP_SPEED, 0);
	if (wait_rest(fd, 30))
		return 1;
	s = status_of(fd);
	n = read_steps(&idle);
	for (turn = 1; turn < n && steps[turn].dir >= 0; turn++) {
	}
	if (n < 0 || turn < 4 || turn + 3 >= n) {
		printf("no turn found in the steps (%d steps)\n", n);
		return 1;
	}
	printf("ended at %d; three periods before the turn %lld.%lld ms, after it %lld.%lld ms\n",
	       s.steps, tenths_between(turn - 3, turn) / 10, tenths_between(turn - 3, turn) % 10,
	       tenths_between(turn, turn + 3) / 10, tenths_between(turn, turn + 3) % 10);
	return s.steps == 0 && tenths_between(turn - 3, turn) >= SLOW_3 &&
			       tenths_between(turn, turn + 3) >= SLOW_3
		       ? 0
		       : 1;
}

int main(int argc, char **argv)
{
	static const struct {
		const char *name;
		int (*run)(void);
	} checks[] = {
		{"stop-post", stop_post}, {"kill-waiter", kill_waiter},
		{"rt-busy", rt_busy},     {"ramp-from-rest", ramp_from_rest},
		{"reverse", reverse},
	};
	size_t i;

	if (argc != 3)
		return 2;
	device = argv[2];
	setvbuf(stdout, NULL, _IOLBF, 0);
	for (i = 0; i < sizeof(checks) / sizeof(checks[0]); i++)
		if (!strcmp(argv[1], checks[i].name))
			return checks[i].run();
	fprintf(stderr, "motion_checks: unknown check %s\n", argv[1]);
	return 2;
}
