// SPDX-License-Identifier: MIT
#include "sim_head.h"

namespace ptzsim {
namespace {

// The axis's lines show row (or no row, -1) at time t: one half-step
// forward or back from the row before, or the end of a move.
void take_row(Head &head, int a, int64_t t, int row)
{
	Axis &ax = head.axis[a];
	if (row < 0) { // coils off: the move is over
		ax.freq = 0;
		ax.last_step_ns = -1;
		head.samples.push_back(Sample{t, a, ax.position, 0});
		return;
	}
	int delta = 0;
	if (ax.last_row >= 0 && row == (ax.last_row + 1) % 8)
		delta = 1;
	else if (ax.last_row >= 0 && row == (ax.last_row + 7) % 8)
		delta = -1;
	ax.last_row = row;
	delta *= ax.motor_direction;
	ax.position += delta;
	if (ax.position > ax.phy_max)
		ax.position = ax.phy_max; // against the stop: the motor slips
	if (ax.position < ax.phy_min)
		ax.position = ax.phy_min;
	if (ax.last_step_ns >= 0 && t > ax.last_step_ns)
		ax.freq = 1e9 / double(t - ax.last_step_ns);
	ax.last_step_ns = t;
	ax.steps++;
	head.samples.push_back(Sample{t, a, ax.position, ax.freq});
}

} // namespace

void head_observe_write(void *ctx, int64_t t, unsigned gpio, int value)
{
	Head &head = *static_cast<Head *>(ctx);
	for (int a = 0; a < 2; a++) {
		Axis &ax = head.axis[a];
		if (!ax.loaded())
			continue;
		for (int i = 0; i < 4; i++) {
			if (ax.gpio[i] != gpio)
				continue;
			if (ax.lines.take(i, value, ax.opp))
				take_row(head, a, t, phase_row(ax.lines.pattern));
			return;
		}
	}
}

} // namespace ptzsim
