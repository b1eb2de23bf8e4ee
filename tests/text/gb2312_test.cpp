// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include "tests/text/text_helpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using texttest::iconv_available;
using texttest::iconv_convert;
using texttest::ucs2_bytes;
using texttest::ucs2_units;
using texttest::Units;

namespace {

// The row number is zero-based and the index counts through the whole table, not within the row.
// Row 2 starts at 94 and its first span, B1 to E2, holds 50 codes, so index 94 + 50 opens the
// second span at E5.
TEST(Gb2312SymbolLocation, TrailByteOfARowPosition)
{
	struct Case {
		const char *name;
		int section_id, index;
		uint8_t trail;
	};
	// For the empty row the start is -1, so index 0 is one step in and gives A2. In the last case
	// 200 + 161 = 361, which wraps to 105.
	const Case cases[] = {
		{"row 1 first", 0, 0, 0xA1},
		{"row 1 last", 0, 93, 0xFE},
		{"row 2 first", 1, 94, 0xB1},
		{"row 2 end of first span", 1, 94 + 49, 0xE2},
		{"row 2 second span", 1, 94 + 50, 0xE5},
		{"row 2 third span", 1, 94 + 60, 0xF1},
		{"row 6 second span", 5, 453, 0xC1},
		{"row 7 second span", 6, 477 + 33, 0xD1},
		{"row 8 second span", 7, 543 + 26, 0xC5},
		{"row 9 starts at A4", 8, 606, 0xA4},
		{"row 55 last", 54, 4436, 0xF9},
		{"empty row counts from -1", 9, 0, 0xA2},
		{"index not checked, wraps modulo 256", 0, 200, static_cast<uint8_t>(200 + 0xA1)},
	};
	for (const Case &c : cases)
		EXPECT_EQ(getGB2312SpecialSymbolLocation(c.section_id, c.index), c.trail) << c.name;
}

TEST(Gb2312SymbolLocation, BadRowPrintsOneLine)
{
	// The valid numbers are 0 to 86, so these are the nearest bad ones on each side. The returned
	// 0xFF lies outside the trail range A1 to FE.
	for (int section_id : {87, -1}) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(getGB2312SpecialSymbolLocation(section_id, 0), 0xFF);
		EXPECT_EQ(testing::internal::GetCapturedStdout(),
			  "keyLocation is NULL or section_id " + std::to_string(section_id) +
				  " error\n");
	}
}

