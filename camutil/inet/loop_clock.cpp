// SPDX-License-Identifier: MIT
// The loop's time base: the monotonic clock, or a virtual one a test installs.
#include "inet/loop_state.h"

namespace camutil::inet {

namespace {

LoopClock active = kelt_get_us;

} // namespace

LoopClock loop_clock_use(LoopClock clock)
{
	const LoopClock previous = active;
	active = clock ? clock : kelt_get_us;
	return previous;
}

LoopClock loop_clock_current()
{
	return active;
}

} // namespace camutil::inet
