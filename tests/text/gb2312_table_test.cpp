// SPDX-License-Identifier: MIT
// The generated tables against the character set's layout, the reverse index
// against a plain search of the table, and both against the C library's iconv.
#include <camutil/text.h>

#include "tests/text/text_helpers.h"
#include "text/gb2312_layout.h"
#include "text/gb2312_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using camutil::text::gb2312_code_of;
using camutil::text::kRowLayout;
using texttest::iconv_available;
using texttest::iconv_convert;

// The index is the character's position in gUCS2Table; the two bytes are its GB2312 code.
struct Code {
	int index;
	unsigned char lead, trail;
};

// Every character's code, walking the row layout in table order.
std::vector<Code> all_codes()
{
	std::vector<Code> codes;
	// The 87 rows have lead bytes A1 to F7, since 0xA1 + 86 = 0xF7.
	for (int row = 0; row < 87; row++) {
		const auto &layout = kRowLayout[row];
		for (int k = 0; k < layout.spans; k++) {
			for (int t = layout.span[k].first_trail; t <= layout.span[k].last_trail;
			     t++) {
				// The size before the push is the number of characters already walked, which is
				// this one's table index. That holds only while rows and spans are visited in
				// ascending order; an empty row has no spans and uses up no index.
				codes.push_back({static_cast<int>(codes.size()),
						 static_cast<unsigned char>(0xA1 + row),
						 static_cast<unsigned char>(t)});
			}
		}
	}
	return codes;
}

// The plain search the reverse index stands in for: first equal entry, then
// the row enclosing it, then the trail byte from the row's layout.
uint16_t searched_code(uint16_t unit)
{
	for (int index = 0; index < 7445; index++) {
		if (gUCS2Table[index] != unit)
			continue;
		for (int row = 0; row < 87; row++) {
			// Empty rows hold -1 at both ends, so no index from 0 up can fall in them.
			if (gSectionTable[row][0] <= index && index <= gSectionTable[row][1]) {
				// U+4E2D is at index 4301. The row with zero-based number 53 starts at 4254, so
				// the lead is 0xA1 + 53 = 0xD6 and the trail 0xA1 + 47 = 0xD0.
				return static_cast<uint16_t>(
					((0xA1 + row) << 8) |
					getGB2312SpecialSymbolLocation(row, index));
			}
		}
	}
	// Zero can stand for "not found" because every real code has a lead byte of at least 0xA1.
	return 0;
}

TEST(Gb2312Table, TellingEntries)
{
	struct Entry {
		int index;
		uint16_t value;
	};
	// The indexes include the first and last entries and the starts of several rows: 94, 429, 606
	// and 682, the last being the first hanzi.
	const Entry entries[] = {
		{0, 0x3000},    {3, 0x30FB},    {9, 0x2015},    {10, 0xFF5E},  {94, 0x2488},
		{169, 0xFFE5},  {429, 0x0391},  {453, 0x03B1},  {606, 0x2500}, {682, 0x554A},
		{4301, 0x4E2D}, {4436, 0x5EA7}, {7444, 0x9F44},
	};
	for (const Entry &e : entries)
		EXPECT_EQ(gUCS2Table[e.index], e.value) << "index " << e.index;
	// That is 7445 entries of two bytes, and 87 rows of two 16-bit bounds.
	EXPECT_EQ(sizeof(gUCS2Table), 14890u);
	EXPECT_EQ(sizeof(gSectionTable), 348u);
}

TEST(Gb2312Table, RowsFollowTheRowSizes)
{
	// The nine symbol rows hold 682 characters together. The 72 hanzi rows add 72 * 94 - 5 = 6763,
	// as row 55 is five short, which makes 7445.
	const int symbol_sizes[9] = {94, 72, 94, 83, 86, 48, 66, 63, 76};
	int next = 0;
	for (int row = 1; row <= 87; row++) {
		// Rows are numbered from 1 here, as in the character set, while the table is indexed from
		// 0; hence the row - 1 below.
		int size = row <= 9 ? symbol_sizes[row - 1] : row <= 15 ? 0 : row == 55 ? 89 : 94;
		if (size == 0) {
			EXPECT_EQ(gSectionTable[row - 1][0], -1) << "row " << row;
			EXPECT_EQ(gSectionTable[row - 1][1], -1) << "row " << row;
			// An empty row leaves the running index alone, so row 16 starts where row 9 stopped.
			continue;
		}
		EXPECT_EQ(gSectionTable[row - 1][0], next) << "row " << row;
		EXPECT_EQ(gSectionTable[row - 1][1], next + size - 1) << "row " << row;
		next += size;
	}
	EXPECT_EQ(next, 7445);
}