TEST(Gb2312ToUcs2String, ConvertsCodesAndMarksTheRest)
{
	// The result counts bytes, including the two of the zero terminator, while the units listed
	// leave the terminator out: two hanzi give 4 + 2 = 6.
	struct Case {
		const char *name;
		std::string in;
		int outsize;
		int result;
		Units units;
	};
	// When a lead and the next byte make no assigned code, only the lead is consumed. A2 A1 A1 A1
	// thus gives 0xFFFF for A2, then reads A1 A1 as U+3000. After A9 A3 the A3 is tried as a lead
	// in turn, fails against the letter, and yields a second 0xFFFF. A lead left alone at the end
	// of the input produces nothing.
	const Case cases[] = {
		{"two hanzi", "\xD6\xD0\xCE\xC4", 64, 6, {0x4E2D, 0x6587}},
		{"ascii and hanzi",
		 "a\xD6\xD0"
		 "b",
		 64,
		 8,
		 {'a', 0x4E2D, 'b'}},
		{"row with gaps, second span", "\xA6\xC1", 64, 4, {0x03B1}},
		{"row 2 first character", "\xA2\xB1", 64, 4, {0x2488}},
		{"gap: lead alone, trail read afresh", "\xA2\xA1\xA1\xA1", 64, 6, {0xFFFF, 0x3000}},
		{"gap then last byte dropped", "\xA2\xA1", 64, 4, {0xFFFF}},
		{"row 9 before its first column",
		 "\xA9\xA3"
		 "a",
		 64,
		 8,
		 {0xFFFF, 0xFFFF, 'a'}},
		{"row 55 past its last column",
		 "\xD7\xFA"
		 "a",
		 64,
		 8,
		 {0xFFFF, 0xFFFF, 'a'}},
		{"row 55 last column", "\xD7\xF9", 64, 4, {0x5EA7}},
		{"last code", "\xF7\xFE", 64, 4, {0x9F44}},
		{"byte 80",
		 "\x80"
		 "a",
		 64,
		 6,
		 {0xFFFF, 'a'}},
		{"byte A0",
		 "\xA0"
		 "a",
		 64,
		 6,
		 {0xFFFF, 'a'}},
		{"empty row AA", "\xAA\xA1\xA1", 64, 6, {0xFFFF, 0x3000}},
		{"lead F8",
		 "\xF8\xA1"
		 "a",
		 64,
		 8,
		 {0xFFFF, 0xFFFF, 'a'}},
		{"byte FF",
		 "\xFF"
		 "a",
		 64,
		 6,
		 {0xFFFF, 'a'}},
		{"lone lead at the end dropped", "a\xD6", 64, 4, {'a'}},
		{"NUL byte is a zero unit", std::string("a\0b", 3), 64, 8, {'a', 0, 'b'}},
		{"outsize 5: one unit", "\xD6\xD0\xCE\xC4", 5, 4, {0x4E2D}},
		{"outsize 6: two units", "\xD6\xD0\xCE\xC4", 6, 6, {0x4E2D, 0x6587}},
		{"outsize 7 acts as 6", "\xD6\xD0\xCE\xC4\xB0\xA1", 7, 6, {0x4E2D, 0x6587}},
		{"outsize 3: terminator only", "\xD6\xD0", 3, 2, {}},
		{"outsize 2: terminator only", "\xD6\xD0", 2, 2, {}},
	};
	for (const Case &c : cases) {
		// Two bytes past the stated size are filled as well, so a write beyond the limit shows up
		// in the last loop.
		std::vector<unsigned char> out(c.outsize + 2, 0xCC);
		int n = charsetGB2312ToUCS2String(out.data(), c.outsize, c.in.data(),
						  static_cast<int>(c.in.size()));
		ASSERT_EQ(n, c.result) << c.name;
		EXPECT_EQ(ucs2_units(out.data(), n), c.units) << c.name;
		// The terminator is the last pair inside the returned length, even where the output was
		// cut short.
		EXPECT_EQ(out[n - 2] | out[n - 1], 0) << c.name;
		for (size_t i = n; i < out.size(); i++)
			EXPECT_EQ(out[i], 0xCC) << c.name << ": wrote byte " << i;
	}
}

TEST(Gb2312ToUcs2String, RefusesWithoutWriting)
{
	unsigned char out[8] = {0xCC};
	// One byte cannot hold the two-byte terminator. A size of 2 can, and is accepted in the cases
	// above.
	EXPECT_EQ(charsetGB2312ToUCS2String(out, 1, "a", 1), 0);
	EXPECT_EQ(charsetGB2312ToUCS2String(out, 8, "a", 0), 0);
	EXPECT_EQ(charsetGB2312ToUCS2String(out, 8, "a", -1), 0);
	EXPECT_EQ(charsetGB2312ToUCS2String(out, 8, nullptr, 1), 0);
	EXPECT_EQ(charsetGB2312ToUCS2String(nullptr, 8, "a", 1), 0);
	EXPECT_EQ(out[0], 0xCC);
}

