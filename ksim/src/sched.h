/* SPDX-License-Identifier: MIT */
// The simulated processor's state, shared by its units (scheduler, locks and
// wait queues, the work queue, timers). See sched.cpp for the invariant.
#ifndef KSIM_SRC_SCHED_H
#define KSIM_SRC_SCHED_H

#include "internal.h"

#include <atomic>
#include <condition_variable>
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
	// Signals: pending until the system call returns (fatal: for good).
	bool sigpending = false;
	bool fatal = false;
	// The wait queue the thread sleeps on, and how a signal may end it.
	struct wait_queue_head *wq = nullptr;
	int wait_state = KSIM_WAIT_UNINTERRUPTIBLE;
};

namespace ksim {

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
	bool in_hardirq = false; // a timer callback, not an irq_work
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
	std::deque<struct irq_work *> irq_works;
	std::vector<Flusher> flushers;
	int busy_works = 0;
};

extern Sim sim;
extern thread_local ksim_thread *self;

using Lock = std::unique_lock<std::mutex>;

[[noreturn]] void die(const char *what);
void require_thread(const char *op);
void require_may_sleep(const char *op);
void make_runnable(ksim_thread *t);
// Runs every due timer in interrupt context (not inside irqs-off sections),
// and after each the irq_work it queued.
void run_due_timers(Lock &lk);
void run_irq_works(Lock &lk);
// Blocks the caller until another hands the processor back; the caller has
// recorded what it waits for.
void block(Lock &lk, const char *what);
ksim_thread *new_thread(const char *name, bool worker);
void spawn(ksim_thread *t);
void worker_main(ksim_thread *me);

} // namespace ksim

#endif
