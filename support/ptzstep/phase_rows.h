/* SPDX-License-Identifier: MIT */
// The driver's eight half-step rows as its four lines show them (A in bit 3
// .. D in bit 0, 1 = energised): how ptzsim and the tests decode the lines.
#ifndef SUPPORT_PTZSTEP_PHASE_ROWS_H
#define SUPPORT_PTZSTEP_PHASE_ROWS_H

// Row 0..7 of a line pattern, or -1 when it is no row (coils off).
inline int phase_row(int pattern)
{
	static constexpr int rows[8] = {0b1000, 0b1100, 0b0100, 0b0110,
					0b0010, 0b0011, 0b0001, 0b1001};
	for (int r = 0; r < 8; r++)
		if (rows[r] == pattern)
			return r;
	return -1;
}

#endif
