// SPDX-License-Identifier: MIT
// Mutexes, spinlocks, wait queues, signals and irq_work on the simulated
// processor.
#include "sched.h"

#include <algorithm>

using namespace ksim;

extern "C" {

// Sets the magic that ksim_mutex_lock insists on, so this must run before the first lock.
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
	// The waiter never takes the mutex itself: ksim_mutex_unlock makes it the owner before
	// queueing it to run, so nothing is left to check after block.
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
	// Ownership passes straight to the longest waiter. With B and then C waiting, an unlock by A
	// leaves B as owner and C queued; a thread that tries to lock before B has run finds the mutex
	// taken and queues behind C. The caller keeps the processor until it blocks.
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

void ksim_spin_lock_init(struct spinlock *lock, int raw)
{
	lock->held = 0;
	lock->raw = raw;
	lock->magic = kSpinMagic;
}

// Never waits: with one processor a held lock could not be released while the caller spun, so
// contention is fatal.
void ksim_spin_lock(struct spinlock *lock)
{
	require_thread("spin_lock");
	Lock lk(sim.big);
	if (lock->magic != kSpinMagic)
		die("BUG: spin_lock on a spinlock that was never initialised");
	if (!sim.irqs_off && !sim.in_irq)
		die("BUG: spin_lock with interrupts on: the tick could take it too");
	// What CONFIG_PROVE_RAW_LOCK_NESTING reports: on RT this one sleeps.
	if (sim.in_hardirq && !lock->raw)
		die("BUG: spinlock_t taken in hard-interrupt context: it sleeps on PREEMPT_RT");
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

namespace {

// A fatal signal sets both flags and so ends either kind of wait; an ordinary one ends only an
// interruptible wait, and an uninterruptible wait ignores both.
bool signal_ends(const ksim_thread *t, int state)
{
	if (state == KSIM_WAIT_INTERRUPTIBLE)
		return t->sigpending;
	return state == KSIM_WAIT_KILLABLE && t->fatal;
}

} // namespace

int ksim_signal_pending_state(int state)
{
	require_thread("signal_pending");
	Lock lk(sim.big);
	return signal_ends(self, state);
}

// Returns alike after a wake-up and a signal, so the caller must test its condition and
// ksim_signal_pending_state again.
void ksim_wait_on(struct wait_queue_head *wq, const char *what, int state)
{
	require_may_sleep("wait_event");
	Lock lk(sim.big);
	if (wq->magic != kWaitMagic)
		die("BUG: wait_event on a wait queue that was never initialised");
	// A signal sent before the sleep finds no queue to take the thread from; without this test the
	// thread would sleep on despite it.
	if (signal_ends(self, state))
		return;
	sim.wq_waiters[wq].push_back(self);
	self->wq = wq;
	self->wait_state = state;
	block(lk, what);
}

// The queue's lock is a spinlock_t: legal in an irq_work, not in the hard
// interrupt of a timer.
void ksim_wake_up(struct wait_queue_head *wq)
{
	Lock lk(sim.big);
	if (wq->magic != kWaitMagic)
		die("BUG: wake_up on a wait queue that was never initialised");
	if (sim.in_hardirq)
		die("BUG: wake_up in hard-interrupt context: its lock sleeps on PREEMPT_RT");
	auto it = sim.wq_waiters.find(wq);
	if (it == sim.wq_waiters.end())
		return;
	for (ksim_thread *t : it->second) {
		// Cleared so that a later signal does not search the erased queue and make the thread
		// runnable twice.
		t->wq = nullptr;
		make_runnable(t);
	}
	sim.wq_waiters.erase(it);
}

void ksim_thread_signal(ksim_thread *t, int fatal)
{
	require_thread("ksim_thread_signal");
	Lock lk(sim.big);
	if (t->finished)
		return;
	t->sigpending = true;
	if (fatal)
		t->fatal = true;
	// The signal stays pending even when it does not end the present wait.
	if (!t->wq || !signal_ends(t, t->wait_state))
		return;
	auto &waiters = sim.wq_waiters[t->wq];
	// The search always succeeds: wq is set only while the thread is in that queue's list.
	waiters.erase(std::find(waiters.begin(), waiters.end(), t));
	if (waiters.empty())
		sim.wq_waiters.erase(t->wq);
	t->wq = nullptr;
	make_runnable(t);
}

void ksim_signal_delivered(void)
{
	Lock lk(sim.big);
	// A fatal signal stays pending, so later interruptible and killable waits return at once.
	if (self && !self->fatal)
		self->sigpending = false;
}

void ksim_init_irq_work(struct irq_work *work, void (*func)(struct irq_work *))
{
	work->func = func;
	work->pending = 0;
}

// Queued from interrupt context it runs when that ends; from a thread with
// interrupts on, at once (the self-interrupt).
bool ksim_irq_work_queue(struct irq_work *work)
{
	require_thread("irq_work_queue");
	Lock lk(sim.big);
	if (work->pending)
		return false;
	work->pending = 1;
	sim.irq_works.push_back(work);
	// Does nothing in an interrupt or with interrupts off; the item then stays queued until
	// run_due_timers or a later call here can run it.
	run_irq_works(lk);
	return true;
}

void ksim_irq_work_sync(struct irq_work *work)
{
	require_may_sleep("irq_work_sync");
	Lock lk(sim.big);
	// Interrupts are on here, so anything queued has run already.
	if (work->pending)
		die("BUG: irq_work still pending with interrupts on");
}

} // extern "C"
