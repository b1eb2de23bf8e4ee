// SPDX-License-Identifier: MIT
// Whole command sequences on the stepper driver over ksim: moves of every
// kind, stops, limits, calibration, dump, status, opens and closes, waiters
// in other processes, refused lines and failed allocations, unloads and
// reloads with parameters from the input. The invariants of motor_checks.h
// are checked after every item, and unload must leave nothing behind.
//
// Input: 16 bytes of load parameters (head_params.h), then items of 8 bytes
//   op, select, a0 a1 (speed / limit_min), a2 a3 (value / limit_max),
//   fault, advance
// select: bit 0 the motor, bits 1-3 the flags WAIT, PHY, NO_CLAMP, bits 4-7
// an operand (the action type, a descriptor slot). A reload item is followed
// by 16 bytes of new parameters.
#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <ksim/ksim.h>

#include "byte_reader.h"
#include "head_params.h"
#include "motor_checks.h"
#include "motor_view.h"
#include "ptzstep/uapi/motor_ioctl.h"

namespace fuzzptz {
namespace {

// Timer callbacks one input may start new items in: each item is bounded
// (a waited move or calibration by its 16-bit step counts), so this keeps
// an input well under the run's timeout.
constexpr uint64_t kTickBudget = 300000;
constexpr size_t kMaxFiles = 8;
constexpr size_t kMaxWaiters = 3;
constexpr const char *kNodes[kAxes] = {"/dev/x-motor", "/dev/y-motor"};

// Virtual milliseconds each item lets pass afterwards.
constexpr unsigned kAdvanceMs[16] = {0,  0,   0,   0,   1,    2,    5,     10,
				     30, 100, 250, 500, 1000, 3000, 10000, 30000};

constexpr const char *kFaultPoints[7] = {
	"gpio_request",           "kmalloc",  "copy_from_user", "copy_to_user",
	"register_chrdev_region", "cdev_add", "device_create",
};
// 517 is EPROBE_DEFER, a line no chip provides yet: kernel-internal, so it
// must reach user space as ENODEV.
constexpr int kFaultErrors[4] = {-EBUSY, -EINVAL, -ENOMEM, -517};

enum Op {
	kStatus = 3,
	kInfo,
	kRunTime,
	kDump,
	kSetLimit,
	kOpen,
	kClose,
	kSpawnWaiter,
	kJoinWaiters,
	kReload,
	kBadCall,
	kClaimLine,
	kWaitIdle,
};

struct Item {
	uint8_t op, select;
	uint16_t a01;
	int16_t a23;
	uint8_t fault, advance;

	int motor() const { return select & 1; }
	int flags() const
	{
		int f = 0;
		if (select & 2)
			f |= MOTOR_FLAG_WAIT;
		if (select & 4)
			f |= MOTOR_FLAG_PHY;
		if (select & 8)
			f |= MOTOR_FLAG_NO_CLAMP;
		return f;
	}
	int operand() const { return select >> 4; }
	// Types 0..5, then one past the last and a negative one.
	int action_type() const
	{
		int t = operand() & 7;
		return t < 7 ? t : -1;
	}
};

Item read_item(ByteReader &in)
{
	Item it;
	it.op = in.byte();
	it.select = in.byte();
	it.a01 = in.u16();
	it.a23 = in.s16();
	it.fault = in.byte();
	it.advance = in.byte();
	return it;
}

motor_action make_action(const Item &it, int flags)
{
	motor_action a;
	std::memset(&a, 0, sizeof(a));
	a.type = it.action_type();
	a.flags = flags;
	a.speed = it.a01;
	a.value = it.a23;
	return a;
}

// Every result a command may give: the driver's own errors and those the
// input injects into line requests and user copies.
bool result_allowed(long r)
{
	switch (r) {
	case 0:
	case -EINVAL:
	case -EBUSY:
	case -EFAULT:
	case -ENOTTY:
	case -EOPNOTSUPP:
	case -ENOMEM:
	case -ENODEV:
		return true;
	default:
		return false;
	}
}

// Another process that issues one waited command on a descriptor of its own.
struct Waiter {
	int motor;
	motor_action action;
	long result = 0;
	ksim_thread *thread = nullptr;
};

void waiter_main(void *arg)
{
	auto *w = static_cast<Waiter *>(arg);
	int fd = ksim_open(kNodes[w->motor], O_RDONLY);
	if (fd < 0)
		return;
	w->result = ksim_ioctl(fd, MOTOR_IOC_ACTION, &w->action);
	ksim_close(fd);
}

struct OpenFile {
	int fd;
	int motor;
};

class Session {
public:
	void run(ByteReader &in);

private:
	static void on_write(void *ctx, int64_t, unsigned gpio, int);
	void load(const HeadParams &head);
	void unload();
	void finish();
	void check();
	void item(const Item &it, ByteReader &in);
	int file_of(int motor);
	void action(const Item &it);
	void spawn_waiter(const Item &it);
	void join_waiters();
	void open_node(const Item &it);
	void close_file(const Item &it);
	void bad_call(const Item &it);
	void claim_line(const Item &it);
	void record(const Item &it, unsigned cmd);
	void inject(uint8_t fault);