TEST(Ucs2ToGb2312String, ConvertsAndMarksMissingCharacters)
{
	struct Case {
		const char *name;
		Units units;
		int outsize;
		std::string bytes; // without the NUL
	};
	// A unit with no code becomes the two bytes FF FF, so it needs as much room as a hanzi. A
	// character is written whole or not at all: a hanzi needs two bytes plus the NUL, so size 3
	// holds it and size 2 leaves an empty string.
	const Case cases[] = {
		{"hanzi and ascii",
		 {0x4E2D, 0x41},
		 64,
		 "\xD6\xD0"
		 "A"},
		{"no GB2312 code", {0x20AC}, 64, "\xFF\xFF"},
		{"U+FFFF", {0xFFFF}, 64, "\xFF\xFF"},
		{"first symbol", {0x3000}, 64, "\xA1\xA1"},
		{"katakana middle dot", {0x30FB}, 64, "\xA1\xA4"},
		{"horizontal bar", {0x2015}, 64, "\xA1\xAA"},
		{"gapped row", {0x03B1, 0x2488}, 64, "\xA6\xC1\xA2\xB1"},
		{"hanzi in outsize 3", {0x4E2D}, 3, "\xD6\xD0"},
		{"hanzi in outsize 2", {0x4E2D}, 2, ""},
		{"ascii in outsize 2", {'a', 'b'}, 2, "a"},
		{"ascii in outsize 3", {'a', 'b', 'c'}, 3, "ab"},
		{"hanzi after ascii just fits", {'a', 0x4E2D}, 4, "a\xD6\xD0"},
		{"hanzi after ascii does not fit", {'a', 0x4E2D}, 3, "a"},
		{"empty", {}, 64, ""},
	};
	for (const Case &c : cases) {
		std::vector<unsigned char> in = ucs2_bytes(c.units);
		std::string out(c.outsize + 2, '#');
		// No input length is passed; the zero unit that ends the text stops the conversion.
		int n = charsetUCS2ToGB2312String(out.data(), c.outsize, in.data());
		ASSERT_EQ(n, static_cast<int>(c.bytes.size()) + 1) << c.name;
		EXPECT_EQ(out.substr(0, n - 1), c.bytes) << c.name;
		EXPECT_EQ(out[n - 1], '\0') << c.name;
		EXPECT_EQ(out.substr(n), std::string(out.size() - n, '#')) << c.name;
	}
}

TEST(Ucs2ToGb2312String, RefusesWithoutWriting)
{
	std::vector<unsigned char> in = ucs2_bytes({'a'});
	char out = '#';
	// Even one ASCII character needs two bytes with its NUL, so size 1 is refused outright instead
	// of giving an empty string.
	EXPECT_EQ(charsetUCS2ToGB2312String(&out, 1, in.data()), 0);
	EXPECT_EQ(charsetUCS2ToGB2312String(&out, 0, in.data()), 0);
	EXPECT_EQ(charsetUCS2ToGB2312String(&out, 8, nullptr), 0);
	EXPECT_EQ(charsetUCS2ToGB2312String(nullptr, 8, in.data()), 0);
	EXPECT_EQ(out, '#');
}

TEST(Gb2312Output, LargeBuffersAreUsedUpTo32767Bytes)
{
	// Offsets are 16-bit in this family; a bigger buffer must not wrap them.
	std::string gb(40000, 'a');
	// The buffer really has the 80000 bytes promised to the call, so only the internal limit can
	// stop the output.
	std::vector<unsigned char> ucs2(80000, 0xCC);
	int n = charsetGB2312ToUCS2String(ucs2.data(), 80000, gb.data(),
					  static_cast<int>(gb.size()));
	// The limit of 32767 is odd and units take two bytes, so 16382 units and the terminator are
	// written: 16383 * 2 = 32766.
	EXPECT_EQ(n, 32766);
	EXPECT_EQ(ucs2[32764] | ucs2[32765], 0);
	EXPECT_EQ(ucs2[32766], 0xCC);

	std::vector<unsigned char> in = ucs2_bytes(Units(40000, 'a'));
	std::string out(80000, '#');
	n = charsetUCS2ToGB2312String(out.data(), 80000, in.data());
	// Single bytes can use the whole limit: 32766 letters and the NUL.
	EXPECT_EQ(n, 32767);
	EXPECT_EQ(out[32766], '\0');
	EXPECT_EQ(out[32767], '#');
}