TEST(Gb2312Table, NoValueTwiceAndNoneAscii)
{
	std::set<uint16_t> seen;
	// A repeated value would leave two codes for one unit and break the round trip. Values below
	// 0x80 would clash with single-byte ASCII, and 0xFFFF is what the conversion writes for bytes
	// it cannot map.
	for (uint16_t value : gUCS2Table) {
		EXPECT_TRUE(seen.insert(value).second) << std::hex << value;
		EXPECT_GE(value, 0x80) << std::hex << value;
		EXPECT_NE(value, 0xFFFF);
	}
}

// GB2312 to UTF-8 writes the characters of these rows as three bytes
// without looking: every row that runs without gap from trail A1, except 1.
TEST(Gb2312Table, RowsWithoutGapAfterTheFirstAreThreeBytesOfUtf8)
{
	for (const Code &c : all_codes()) {
		const auto &layout = kRowLayout[c.lead - 0xA1];
		bool plain = layout.spans == 1 && layout.span[0].first_trail == 0xA1;
		if (!plain || c.lead == 0xA1)
			continue;
		EXPECT_GE(gUCS2Table[c.index], 0x800) << std::hex << int{c.lead} << int{c.trail};
	}
}

TEST(Gb2312Table, ReverseIndexMatchesPlainSearchForEveryUnit)
{
	// The searched answer for values not in the table is cheap: index them once.
	std::vector<uint16_t> expected(65536, 0);
	for (int index = 0; index < 7445; index++)
		expected[gUCS2Table[index]] = searched_code(gUCS2Table[index]);
	// The counter is an int because a 16-bit one would wrap to 0 after 65535 and the loop would
	// not end.
	for (int unit = 0; unit < 65536; unit++)
		ASSERT_EQ(gb2312_code_of(static_cast<uint16_t>(unit)), expected[unit])
			<< std::hex << unit;
}

TEST(Gb2312Table, EveryCharacterRoundTrips)
{
	for (const Code &c : all_codes()) {
		const char in[2] = {static_cast<char>(c.lead), static_cast<char>(c.trail)};
		// One unit and its zero terminator fill the four bytes exactly, and the returned 4 counts
		// both. The way back is given no input length, so it needs that terminator.
		unsigned char ucs2[4];
		ASSERT_EQ(charsetGB2312ToUCS2String(ucs2, sizeof(ucs2), in, 2), 4) << c.index;
		ASSERT_EQ(ucs2[0] | (ucs2[1] << 8), gUCS2Table[c.index]) << c.index;
		char back[3];
		ASSERT_EQ(charsetUCS2ToGB2312String(back, sizeof(back), ucs2), 3) << c.index;
		ASSERT_EQ(static_cast<unsigned char>(back[0]), c.lead) << c.index;
		ASSERT_EQ(static_cast<unsigned char>(back[1]), c.trail) << c.index;
	}
}

TEST(Gb2312Table, EveryCharacterConvertsAsIconvDoes)
{
	// Both directions are used below, so both must be available.
	if (!iconv_available("UTF-16LE", "GB2312") || !iconv_available("GB2312", "UTF-16LE"))
		GTEST_SKIP() << "no GB2312 converter in this C library";
	std::vector<Code> codes = all_codes();
	ASSERT_EQ(codes.size(), 7445u);
	for (const Code &c : codes) {
		std::string gb{static_cast<char>(c.lead), static_cast<char>(c.trail)};
		auto ucs2 = iconv_convert("UTF-16LE", "GB2312", gb);
		ASSERT_TRUE(ucs2 && ucs2->size() == 2) << c.index;
		uint16_t value = static_cast<unsigned char>((*ucs2)[0]) |
				 static_cast<unsigned char>((*ucs2)[1]) << 8;
		EXPECT_EQ(gUCS2Table[c.index], value) << "index " << c.index;
		EXPECT_EQ(iconv_convert("GB2312", "UTF-16LE", *ucs2), gb) << "index " << c.index;
	}
	// Codes the layout leaves empty have no character for iconv either.
	for (int lead = 0xA1; lead <= 0xF7; lead++) {
		for (int trail = 0xA1; trail <= 0xFE; trail++) {
			std::string gb{static_cast<char>(lead), static_cast<char>(trail)};
			unsigned char ucs2[4];
			// The length alone cannot tell: for A2 A1 the lead becomes 0xFFFF and the leftover
			// trail is dropped, which also returns 4. Only when both bytes of the unit are 0xFF is
			// their AND equal to 0xFF, and that marks an unmapped code.
			bool ours =
				charsetGB2312ToUCS2String(ucs2, sizeof(ucs2), gb.data(), 2) == 4 &&
				(ucs2[0] & ucs2[1]) != 0xFF;
			EXPECT_EQ(ours, iconv_convert("UTF-16LE", "GB2312", gb).has_value())
				<< std::hex << lead << trail;
		}
	}
}

} // namespace
