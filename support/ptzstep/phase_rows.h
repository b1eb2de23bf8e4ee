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

// A motor's four lines as the driver writes them, one line at a time and
// all four for each row: a pattern is whole at every fourth write.
struct PhaseLines {
	int pattern = 0; // A in bit 3 .. D in bit 0, as energised
	int writes = 0;

	// Line 0..3 (A..D) written with value; opp: the lines are inverted
	// (an energised phase is low). True when the write completes a pattern.
	bool take(int line, int value, bool opp)
	{
		int bit = 3 - line;
		int energised = opp ? !value : value;
		pattern = (pattern & ~(1 << bit)) | (energised << bit);
		return ++writes % 4 == 0;
	}
};

#endif