// GB2312 text of count hanzi, cycling through the hanzi rows.
std::string hanzi_text(int count)
{
	std::string text;
	for (int i = 0; i < count; i++) {
		// The lead moves on every 94 characters, through B0 to F7. The trail cycles through 89
		// values, A1 to F9, because row 55 has no characters beyond F9; every pair made here is
		// therefore an assigned code.
		text += static_cast<char>(0xB0 + (i / 94) % 72);
		text += static_cast<char>(0xA1 + i % 89);
	}
	return text;
}

TEST(CombinedConversions, HandleAtMost127Characters)
{
	// 200 times U+4E2D: the answer needs no converter to state.
	std::string gb;
	std::string utf8;
	for (int i = 0; i < 200; i++)
		gb += "\xD6\xD0";
	for (int i = 0; i < 127; i++)
		utf8 += "\xE4\xB8\xAD";
	std::string out(1024, '#');
	int n = charsetGB2312ToUTF8String(out.data(), 1024, gb.data(), static_cast<int>(gb.size()));
	ASSERT_EQ(n, 127 * 3 + 1);
	EXPECT_EQ(out.substr(0, n - 1), utf8);
	EXPECT_EQ(out[n - 1], '\0');

	// The 127th character may be the input's last byte; a 128th is not taken.
	for (int hanzi : {126, 127}) {
		std::string text = gb.substr(0, 2 * hanzi) + "a";
		n = charsetGB2312ToUTF8String(out.data(), 1024, text.data(),
					      static_cast<int>(text.size()));
		std::string want = utf8.substr(0, 3 * hanzi) + (hanzi == 126 ? "a" : "");
		ASSERT_EQ(n, static_cast<int>(want.size()) + 1) << hanzi;
		EXPECT_EQ(out.substr(0, n - 1), want) << hanzi;
	}

	std::string utf8_200;
	for (int i = 0; i < 200; i++)
		utf8_200 += "\xE4\xB8\xAD";
	n = charsetUTF8ToGB2312String(out.data(), 1024, utf8_200.c_str(),
				      static_cast<int>(utf8_200.size()));
	ASSERT_EQ(n, 127 * 2 + 1);
	EXPECT_EQ(out.substr(0, n - 1), gb.substr(0, 254));
}

TEST(CombinedConversions, VariedHanziMatchIconv)
{
	if (!iconv_available("UTF-8", "GB2312"))
		GTEST_SKIP() << "no GB2312 converter in this C library";
	std::string gb = hanzi_text(200);
	// The 254 bytes are 127 two-byte characters, so the reference text is cut on a character
	// boundary.
	auto expected = iconv_convert("UTF-8", "GB2312", gb.substr(0, 254));
	ASSERT_TRUE(expected);
	std::string out(1024, '#');
	int n = charsetGB2312ToUTF8String(out.data(), 1024, gb.data(), static_cast<int>(gb.size()));
	ASSERT_EQ(n, static_cast<int>(expected->size()) + 1);
	EXPECT_EQ(out.substr(0, n - 1), *expected);

	// The way back is fed all 200 characters, not the shortened output from above, so that this
	// direction has to apply the limit too.
	auto utf8 = iconv_convert("UTF-8", "GB2312", gb);
	ASSERT_TRUE(utf8);
	n = charsetUTF8ToGB2312String(out.data(), 1024, utf8->c_str(),
				      static_cast<int>(utf8->size()));
	ASSERT_EQ(n, 255);
	EXPECT_EQ(out.substr(0, 254), gb.substr(0, 254));
}

