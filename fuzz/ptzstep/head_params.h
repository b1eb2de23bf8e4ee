/* SPDX-License-Identifier: MIT */
// The module parameters of one load, decoded from 16 input bytes (8 per
// axis). All-zero bytes give the test head of tests/ptzstep; other values
// move the lines, speed, windings, angles and gears, and reach the
// configurations the loader refuses.
#ifndef FUZZ_PTZSTEP_HEAD_PARAMS_H
#define FUZZ_PTZSTEP_HEAD_PARAMS_H

#include <string>

#include "byte_reader.h"

namespace fuzzptz {

constexpr int kAxes = 2;

struct AxisLines {
	unsigned gpio[4];
	bool opp;
	bool cansleep_a; // line A is marked as on a sleeping chip
};

struct HeadParams {
	std::string args; // insmod-style NAME=VALUE list
	AxisLines axis[kAxes];
};

HeadParams decode_head(ByteReader &in);

} // namespace fuzzptz

#endif
