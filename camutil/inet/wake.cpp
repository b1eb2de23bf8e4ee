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

void wake_loop()
{
	if (inetd.timer_triger_fd < 0 || on_loop_thread())
		return;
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
