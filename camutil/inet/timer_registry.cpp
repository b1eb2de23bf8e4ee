// SPDX-License-Identifier: MIT
#include "inet/handle.h"
#include "inet/loop_state.h"

#include <cstdlib>

using namespace camutil::inet;

namespace camutil::inet {

// Registers and cancels the loop's timers. Adding stores an absolute due time, links the record
// under the loop lock and wakes the loop, so that its select timeout takes the new timer into
// account. Deleting clears just the callback, and the record stays listed until release_timer
// frees it.
void release_timer(inet_timer *timer)
{
	list_del(&timer->node);
	free(timer);
}

} // namespace camutil::inet

extern "C" {

int inet_add_high_precision_timer(inet_timer_cb callback, void *arg, uint64_t interval_ms, int mode)
{
	if (interval_ms == 0 || interval_ms > kMaxIntervalMs || !callback)
		return -1;
	if (mode != INET_TIMER_REPEAT && mode != INET_TIMER_ONCE)
		return -1;
	if (!loop_initialised())
		return -1;

	LoopLock lock;
	auto *timer = static_cast<inet_timer *>(malloc(sizeof(inet_timer)));
	if (!timer)
		return -1;
	timer->handle = draw_handle(&inetd.timer_list, timer);
	timer->mode = mode;
	timer->interval_ms = interval_ms;
	timer->expire_us = loop_clock_current()() + interval_ms * 1000;
	timer->callback = callback;
	timer->arg = arg;
	list_add(&timer->node, &inetd.timer_list);
	if (on_loop_thread()) {
		if (timer->expire_us < inetd.loop_thread_due_us)
			inetd.loop_thread_due_us = timer->expire_us;
	} else {
		wake_loop();
	}
	return timer->handle;
}

int inet_add_timer(inet_timer_cb callback, void *arg, uint32_t interval_s, int mode)
{
	// Widening before the multiplication avoids a 32-bit wrap: 5000000 s becomes 5000000000 ms.
	return inet_add_high_precision_timer(callback, arg,
					     static_cast<uint64_t>(interval_s) * 1000, mode);
}

int inet_del_timer(int handle)
{
	if (!loop_initialised())
		return -1;
	LoopLock lock;
	inet_timer *timer = find_by_handle<inet_timer>(&inetd.timer_list, handle);
	if (!timer)
		return -1;
	timer->callback = nullptr;
	return 0;
}

} // extern "C"