	AxisModel axes_[kAxes];
	std::vector<OpenFile> files_;
	std::vector<Waiter *> waiters_;
};

void Session::on_write(void *ctx, int64_t, unsigned gpio, int)
{
	auto *s = static_cast<Session *>(ctx);
	for (AxisModel &axis : s->axes_)
		for (int i = 0; i < 4; i++)
			if (axis.lines.gpio[i] == gpio)
				axis.line_written[i] = true;
}

void Session::run(ByteReader &in)
{
	ksim_gpio_record(0); // the observer is enough; the log would only grow
	ksim_gpio_set_observer(on_write, this);
	load(decode_head(in));
	while (!in.empty() && ksim_timer_callbacks() < kTickBudget) {
		item(read_item(in), in);
		check();
	}
	finish();
}

void Session::load(const HeadParams &head)
{
	for (int m = 0; m < kAxes; m++) {
		AxisModel fresh;
		fresh.lines = head.axis[m];
		if (head.axis[m].cansleep_a)
			ksim_gpio_set_cansleep(head.axis[m].gpio[0]);
		fresh.load_ns = ksim_now_ns();
		axes_[m] = fresh;
	}
	int r = ksim_insmod(head.args.c_str());
	if (r) {
		INVARIANT(!ksim_module_loaded(), "insmod failed with %d but the module is loaded",
			  r);
		check_nothing_left("a refused load");
		return;
	}
	for (int m = 0; m < kAxes; m++)
		axes_[m].registered = ksim_node_exists(kNodes[m]);
	check();
}

void Session::join_waiters()
{
	for (Waiter *w : waiters_) {
		ksim_thread_join(w->thread);
		INVARIANT(result_allowed(w->result), "waiter's command gave %ld", w->result);
		delete w;
	}
	waiters_.clear();
}

void Session::unload()
{
	join_waiters();
	for (const OpenFile &f : files_)
		ksim_close(f.fd);
	files_.clear();
	if (!ksim_module_loaded())
		return;
	int r = ksim_rmmod();
	INVARIANT(r == 0, "rmmod with no file open gave %d", r);
	for (AxisModel &axis : axes_)
		axis.registered = false;
	check_nothing_left("unload");
}

void Session::finish()
{
	unload();
	// The session ends before ksim_shutdown: nothing may call back into it.
	ksim_gpio_set_observer(nullptr, nullptr);
}

void Session::check()
{
	check_line_ownership();
	for (int m = 0; m < kAxes; m++)
		check_axis(m, axes_[m]);
}

void Session::inject(uint8_t fault)
{
	unsigned point = fault & 7;
	if (!point)
		return;
	ksim_fail_next(kFaultPoints[point - 1], ((fault >> 3) & 3) + 1,
		       kFaultErrors[(fault >> 5) & 3]);
}

int Session::file_of(int motor)
{
	for (auto f = files_.rbegin(); f != files_.rend(); ++f)
		if (f->motor == motor)
			return f->fd;
	if (!axes_[motor].registered || files_.size() >= kMaxFiles)
		return -1;
	int fd = ksim_open(kNodes[motor], O_RDONLY);
	INVARIANT(fd >= 0, "open of a registered motor's node gave %d", fd);
	files_.push_back(OpenFile{fd, motor});
	return fd;
}

void Session::item(const Item &it, ByteReader &in)
{
	inject(it.fault);
	switch (it.op & 15) {
	case kStatus:
		record(it, MOTOR_IOC_GET_STATUS);
		break;
	case kInfo:
		record(it, MOTOR_IOC_GET_INFO);
		break;
	case kRunTime:
		record(it, MOTOR_IOC_GET_RUN_TIME);
		break;
	case kDump:
		if (int fd = file_of(it.motor()); fd >= 0)
			INVARIANT(ksim_ioctl(fd, MOTOR_IOC_DUMP, nullptr) == 0, "dump failed");
		break;
	case kSetLimit:
		record(it, MOTOR_IOC_SET_LIMIT);
		break;
	case kOpen:
		open_node(it);
		break;
	case kClose:
		close_file(it);
		break;
	case kSpawnWaiter:
		spawn_waiter(it);
		break;
	case kJoinWaiters:
		join_waiters();
		break;
	case kReload: {
		HeadParams head = decode_head(in);
		unload();
		load(head);
		break;
	}
	case kBadCall:
		bad_call(it);
		break;
	case kClaimLine:
		claim_line(it);
		break;
	case kWaitIdle:
		ksim_wait_idle();
		break;
	default:
		action(it);
		break;
	}
	if (unsigned ms = kAdvanceMs[it.advance & 15])
		ksim_sleep_ms(ms);
}

// A move, stop or calibration from this process. With no other process
// commanding, a waited command is checked for where it left the motor.
void Session::action(const Item &it)
{
	int m = it.motor();
	int fd = file_of(m);
	if (fd < 0)
		return;
	AxisModel &axis = axes_[m];
	motor_action a = make_action(it, it.flags());
	motor_view before;
	motor_view_read(m, &before);
	bool alone = waiters_.empty();
	bool was_calibrating = before.is_calibrating || before.calib_work_busy;
	const bool unclamped = a.type == MOTOR_ACTION_REL && (a.flags & MOTOR_FLAG_NO_CLAMP);
	if (unclamped)
		axis.position_trusted = false;

	long r = ksim_ioctl(fd, MOTOR_IOC_ACTION, &a);
	INVARIANT(result_allowed(r), "motor %d action %d gave %ld", m, a.type, r);
	if (r || !alone)
		return;
	motor_view after;
	motor_view_read(m, &after);
	bool waited = a.flags & MOTOR_FLAG_WAIT;
	switch (a.type) {
	case MOTOR_ACTION_TO_LIMIT:
	case MOTOR_ACTION_ABS:
	case MOTOR_ACTION_REL:
		if (unclamped)
			axis.calibration_watched = false;
		if (!waited)
			break;
		INVARIANT(!after.is_rotating && !after.timer_queued && !after.rotate_work_busy &&
				  !after.lines_held,
			  "motor %d: waited move returned before the motor came to rest", m);
		INVARIANT(after.steps == expected_target(before, a.type, a.flags, a.value),
			  "motor %d: waited move type %d value %d from %d ended at %d", m, a.type,
			  a.value, before.steps, after.steps);
		break;
	case MOTOR_ACTION_STOP:
		if (!was_calibrating)
			INVARIANT(!after.is_rotating && !after.timer_queued,
				  "motor %d: still moving after a stop returned", m);
		break;
	case MOTOR_ACTION_CALIB_SWEEP:
	case MOTOR_ACTION_CALIB:
		if (!waited) {
			axis.calibration_watched = true;
			break;
		}
		INVARIANT(!after.is_calibrating && !after.is_rotating,
			  "motor %d: waited calibration returned while it runs", m);
		INVARIANT(after.steps == expected_calibration_end(before, a.type, a.value),
			  "motor %d: calibration type %d direction %d ended at %d", m, a.type,
			  a.value & 0xff, after.steps);
		axis.position_trusted = true;
		break;
	}
}

// Another process's waited command; never an unclamped one, so only this
// process's commands decide whether the position can be trusted.
void Session::spawn_waiter(const Item &it)
{
	int m = it.motor();
	if (!axes_[m].registered || waiters_.size() >= kMaxWaiters)
		return;
	auto *w = new Waiter;
	w->motor = m;
	w->action = make_action(it, (it.flags() | MOTOR_FLAG_WAIT) & ~MOTOR_FLAG_NO_CLAMP);
	w->thread = ksim_thread_start("waiter", waiter_main, w);
	waiters_.push_back(w);
}

void Session::open_node(const Item &it)
{
	if (files_.size() >= kMaxFiles)
		return;
	int m = it.motor();
	bool rw = it.operand() & 1;
	int fd = ksim_open(kNodes[m], rw ? O_RDWR : O_RDONLY);
	if (!axes_[m].registered) {
		INVARIANT(fd == -ENOENT, "open of a missing node gave %d", fd);
		return;
	}
	if (rw) {
		INVARIANT(fd == -EACCES, "read-write open gave %d", fd);
		return;
	}
	INVARIANT(fd >= 0, "read-only open gave %d", fd);
	files_.push_back(OpenFile{fd, m});
}

void Session::close_file(const Item &it)
{
	if (files_.empty())
		return;
	size_t slot = size_t(it.operand()) % files_.size();
	INVARIANT(ksim_close(files_[slot].fd) == 0, "close failed");
	files_.erase(files_.begin() + long(slot));
}

// The record commands, with the arguments or reply checked.
void Session::record(const Item &it, unsigned cmd)
{
	int m = it.motor();
	int fd = file_of(m);
	if (fd < 0)
		return;
	unsigned char buf[16];
	std::memset(buf, 0, sizeof(buf));
	if (cmd == MOTOR_IOC_SET_LIMIT) {
		motor_limit l{};
		l.limit_min = static_cast<int16_t>(it.a01);
		l.limit_max = it.a23;
		std::memcpy(buf, &l, sizeof(l));
	}
	long r = ksim_ioctl(fd, cmd, buf);
	INVARIANT(result_allowed(r), "motor %d command %#x gave %ld", m, cmd, r);
	if (r)
		return;
	if (cmd == MOTOR_IOC_GET_STATUS) {
		motor_status s;
		std::memcpy(&s, buf, sizeof(s));
		INVARIANT((s.is_rotating == 0 || s.is_rotating == 1) &&
				  (s.direction == 1 || s.direction == -1),
			  "motor %d status: rotating %d direction %d", m, s.is_rotating,
			  s.direction);
	} else if (cmd == MOTOR_IOC_GET_RUN_TIME) {
		motor_run_time t;
		std::memcpy(&t, buf, sizeof(t));
		INVARIANT(t.run_time_ms >= axes_[m].run_time_ms, "motor %d: run time went back", m);
	}
}

// Bad addresses fault; command numbers out of the set are refused.
void Session::bad_call(const Item &it)
{
	static const unsigned kWithRecord[5] = {MOTOR_IOC_GET_INFO, MOTOR_IOC_GET_STATUS,
						MOTOR_IOC_GET_RUN_TIME, MOTOR_IOC_SET_LIMIT,
						MOTOR_IOC_ACTION};
	int fd = file_of(it.motor());
	if (fd < 0)
		return;
	unsigned op = unsigned(it.operand());
	if (op < 5) {
		long r = ksim_ioctl(fd, kWithRecord[op], ksim_bad_user_address());
		INVARIANT(r == -EFAULT, "command %#x on a bad address gave %ld", kWithRecord[op],
			  r);
		return;
	}
	unsigned cmd = (unsigned(it.a01) << 16 | uint16_t(it.a23));
	unsigned char buf[16] = {};
	long r = ksim_ioctl(fd, cmd, buf);
	INVARIANT(result_allowed(r), "command %#x gave %ld", cmd, r);
}

// Another owner takes a line the driver does not hold, or a line turns out
// to be on a sleeping chip.
void Session::claim_line(const Item &it)
{
	int m = it.motor();
	unsigned pick = it.a01 & 3;
	unsigned gpio = (it.a01 & 0x80) ? (it.a01 >> 8) & 63 : axes_[m].lines.gpio[pick];
	if (it.operand() & 1) {
		ksim_gpio_set_cansleep(gpio);
		return;
	}
	if (ksim_gpio_requested(gpio))
		return;
	ksim_gpio_claim(gpio);
}

} // namespace
} // namespace fuzzptz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ksim_boot();
	{
		fuzzptz::ByteReader in(data, size);
		fuzzptz::Session session;
		session.run(in);
	}
	ksim_shutdown();
	return 0;
}
