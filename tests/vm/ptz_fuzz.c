// SPDX-License-Identifier: MIT
/*
 * ptz_fuzz SECONDS [SEED]: fuzzes the real module in the test VM for about
 * SECONDS. Each round loads /modules/ptzstep.ko with random parameters
 * (now and then a set the loader must refuse), lets several processes send
 * random commands to both devices while the parent signals them and
 * SIGKILLs some, then kills them all and unloads the module. It checks what
 * user space can see: every result in the documented set, status, info and
 * run-time records consistent, positions inside the end stops unless a
 * move asked not to be clamped, every killed process gone within seconds,
 * unload prompt and the lines idle after it. The kernel's own reports are
 * the console's business (the VM runner reads it). The seed is printed
 * first; the same seed gives the same parameters and command streams.
 * Exit 0 when nothing was found, 1 otherwise, 2 on a set-up error.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "ptzstep/uapi/motor_ioctl.h"
#include "tests/vm/guest_time.h"

#define MODULE_PATH "/modules/ptzstep.ko"
#define LINES_FILE  "/sys/kernel/debug/gpio_testchip/lines"
#define CHIP_BASE   400 /* the test chip's 32 lines */
#define ABSENT_BASE 440 /* valid numbers no chip provides */
#define WORKERS     4
#define MAX_REPORTS 30

static const char *const models[] = {"24BYJ48_64", "35BYJ46_30", "24BYJ48_25", "24BYJ48_32",
				     "35BYJ46_22P3"};

/* The parameters of one motor, as given to the loader. */
struct motor_cfg {
	int support, gpio[4], opp, max_speed, direction, forward;
	int start, end, phy_start, phy_end, master, slave, acc_disable;
	const char *model;
	int absent; /* its lines are on no chip */
};

/* Shared between the parent and the workers of a round. */
struct shared {
	struct motor_cfg cfg[2];
	int64_t loaded_ns;
	int unclamped[2]; /* a NO_CLAMP move was sent: positions are free */
	int reports;
	long ops;
};

static struct shared *sh;
static uint64_t rng_state;
static int round_no;

static uint64_t rnd(void)
{
	/* xorshift64* */
	rng_state ^= rng_state >> 12;
	rng_state ^= rng_state << 25;
	rng_state ^= rng_state >> 27;
	return rng_state * 2685821657736338717ULL;
}

/* Uniform in [lo, hi]. */
static int between(int lo, int hi)
{
	return lo + (int)(rnd() % (uint64_t)(hi - lo + 1));
}

static int chance(int percent)
{
	return between(0, 99) < percent;
}

static void report(const char *fmt, ...)
{
	va_list ap;

	if (__atomic_fetch_add(&sh->reports, 1, __ATOMIC_SEQ_CST) >= MAX_REPORTS)
		return;
	fprintf(stderr, "ptz_fuzz: round %d: ", round_no);
	va_start(ap, fmt);
	vfprintf(stderr, fmt, ap);
	va_end(ap);
	fputc('\n', stderr);
}

/* Motor M (0 x, 1 y) on LINES of the chip, or now and then on absent ones. */
static void random_motor(struct motor_cfg *m, int index, const int *lines)
{
	static const int speeds[] = {1, 10, 50, 200, 900, 2000, 32767};
	int i;

	m->support = 1;
	m->model = models[between(0, 4)];
	m->max_speed = chance(70) ? between(300, 3000) : speeds[between(0, 6)];
	m->direction = chance(90) ? (chance(50) ? 1 : -1) : 0;
	m->forward = chance(90) ? (chance(50) ? 1 : -1) : 2;
	m->start = between(-40, 40);
	m->end = m->start + between(0, 300);
	m->phy_start = m->start - between(0, 15);
	m->phy_end = m->end + between(0, 15);
	m->master = between(10, 40);
	m->slave = m->master * between(50, 150) / 100;
	m->acc_disable = chance(20);
	m->opp = chance(30);
	m->absent = chance(8);
	for (i = 0; i < 4; i++)
		m->gpio[i] = m->absent ? ABSENT_BASE + 10 * index + i : lines[i];
}

static int add_param(char *buf, size_t size, size_t *len, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vsnprintf(buf + *len, size - *len, fmt, ap);
	va_end(ap);
	if (n < 0 || (size_t)n >= size - *len)
		return -1;
	*len += (size_t)n;
	return 0;
}

