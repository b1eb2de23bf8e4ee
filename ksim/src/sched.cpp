// The simulated processor: one token that exactly one simulated thread holds
// at a time, virtual time, sleeps, mutexes, the system work queue and
// high-resolution timers.
//
// Invariant: every simulated thread is either the token holder (running),
// queued to run, or blocked on something listed here (a sleep deadline, a
// mutex, a flush, a join, an idle wait). When the holder blocks, due timers
// fire first (interrupts preempt threads), then the next queued thread runs;
// only when none is queued does virtual time jump to the next deadline or
// expiry. State that only the token holder touches needs no further lock.
#include "internal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ksim/ksim.h>

struct ksim_thread {
	std::condition_variable cv;
	std::string name;
	const char *waiting_for = nullptr;
	bool is_worker = false;
	bool finished = false;
	bool joined = false;
	std::thread os;
	void (*fn)(void *) = nullptr;
	void *arg = nullptr;
	std::vector<ksim_thread *> joiners;
};

namespace {

using Key = std::pair<int64_t, uint64_t>;

struct Flusher {
	struct work_struct *work;
	uint64_t target;
	ksim_thread *thread;
};

struct Sim {
	std::mutex big;
	std::atomic<ksim_thread *> current{nullptr};
	bool booted = false;
	bool quitting = false;
	int64_t now = 0;
	uint64_t seq = 0;
	bool irqs_off = false;
	bool in_irq = false;
	uint64_t callbacks = 0;
	std::deque<ksim_thread *> runnable;
	std::map<Key, ksim_thread *> sleepers;
	std::map<Key, struct hrtimer *> timers;
	std::map<struct mutex *, std::deque<ksim_thread *>> mutex_waiters;
	std::map<struct wait_queue_head *, std::vector<ksim_thread *>> wq_waiters;
	std::vector<ksim_thread *> threads;
	std::vector<ksim_thread *> idle_workers;
	std::vector<ksim_thread *> idle_waiters;
	std::deque<struct work_struct *> work_queue;
	std::vector<Flusher> flushers;
	int busy_works = 0;
};

Sim sim;
thread_local ksim_thread *self = nullptr;

using Lock = std::unique_lock<std::mutex>;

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
	while (!sim.timers.empty() && sim.timers.begin()->first.first <= sim.now) {
		struct hrtimer *t = sim.timers.begin()->second;
		sim.timers.erase(sim.timers.begin());
		t->queued = 0;
		t->running = 1;
		sim.in_irq = true;
		sim.irqs_off = true;
		sim.callbacks++;
		lk.unlock();
		enum hrtimer_restart r = t->function ? t->function(t) : HRTIMER_NORESTART;
		lk.lock();
		sim.in_irq = false;
		sim.irqs_off = false;
		t->running = 0;
		if (r == HRTIMER_RESTART && !t->queued) {
			if (t->expires <= sim.now)
				die("timer restarted without moving its expiry forward");
			t->seq = ++sim.seq;
			t->queued = 1;
			sim.timers.emplace(Key(t->expires, t->seq), t);
		}
	}
}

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
	std::fprintf(stderr, "ksim: deadlock: every simulated thread is blocked and nothing is due\n");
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

void worker_main(ksim_thread *me);

ksim_thread *new_thread(const char *name, bool worker)
{
	auto *t = new ksim_thread;
	t->name = name;
	t->is_worker = worker;
	sim.threads.push_back(t);
	return t;
}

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

void spawn(ksim_thread *t)
{
	make_runnable(t);
	// A lambda, not a reference to the function: on Thumb code addresses
	// are odd, which UBSan takes for a misaligned reference.
	t->os = std::thread([t] { thread_body(t); });
}

