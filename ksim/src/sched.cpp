// SPDX-License-Identifier: MIT
// The simulated processor: one token that exactly one simulated thread holds
// at a time, virtual time, sleeps, threads and interrupts. Locks and wait
// queues (sync.cpp), the work queue (workqueue.cpp) and timers (hrtimer.cpp)
// block and wake through it.
//
// Invariant: every simulated thread is either the token holder (running),
// queued to run, or blocked on something listed here (a sleep deadline, a
// mutex, a flush, a join, an idle wait). When the holder blocks, due timers
// fire first (interrupts preempt threads), then the next queued thread runs;
// only when none is queued does virtual time jump to the next deadline or
// expiry. State that only the token holder touches needs no further lock.
#include "sched.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ksim {

Sim sim;
thread_local ksim_thread *self = nullptr;

[[noreturn]] void die(const char *what)
{
	std::fprintf(stderr, "ksim: %s\n", what);
	std::fflush(stderr);
	std::abort();
}

void require_thread(const char *op)
{
	if (!self || !sim.booted) {
		std::fprintf(stderr, "ksim: %s called outside a simulated thread\n", op);
		std::abort();
	}
}

void require_may_sleep(const char *op)
{
	require_thread(op);
	if (sim.in_irq || sim.irqs_off) {
		std::fprintf(stderr, "ksim: BUG: %s in atomic context\n", op);
		std::abort();
	}
}

void make_runnable(ksim_thread *t)
{
	t->waiting_for = nullptr;
	sim.runnable.push_back(t);
}

// Runs every timer whose expiry has come, in expiry order, in interrupt
// context on the calling OS thread. The big lock is dropped around each
// callback so that it may call back into the simulation.
void run_due_timers(Lock &lk)
{
	if (sim.irqs_off || sim.in_irq)
		return;
	run_irq_works(lk);
	while (!sim.timers.empty() && sim.timers.begin()->first.first <= sim.now) {
		struct hrtimer *t = sim.timers.begin()->second;
		sim.timers.erase(sim.timers.begin());
		t->queued = 0;
		t->running = 1;
		sim.in_irq = true;
		sim.in_hardirq = true;
		sim.irqs_off = true;
		sim.callbacks++;
		lk.unlock();
		enum hrtimer_restart r = t->function ? t->function(t) : HRTIMER_NORESTART;
		lk.lock();
		sim.in_irq = false;
		sim.in_hardirq = false;
		sim.irqs_off = false;
		t->running = 0;
		if (r == HRTIMER_RESTART && !t->queued) {
			if (t->expires <= sim.now)
				die("timer restarted without moving its expiry forward");
			t->seq = ++sim.seq;
			t->queued = 1;
			sim.timers.emplace(Key(t->expires, t->seq), t);
		}
		run_irq_works(lk);
	}
}

// Queued irq_work runs once interrupts are on again, in interrupt context
// that is not hard: wake-ups are legal there even on PREEMPT_RT.
void run_irq_works(Lock &lk)
{
	if (sim.irqs_off || sim.in_irq)
		return;
	while (!sim.irq_works.empty()) {
		struct irq_work *w = sim.irq_works.front();
		sim.irq_works.pop_front();
		w->pending = 0;
		sim.in_irq = true;
		sim.irqs_off = true;
		lk.unlock();
		w->func(w);
		lk.lock();
		sim.in_irq = false;
		sim.irqs_off = false;
	}
}

namespace {

bool quiescent()
{
	if (!sim.runnable.empty() || !sim.timers.empty() || !sim.sleepers.empty() ||
	    !sim.work_queue.empty() || sim.busy_works)
		return false;
	for (ksim_thread *t : sim.threads) {
		if (t->finished)
			continue;
		bool idle_worker = std::find(sim.idle_workers.begin(), sim.idle_workers.end(), t) !=
				   sim.idle_workers.end();
		bool idle_waiter = std::find(sim.idle_waiters.begin(), sim.idle_waiters.end(), t) !=
				   sim.idle_waiters.end();
		if (!idle_worker && !idle_waiter)
			return false;
	}
	return true;
}

[[noreturn]] void deadlock()
{
	std::fprintf(stderr,
		     "ksim: deadlock: every simulated thread is blocked and nothing is due\n");
	for (ksim_thread *t : sim.threads)
		if (!t->finished)
			std::fprintf(stderr, "  %s: %s\n", t->name.c_str(),
				     t->waiting_for ? t->waiting_for : "?");
	std::fflush(stderr);
	std::abort();
}

// The caller has given up the processor (it is blocked or finished). Hand it
// to the next thread, advancing virtual time as far as needed.
void dispatch(Lock &lk)
{
	sim.current = nullptr;
	for (;;) {
		run_due_timers(lk);
		if (!sim.runnable.empty()) {
			ksim_thread *next = sim.runnable.front();
			sim.runnable.pop_front();
			sim.current = next;
			if (next != self)
				next->cv.notify_one();
			return;
		}
		if (sim.quitting)
			return;
		if (!sim.idle_waiters.empty() && quiescent()) {
			for (ksim_thread *t : sim.idle_waiters)
				make_runnable(t);
			sim.idle_waiters.clear();
			continue;
		}
		int64_t next_time = INT64_MAX;
		if (!sim.sleepers.empty())
			next_time = sim.sleepers.begin()->first.first;
		if (!sim.timers.empty())
			next_time = std::min(next_time, sim.timers.begin()->first.first);
		if (next_time == INT64_MAX)
			deadlock();
		if (next_time > sim.now)
			sim.now = next_time;
		while (!sim.sleepers.empty() && sim.sleepers.begin()->first.first <= sim.now) {
			make_runnable(sim.sleepers.begin()->second);
			sim.sleepers.erase(sim.sleepers.begin());
		}
	}
}

} // namespace

