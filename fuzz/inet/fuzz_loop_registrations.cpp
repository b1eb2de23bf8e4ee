// SPDX-License-Identifier: MIT
// Sequences of timer and descriptor registrations, cancellations by handle
// (live, stale and made up), traffic on socket pairs, timer passes and loop
// iterations on a virtual clock, with callbacks that cancel and register
// re-entrantly, all chosen by the input. A model of what is registered is
// held against the loop after every step; a violation aborts with a message:
// - no callback once its cancellation has returned (except the documented
//   one: a descriptor's after_select hook right after its own on_event);
// - the lists hold exactly the records not yet freed, each once, and what
//   was cancelled before a pass or walk is gone after it (ASan sees a double
//   free or a late use, libFuzzer's leak check a record never freed);
// - a repeating timer stays on its grid, first due + k * period: it fires
//   every point that came due, none early, and never drifts with pass times;
// - a walk does not visit what was added during it, and an iteration calls
//   each hook of each registration at most once;
// - what the loop thread registers sends no wake-up.
#include "inet/handle.h"
#include "inet/loop_state.h"

#include "base/list_walk.h"
#include "base/random.h"

#include <camutil/inet.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <utility>

using namespace camutil::inet;

namespace {

constexpr uint64_t kStartUs = 1000000000000; // about eleven days of uptime
constexpr int kSlots = 4;                    // socket pairs whose first end is registered
constexpr int kVariants = 4;      // callbacks per slot, so successive registrations differ
constexpr size_t kMaxTimers = 64; // registrations per input, to bound a pass
constexpr size_t kMaxSockets = 48;
constexpr int kMaxSteps = 400;
constexpr int kCallbackActions = 96; // per step, over all callbacks
constexpr uint64_t kLongestJumpUs = 60000000;

[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	fputs("fuzz_loop_registrations: ", stderr);
	vfprintf(stderr, format, args);
	fputc('\n', stderr);
	va_end(args);
	abort();
}

#define EXPECT(condition, ...)                                                                     \
	do {                                                                                       \
		if (!(condition))                                                                  \
			fail(__VA_ARGS__);                                                         \
	} while (0)

struct ByteSource {
	const uint8_t *data = nullptr;
	size_t size = 0, at = 0;
	bool empty() const { return at >= size; }
	uint8_t next() { return at < size ? data[at++] : 0; }
};

// Fired: a one-shot timer whose callback has run; freed right after it.
enum class State { Live, Cancelled, Fired, Freed };
enum class Phase { Outside, Collect, Dispatch, Timers };

struct TimerModel {
	int32_t handle = -1;
	bool repeating = false;
	uint64_t period_us = 0;
	uint64_t first_due_us = 0;
	uint64_t calls = 0;
	State state = State::Live;
	int added_step = 0, cancel_step = 0;
	Phase added_phase = Phase::Outside;
	bool seen = false;

	uint64_t next_due_us() const { return first_due_us + calls * period_us; }
};

struct SocketModel {
	int32_t handle = -1;
	int slot = 0, variant = 0;
	bool has_prepare = false, has_after = false;
	State state = State::Live;
	int added_step = 0, cancel_step = 0;
	Phase added_phase = Phase::Outside, cancel_phase = Phase::Outside;
	bool in_own_event = false, cancelled_in_own_event = false;
	bool live_at_start = false, readable_at_start = false;
	int prepares = 0, events = 0, afters = 0; // this step
	bool seen = false;
};

enum class Step { Other, Pass, Iteration };

struct World {
	ByteSource in;
	std::deque<TimerModel> timers; // a deque: callbacks keep pointers into it
	std::deque<SocketModel> sockets;
	int registrations_on[kSlots] = {};
	int step = 0;
	Phase phase = Phase::Outside;
	int actions_left = 0;
	int dispatch_calls = 0, timer_calls = 0; // this step
	uint64_t step_start_us = 0;
	SocketModel *awaiting_after = nullptr; // on_event ran; its after_select is next
	size_t allocated = 0, freed = 0;
};

World *world;
uint64_t virtual_now_us;
int slot_fds[kSlots][2];

uint64_t virtual_clock()
{
	return virtual_now_us;
}

bool readable(int fd)
{
	int bytes = 0;
	return ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
}

void drain(int fd)
{
	char scratch[256];
	while (recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT) > 0)
		;
}

