/* SPDX-License-Identifier: MIT */
// Shared by the text tests: UCS-2 buffers and a thin iconv wrapper.
#ifndef TESTS_TEXT_HELPERS_H
#define TESTS_TEXT_HELPERS_H

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace texttest {

using Units = std::vector<uint16_t>;

// Units laid out low byte first, followed by a zero code unit.
inline std::vector<unsigned char> ucs2_bytes(const Units &units)
{
	std::vector<unsigned char> bytes;
	for (uint16_t u : units) {
		bytes.push_back(static_cast<unsigned char>(u & 0xFF));
		bytes.push_back(static_cast<unsigned char>(u >> 8));
	}
	bytes.push_back(0);
	bytes.push_back(0);
	return bytes;
}

// The units before the terminator of a UCS-2 result of n bytes.
inline Units ucs2_units(const unsigned char *bytes, int n)
{
	Units units;
	for (int i = 0; i + 2 < n; i += 2)
		units.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
	return units;
}

// in converted by the C library's iconv; nullopt when the converter is
// missing or rejects the input.
inline std::optional<std::string> iconv_convert(const char *to, const char *from,
						const std::string &in)
{
	iconv_t cd = iconv_open(to, from);
	if (cd == reinterpret_cast<iconv_t>(-1))
		return std::nullopt;
	std::string out(in.size() * 4 + 16, '\0');
	char *ip = const_cast<char *>(in.data());
	char *op = out.data();
	size_t il = in.size(), ol = out.size();
	size_t rc = iconv(cd, &ip, &il, &op, &ol);
	iconv_close(cd);
	if (rc == static_cast<size_t>(-1) || il != 0)
		return std::nullopt;
	out.resize(out.size() - ol);
	return out;
}

inline bool iconv_available(const char *to, const char *from)
{
	iconv_t cd = iconv_open(to, from);
	if (cd == reinterpret_cast<iconv_t>(-1))
		return false;
	iconv_close(cd);
	return true;
}

} // namespace texttest

#endif
