// UCS-2 code units as stored in text buffers: two bytes, low byte first.
#ifndef CAMUTIL_TEXT_UCS2_H
#define CAMUTIL_TEXT_UCS2_H

#include <cstdint>

namespace camutil::text {

inline uint16_t load_unit(const unsigned char *p)
{
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void store_unit(unsigned char *p, uint16_t unit)
{
	p[0] = static_cast<unsigned char>(unit & 0xFF);
	p[1] = static_cast<unsigned char>(unit >> 8);
}

constexpr uint16_t kUndecodable = 0xFFFF;

} // namespace camutil::text

#endif
