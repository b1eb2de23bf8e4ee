// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <stdio.h>

namespace {

// Rotates rectangles and point lists inside a square picture whose coordinates run from 0 to
// 10000, and checks values against ranges. Both rotating functions let turn_for choose the turn
// from type and inverse, then rewrite the caller's values in place. A type other than 0, 1 or 2
// leaves them unchanged and still counts as success.
constexpr int32_t kFullScale = 10000;

enum class Turn { none, clockwise, counter_clockwise, half };

// The inverse flag swaps the two quarter turns, so it undoes either.
Turn turn_for(int type, int inverse)
{
	switch (type) {
	case 0:
		return inverse ? Turn::counter_clockwise : Turn::clockwise;
	case 1:
		return inverse ? Turn::clockwise : Turn::counter_clockwise;
	case 2:
		return Turn::half;
	default:
		return Turn::none;
	}
}

// No clamping is done, and out-of-range inputs must not be undefined
// behaviour: the sums wrap as 32-bit two's complement.
int32_t minus(int32_t a, int32_t b)
{
	return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct Point {
	int32_t x, y;
};

Point turn_point(Turn turn, Point p)
{
	switch (turn) {
	case Turn::clockwise:
		// The point (1000, 2000) goes to (8000, 1000); the counter-clockwise case takes that back
		// to (1000, 2000).
		return {minus(kFullScale, p.y), p.x};
	case Turn::counter_clockwise:
		return {p.y, minus(kFullScale, p.x)};
	case Turn::half:
		return {minus(kFullScale, p.x), minus(kFullScale, p.y)};
	case Turn::none:
		break;
	}
	return p;
}

bool in_picture(int32_t value)
{
	// Both edges belong to the picture, so 0 and 10000 pass.
	return value >= 0 && value <= kFullScale;
}

} // namespace

extern "C" {

int integer_in_range(int32_t value, int32_t low, int32_t high)
{
	return low <= value && value <= high;
}

int is_valid_quadrangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
			int32_t x4, int32_t y4)
{
	// Just the coordinate ranges are tested, so coinciding or crossing corners pass.
	return in_picture(x1) && in_picture(y1) && in_picture(x2) && in_picture(y2) &&
	       in_picture(x3) && in_picture(y3) && in_picture(x4) && in_picture(y4);
}

int rotate_xy_width_height(int type, int32_t *x, int32_t *y, int32_t *w, int32_t *h, int inverse)
{
	if (!x || !y || !w || !h) {
		printf("%s: x or y or width or height is NULL\n", "rotate_xy_width_height");
		return -1;
	}
	// Copies are taken first because the outputs depend on inputs that the assignments below
	// overwrite.
	const int32_t x0 = *x, y0 = *y, w0 = *w, h0 = *h;
	switch (turn_for(type, inverse)) {
	// The old bottom-left corner becomes the new top-left, hence the height in x. With x 1000, y
	// 2000, w 3000, h 500 the result is x 7500, y 1000, w 500, h 3000.
	case Turn::clockwise:
		*x = minus(minus(kFullScale, y0), h0);
		*y = x0;
		*w = h0;
		*h = w0;
		break;
	// Here the old top-right corner becomes the top-left: the same rectangle gives x 2000, y 6000,
	// w 500, h 3000.
	case Turn::counter_clockwise:
		*x = y0;
		*y = minus(minus(kFullScale, x0), w0);
		*w = h0;
		*h = w0;
		break;
	case Turn::half:
		*x = minus(minus(kFullScale, x0), w0);
		*y = minus(minus(kFullScale, y0), h0);
		break;
	case Turn::none:
		break;
	}
	return 0;
}

int rotate_points(int type, int32_t *x, int32_t *y, int capacity, int count, int inverse)
{
	if (!x || !y || count < 1 || count > REGION_MAX_POINTS || capacity <= 0) {
		printf("%s: x or y is NULL\n", "rotate_points");
		return -1;
	}
	if (capacity < count) {
		printf("%s: the points size is too small!", "rotate_points");
		return -1;
	}
	const Turn turn = turn_for(type, inverse);
	if (turn == Turn::none)
		return 0;
	// The count check above keeps the loops within this fixed array.
	Point turned[REGION_MAX_POINTS];
	for (int i = 0; i < count; ++i)
		turned[i] = turn_point(turn, {x[i], y[i]});
	for (int i = 0; i < count; ++i) {
		x[i] = turned[i].x;
		y[i] = turned[i].y;
	}
	return 0;
}

} // extern "C"
