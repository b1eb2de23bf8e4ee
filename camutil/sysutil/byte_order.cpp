// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

namespace {

// Converts 64-bit integers between host and network byte order; reversing bytes undoes itself, so
// both directions share one helper.
uint64_t to_big_endian(uint64_t value)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	return __builtin_bswap64(value);
#else
	return value;
#endif
}

} // namespace

extern "C" {

uint64_t htonll(uint64_t value)
{
	return to_big_endian(value);
}

uint64_t ntohll(uint64_t value)
{
	return to_big_endian(value);
}

} // extern "C"
