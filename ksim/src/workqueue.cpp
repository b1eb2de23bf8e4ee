// SPDX-License-Identifier: MIT
// The system work queue: workers that sleep when idle, a new worker when
// every one is busy (as the kernel's pool does), flushes by instance.
#include "sched.h"

#include <algorithm>

namespace ksim {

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

} // namespace ksim

using namespace ksim;

extern "C" {

struct workqueue_struct ksim_system_wq = {"events"};
struct workqueue_struct *system_wq = &ksim_system_wq;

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
	uint64_t target = work->pending      ? work->queued_seq
			  : work->running_on ? work->running_seq
					     : 0;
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
			sim.work_queue.erase(
				std::find(sim.work_queue.begin(), sim.work_queue.end(), work));
		}
	}
	ksim_flush_work(work);
	return was_pending;
}

unsigned int ksim_work_busy(const struct work_struct *work)
{
	Lock lk(sim.big);
	return (work->pending ? WORK_BUSY_PENDING : 0u) |
	       (work->running_on ? WORK_BUSY_RUNNING : 0u);
}

int ksim_works_busy(void)
{
	Lock lk(sim.big);
	return int(sim.work_queue.size()) + sim.busy_works;
}

} // extern "C"
