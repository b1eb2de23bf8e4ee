// SPDX-License-Identifier: MIT
// When a registration wakes the loop: only from another thread, and once per
// wait however many registrations arrive during it.
#include "inet/loop_state.h"

namespace camutil::inet {

void loop_thread_enter()
{
	inetd.loop_thread.store(pthread_self(), std::memory_order_relaxed);
}

void loop_thread_leave()
{
	inetd.loop_thread.store(pthread_t{}, std::memory_order_relaxed);
}

namespace {

// This thread's holds of the loop's lock, and whether a wake-up waits for
// the last of them to end.
thread_local int lock_holds = 0;
thread_local bool wake_deferred = false;

} // namespace

void loop_lock_take()
{
	pthread_mutex_lock(&inetd.lock);
	++lock_holds;
}

void loop_lock_release()
{
	const bool wake = --lock_holds == 0 && wake_deferred;
	if (wake)
		wake_deferred = false;
	pthread_mutex_unlock(&inetd.lock);
	if (wake)
		wake_loop();
}

void wake_loop()
{
	if (inetd.timer_triger_fd < 0 || on_loop_thread())
		return;
	// A loop woken while the lock is still ours would only block on it
	// again: on one core the wake-up preempts us before we let go, and costs
	// two futex calls and two more switches.
	if (lock_holds > 0) {
		wake_deferred = true;
		return;
	}
	// The first one since the wait began sends; a later one finds the byte
	// already on its way.
	if (!inetd.wake_pending.exchange(true))
		trigger_wake();
}

void wake_received()
{
	inetd.wake_pending.store(false);
}

} // namespace camutil::inet