void write_to_slot(int slot)
{
	(void)send(slot_fds[slot][1], "x", 1, MSG_DONTWAIT);
}

void socket_event(int index, int fd);
void socket_after(int index);
void socket_prepare(int index);
void timer_fired(void *arg);

template <int Index>
void on_event(int fd)
{
	socket_event(Index, fd);
}

template <int Index>
void on_after(fd_set *)
{
	socket_after(Index);
}

template <int Index>
int on_prepare(int max_fd, fd_set *, fd_set *)
{
	socket_prepare(Index);
	return max_fd;
}

template <size_t... I>
constexpr std::array<inet_sock_cb, sizeof...(I)> event_table(std::index_sequence<I...>)
{
	return {on_event<I>...};
}
template <size_t... I>
constexpr std::array<inet_select_cb, sizeof...(I)> after_table(std::index_sequence<I...>)
{
	return {on_after<I>...};
}
template <size_t... I>
constexpr std::array<inet_fdset_cb, sizeof...(I)> prepare_table(std::index_sequence<I...>)
{
	return {on_prepare<I>...};
}

constexpr auto kIndices = std::make_index_sequence<kSlots * kVariants>();
constexpr auto kEvents = event_table(kIndices);
constexpr auto kAfters = after_table(kIndices);
constexpr auto kPrepares = prepare_table(kIndices);

int callback_index(const SocketModel &s)
{
	return s.slot * kVariants + s.variant;
}

TimerModel *timer_of(const void *arg)
{
	for (TimerModel &t : world->timers)
		if (&t == arg)
			return &t;
	return nullptr;
}

SocketModel *live_socket_on(int slot)
{
	for (SocketModel &s : world->sockets)
		if (s.slot == slot && s.state == State::Live)
			return &s;
	return nullptr;
}

// What the loop must answer to a cancellation of handle: 0 for a live
// registration, -1 for one never made or already freed; a cancelled one
// not yet freed may give either.
template <typename Model>
Model *find_live(std::deque<Model> &models, int32_t handle, bool *maybe_registered)
{
	*maybe_registered = false;
	for (Model &m : models) {
		if (m.handle != handle)
			continue;
		if (m.state == State::Live)
			return &m;
		if (m.state == State::Cancelled || m.state == State::Fired)
			*maybe_registered = true;
	}
	return nullptr;
}

template <typename Model>
Model *cancel(std::deque<Model> &models, int32_t handle, int (*del)(int), const char *what)
{
	bool maybe = false;
	Model *live = find_live(models, handle, &maybe);
	const int result = del(handle);
	if (live) {
		EXPECT(result == 0, "%s(%d) of a live registration gave %d", what, handle, result);
		live->state = State::Cancelled;
		live->cancel_step = world->step;
	} else if (!maybe) {
		EXPECT(result == -1, "%s(%d) of nothing registered gave %d", what, handle, result);
	}
	return live;
}

void cancel_timer(int32_t handle)
{
	cancel(world->timers, handle, inet_del_timer, "inet_del_timer");
}

void cancel_socket(int32_t handle)
{
	if (SocketModel *s = cancel(world->sockets, handle, inet_del_socket, "inet_del_socket")) {
		s->cancel_phase = world->phase;
		s->cancelled_in_own_event = s->in_own_event;
	}
}

template <typename Model>
int32_t pick_handle(const std::deque<Model> &models, uint8_t pick)
{
	return models.empty() ? static_cast<int32_t>(pick) : models[pick % models.size()].handle;
}

int32_t made_up_handle(ByteSource &in)
{
	uint32_t value = 0;
	for (int i = 0; i < 4; ++i)
		value = value << 8 | in.next();
	return static_cast<int32_t>(value);
}

