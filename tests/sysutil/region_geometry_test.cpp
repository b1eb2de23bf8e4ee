// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using Rect = std::array<int32_t, 4>;

// The rectangle arrives by value and the library rewrites that copy in place through four
// pointers, so callers keep their original to compare with. The zero result is checked here for
// every turn, including types the library leaves unturned.
Rect turned(int type, Rect r, int inverse)
{
	EXPECT_EQ(rotate_xy_width_height(type, &r[0], &r[1], &r[2], &r[3], inverse), 0);
	return r;
}

TEST(RegionGeometry, RectangleTurns)
{
	// Coordinates run over a 10000 by 10000 picture. For x 1000, y 2000, width 3000, height 4000,
	// type 0 gives x = 10000 - 2000 - 4000 = 4000 and y = 1000 with the sizes swapped. Type 1
	// gives x = 2000 and y = 10000 - 1000 - 3000 = 6000. Type 2 keeps the sizes, and the inverse
	// flag exchanges types 0 and 1. Other types succeed and change nothing.
	struct Case {
		int type, inverse;
		Rect expected;
	} const cases[] = {
		{0, 0, {4000, 1000, 4000, 3000}}, {0, 1, {2000, 6000, 4000, 3000}},
		{1, 0, {2000, 6000, 4000, 3000}}, {1, 1, {4000, 1000, 4000, 3000}},
		{2, 0, {6000, 4000, 3000, 4000}}, {2, 1, {6000, 4000, 3000, 4000}},
		{3, 0, {1000, 2000, 3000, 4000}}, {-1, 1, {1000, 2000, 3000, 4000}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(turned(c.type, {1000, 2000, 3000, 4000}, c.inverse), c.expected)
			<< "type " << c.type << " inverse " << c.inverse;
}

TEST(RegionGeometry, PointTurns)
{
	// The origin lands on a different corner for each turn, so one point tells the three types
	// apart; type 7 leaves it in place.
	struct Case {
		int type;
		int32_t x, y;
	} const cases[] = {{0, 10000, 0}, {1, 0, 10000}, {2, 10000, 10000}, {7, 0, 0}};
	for (const auto &c : cases) {
		int32_t x[2] = {0, 123}, y[2] = {0, 456};
		// The capacity of 2 comes before the count of 1, so the second slot is room that the call
		// must leave alone.
		EXPECT_EQ(rotate_points(c.type, x, y, 2, 1, 0), 0);
		EXPECT_EQ(x[0], c.x) << "type " << c.type;
		EXPECT_EQ(y[0], c.y) << "type " << c.type;
		// Points beyond the count are not touched.
		EXPECT_EQ(x[1], 123);
		EXPECT_EQ(y[1], 456);
	}
}

// Sixteen is the largest count accepted, here with no spare capacity. Type 2 mirrors both axes, so
// point 3 goes from (300, 30) to (9700, 9970).
TEST(RegionGeometry, SixteenPointsInSixteenSlots)
{
	int32_t x[16], y[16];
	for (int i = 0; i < 16; ++i) {
		x[i] = i * 100;
		y[i] = i * 10;
	}
	ASSERT_EQ(rotate_points(2, x, y, 16, 16, 0), 0);
	for (int i = 0; i < 16; ++i) {
		EXPECT_EQ(x[i], 10000 - i * 100);
		EXPECT_EQ(y[i], 10000 - i * 10);
	}
}

TEST(RegionGeometry, BadArguments)
{
	// Seventeen slots make the count of 17 a true description of the arrays, so it is refused for
	// the limit of 16 and not for missing storage.
	int32_t x[17] = {}, y[17] = {};
	struct Case {
		const char *name;
		int32_t *x, *y;
		int capacity, count;
		// The text is compared exactly. A bad count or capacity gives the same line as a null
		// pointer, and the message for too small a capacity ends without a newline.
		const char *printed;
	} const cases[] = {
		{"null x", nullptr, y, 4, 4, "rotate_points: x or y is NULL\n"},
		{"null y", x, nullptr, 4, 4, "rotate_points: x or y is NULL\n"},
		{"count 0", x, y, 4, 0, "rotate_points: x or y is NULL\n"},
		{"count 17", x, y, 17, 17, "rotate_points: x or y is NULL\n"},
		{"capacity 0", x, y, 0, 1, "rotate_points: x or y is NULL\n"},
		{"negative capacity", x, y, -1, 1, "rotate_points: x or y is NULL\n"},
		{"capacity below count", x, y, 3, 4,
		 "rotate_points: the points size is too small!"},
	};
	for (const auto &c : cases) {
		CaptureStdout();
		EXPECT_EQ(rotate_points(0, c.x, c.y, c.capacity, c.count, 0), -1) << c.name;
		EXPECT_EQ(GetCapturedStdout(), c.printed) << c.name;
	}
	// Type 0 would move a point at the origin to x = 10000, so zeros everywhere show that no
	// refused call wrote anything.
	EXPECT_TRUE(std::all_of(x, x + 17, [](int32_t v) { return v == 0; }));

	Rect r = {1, 2, 3, 4};
	int32_t *pointers[4] = {&r[0], &r[1], &r[2], &r[3]};
	// One pointer at a time is null while the other three stay valid; the final comparison shows
	// that none of those was written through.
	for (int missing = 0; missing < 4; ++missing) {
		int32_t *p[4] = {pointers[0], pointers[1], pointers[2], pointers[3]};
		p[missing] = nullptr;
		CaptureStdout();
		EXPECT_EQ(rotate_xy_width_height(0, p[0], p[1], p[2], p[3], 0), -1);
		EXPECT_EQ(GetCapturedStdout(),
			  "rotate_xy_width_height: x or y or width or height is NULL\n");
	}
	EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
}

// For random rectangles and points, including ones far outside the picture:
// the inverse undoes every turn, and a turned rectangle is the bounding box
// of its turned corners.
TEST(RegionGeometry, InverseUndoesEveryTurn)
{
	// A fixed seed repeats the same sequence, so a failing round can be run again.
	std::mt19937 random(20261222);
	std::uniform_int_distribution<int32_t> inside(-5000, 15000);
	std::uniform_int_distribution<int32_t> anything(std::numeric_limits<int32_t>::min(),
							std::numeric_limits<int32_t>::max());
	for (int round = 0; round < 2000; ++round) {
		// Every fourth round draws from the whole 32-bit range; the others stay within 5000 of the
		// picture.
		auto pick = [&] { return round % 4 == 3 ? anything(random) : inside(random); };
		const Rect r = {pick(), pick(), pick(), pick()};
		for (int type = 0; type <= 2; ++type) {
			for (int inverse = 0; inverse <= 1; ++inverse) {
				const Rect t = turned(type, r, inverse);
				// The round trip must be exact even for values at the ends of the 32-bit range, so
				// it is checked before the box check is skipped.
				EXPECT_EQ(turned(type, t, !inverse), r) << "type " << type;
				if (round % 4 == 3 || r[2] < 0 || r[3] < 0)
					continue; // corner sums may wrap; no box
				// Two opposite corners are enough, because these turns keep sides parallel to the
				// axes. With type 0, corners (1000, 2000) and (4000, 6000) become (8000, 1000) and
				// (4000, 4000): the minima 4000 and 1000 are the new origin, the differences 4000
				// and 3000 the new sizes.
				int32_t cx[2] = {r[0], r[0] + r[2]}, cy[2] = {r[1], r[1] + r[3]};
				ASSERT_EQ(rotate_points(type, cx, cy, 2, 2, inverse), 0);
				EXPECT_EQ(t[0], std::min(cx[0], cx[1]));
				EXPECT_EQ(t[1], std::min(cy[0], cy[1]));
				EXPECT_EQ(t[2], std::abs(cx[1] - cx[0]));
				EXPECT_EQ(t[3], std::abs(cy[1] - cy[0]));
			}
		}

		int32_t x[16], y[16], x0[16], y0[16];
		// Counts cycle through 1 to 16; slots past the count stay unset and are not compared.
		const int count = 1 + round % 16;
		for (int i = 0; i < count; ++i) {
			x0[i] = x[i] = pick();
			y0[i] = y[i] = pick();
		}
		const int type = round % 3;
		ASSERT_EQ(rotate_points(type, x, y, 16, count, round & 1), 0);
		ASSERT_EQ(rotate_points(type, x, y, 16, count, !(round & 1)), 0);
		EXPECT_TRUE(std::equal(x, x + count, x0) && std::equal(y, y + count, y0));
	}
}

TEST(RegionGeometry, RangeAndQuadrangleChecks)
{
	EXPECT_EQ(integer_in_range(5, 0, 10), 1);
	EXPECT_EQ(integer_in_range(0, 0, 10), 1);
	EXPECT_EQ(integer_in_range(10, 0, 10), 1);
	EXPECT_EQ(integer_in_range(-1, 0, 10), 0);
	EXPECT_EQ(integer_in_range(11, 0, 10), 0);
	// With the bounds reversed no value is inside; they are not swapped.
	EXPECT_EQ(integer_in_range(5, 10, 0), 0);
	EXPECT_EQ(integer_in_range(-5, -10, -1), 1);

	const int32_t edges[8] = {0, 0, 10000, 0, 10000, 10000, 0, 10000};
	auto quad = [](const int32_t *v) {
		return is_valid_quadrangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
	};
	EXPECT_EQ(quad(edges), 1);
	// Spoiling one coordinate at a time, just below and just above the range, shows that each of
	// the eight is checked at both ends.
	for (int i = 0; i < 8; ++i) {
		for (int32_t bad : {-1, 10001}) {
			int32_t v[8];
			std::copy(edges, edges + 8, v);
			v[i] = bad;
			EXPECT_EQ(quad(v), 0) << "coordinate " << i << " = " << bad;
		}
	}
}

} // namespace
