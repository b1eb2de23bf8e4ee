// SPDX-License-Identifier: MIT
// Mutexes, spinlocks and wait queues on the simulated processor.
#include "sched.h"

using namespace ksim;

extern "C" {

// Builds locks and wait queues on the one-processor scheduler. Mutex and queue waiters are listed
// under the big lock and give up the processor through block; unlocking or waking takes them off
// the list and queues them to run. Locking, waiting and waking check a magic number, so
// initialisation must come first.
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
	// ksim_mutex_unlock has already made this thread the owner when block returns, so there is
	// nothing to retry.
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
	// Passing the lock on directly, in arrival order, keeps a running thread from grabbing it
	// before next gets the processor.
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
	// Nobody else could run to release it, so waiting would never end.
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

// Returns after one wake-up without testing any condition, so the caller has to check its own
// again.
void ksim_wait_on(struct wait_queue_head *wq, const char *what)
{
	require_may_sleep("wait_event");
	Lock lk(sim.big);
	if (wq->magic != kWaitMagic)
		die("BUG: wait_event on a wait queue that was never initialised");
	// Listed before block, which may run a timer whose callback wakes this very queue.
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
	// Dropping the entry keeps a later wake-up from queueing these threads twice.
	sim.wq_waiters.erase(it);
}

} // extern "C"
