// SPDX-License-Identifier: MIT
#include "head_params.h"

#include <cstdio>

namespace fuzzptz {
namespace {

const char *const kModels[8] = {
	"24BYJ48_64", "35BYJ46_30", "24BYJ48_25", "24BYJ48_32", "35BYJ46_22P3",
	"24BYJ48_99", // no such model
	nullptr,      // no MODEL parameter at all
	"24BYJ48_64",
};
const unsigned kSpeeds[8] = {900, 1, 10, 100, 450, 0, 2000, 65535};
// Both direction parameters: the two valid values and two refused ones.
const int kDirections[4] = {1, -1, 0, 2};

void add(std::string &args, const char *axis, const char *name, long value)
{
	char buf[96];
	std::snprintf(buf, sizeof(buf), " CONFIG_%s_MOTOR_%s=%ld", axis, name, value);
	args += buf;
}

// Gear teeth: 0 keeps the test head's 10, n gives n - 1 (so 1 gives 0).
unsigned teeth(unsigned nibble)
{
	return nibble ? nibble - 1 : 10;
}

AxisLines decode_axis(ByteReader &in, int index, std::string &args)
{
	const char *axis = index ? "Y" : "X";
	const unsigned default_base = index ? 20 : 10;
	const int default_span = index ? 90 : 350;
	uint8_t flags = in.byte(), lines = in.byte(), drive = in.byte();
	int8_t start = static_cast<int8_t>(in.byte()), span = static_cast<int8_t>(in.byte());
	int8_t low = static_cast<int8_t>(in.byte()), high = static_cast<int8_t>(in.byte());
	uint8_t gears = in.byte();

	AxisLines out{};
	add(args, axis, "SUPPORT", !(flags & 1));
	static const int kInterfaces[4] = {0, 0, 1, -1};
	add(args, axis, "INTERFACE", kInterfaces[(flags >> 1) & 3]);
	out.opp = flags & 8;
	add(args, axis, "GPIO_OPP", out.opp);
	add(args, axis, "ACC_AND_DEC_DISABLE", (flags >> 4) & 1);
	if (const char *model = kModels[flags >> 5])
		args += std::string(" CONFIG_") + axis + "_MOTOR_MODEL=" + model;

	// Bases from 0 to 252, or from 480 on (past the driver's 512 lines).
	unsigned base = lines ? (lines & 0x3f) * 4u + ((lines & 0x40) ? 480u : 0u) : default_base;
	static const char *const kLineNames[4] = {"GPIO_A", "GPIO_B", "GPIO_C", "GPIO_D"};
	for (int i = 0; i < 4; i++) {
		out.gpio[i] = base + unsigned(i);
		if (i == 1 && (lines & 0x80))
			out.gpio[i] = base; // one line named twice
		add(args, axis, kLineNames[i], out.gpio[i]);
	}

	add(args, axis, "MAX_SPEED", kSpeeds[drive & 7]);
	add(args, axis, "DIRECTION", kDirections[(drive >> 3) & 3]);
	add(args, axis, "FORWARD_DIRECTION", kDirections[(drive >> 5) & 3]);
	out.cansleep_a = drive & 0x80;

	int start_angle = start;
	int end_angle = start_angle + default_span - span * 4;
	add(args, axis, "START_ANGLE", start_angle);
	add(args, axis, "END_ANGLE", end_angle);
	// End-stop margins of -3 .. 12 degrees around the test head's 5.
	add(args, axis, "PHY_START_ANGLE", start_angle - 5 - low / 16);
	add(args, axis, "PHY_END_ANGLE", end_angle + 5 + high / 16);
	add(args, axis, "CONSTRUCT_MASTER_TEETH", teeth(gears & 15));
	add(args, axis, "CONSTRUCT_SLAVE_TEETH", teeth(gears >> 4));
	return out;
}

} // namespace

HeadParams decode_head(ByteReader &in)
{
	HeadParams head;
	for (int i = 0; i < kAxes; i++)
		head.axis[i] = decode_axis(in, i, head.args);
	return head;
}

} // namespace fuzzptz
