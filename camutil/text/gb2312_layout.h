/* SPDX-License-Identifier: MIT */
// Which trail bytes of each GB2312 row carry a character, in table order.
// Both conversion directions and the trail-byte lookup read this one table.
#ifndef CAMUTIL_TEXT_GB2312_LAYOUT_H
#define CAMUTIL_TEXT_GB2312_LAYOUT_H

#include <array>
#include <cstdint>

namespace camutil::text {

constexpr int kRows = 87;
constexpr int kCharacters = 7445;

// Trail bytes first_trail..last_trail are row positions first_position on.
struct TrailSpan {
	uint8_t first_trail;
	uint8_t last_trail;
	uint8_t first_position;
};

struct RowLayout {
	uint8_t spans; // 0 for an empty row
	TrailSpan span[3];
};

constexpr std::array<RowLayout, kRows> make_row_layout()
{
	std::array<RowLayout, kRows> rows{};
	for (auto &row : rows)
		row = {1, {{0xA1, 0xFE, 0}}};
	rows[1] = {3, {{0xB1, 0xE2, 0}, {0xE5, 0xEE, 50}, {0xF1, 0xFC, 60}}};
	rows[3] = {1, {{0xA1, 0xF3, 0}}};
	rows[4] = {1, {{0xA1, 0xF6, 0}}};
	rows[5] = {2, {{0xA1, 0xB8, 0}, {0xC1, 0xD8, 24}}};
	rows[6] = {2, {{0xA1, 0xC1, 0}, {0xD1, 0xF1, 33}}};
	rows[7] = {2, {{0xA1, 0xBA, 0}, {0xC5, 0xE9, 26}}};
	rows[8] = {1, {{0xA4, 0xEF, 0}}};
	for (int row = 10; row <= 15; row++)
		rows[row - 1] = {0, {}};
	rows[54] = {1, {{0xA1, 0xF9, 0}}};
	return rows;
}

constexpr std::array<RowLayout, kRows> kRowLayout = make_row_layout();

// Row position of trail byte trail in row (0-based), or -1 if it has no character.
inline int trail_position(const RowLayout &row, unsigned char trail)
{
	for (int k = 0; k < row.spans; k++) {
		const TrailSpan &s = row.span[k];
		if (trail >= s.first_trail && trail <= s.last_trail)
			return s.first_position + (trail - s.first_trail);
	}
	return -1;
}

} // namespace camutil::text

#endif