static void params_of(const struct motor_cfg *cfg, char *buf, size_t size)
{
	size_t len = 0;
	int i;

	buf[0] = 0;
	for (i = 0; i < 2; i++) {
		const struct motor_cfg *m = &cfg[i];
		char p = i ? 'Y' : 'X';

		add_param(buf, size, &len,
			  "CONFIG_%c_MOTOR_SUPPORT=%d CONFIG_%c_MOTOR_MODEL=%s "
			  "CONFIG_%c_MOTOR_GPIO_A=%d CONFIG_%c_MOTOR_GPIO_B=%d "
			  "CONFIG_%c_MOTOR_GPIO_C=%d CONFIG_%c_MOTOR_GPIO_D=%d "
			  "CONFIG_%c_MOTOR_GPIO_OPP=%d CONFIG_%c_MOTOR_MAX_SPEED=%d "
			  "CONFIG_%c_MOTOR_DIRECTION=%d CONFIG_%c_MOTOR_FORWARD_DIRECTION=%d "
			  "CONFIG_%c_MOTOR_START_ANGLE=%d CONFIG_%c_MOTOR_END_ANGLE=%d "
			  "CONFIG_%c_MOTOR_PHY_START_ANGLE=%d CONFIG_%c_MOTOR_PHY_END_ANGLE=%d "
			  "CONFIG_%c_MOTOR_CONSTRUCT_MASTER_TEETH=%d "
			  "CONFIG_%c_MOTOR_CONSTRUCT_SLAVE_TEETH=%d "
			  "CONFIG_%c_MOTOR_ACC_AND_DEC_DISABLE=%d ",
			  p, m->support, p, m->model, p, m->gpio[0], p, m->gpio[1], p, m->gpio[2],
			  p, m->gpio[3], p, m->opp, p, m->max_speed, p, m->direction, p, m->forward,
			  p, m->start, p, m->end, p, m->phy_start, p, m->phy_end, p, m->master, p,
			  m->slave, p, m->acc_disable);
	}
}

/*
 * A random configuration; returns the reason the loader must refuse it, or
 * NULL for one it must take.
 */
static const char *random_config(struct motor_cfg *cfg)
{
	int lines[32], i, j, t;

	for (i = 0; i < 32; i++)
		lines[i] = CHIP_BASE + i;
	for (i = 31; i > 0; i--) {
		j = between(0, i);
		t = lines[i];
		lines[i] = lines[j];
		lines[j] = t;
	}
	random_motor(&cfg[0], 0, lines);
	random_motor(&cfg[1], 1, lines + 4);
	cfg[1].support = chance(85);
	if (!chance(12))
		return NULL;
	i = between(0, cfg[1].support);
	switch (between(0, 2)) {
	case 0:
		cfg[i].model = "24byj48_64"; /* names match exactly */
		return "a model name in the wrong case";
	case 1:
		cfg[i].phy_start = cfg[i].start + 1;
		return "a mechanical range that does not enclose the user range";
	default:
		cfg[i].max_speed = between(32768, 65535);
		return "a MAX_SPEED beyond the signed 16-bit speed";
	}
}

static int load(const char *params)
{
	int fd = open(MODULE_PATH, O_RDONLY | O_CLOEXEC), ret;

	if (fd < 0)
		return errno;
	ret = (int)syscall(SYS_finit_module, fd, params, 0);
	ret = ret ? errno : 0;
	close(fd);
	return ret;
}

static int loaded(void)
{
	return access("/sys/module/ptzstep", F_OK) == 0;
}

/* --- the workers ---------------------------------------------------- */

#define BIT(e) (1ULL << (e))

static int check_result(int m, const char *what, int ret, uint64_t allowed, int type, int flags,
			int speed, int value)
{
	if (ret >= 0 && ret < 64 && (allowed & BIT(ret)))
		return 0;
	report("%c-motor %s (type %d flags %d speed %d value %d): %s%d%s", "xy"[m], what, type,
	       flags, speed, value, ret ? "errno " : "", ret,
	       ret >= 512 ? " (a kernel-internal code)" : "");
	return -1;
}

static void check_zero(int m, const char *what, const unsigned char *bytes, size_t n)
{
	size_t i;

	for (i = 0; i < n; i++) {
		if (bytes[i]) {
			report("%c-motor %s: reserved byte %zu is %d", "xy"[m], what, i, bytes[i]);
			return;
		}
	}
}