void add_timer()
{
	static constexpr int kModes[] = {
		INET_TIMER_ONCE, INET_TIMER_REPEAT, INET_TIMER_REPEAT, INET_TIMER_ONCE, 0, 2};
	static constexpr uint64_t kIntervalsMs[] = {
		1, 2, 3, 7, 10, 100, 1000, 60000, kMaxIntervalMs, 0, kMaxIntervalMs + 1,
	};
	const uint8_t mode_byte = world->in.next(), interval_byte = world->in.next();
	const int mode = kModes[(mode_byte & 0x1f) % std::size(kModes)];
	const bool null_callback = (mode_byte & 0xe0) == 0xe0;
	const uint64_t interval_ms = kIntervalsMs[interval_byte % std::size(kIntervalsMs)];
	const bool valid = !null_callback && interval_ms != 0 && interval_ms <= kMaxIntervalMs &&
			   (mode == INET_TIMER_ONCE || mode == INET_TIMER_REPEAT);
	if (valid && world->timers.size() >= kMaxTimers)
		return;

	TimerModel *model = valid ? &world->timers.emplace_back() : nullptr;
	const uint64_t added_at = virtual_now_us;
	const int handle = inet_add_high_precision_timer(null_callback ? nullptr : timer_fired,
							 model, interval_ms, mode);
	if (!valid) {
		EXPECT(handle == -1, "refused timer (mode %d, %llu ms) got handle %d", mode,
		       static_cast<unsigned long long>(interval_ms), handle);
		return;
	}
	EXPECT(handle >= 0, "timer (mode %d, %llu ms) refused", mode,
	       static_cast<unsigned long long>(interval_ms));
	++world->allocated;
	model->handle = handle;
	model->repeating = mode == INET_TIMER_REPEAT;
	model->period_us = interval_ms * 1000;
	model->first_due_us = added_at + model->period_us;
	model->added_step = world->step;
	model->added_phase = world->phase;
}

void add_socket()
{
	const uint8_t slot_byte = world->in.next(), hooks = world->in.next();
	const int slot = slot_byte % (kSlots + 2);
	const int fd = slot < kSlots ? slot_fds[slot][0] : slot == kSlots ? -1 : FD_SETSIZE;
	const bool null_event = (hooks & 0xc0) == 0xc0;
	const bool valid = slot < kSlots && !null_event && !live_socket_on(slot);
	if (valid && world->sockets.size() >= kMaxSockets)
		return;

	SocketModel probe;
	probe.slot = slot < kSlots ? slot : 0;
	probe.variant = world->registrations_on[probe.slot] % kVariants;
	probe.has_prepare = hooks & 1;
	probe.has_after = hooks & 2;
	const int index = callback_index(probe);
	const int handle = inet_add_socket(fd, null_event ? nullptr : kEvents[index],
					   probe.has_prepare ? kPrepares[index] : nullptr,
					   probe.has_after ? kAfters[index] : nullptr);
	if (!valid) {
		EXPECT(handle == -1, "refused registration of fd %d got handle %d", fd, handle);
		return;
	}
	EXPECT(handle >= 0, "registration of fd %d refused", fd);
	++world->allocated;
	++world->registrations_on[slot];
	probe.handle = handle;
	probe.added_step = world->step;
	probe.added_phase = world->phase;
	world->sockets.push_back(probe);
}

// What a callback may do besides cancelling and registering.
struct Caller {
	TimerModel *timer = nullptr;
	SocketModel *socket = nullptr;
	bool may_write = false; // not from a prepare hook: readiness is read before the wait
	bool may_drain = false; // its own descriptor, from on_event only
};

void run_actions(const Caller &caller)
{
	ByteSource &in = world->in;
	if (world->actions_left <= 0)
		return;
	for (int count = in.next() % 4; count > 0 && world->actions_left > 0; --count) {
		--world->actions_left;
		const uint8_t kind = in.next();
		switch (kind % 8) {
		case 0:
			if (caller.timer)
				cancel_timer(caller.timer->handle);
			else
				cancel_socket(caller.socket->handle);
			break;
		case 1:
			cancel_timer(kind & 0x80 ? made_up_handle(in)
						 : pick_handle(world->timers, in.next()));
			break;
		case 2:
			cancel_socket(kind & 0x80 ? made_up_handle(in)
						  : pick_handle(world->sockets, in.next()));
			break;
		case 3:
			add_timer();
			break;
		case 4:
			add_socket();
			break;
		case 5:
			if (caller.may_write)
				write_to_slot(in.next() % kSlots);
			break;
		case 6:
			if (caller.may_drain)
				drain(slot_fds[caller.socket->slot][0]);
			break;
		case 7: {
			static constexpr uint64_t kNudgesUs[] = {1, 500, 1000, 3000};
			virtual_now_us += kNudgesUs[in.next() % 4];
			break;
		}
		}
	}
}