void worker_main(ksim_thread *me)
{
	Lock lk(sim.big);
	for (;;) {
		if (sim.quitting)
			return;
		// A work item never runs on two workers at once.
		auto it = std::find_if(sim.work_queue.begin(), sim.work_queue.end(),
				       [](struct work_struct *w) { return !w->running_on; });
		if (it == sim.work_queue.end()) {
			sim.idle_workers.push_back(me);
			block(lk, "idle worker");
			continue;
		}
		struct work_struct *w = *it;
		sim.work_queue.erase(it);
		w->pending = 0;
		w->running_seq = w->queued_seq;
		w->running_on = me;
		sim.busy_works++;
		lk.unlock();
		w->func(w);
		lk.lock();
		if (sim.irqs_off)
			die("BUG: work item returned with interrupts disabled");
		w->running_on = nullptr;
		w->done_seq = w->running_seq;
		sim.busy_works--;
		for (auto f = sim.flushers.begin(); f != sim.flushers.end();) {
			if (f->work == w && w->done_seq >= f->target) {
				make_runnable(f->thread);
				f = sim.flushers.erase(f);
			} else {
				++f;
			}
		}
	}
}

} // namespace

extern "C" {

struct workqueue_struct ksim_system_wq = {"events"};
struct workqueue_struct *system_wq = &ksim_system_wq;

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

void ksim_mutex_init(struct mutex *lock, const char *name)
{
	lock->owner = nullptr;
	lock->name = name;
	lock->magic = 0x6d757478;
}

void ksim_mutex_lock(struct mutex *lock)
{
	require_may_sleep("mutex_lock");
	Lock lk(sim.big);
	if (lock->magic != 0x6d757478)
		die("BUG: mutex_lock on a mutex that was never initialised");
	if (lock->owner == self)
		die("BUG: mutex_lock on a mutex the thread already holds");
	if (!lock->owner) {
		lock->owner = self;
		return;
	}
	sim.mutex_waiters[lock].push_back(self);
	block(lk, lock->name ? lock->name : "mutex");
}

void ksim_mutex_unlock(struct mutex *lock)
{
	require_thread("mutex_unlock");
	Lock lk(sim.big);
	if (lock->owner != self)
		die("BUG: mutex_unlock by a thread that does not hold it");
	auto it = sim.mutex_waiters.find(lock);
	if (it == sim.mutex_waiters.end() || it->second.empty()) {
		lock->owner = nullptr;
		return;
	}
	ksim_thread *next = it->second.front();
	it->second.pop_front();
	if (it->second.empty())
		sim.mutex_waiters.erase(it);
	lock->owner = next;
	make_runnable(next);
}

int ksim_mutex_is_locked(struct mutex *lock)
{
	Lock lk(sim.big);
	return lock->owner != nullptr;
}

constexpr unsigned kSpinMagic = 0x7370696e;
constexpr unsigned kWaitMagic = 0x77616974;

void ksim_spin_lock_init(struct spinlock *lock)
{
	lock->held = 0;
	lock->magic = kSpinMagic;
}

void ksim_spin_lock(struct spinlock *lock)
{
	require_thread("spin_lock");
	Lock lk(sim.big);
	if (lock->magic != kSpinMagic)
		die("BUG: spin_lock on a spinlock that was never initialised");
	if (!sim.irqs_off && !sim.in_irq)
		die("BUG: spin_lock with interrupts on: the tick could take it too");
	if (lock->held)
		die("BUG: spinlock taken twice: deadlock on one processor");
	lock->held = 1;
}

void ksim_spin_unlock(struct spinlock *lock)
{
	Lock lk(sim.big);
	if (!lock->held)
		die("BUG: spin_unlock of a spinlock nobody holds");
	lock->held = 0;
}

void ksim_init_waitqueue_head(struct wait_queue_head *wq)
{
	wq->magic = kWaitMagic;
}

void ksim_wait_on(struct wait_queue_head *wq, const char *what)
{
	require_may_sleep("wait_event");
	Lock lk(sim.big);
	if (wq->magic != kWaitMagic)
		die("BUG: wait_event on a wait queue that was never initialised");
	sim.wq_waiters[wq].push_back(self);
	block(lk, what);
}

// Callable from the timer callback, as the kernel's wake_up is.
void ksim_wake_up(struct wait_queue_head *wq)
{
	Lock lk(sim.big);
	if (wq->magic != kWaitMagic)
		die("BUG: wake_up on a wait queue that was never initialised");
	auto it = sim.wq_waiters.find(wq);
	if (it == sim.wq_waiters.end())
		return;
	for (ksim_thread *t : it->second)
		make_runnable(t);
	sim.wq_waiters.erase(it);
}

bool ksim_queue_work(struct work_struct *work)
{
	require_thread("queue_work_on");
	Lock lk(sim.big);
	if (work->pending)
		return false;
	work->pending = 1;
	work->queued_seq = ++sim.seq;
	sim.work_queue.push_back(work);
	// Like the kernel's worker pool, another worker takes over when the
	// ones there are sleep, so a work item may wait for another.
	if (!sim.idle_workers.empty()) {
		ksim_thread *w = sim.idle_workers.back();
		sim.idle_workers.pop_back();
		make_runnable(w);
	} else {
		int workers = 0;
		for (ksim_thread *t : sim.threads)
			workers += t->is_worker;
		if (workers >= 16)
			die("too many sleeping work items");
		spawn(new_thread("kworker", true));
	}
	return true;
}

bool ksim_flush_work(struct work_struct *work)
{
	require_may_sleep("flush_work");
	Lock lk(sim.big);
	uint64_t target = work->pending ? work->queued_seq : work->running_on ? work->running_seq : 0;
	if (!target)
		return false;
	if (work->running_on == self && !work->pending)
		die("BUG: work item flushes itself");
	sim.flushers.push_back(Flusher{work, target, self});
	block(lk, "flush_work");
	return true;
}

bool ksim_cancel_work_sync(struct work_struct *work)
{
	require_may_sleep("cancel_work_sync");
	bool was_pending;
	{
		Lock lk(sim.big);
		was_pending = work->pending;
		if (was_pending) {
			work->pending = 0;
			sim.work_queue.erase(std::find(sim.work_queue.begin(), sim.work_queue.end(), work));
		}
	}
	ksim_flush_work(work);
	return was_pending;
}

int ksim_works_busy(void)
{
	Lock lk(sim.big);
	return int(sim.work_queue.size()) + sim.busy_works;
}

void ksim_hrtimer_init(struct hrtimer *timer, int clockid, int mode)
{
	(void)mode;
	*timer = hrtimer{};
	timer->clockid = clockid;
}

void ksim_hrtimer_start(struct hrtimer *timer, ksim_ktime_t tim, int mode)
{
	require_thread("hrtimer_start");
	Lock lk(sim.big);
	if (timer->queued)
		sim.timers.erase(Key(timer->expires, timer->seq));
	timer->expires = (mode & 1) ? sim.now + tim : tim;
	timer->seq = ++sim.seq;
	timer->queued = 1;
	sim.timers.emplace(Key(timer->expires, timer->seq), timer);
	// An expiry already due fires at once, as the interrupt would.
	run_due_timers(lk);
}

int ksim_hrtimer_cancel(struct hrtimer *timer)
{
	require_thread("hrtimer_cancel");
	Lock lk(sim.big);
	if (timer->running && sim.in_irq)
		die("BUG: hrtimer_cancel from the timer's own callback");
	if (!timer->queued)
		return 0;
	sim.timers.erase(Key(timer->expires, timer->seq));
	timer->queued = 0;
	return 1;
}

uint64_t ksim_hrtimer_forward(struct hrtimer *timer, ksim_ktime_t now, ksim_ktime_t interval)
{
	if (interval <= 0)
		die("BUG: hrtimer_forward with an interval of zero or less");
	int64_t delta = now - timer->expires;
	if (delta < 0)
		return 0;
	uint64_t overruns = uint64_t(delta / interval);
	timer->expires += int64_t(overruns) * interval;
	if (timer->expires > now)
		return overruns;
	timer->expires += interval;
	return overruns + 1;
}

int ksim_timers_armed(void)
{
	Lock lk(sim.big);
	return int(sim.timers.size());
}

uint64_t ksim_timer_callbacks(void)
{
	Lock lk(sim.big);
	return sim.callbacks;
}

void ksim_bug(const char *file, int line, const char *what)
{
	std::fprintf(stderr, "ksim: BUG at %s:%d: %s\n", file, line, what);
	std::fflush(stderr);
	std::abort();
}

} // extern "C"