static int random_value(const struct motor_info *info)
{
	switch (between(0, 5)) {
	case 0:
		return between(-32768, 32767);
	case 1:
		return chance(50) ? 32767 : -32768;
	case 2:
		return between(info->phy_min_steps - 5, info->phy_max_steps + 5);
	default:
		return between(0, info->max_steps > 0 ? info->max_steps : 0);
	}
}

static int random_speed(const struct motor_cfg *c)
{
	switch (between(0, 6)) {
	case 0:
		return 0;
	case 1:
		return between(0, 65535);
	case 2:
		return between(1, 100);
	default:
		return c->max_speed;
	}
}

static void check_status(int m, const struct motor_status *s, const struct motor_info *info)
{
	const struct motor_cfg *c = &sh->cfg[m];

	check_zero(m, "status", s->reserved, sizeof(s->reserved));
	if ((s->is_rotating != 0 && s->is_rotating != 1) ||
	    (s->is_calibrating != 0 && s->is_calibrating != 1) ||
	    (s->direction != 1 && s->direction != -1) || s->speed < 0 || s->speed > c->max_speed)
		report("%c-motor status: rotating %d calibrating %d direction %d speed %d "
		       "(max %d)",
		       "xy"[m], s -> is_rotating, s -> is_calibrating, s -> direction, s -> speed,
		       c -> max_speed);
	if (!s->is_calibrating && !__atomic_load_n(&sh->unclamped[m], __ATOMIC_SEQ_CST) &&
	    (s->steps < info->phy_min_steps || s->steps > info->phy_max_steps))
		report("%c-motor status: position %d outside the end stops %d..%d", "xy"[m],
		       s -> steps, info -> phy_min_steps, info -> phy_max_steps);
}

static void check_info(int m, const struct motor_info *info)
{
	const struct motor_cfg *c = &sh->cfg[m];

	check_zero(m, "info", info->reserved, sizeof(info->reserved));
	if (info->max_speed != c->max_speed || info->forward_direction != (signed char)c->forward ||
	    info->angle_range != c->end - c->start || info->phy_min_steps > 0 ||
	    info->max_steps < 0 || info->max_steps > info->phy_max_steps)
		report("%c-motor info: max_speed %u forward %d range %d steps %d..%d..%d", "xy"[m],
		       info -> max_speed, info -> forward_direction, info -> angle_range,
		       info -> phy_min_steps, info -> max_steps, info -> phy_max_steps);
}

static void on_signal(int sig)
{
	(void)sig;
}