void enter_dispatch(const char *hook)
{
	EXPECT(world->phase == Phase::Collect || world->phase == Phase::Dispatch,
	       "%s outside an iteration's dispatch", hook);
	world->phase = Phase::Dispatch;
	++world->dispatch_calls;
}

bool added_during(const SocketModel &s, Phase phase)
{
	return s.added_step == world->step && s.added_phase >= phase;
}

void timer_fired(void *arg)
{
	TimerModel *t = timer_of(arg);
	EXPECT(t, "timer callback with an argument never registered");
	EXPECT(!world->awaiting_after, "timer ran between on_event and after_select of fd %d",
	       slot_fds[world->awaiting_after->slot][0]);
	EXPECT(world->phase != Phase::Outside, "timer %d fired outside a pass", t->handle);
	world->phase = Phase::Timers;
	EXPECT(t->state == State::Live, "timer %d fired in state %d (cancelled, fired or freed)",
	       t->handle, static_cast<int>(t->state));
	EXPECT(!(t->added_step == world->step && t->added_phase == Phase::Timers),
	       "timer %d fired in the pass that added it", t->handle);
	EXPECT(t->next_due_us() <= virtual_now_us, "timer %d fired %llu us early", t->handle,
	       static_cast<unsigned long long>(t->next_due_us() - virtual_now_us));
	++t->calls;
	++world->timer_calls;
	if (!t->repeating)
		t->state = State::Fired;
	run_actions({t, nullptr, true, false});
}

SocketModel *live_registration(int index, const char *hook)
{
	const int slot = index / kVariants, variant = index % kVariants;
	SocketModel *s = live_socket_on(slot);
	EXPECT(s && s->variant == variant,
	       "%s of fd %d for a registration that is cancelled or freed", hook,
	       slot_fds[slot][0]);
	return s;
}

void socket_event(int index, int fd)
{
	enter_dispatch("on_event");
	EXPECT(!world->awaiting_after, "on_event before the after_select of fd %d",
	       slot_fds[world->awaiting_after->slot][0]);
	SocketModel *s = live_registration(index, "on_event");
	EXPECT(fd == slot_fds[s->slot][0], "on_event got fd %d, registered %d", fd,
	       slot_fds[s->slot][0]);
	EXPECT(!added_during(*s, Phase::Dispatch),
	       "on_event of fd %d added during the dispatch walk", fd);
	EXPECT(readable(fd), "on_event of fd %d with nothing to read", fd);
	EXPECT(++s->events == 1, "fd %d: two events in one iteration", fd);
	world->awaiting_after = s->has_after ? s : nullptr;
	s->in_own_event = true;
	run_actions({nullptr, s, true, true});
	s->in_own_event = false;
}

void socket_after(int index)
{
	enter_dispatch("after_select");
	SocketModel *s = world->awaiting_after;
	world->awaiting_after = nullptr;
	if (s) {
		EXPECT(callback_index(*s) == index,
		       "after_select of another registration followed on_event of fd %d",
		       slot_fds[s->slot][0]);
		EXPECT(s->state == State::Live || s->cancelled_in_own_event,
		       "after_select of fd %d cancelled before its on_event", slot_fds[s->slot][0]);
	} else {
		s = live_registration(index, "after_select");
	}
	EXPECT(!added_during(*s, Phase::Dispatch),
	       "after_select of fd %d added during the dispatch walk", slot_fds[s->slot][0]);
	EXPECT(++s->afters == 1, "fd %d: two after_select calls in one iteration",
	       slot_fds[s->slot][0]);
	run_actions({nullptr, s, true, false});
}

void socket_prepare(int index)
{
	EXPECT(world->phase == Phase::Collect, "prepare hook outside the descriptor walk");
	SocketModel *s = live_registration(index, "prepare");
	EXPECT(!added_during(*s, Phase::Collect), "prepare of fd %d added during the walk",
	       slot_fds[s->slot][0]);
	EXPECT(++s->prepares == 1, "fd %d prepared twice in one iteration", slot_fds[s->slot][0]);
	run_actions({nullptr, s, false, false});
}