TEST(CombinedConversions, EdgesOfInputAndOutput)
{
	std::string out(16, '#');
	// Zero length is refused in this direction, whereas an empty UTF-8 text is accepted further
	// down and gives a terminator.
	EXPECT_EQ(charsetGB2312ToUTF8String(out.data(), 16, "\xD6\xD0", 0), 0);
	EXPECT_EQ(charsetGB2312ToUTF8String(out.data(), 1, "\xD6\xD0", 2), 0);
	EXPECT_EQ(charsetGB2312ToUTF8String(out.data(), 16, nullptr, 2), 0);
	EXPECT_EQ(charsetGB2312ToUTF8String(nullptr, 16, "\xD6\xD0", 2), 0);
	EXPECT_EQ(out, std::string(16, '#'));
	EXPECT_EQ(charsetUTF8ToGB2312String(out.data(), 16, nullptr, 2), 0);
	EXPECT_EQ(charsetUTF8ToGB2312String(out.data(), 1, "a", 1), 0);
	EXPECT_EQ(out, std::string(16, '#'));

	// An empty UTF-8 text gives just the terminator; so does a lone lead byte in GB2312.
	EXPECT_EQ(charsetUTF8ToGB2312String(out.data(), 16, "", 0), 1);
	EXPECT_EQ(out[0], '\0');
	// The lone lead byte is dropped, so the intermediate text is empty but valid, and the result
	// is 1 instead of 0.
	EXPECT_EQ(charsetGB2312ToUTF8String(out.data(), 16, "\xD6", 1), 1);
	// The three bytes of U+20AC have no GB2312 code and become FF FF. The output is the letter a,
	// those two bytes, the letter b and the NUL, so 5 bytes.
	EXPECT_EQ(charsetUTF8ToGB2312String(out.data(), 16,
					    "a\xE2\x82\xAC"
					    "b",
					    5),
		  5);
	// The explicit length keeps the NUL in the expected string, so the terminator is compared too.
	EXPECT_EQ(out.substr(0, 5), std::string("a\xFF\xFF"
						"b\0",
						5));
}

// GB2312 to UTF-8 is one pass, but must write exactly what its definition
// through UCS-2 does: the first 127 characters' UCS-2 form in a 256-byte
// buffer, then that to UTF-8. Random texts of codes, gaps, bad bytes, NULs
// and ASCII, at every kind of output size.
TEST(CombinedConversions, GB2312ToUtf8MatchesTheTwoPassDefinition)
{
	std::mt19937 rng(23);
	const unsigned char pool[] = {0x00, 'a',  ' ',  0x7F, 0x80, 0xA0, 0xA1, 0xA2, 0xA3,
				      0xA6, 0xA8, 0xA9, 0xAA, 0xAF, 0xB0, 0xD7, 0xF7, 0xF8,
				      0xF9, 0xFE, 0xFF, 0xC1, 0xD6, 0xE2, 0xEF};
	for (int round = 0; round < 3000; round++) {
		int length = static_cast<int>(rng() % 300);
		std::string gb;
		for (int i = 0; i < length; i++) {
			// Mostly bytes of codes; sometimes any byte at all.
			unsigned char b = rng() % 4 ? pool[rng() % sizeof(pool)]
						    : static_cast<unsigned char>(rng());
			gb += static_cast<char>(b == 0 && rng() % 8 ? 'x' : b);
		}
		int inlen = length - static_cast<int>(rng() % 3);
		int outsize =
			rng() % 2 ? static_cast<int>(rng() % 20) : static_cast<int>(rng() % 420);

		unsigned char work[256];
		std::string expected(outsize > 0 ? outsize : 1, '#');
		int n_expected = 0;
		if (outsize >= 2) {
			int units = charsetGB2312ToUCS2String(work, sizeof(work), gb.data(), inlen);
			if (units > 0)
				n_expected = charsetUCS2ToUTF8String(expected.data(), outsize, work,
								     units);
		}
		std::string out(expected.size(), '#');
		int n = charsetGB2312ToUTF8String(out.data(), outsize, gb.data(), inlen);
		ASSERT_EQ(n, n_expected) << "round " << round;
		ASSERT_EQ(out, expected) << "round " << round;
	}
}

} // namespace
