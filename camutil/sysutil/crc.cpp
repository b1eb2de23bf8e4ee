// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "sysutil/crc_tables.h"

#include <array>
#include <cstddef>

using camutil::sysutil::kCrc16ArcTable;
using camutil::sysutil::kCrc8Table;

namespace {

// Slicing by eight: slice[k][b] is the register after byte b followed by k
// zero bytes, so eight bytes are folded in with eight look-ups. Every slice
// derives from the byte table; the result equals the byte-at-a-time one.
using Crc16Slices = std::array<std::array<uint16_t, 256>, 8>;
using Crc8Slices = std::array<std::array<uint8_t, 256>, 8>;

// Builds each slice from the one before it, so slice 0 has to be the plain byte table before the
// loop starts.
constexpr Crc16Slices make_crc16_slices()
{
	Crc16Slices slices{};
	slices[0] = kCrc16ArcTable;
	for (size_t k = 1; k < slices.size(); ++k)
		for (size_t b = 0; b < 256; ++b) {
			const uint16_t previous = slices[k - 1][b];
			// Feeding a zero byte into the register: this is the tail step of crc16_update with *p
			// equal to 0.
			slices[k][b] = static_cast<uint16_t>((previous >> 8) ^
							     kCrc16ArcTable[previous & 0xFF]);
		}
	return slices;
}

constexpr Crc8Slices make_crc8_slices()
{
	Crc8Slices slices{};
	slices[0] = kCrc8Table;
	// An 8-bit register is used up whole by each look-up, so unlike the 16-bit case no shifted
	// remainder is mixed in.
	for (size_t k = 1; k < slices.size(); ++k)
		for (size_t b = 0; b < 256; ++b)
			slices[k][b] = kCrc8Table[slices[k - 1][b]];
	return slices;
}

constexpr Crc16Slices kCrc16Slices = make_crc16_slices();
constexpr Crc8Slices kCrc8Slices = make_crc8_slices();

uint16_t crc16_update(uint16_t crc, const uint8_t *p, size_t len)
{
	const auto &t = kCrc16Slices;
	for (; len >= 8; p += 8, len -= 8) {
		// The 16-bit register overlaps just the first two bytes of the block, low half first; the
		// other six index their slices unmixed.
		const unsigned b0 = p[0] ^ (crc & 0xFF);
		const unsigned b1 = p[1] ^ (crc >> 8);
		// The slice number is the count of block bytes still to follow: seven after p[0], none
		// after p[7].
		crc = static_cast<uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][p[2]] ^ t[4][p[3]] ^
					    t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
	}
	for (; len > 0; ++p, --len)
		crc = static_cast<uint16_t>(kCrc16ArcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8));
	return crc;
}

uint8_t crc8_update(uint8_t crc, const uint8_t *p, size_t len)
{
	const auto &t = kCrc8Slices;
	for (; len >= 8; p += 8, len -= 8)
		crc = static_cast<uint8_t>(t[7][p[0] ^ crc] ^ t[6][p[1]] ^ t[5][p[2]] ^ t[4][p[3]] ^
					   t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
	for (; len > 0; ++p, --len)
		crc = kCrc8Table[crc ^ *p];
	return crc;
}

} // namespace

extern "C" {

uint16_t crc16(const void *data, int len)
{
	// Null or empty input yields 0, which is also a possible CRC of real data.
	if (!data || len <= 0)
		return 0;
	return crc16_update(0, static_cast<const uint8_t *>(data), static_cast<size_t>(len));
}

uint16_t crc16_second(const void *first, int first_len, const void *second, int second_len)
{
	// If either part is missing or empty the result is 0, not the CRC of the other part.
	if (!first || first_len <= 0 || !second || second_len <= 0)
		return 0;
	const uint16_t crc = crc16_update(0, static_cast<const uint8_t *>(first),
					  static_cast<size_t>(first_len));
	// Carrying the register over gives the value crc16 would give for both parts joined in one
	// buffer.
	return crc16_update(crc, static_cast<const uint8_t *>(second),
			    static_cast<size_t>(second_len));
}

uint8_t crc8(const void *data, int len)
{
	if (!data || len <= 0)
		return 0;
	return crc8_update(0, static_cast<const uint8_t *>(data), static_cast<size_t>(len));
}

} // extern "C"