// Blocks the calling thread until another hands the processor back to it.
// The caller has already recorded what it waits for.
void block(Lock &lk, const char *what)
{
	self->waiting_for = what;
	dispatch(lk);
	if (sim.current == self)
		return;
	// The processor usually comes back within microseconds; a short spin
	// saves most of a futex wake-up per hand-over.
	lk.unlock();
	for (int i = 0; i < 200 && sim.current.load(std::memory_order_acquire) != self; i++)
		std::this_thread::yield();
	lk.lock();
	self->cv.wait(lk, [] { return sim.current == self || sim.quitting; });
}

ksim_thread *new_thread(const char *name, bool worker)
{
	auto *t = new ksim_thread;
	t->name = name;
	t->is_worker = worker;
	sim.threads.push_back(t);
	return t;
}

namespace {

void thread_body(ksim_thread *me)
{
	self = me;
	{
		Lock lk(sim.big);
		me->cv.wait(lk, [me] { return sim.current == me || sim.quitting; });
		if (sim.quitting && sim.current != me)
			return;
	}
	if (me->is_worker) {
		worker_main(me);
		return;
	}
	me->fn(me->arg);
	Lock lk(sim.big);
	me->finished = true;
	for (ksim_thread *j : me->joiners)
		make_runnable(j);
	me->joiners.clear();
	dispatch(lk);
}

} // namespace

void spawn(ksim_thread *t)
{
	make_runnable(t);
	// A lambda, not a reference to the function: on Thumb code addresses
	// are odd, which UBSan takes for a misaligned reference.
	t->os = std::thread([t] { thread_body(t); });
}

} // namespace ksim

using namespace ksim;

extern "C" {

void ksim_boot(void)
{
	Lock lk(sim.big);
	if (sim.booted)
		die("ksim_boot: already booted");
	sim.quitting = false;
	sim.now = 0;
	sim.seq = 0;
	sim.irqs_off = false;
	sim.in_irq = false;
	sim.in_hardirq = false;
	sim.callbacks = 0;
	sim.booted = true;
	self = new_thread("user", false);
	sim.current = self;
	lk.unlock();
	ksim_reset_devices();
}

void ksim_shutdown(void)
{
	require_may_sleep("ksim_shutdown");
	ksim_wait_idle();
	std::vector<ksim_thread *> threads;
	{
		Lock lk(sim.big);
		sim.quitting = true;
		for (ksim_thread *t : sim.threads)
			t->cv.notify_all();
		threads.swap(sim.threads);
	}
	for (ksim_thread *t : threads)
		if (t->os.joinable())
			t->os.join();
	Lock lk(sim.big);
	for (ksim_thread *t : threads)
		delete t;
	sim.runnable.clear();
	sim.sleepers.clear();
	sim.timers.clear();
	sim.mutex_waiters.clear();
	sim.wq_waiters.clear();
	sim.idle_workers.clear();
	sim.idle_waiters.clear();
	sim.work_queue.clear();
	sim.irq_works.clear();
	sim.flushers.clear();
	sim.busy_works = 0;
	sim.current = nullptr;
	sim.booted = false;
	self = nullptr;
}

int64_t ksim_now_ns(void)
{
	Lock lk(sim.big);
	return sim.now;
}

ksim_ktime_t ksim_ktime_get(void)
{
	return ksim_now_ns();
}

ksim_ktime_t ksim_ktime_get_boot(void)
{
	return ksim_now_ns();
}

void ksim_msleep(unsigned int ms)
{
	require_may_sleep("msleep");
	Lock lk(sim.big);
	sim.sleepers.emplace(Key(sim.now + int64_t(ms) * 1000000, ++sim.seq), self);
	block(lk, "msleep");
}

void ksim_sleep_ms(unsigned int ms)
{
	ksim_msleep(ms);
}

void ksim_wait_idle(void)
{
	require_may_sleep("ksim_wait_idle");
	Lock lk(sim.big);
	sim.idle_waiters.push_back(self);
	block(lk, "waiting for the system to come to rest");
}

ksim_thread *ksim_thread_start(const char *name, void (*fn)(void *), void *arg)
{
	require_thread("ksim_thread_start");
	Lock lk(sim.big);
	ksim_thread *t = new_thread(name, false);
	t->fn = fn;
	t->arg = arg;
	spawn(t);
	return t;
}

void ksim_thread_join(ksim_thread *t)
{
	require_may_sleep("ksim_thread_join");
	Lock lk(sim.big);
	if (t->joined)
		die("ksim_thread_join: thread joined twice");
	if (!t->finished) {
		t->joiners.push_back(self);
		block(lk, "join");
	}
	t->joined = true;
}

unsigned long ksim_irq_save(void)
{
	require_thread("local_irq_save");
	Lock lk(sim.big);
	unsigned long old = sim.irqs_off ? 1 : 0;
	sim.irqs_off = true;
	return old;
}

void ksim_irq_restore(unsigned long flags)
{
	Lock lk(sim.big);
	sim.irqs_off = flags != 0;
	run_due_timers(lk);
}

int ksim_in_atomic(void)
{
	Lock lk(sim.big);
	return sim.irqs_off || sim.in_irq;
}

void ksim_bug(const char *file, int line, const char *what)
{
	std::fprintf(stderr, "ksim: BUG at %s:%d: %s\n", file, line, what);
	std::fflush(stderr);
	std::abort();
}

} // extern "C"
