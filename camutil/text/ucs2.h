/* SPDX-License-Identifier: MIT */
// UCS-2 code units as stored in text buffers (two bytes, low byte first),
// and the byte order mark that UTF-8 texts may start with.
#ifndef CAMUTIL_TEXT_UCS2_H
#define CAMUTIL_TEXT_UCS2_H

#include <cstdint>
#include <cstring>

namespace camutil::text {

inline uint16_t load_unit(const unsigned char *p)
{
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void store_unit(unsigned char *p, uint16_t unit)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	memcpy(p, &unit, sizeof(unit)); // one store on the camera and on x86
#else
	p[0] = static_cast<unsigned char>(unit & 0xFF);
	p[1] = static_cast<unsigned char>(unit >> 8);
#endif
}

constexpr uint16_t kUndecodable = 0xFFFF;

// The UTF-8 byte order mark EF BB BF; stops at the first byte that differs,
// so a shorter NUL-terminated text is never read past its end.
inline bool starts_with_bom(const unsigned char *s)
{
	return s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
}

} // namespace camutil::text

#endif
