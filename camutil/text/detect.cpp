// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include "text/ucs2.h"

namespace {

using camutil::text::starts_with_bom;

bool is_continuation(unsigned char b)
{
	return (b & 0xC0) == 0x80;
}

bool in_gb2312_byte_range(unsigned char b)
{
	return b >= 0xA1 && b <= 0xFE;
}

} // namespace

extern "C" int isUTF8Byte(const char *text, int n)
{
	if (!text || n <= 0)
		return 0;
	auto p = reinterpret_cast<const unsigned char *>(text);
	// 0x7F is not taken for text; callers rely on that.
	if (p[0] <= 0x7E)
		return 1;
	if (p[0] >= 0xE0 && p[0] <= 0xEF) {
		if (n == 1 || !is_continuation(p[1]) || !is_continuation(p[2]))
			return 0;
		int value = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
		return value >= 0x800 ? 3 : 0;
	}
	if (p[0] >= 0xC0 && p[0] <= 0xDF) {
		if (!is_continuation(p[1]))
			return 0;
		int value = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
		return value >= 0x80 ? 2 : 0;
	}
	return 0;
}

extern "C" int isUTF8Bytes(const char *text, int len)
{
	if (!text || len <= 1)
		return 0;
	auto p = reinterpret_cast<const unsigned char *>(text);
	if (len > 3 && starts_with_bom(p))
		return 1;
	// The second argument is the bytes after position i, so the last byte of
	// the text never counts: callers depend on that.
	int sum = 0;
	for (int i = 0; i < len;) {
		int r = isUTF8Byte(text + i, len - 1 - i);
		if (r > 0) {
			sum += r;
			i += r;
		} else {
			i++;
		}
	}
	return sum > len / 4 ? 1 : 0;
}

extern "C" int isGB2312Byte(const char *text, int n)
{
	if (!text || n <= 0)
		return 0;
	auto p = reinterpret_cast<const unsigned char *>(text);
	if (!in_gb2312_byte_range(p[0]) || !in_gb2312_byte_range(p[1]))
		return 0;
	// Only byte ranges: a code in a gap of a row still counts.
	bool symbol_row = p[0] <= 0xA9;
	bool hanzi_row = p[0] >= 0xB0 && p[0] <= 0xF7;
	return symbol_row || hanzi_row ? 2 : 0;
}

extern "C" int isGB2312Bytes(const char *text, int len)
{
	if (!text || len <= 1)
		return 0;
	auto p = reinterpret_cast<const unsigned char *>(text);
	if (len > 3 && starts_with_bom(p))
		return 0;
	bool seen_code = false;
	for (int i = 0; i < len;) {
		if (p[i] <= 0x7E) {
			i++;
			continue;
		}
		// A well-formed 3-byte UTF-8 sequence rules GB2312 out; 2-byte ones
		// are ambiguous and do not decide.
		if (isUTF8Byte(text + i, len - 1 - i) == 3)
			return 0;
		int r = isGB2312Byte(text + i, len - 1 - i);
		if (r > 0) {
			i += r;
			seen_code = true;
		} else {
			i++;
		}
	}
	return seen_code ? 1 : 0;
}
