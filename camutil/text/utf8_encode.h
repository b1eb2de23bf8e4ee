/* SPDX-License-Identifier: MIT */
// One UCS-2 code unit written as UTF-8, for every conversion that ends in
// UTF-8. Surrogate values are encoded like any other (three bytes).
#ifndef CAMUTIL_TEXT_UTF8_ENCODE_H
#define CAMUTIL_TEXT_UTF8_ENCODE_H

#include <cstdint>

namespace camutil::text {

inline int encoded_length(uint16_t unit)
{
	return unit <= 0x7F ? 1 : unit < 0x800 ? 2 : 3;
}

// A unit of 0x800 and up.
[[gnu::always_inline]] inline int encode_utf8_3(unsigned char *out, uint16_t unit)
{
	out[0] = static_cast<unsigned char>(0xE0 | (unit >> 12));
	out[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
	out[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
	return 3;
}

[[gnu::always_inline]] inline int encode_utf8(unsigned char *out, uint16_t unit)
{
	if (unit >= 0x800)
		return encode_utf8_3(out, unit);
	if (unit >= 0x80) {
		out[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
		out[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
		return 2;
	}
	out[0] = static_cast<unsigned char>(unit);
	return 1;
}

} // namespace camutil::text

#endif