/* One random command to motor M on FD, whose info is INFO. */
static void one_command(int m, int fd, const struct motor_info *info, uint64_t *last_run_time)
{
	const struct motor_cfg *c = &sh->cfg[m];
	void *bad = (void *)8; /* never mapped */
	uint64_t wait_errors = BIT(EINTR) | BIT(EBUSY) | (c->absent ? BIT(ENODEV) : 0);
	int pick = between(0, 99), ret;

	if (pick < 30) {
		struct motor_action a;
		uint64_t allowed;
		int in_range;

		memset(&a, 0xa5, sizeof(a)); /* bytes no field covers are ignored */
		a.type = between(0, 2);
		a.flags = (chance(30) ? MOTOR_FLAG_WAIT : 0) | (chance(30) ? MOTOR_FLAG_PHY : 0) |
			  (chance(8) ? MOTOR_FLAG_NO_CLAMP : 0);
		a.speed = (__u16)random_speed(c);
		a.value = (__s16)random_value(info);
		if (a.type == MOTOR_ACTION_REL && (a.flags & MOTOR_FLAG_NO_CLAMP))
			__atomic_store_n(&sh->unclamped[m], 1, __ATOMIC_SEQ_CST);
		ret = ioctl(fd, MOTOR_IOC_ACTION, &a) ? errno : 0;
		allowed = BIT(0) | BIT(EBUSY) | ((a.flags & MOTOR_FLAG_WAIT) ? wait_errors : 0);
		if (a.type == MOTOR_ACTION_ABS && (a.flags & MOTOR_FLAG_PHY)) {
			/* The end stops never change. */
			in_range = a.value >= info->phy_min_steps && a.value <= info->phy_max_steps;
			if (!in_range)
				allowed = BIT(EINVAL) | BIT(EBUSY);
		} else if (a.type == MOTOR_ACTION_ABS) {
			/* Soft limits change under us, but never widen the user range. */
			in_range = a.value >= 0 && a.value <= info->max_steps;
			allowed = in_range ? allowed | BIT(EINVAL) : BIT(EINVAL) | BIT(EBUSY);
		}
		check_result(m, "move", ret, allowed, a.type, a.flags, a.speed, a.value);
	} else if (pick < 40) {
		struct motor_action a = {.type = MOTOR_ACTION_STOP};

		ret = ioctl(fd, MOTOR_IOC_ACTION, &a) ? errno : 0;
		check_result(m, "stop", ret, BIT(0) | BIT(EBUSY), a.type, 0, 0, 0);
	} else if (pick < 43) {
		struct motor_action a = {0};
		int dir;

		a.type = chance(50) ? MOTOR_ACTION_CALIB : MOTOR_ACTION_CALIB_SWEEP;
		a.flags = chance(50) ? MOTOR_FLAG_WAIT : 0;
		a.value = (__s16)(chance(10) ? between(-2, 2) * 256
					     : between(-2, 2) + 256 * between(0, 3));
		dir = (signed char)(a.value & 0xff);
		ret = ioctl(fd, MOTOR_IOC_ACTION, &a) ? errno : 0;
		check_result(m, "calibration", ret,
			     BIT(EBUSY) | (dir ? BIT(0) : BIT(EINVAL)) |
				     (dir && (a.flags & MOTOR_FLAG_WAIT) ? wait_errors : 0),
			     a.type, a.flags, 0, a.value);
	} else if (pick < 45) {
		struct motor_action a = {0};

		a.type = chance(50) ? between(6, 1000) : -between(1, 1000);
		ret = ioctl(fd, MOTOR_IOC_ACTION, &a) ? errno : 0;
		check_result(m, "unknown action", ret, BIT(EINVAL) | BIT(EBUSY), a.type, 0, 0, 0);
	} else if (pick < 70) {
		struct motor_status s;

		memset(&s, 0x5a, sizeof(s));
		ret = ioctl(fd, MOTOR_IOC_GET_STATUS, &s) ? errno : 0;
		if (!check_result(m, "GET_STATUS", ret, BIT(0), 0, 0, 0, 0))
			check_status(m, &s, info);
	} else if (pick < 75) {
		struct motor_info i2;

		memset(&i2, 0x5a, sizeof(i2));
		ret = ioctl(fd, MOTOR_IOC_GET_INFO, &i2) ? errno : 0;
		if (!check_result(m, "GET_INFO", ret, BIT(0), 0, 0, 0, 0))
			check_info(m, &i2);
	} else if (pick < 80) {
		struct motor_run_time rt;
		int64_t since_load = (now_ns() - sh->loaded_ns) / MS;

		memset(&rt, 0x5a, sizeof(rt));
		ret = ioctl(fd, MOTOR_IOC_GET_RUN_TIME, &rt) ? errno : 0;
		if (check_result(m, "GET_RUN_TIME", ret, BIT(0), 0, 0, 0, 0))
			return;
		check_zero(m, "run time", rt.reserved, sizeof(rt.reserved));
		/* Moves of one motor run one after the other. */
		if (rt.run_time_ms < *last_run_time || rt.run_time_ms > (uint64_t)since_load + 1000)
			report("%c-motor run time %llu ms (before: %llu, %lld ms since load)",
			       "xy"[m], (unsigned long long)rt.run_time_ms,
			       (unsigned long long)*last_run_time, (long long)since_load);
		*last_run_time = rt.run_time_ms;
	} else if (pick < 86) {
		struct motor_limit l;

		memset(&l, 0xa5, sizeof(l));
		l.limit_min = (__s16)random_value(info);
		l.limit_max = (__s16)(chance(20) ? l.limit_min : random_value(info));
		ret = ioctl(fd, MOTOR_IOC_SET_LIMIT, &l) ? errno : 0;
		check_result(m, "SET_LIMIT", ret, l.limit_min > l.limit_max ? BIT(EINVAL) : BIT(0),
			     0, 0, l.limit_min, l.limit_max);
	} else if (pick < 87) {
		/* Rarely: five lines on a slow console each time. */
		if (chance(80))
			return;
		ret = ioctl(fd, MOTOR_IOC_DUMP) ? errno : 0;
		check_result(m, "DUMP", ret, BIT(0), 0, 0, 0, 0);
	} else if (pick < 93) {
		/* Not ours: other type bytes (none the VFS answers itself), numbers
		 * above 5, or our numbers with the wrong direction or size. */
		static const unsigned types[] = {0xdf, 0xa5, 0x33};
		unsigned char buf[64] = {0};
		unsigned cmd, nr;

		do {
			unsigned type = chance(50) ? MOTOR_IOC_MAGIC : types[between(0, 2)];

			nr = (unsigned)between(0, 255);
			cmd = _IOC((unsigned)between(0, 3), type, nr,
				   (unsigned)between(0, 1) * 16 + (unsigned)between(0, 1) * 8);
		} while (cmd == MOTOR_IOC_GET_INFO || cmd == MOTOR_IOC_GET_STATUS ||
			 cmd == MOTOR_IOC_SET_LIMIT || cmd == MOTOR_IOC_ACTION ||
			 cmd == MOTOR_IOC_DUMP || cmd == MOTOR_IOC_GET_RUN_TIME);
		ret = ioctl(fd, cmd, buf) ? errno : 0;
		check_result(m, "foreign command", ret, BIT(ENOTTY), (int)cmd, 0, 0, 0);
	} else if (pick < 96) {
		static const unsigned long cmds[] = {MOTOR_IOC_GET_INFO, MOTOR_IOC_GET_STATUS,
						     MOTOR_IOC_SET_LIMIT, MOTOR_IOC_ACTION,
						     MOTOR_IOC_GET_RUN_TIME};
		unsigned long cmd = cmds[between(0, 4)];

		ret = ioctl(fd, cmd, bad) ? errno : 0;
		check_result(m, "unmapped record", ret, BIT(EFAULT), (int)cmd, 0, 0, 0);
	} else {
		sleep_ms(between(20, 200));
	}
}

