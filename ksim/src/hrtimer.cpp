// SPDX-License-Identifier: MIT
// High-resolution timers on virtual time; they fire in hard-interrupt
// context from run_due_timers, as every timer on a kernel without RT does,
// and a HARD one on RT.
#include "sched.h"

using namespace ksim;

extern "C" {

void ksim_hrtimer_init(struct hrtimer *timer, int clockid, int mode)
{
	*timer = hrtimer{};
	timer->clockid = clockid;
	timer->is_hard = (mode & KSIM_HRTIMER_MODE_HARD) != 0;
}

void ksim_hrtimer_start(struct hrtimer *timer, ksim_ktime_t tim, int mode)
{
	require_thread("hrtimer_start");
	Lock lk(sim.big);
	// The kernel warns about this on RT: the expiry context was chosen at
	// set-up.
	if (((mode & KSIM_HRTIMER_MODE_HARD) != 0) != (timer->is_hard != 0))
		die("BUG: hrtimer started in another hard/soft mode than it was set up in");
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
	// With expires 100, interval 30 and now 170, delta 70 holds 2 intervals and moves expires to
	// 160; one more brings it past now to 190, and 3 is returned.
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

} // extern "C"