bool trigger_pending()
{
	char byte;
	return recv(inetd.timer_triger_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void begin_step(Step kind)
{
	++world->step;
	world->phase = kind == Step::Iteration ? Phase::Collect
		       : kind == Step::Pass    ? Phase::Timers
					       : Phase::Outside;
	world->actions_left = kCallbackActions;
	world->dispatch_calls = world->timer_calls = 0;
	world->awaiting_after = nullptr;
	world->step_start_us = virtual_now_us;
	for (SocketModel &s : world->sockets) {
		s.live_at_start = s.state == State::Live;
		s.readable_at_start = s.live_at_start && readable(slot_fds[s.slot][0]);
		s.prepares = s.events = s.afters = 0;
	}
}

// Every record on the timer list is one of ours, once, and agrees with the
// model; every live one is there.
void reconcile_timers()
{
	for (TimerModel &t : world->timers)
		t.seen = false;
	camutil::for_each_record<inet_timer>(&inetd.timer_list, [](inet_timer *real) {
		TimerModel *t = timer_of(real->arg);
		EXPECT(t, "timer record %d that was never registered", real->handle);
		EXPECT(!t->seen, "timer %d on the list twice", t->handle);
		t->seen = true;
		EXPECT(t->state != State::Freed, "timer %d back on the list after it was freed",
		       t->handle);
		EXPECT(t->state != State::Fired,
		       "one-shot timer %d still on the list after it fired", t->handle);
		EXPECT(real->handle == t->handle, "timer %d now has handle %d", t->handle,
		       real->handle);
		EXPECT(real->mode == (t->repeating ? INET_TIMER_REPEAT : INET_TIMER_ONCE) &&
			       real->interval_ms * 1000 == t->period_us,
		       "timer %d changed its mode or interval", t->handle);
		EXPECT(cancelled(real) == (t->state == State::Cancelled),
		       "timer %d: loop and model disagree on cancellation", t->handle);
		if (t->state == State::Live)
			EXPECT(real->expire_us == t->next_due_us(),
			       "timer %d off its grid: due %llu, grid point %llu", t->handle,
			       static_cast<unsigned long long>(real->expire_us),
			       static_cast<unsigned long long>(t->next_due_us()));
	});
	for (TimerModel &t : world->timers) {
		if (t.seen || t.state == State::Freed)
			continue;
		EXPECT(t.state != State::Live, "live timer %d is gone from the list", t.handle);
		t.state = State::Freed;
		++world->freed;
	}
}

void reconcile_sockets()
{
	for (SocketModel &s : world->sockets)
		s.seen = false;
	camutil::for_each_record<inet_socket>(&inetd.socket_list, [](inet_socket *real) {
		const State wanted = cancelled(real) ? State::Cancelled : State::Live;
		SocketModel *s = nullptr;
		for (SocketModel &candidate : world->sockets)
			if (candidate.handle == real->handle && candidate.state == wanted &&
			    !candidate.seen)
				s = &candidate;
		EXPECT(s, "registration %d (fd %d) on the list that the model does not hold",
		       real->handle, real->fd);
		s->seen = true;
		if (wanted == State::Live) {
			const int index = callback_index(*s);
			EXPECT(real->fd == slot_fds[s->slot][0] &&
				       real->on_event == kEvents[index] &&
				       real->prepare ==
					       (s->has_prepare ? kPrepares[index] : nullptr) &&
				       real->after_select ==
					       (s->has_after ? kAfters[index] : nullptr),
			       "registration %d changed its descriptor or hooks", s->handle);
		} else {
			EXPECT(real->fd == -1, "cancelled registration %d still names fd %d",
			       s->handle, real->fd);
		}
	});
	for (SocketModel &s : world->sockets) {
		if (s.seen || s.state == State::Freed)
			continue;
		EXPECT(s.state != State::Live, "live registration %d is gone from the list",
		       s.handle);
		s.state = State::Freed;
		++world->freed;
	}
}

// A pass visits every timer on the list when it starts: what was cancelled
// before it is freed, and what was due at its start has fired.
void check_pass_effects()
{
	for (const TimerModel &t : world->timers) {
		if (t.state == State::Cancelled && t.cancel_step < world->step)
			fail("timer %d cancelled before the pass is still on the list", t.handle);
		if (t.state != State::Live ||
		    (t.added_step == world->step && t.added_phase == Phase::Timers))
			continue;
		EXPECT(t.next_due_us() > world->step_start_us,
		       "timer %d due at %llu left behind by a pass at %llu", t.handle,
		       static_cast<unsigned long long>(t.next_due_us()),
		       static_cast<unsigned long long>(world->step_start_us));
	}
}

// Walks free what was cancelled before them; a registration live through
// the whole iteration was prepared once and, when the wait ended with
// something ready, got its after_select once and an event if it was readable.
void check_iteration_effects()
{
	// Registrations here are the loop thread's own and wake nothing, and
	// every step ends with no wake-up pending: only the slots can be ready.
	bool dispatch_certain = false, dispatch_possible = false;
	for (const SocketModel &s : world->sockets) {
		if (!s.readable_at_start)
			continue;
		dispatch_possible = true;
		// One cancelled during the descriptor walk may not have been watched.
		if (!(s.cancel_step == world->step && s.cancel_phase == Phase::Collect))
			dispatch_certain = true;
	}
	EXPECT(dispatch_possible || world->dispatch_calls == 0,
	       "dispatch hooks ran with nothing ready");
	for (const SocketModel &s : world->sockets) {
		if (s.state == State::Cancelled && s.cancel_step < world->step)
			fail("registration %d cancelled before the iteration is still on the list",
			     s.handle);
		if (!s.live_at_start || s.state != State::Live)
			continue;
		const int fd = slot_fds[s.slot][0];
		EXPECT(s.prepares == (s.has_prepare ? 1 : 0), "fd %d prepared %d times", fd,
		       s.prepares);
		if (!dispatch_certain)
			continue;
		EXPECT(s.afters == (s.has_after ? 1 : 0), "fd %d: %d after_select calls", fd,
		       s.afters);
		EXPECT(s.events == (s.readable_at_start ? 1 : 0), "fd %d: %d events, readable %d",
		       fd, s.events, s.readable_at_start);
	}
	EXPECT(!world->awaiting_after, "no after_select after on_event of fd %d",
	       world->awaiting_after ? slot_fds[world->awaiting_after->slot][0] : -1);
}

uint64_t expected_wait_us()
{
	uint64_t wait = 1000000;
	for (const TimerModel &t : world->timers)
		if (t.state == State::Live && t.next_due_us() - virtual_now_us < wait)
			wait = t.next_due_us() - virtual_now_us;
	return wait < 1000 ? 1000 : wait;
}

void end_step(Step kind)
{
	world->phase = Phase::Outside;
	LoopLock lock;
	reconcile_timers();
	reconcile_sockets();
	EXPECT(camutil::count_records(&inetd.timer_list) +
			       camutil::count_records(&inetd.socket_list) ==
		       world->allocated - world->freed,
	       "%zu records allocated, %zu freed, but %zu on the lists", world->allocated,
	       world->freed,
	       camutil::count_records(&inetd.timer_list) +
		       camutil::count_records(&inetd.socket_list));
	EXPECT(!trigger_pending(), "a registration on the loop thread sent a wake-up");
	if (kind == Step::Pass || kind == Step::Iteration)
		check_pass_effects();
	if (kind == Step::Iteration)
		check_iteration_effects();
}

void timer_pass()
{
	begin_step(Step::Pass);
	timeval timeout{};
	uint64_t wait;
	{
		LoopLock lock;
		wait = run_timer_pass(virtual_clock, &timeout);
	}
	EXPECT(wait >= 1000 && wait <= 1000000 &&
		       static_cast<uint64_t>(timeout.tv_sec) * 1000000 + timeout.tv_usec == wait,
	       "pass wait %llu us, timeout %ld.%06ld", static_cast<unsigned long long>(wait),
	       static_cast<long>(timeout.tv_sec), static_cast<long>(timeout.tv_usec));
	end_step(Step::Pass);
	// With no callback nothing moved: the wait is exactly to the next due time.
	if (world->timer_calls == 0)
		EXPECT(wait == expected_wait_us(), "pass wait %llu us, next due in %llu",
		       static_cast<unsigned long long>(wait),
		       static_cast<unsigned long long>(expected_wait_us()));
}

void loop_iteration()
{
	begin_step(Step::Iteration);
	// libFuzzer's timeout alarm would end the wait with EINTR, skipping the
	// dispatch and sleeping for real; it is delivered once the iteration ends.
	sigset_t alarm, previous;
	sigemptyset(&alarm);
	sigaddset(&alarm, SIGALRM);
	pthread_sigmask(SIG_BLOCK, &alarm, &previous);
	timeval timeout = {0, 0};
	run_loop_iteration(&timeout);
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
	end_step(Step::Iteration);
}

void advance_clock(uint8_t pick)
{
	static constexpr uint64_t kJumpsUs[] = {0,    1,     999,   1000,   1001,
						5000, 10000, 37000, 100000, 250000};
	const size_t choice = pick % (std::size(kJumpsUs) + 2);
	if (choice < std::size(kJumpsUs)) {
		virtual_now_us += kJumpsUs[choice];
		return;
	}
	// To the next due time, or a microsecond short of it.
	uint64_t next = UINT64_MAX;
	for (const TimerModel &t : world->timers)
		if (t.state == State::Live && t.next_due_us() < next)
			next = t.next_due_us();
	if (next == UINT64_MAX || next <= virtual_now_us || next - virtual_now_us > kLongestJumpUs)
		return;
	virtual_now_us = choice == std::size(kJumpsUs) ? next : next - 1;
}

void run_step()
{
	ByteSource &in = world->in;
	const uint8_t op = in.next();
	switch (op % 10) {
	case 0:
	case 1:
		begin_step(Step::Other);
		add_timer();
		break;
	case 2:
		begin_step(Step::Other);
		add_socket();
		break;
	case 3:
		begin_step(Step::Other);
		cancel_timer(op & 0x80 ? made_up_handle(in)
				       : pick_handle(world->timers, in.next()));
		break;
	case 4:
		begin_step(Step::Other);
		cancel_socket(op & 0x80 ? made_up_handle(in)
					: pick_handle(world->sockets, in.next()));
		break;
	case 5:
		begin_step(Step::Other);
		if (op & 0x80)
			drain(slot_fds[in.next() % kSlots][0]);
		else
			write_to_slot(in.next() % kSlots);
		break;
	case 6:
		begin_step(Step::Other);
		advance_clock(in.next());
		break;
	case 7:
		timer_pass();
		return;
	default:
		loop_iteration();
		return;
	}
	end_step(Step::Other);
}

// Cancels what is left by handle, has the loop free it, and leaves the
// descriptors and the wake-up socket empty for the next input.
void finish()
{
	begin_step(Step::Other);
	for (TimerModel &t : world->timers)
		if (t.state == State::Live)
			cancel_timer(t.handle);
	for (SocketModel &s : world->sockets)
		if (s.state == State::Live)
			cancel_socket(s.handle);
	{
		LoopLock lock;
		release_cancelled();
	}
	end_step(Step::Other);
	EXPECT(list_empty(&inetd.timer_list) && list_empty(&inetd.socket_list) &&
		       world->allocated == world->freed,
	       "records left after everything was cancelled and released");
	for (const auto &pair : slot_fds)
		drain(pair[0]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// The duplicate-descriptor message goes to standard output; libFuzzer
	// reports on standard error.
	const int null_fd = open("/dev/null", O_WRONLY);
	if (null_fd >= 0) {
		dup2(null_fd, STDOUT_FILENO);
		close(null_fd);
	}
	EXPECT(inet_init() == 0 && inetd.timer_triger_fd > 0,
	       "inet_init failed: no wake-up socket");
	loop_clock_use(virtual_clock);
	// This thread runs the iterations: it is the loop thread.
	loop_thread_enter();
	for (auto &pair : slot_fds) {
		EXPECT(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) == 0,
		       "socketpair failed");
		EXPECT(pair[0] > 0 && pair[0] < FD_SETSIZE,
		       "socket pair outside the loop's fd_set");
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	World here;
	here.in.data = data;
	here.in.size = size;
	world = &here;
	virtual_now_us = kStartUs;
	camutil::set_random_seed(0x6c6f6f70); // the same handles for the same input
	handle_bits_reseed();

	while (!here.in.empty() && here.step < kMaxSteps)
		run_step();
	finish();
	world = nullptr;
	return 0;
}