static void worker(int id)
{
	int fds[2] = {-1, -1}, m;
	struct motor_info info[2];
	uint64_t last_run_time[2] = {0, 0};
	struct sigaction sa;

	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = on_signal; /* no SA_RESTART: waits end with EINTR */
	sigaction(SIGUSR1, &sa, NULL);
	for (m = 0; m < 2; m++) {
		if (!sh->cfg[m].support)
			continue;
		fds[m] = open(m ? "/dev/y-motor" : "/dev/x-motor", O_RDONLY);
		if (fds[m] < 0 || ioctl(fds[m], MOTOR_IOC_GET_INFO, &info[m])) {
			report("worker %d: %c-motor cannot be opened or read: %s", id, "xy"[m],
			       strerror(errno));
			_exit(1);
		}
		check_info(m, &info[m]);
	}
	for (;;) {
		m = fds[1] < 0 ? 0 : chance(50);
		one_command(m, fds[m], &info[m], &last_run_time[m]);
		__atomic_fetch_add(&sh->ops, 1, __ATOMIC_SEQ_CST);
		if (chance(60))
			sleep_ms(between(0, 30));
	}
}

static pid_t spawn(int id, uint64_t seed)
{
	pid_t pid = fork();

	if (pid == 0) {
		rng_state = seed;
		worker(id);
	}
	return pid;
}

/* Kills PID; 0 once it is gone within SECONDS. */
static int kill_and_reap(pid_t pid, int seconds)
{
	kill(pid, SIGKILL);
	return reap_within(pid, seconds * 1000) < 0 ? -1 : 0;
}

/* Every line of a motor that has them on the chip is at its idle level. */
static void check_lines_idle(void)
{
	int number, level, m, i;
	unsigned long changes;
	FILE *f = fopen(LINES_FILE, "r");

	if (!f) {
		report("%s: %s", LINES_FILE, strerror(errno));
		return;
	}
	while (fscanf(f, "%d %d %lu", &number, &level, &changes) == 3) {
		for (m = 0; m < 2; m++) {
			if (!sh->cfg[m].support || sh->cfg[m].absent)
				continue;
			for (i = 0; i < 4; i++)
				if (sh->cfg[m].gpio[i] == number && level != sh->cfg[m].opp)
					report("%c-motor line %d is %d after unload (idle: %d)",
					       "xy"[m], number, level, sh -> cfg[m].opp);
		}
	}
	fclose(f);
}

