// SPDX-License-Identifier: MIT
// Valid UTF-8 and UCS-2 converted by this library and by the C library's
// iconv must agree, character for character.
#include <camutil/text.h>

#include "tests/text/text_helpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using texttest::iconv_available;
using texttest::iconv_convert;

namespace {

// Random BMP code units, no surrogates and no NUL, laid out low byte first.
std::string random_bmp_ucs2(std::mt19937 &rng, int count)
{
	std::uniform_int_distribution<int> any(1, 0xFFFF);
	std::uniform_int_distribution<int> kind(0, 3);
	std::string text;
	for (int i = 0; i < count; i++) {
		int unit;
		switch (kind(rng)) {
		case 0:
			unit = any(rng) % 0x7F + 1; // ASCII
			break;
		case 1:
			unit = any(rng) % 0x780 + 0x80; // two UTF-8 bytes
			break;
		default:
			do
				unit = any(rng);
			while (unit >= 0xD800 && unit <= 0xDFFF);
		}
		text += static_cast<char>(unit & 0xFF);
		text += static_cast<char>(unit >> 8);
	}
	return text;
}

TEST(IconvCrossCheck, RandomBmpTextBothWays)
{
	if (!iconv_available("UTF-8", "UTF-16LE") || !iconv_available("UTF-16LE", "UTF-8"))
		GTEST_SKIP() << "no UTF-16 converter in this C library";
	std::mt19937 rng(20240611);
	for (int round = 0; round < 200; round++) {
		SCOPED_TRACE("round " + std::to_string(round));
		std::string ucs2 = random_bmp_ucs2(rng, 500);
		auto utf8 = iconv_convert("UTF-8", "UTF-16LE", ucs2);
		ASSERT_TRUE(utf8);
		ASSERT_EQ(iconv_convert("UTF-16LE", "UTF-8", *utf8), ucs2);

		std::vector<unsigned char> ours(ucs2.size() + 2);
		int n = charsetUTF8ToUCS2String(ours.data(), static_cast<int>(ours.size()),
						utf8->c_str(), static_cast<int>(utf8->size()));
		ASSERT_EQ(n, static_cast<int>(ucs2.size()) + 2);
		ASSERT_EQ(std::string(ours.begin(), ours.end() - 2), ucs2);

		std::string back(utf8->size() + 1, '#');
		n = charsetUCS2ToUTF8String(back.data(), static_cast<int>(back.size()), ours.data(),
					    static_cast<int>(ucs2.size()));
		ASSERT_EQ(n, static_cast<int>(utf8->size()) + 1);
		ASSERT_EQ(back.substr(0, n - 1), *utf8);
		ASSERT_EQ(charsetUTF8StringLen(utf8->c_str()), 500);
		ASSERT_EQ(isUTF8Bytes(utf8->data(), static_cast<int>(utf8->size())), 1);
	}
}

} // namespace
