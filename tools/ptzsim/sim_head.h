/* SPDX-License-Identifier: MIT */
// The simulated head ptzsim runs the driver on: each axis turns with the
// phase steps its four lines show, but not past its mechanical end stops,
// and every step is kept as a sample for the report.
#ifndef TOOLS_PTZSIM_SIM_HEAD_H
#define TOOLS_PTZSIM_SIM_HEAD_H

#include <cstdint>
#include <vector>

#include "support/ptzstep/phase_rows.h"

namespace ptzsim {

struct Axis {
	const char *name;
	int fd = -1; // the axis's device, open read-only; -1: not loaded
	unsigned gpio[4] = {};
	bool opp = false;
	int motor_direction = 1;
	int phy_min = 0, phy_max = 0;
	int position = 0; // where the axis really is, in the driver's frame
	PhaseLines lines{};
	int last_row = -1;
	int64_t last_step_ns = -1;
	double freq = 0;
	uint64_t steps = 0;

	bool loaded() const { return fd >= 0; }
};

struct Sample {
	int64_t time_ns;
	int axis;
	int position;
	double freq;
};

struct Head {
	Axis axis[2] = {{"x"}, {"y"}};
	std::vector<Sample> samples;
};

// A ksim GPIO observer, ctx the Head: a write to a line of a loaded axis
// turns that axis when it completes a phase row.
void head_observe_write(void *ctx, int64_t t, unsigned gpio, int value);

} // namespace ptzsim

#endif
