// SPDX-License-Identifier: MIT
// The timer pass: pure list logic on the clock its caller passes in. The
// list is unsorted, so a pass is O(timers); the loop bounds itself to a
// thousand passes per second through the 1 ms floor. A sorted list or a heap
// would make the due test O(1), at the cost of re-sorting on every firing.
#include "inet/loop_state.h"

#include "base/list_walk.h"

namespace camutil::inet {

namespace {

constexpr uint64_t kMaxWaitUs = 1000000;
constexpr uint64_t kMinWaitFloorUs = 1000;

// Fires a due repeating timer once per missed period plus once, keeping its
// phase, and returns how long until its next due time.
uint64_t fire_repeating(inet_timer *timer, uint64_t now)
{
	const uint64_t period = timer->interval_ms * 1000;
	const uint64_t late = now - timer->expire_us;
	const uint64_t missed = late / period;
	const uint64_t wait = period - late % period;

	timer->expire_us = now + wait;
	for (uint64_t call = 0; call <= missed; ++call) {
		// A callback may cancel its own timer; honour that at once.
		if (cancelled(timer))
			break;
		timer->callback(timer->arg);
	}
	return wait;
}

} // namespace

uint64_t run_timer_pass(LoopClock clock, timeval *timeout)
{
	uint64_t min_wait = kMaxWaitUs;
	// Read at the first live timer and again after every callback: time
	// spent in earlier callbacks counts. Releasing needs no clock.
	uint64_t now = 0;
	bool now_stale = true;
	// Timers added before the walk are visited by it; only those its
	// callbacks add are left for the cap below.
	inetd.loop_thread_due_us = UINT64_MAX;
	for_each_record<inet_timer>(&inetd.timer_list, [&](inet_timer *timer) {
		if (cancelled(timer)) {
			release_timer(timer);
			return;
		}
		if (now_stale) {
			now = clock();
			now_stale = false;
		}
		if (now < timer->expire_us) {
			if (timer->expire_us - now < min_wait)
				min_wait = timer->expire_us - now;
		} else if (timer->mode == INET_TIMER_REPEAT) {
			const uint64_t wait = fire_repeating(timer, now);
			if (wait < min_wait)
				min_wait = wait;
			now_stale = true;
		} else {
			timer->callback(timer->arg);
			release_timer(timer);
			now_stale = true;
		}
	});

	if (min_wait < kMinWaitFloorUs)
		min_wait = kMinWaitFloorUs;
	set_timeout_us(timeout, min_wait);
	return cap_wait_by_added_timers(clock, min_wait, timeout);
}

uint64_t cap_wait_by_added_timers(LoopClock clock, uint64_t wait_us, timeval *timeout)
{
	const uint64_t due = inetd.loop_thread_due_us;
	if (due == UINT64_MAX)
		return wait_us;
	inetd.loop_thread_due_us = UINT64_MAX;
	const uint64_t now = clock();
	uint64_t left = due > now ? due - now : 0;
	if (left < kMinWaitFloorUs)
		left = kMinWaitFloorUs;
	if (left >= wait_us)
		return wait_us;
	set_timeout_us(timeout, left);
	return left;
}

} // namespace camutil::inet
