/* SPDX-License-Identifier: MIT */
// Generated reverse index of the GB2312 table (see gb2312_tables.cpp).
#ifndef CAMUTIL_TEXT_GB2312_TABLES_H
#define CAMUTIL_TEXT_GB2312_TABLES_H

#include <cstdint>

namespace camutil::text {

// Block number per high byte of a Unicode value; block 0 holds no character.
extern const uint8_t kReversePage[256];
// GB2312 code (lead << 8 | trail) per low byte, 0 where GB2312 has none.
extern const uint16_t kReverseBlock[][256];

// The same answer as searching gUCS2Table (no value occurs twice), in O(1).
inline uint16_t gb2312_code_of(uint16_t unit)
{
	return kReverseBlock[kReversePage[unit >> 8]][unit & 0xFF];
}

} // namespace camutil::text

#endif