/* One round of SECONDS; returns the number of problems it found. */
static int run_round(int seconds)
{
	static char params[4096];
	struct motor_cfg cfg[2];
	const char *refusal = random_config(cfg);
	int reports_before = sh->reports, ret, i, kills = 0;
	pid_t pids[WORKERS];
	int64_t end, t0;

	params_of(cfg, params, sizeof(params));
	printf("round %d: %d s, %s\n  %s\n", round_no, seconds,
	       refusal ? refusal : "a configuration that loads", params);
	memset(sh, 0, sizeof(*sh));
	memcpy(sh->cfg, cfg, sizeof(cfg));
	sh->reports = reports_before;
	ret = load(params);
	if (refusal) {
		if (!ret || loaded())
			report("the loader took %s", refusal);
		if (!ret)
			syscall(SYS_delete_module, "ptzstep", O_NONBLOCK);
		return sh->reports - reports_before;
	}
	if (ret) {
		report("the module does not load: %s", strerror(ret));
		return sh->reports - reports_before;
	}
	sh->loaded_ns = now_ns();
	for (i = 0; i < WORKERS; i++)
		pids[i] = spawn(i, rnd());
	for (end = now_ns() + seconds * 1000 * MS; now_ns() < end;) {
		sleep_ms(between(50, 500));
		i = between(0, WORKERS - 1);
		if (chance(70)) {
			kill(pids[i], SIGUSR1);
			continue;
		}
		kills++;
		t0 = now_ns();
		if (kill_and_reap(pids[i], 5)) {
			report("worker %d still there 5 s after SIGKILL", i);
			break;
		}
		if (now_ns() - t0 > 1000 * MS)
			printf("  worker %d took %lld ms to die\n", i,
			       (long long)((now_ns() - t0) / MS));
		pids[i] = spawn(i, rnd());
	}
	for (i = 0; i < WORKERS; i++)
		if (kill_and_reap(pids[i], 5))
			report("worker %d still there 5 s after SIGKILL", i);
	t0 = now_ns();
	while ((ret = (int)syscall(SYS_delete_module, "ptzstep", O_NONBLOCK)) &&
	       (errno == EAGAIN || errno == EBUSY) && now_ns() - t0 < 5000 * MS)
		sleep_ms(50);
	if (ret) {
		report("unload fails: %s", strerror(errno));
		/* The next round cannot load: wait for the module to let go. */
		while (syscall(SYS_delete_module, "ptzstep", O_NONBLOCK) && errno != ENOENT)
			sleep_ms(1000);
	} else if (now_ns() - t0 > 10000 * MS) {
		report("unload took %lld ms", (long long)((now_ns() - t0) / MS));
	}
	check_lines_idle();
	printf("  %ld commands, %d workers killed, unload after %lld ms\n", sh->ops, kills,
	       (long long)((now_ns() - t0) / MS));
	return sh->reports - reports_before;
}

int main(int argc, char **argv)
{
	uint64_t seed;
	int64_t end;
	int seconds, problems = 0;

	if (argc < 2 || argc > 3)
		return 2;
	seconds = atoi(argv[1]);
	seed = argc == 3 ? strtoull(argv[2], NULL, 0) : (uint64_t)now_ns() ^ (uint64_t)getpid();
	if (!seed)
		seed = 1;
	setvbuf(stdout, NULL, _IOLBF, 0);
	printf("ptz_fuzz: seed %llu (again: ptz_fuzz %d %llu)\n", (unsigned long long)seed, seconds,
	       (unsigned long long)seed);
	rng_state = seed;
	sh = mmap(NULL, sizeof(*sh), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (sh == MAP_FAILED)
		return 2;
	if (loaded()) {
		fprintf(stderr, "ptz_fuzz: ptzstep is loaded already\n");
		return 2;
	}
	for (end = now_ns() + seconds * 1000LL * MS; now_ns() < end; round_no++) {
		int left = (int)((end - now_ns()) / (1000 * MS));

		problems += run_round(left < 2 ? 2 : between(2, left < 8 ? left : 8));
	}
	printf("ptz_fuzz: %d rounds, %d problems (seed %llu)\n", round_no, problems,
	       (unsigned long long)seed);
	return problems ? 1 : 0;
}
