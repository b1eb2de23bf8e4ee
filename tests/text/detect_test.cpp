// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsUtf8Byte, AcceptsWellFormedSequencesUpToThreeBytes)
{
	// The number n counts the bytes readable after the first, not the length of the text: a lone
	// ASCII byte passes with n = 0, while a 3-byte sequence needs n = 2.
	struct Case {
		const char *name;
		std::string bytes;
		int n;
		int length;
	};
	// Some literals are split because a hex escape takes in every hex digit that follows; "\xC3A"
	// would be read as one oversized escape instead of two bytes.
	const Case cases[] = {
		{"ascii", "A", 1, 1},
		{"ascii with nothing after", "A", 0, 0},
		{"NUL is ascii", std::string(2, '\0'), 1, 1},
		{"0x7E", "\x7E", 1, 1},
		{"0x7F refused", "\x7F", 1, 0},
		{"2-byte", "\xC3\xA9", 1, 2},
		{"smallest 2-byte", "\xC2\x80", 1, 2},
		{"overlong NUL", "\xC0\x80", 1, 0},
		{"2-byte bad continuation",
		 "\xC3"
		 "A",
		 1, 0},
		{"3-byte", "\xE4\xB8\xAD", 2, 3},
		{"3-byte with one byte readable", "\xE4\xB8\xAD", 1, 0},
		{"smallest 3-byte", "\xE0\xA0\x80", 2, 3},
		{"overlong 3-byte", "\xE0\x80\x80", 2, 0},
		{"3-byte bad third byte",
		 "\xE4\xB8"
		 "A",
		 2, 0},
		{"encoded surrogate accepted", "\xED\xA0\x80", 2, 3},
		{"4-byte never", "\xF0\x9F\x98\x80", 3, 0},
		{"continuation first", "\x80\x80", 1, 0},
		{"n negative", "A", -1, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(isUTF8Byte(c.bytes.data(), c.n), c.length) << c.name;
	EXPECT_EQ(isUTF8Byte(nullptr, 3), 0);
}

// The bytes in valid sequences must exceed a quarter of the length, rounded down. For the four
// bytes FF 61 62 FF the threshold is 1 and two count, so the answer is yes. In the GB2312 case C4
// B0 happens to form a 2-byte sequence across two characters, but two of eight bytes is exactly a
// quarter and not enough.
TEST(IsUtf8Bytes, MoreThanAQuarterInSequences)
{
	struct Case {
		const char *name;
		std::string text;
		int yes;
	};
	const Case cases[] = {
		{"one byte", "a", 0},
		{"two ascii", "ab", 1},
		{"plain ascii", "hello world", 1},
		{"hanzi", "\xE4\xB8\xAD\xE6\x96\x87", 1},
		{"mark then junk", "\xEF\xBB\xBF\xFF\xFF", 1},
		{"junk", "\xFF\xFE\xFD\xFC\xFB", 0},
		{"GB2312 hanzi", "\xD6\xD0\xCE\xC4\xB0\xA1\xB0\xA2", 0},
		// len 4, threshold 1: 'a' counts, the final 'b' never does.
		{"last byte never counts",
		 "\xFF\xFF"
		 "ab",
		 0},
		{"same bytes not last",
		 "\xFF"
		 "ab\xFF",
		 1},
		{"sequence ending at the last byte counts", "\xFF\xE4\xB8\xAD", 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(isUTF8Bytes(c.text.data(), static_cast<int>(c.text.size())), c.yes)
			<< c.name;
	EXPECT_EQ(isUTF8Bytes(nullptr, 8), 0);
	EXPECT_EQ(isUTF8Bytes("ab", 0), 0);
}

TEST(IsGb2312Byte, ChecksByteRangesOnly)
{
	struct Case {
		const char *name;
		std::string bytes;
		int n;
		int length;
	};
	// Lead bytes A1 to A9 and B0 to F7 pass with trail bytes A1 to FE. A2 A1 passes although no
	// character is assigned there, so a yes does not promise that the code converts.
	const Case cases[] = {
		{"hanzi", "\xD6\xD0", 1, 2},
		{"nothing readable after", "\xD6\xD0", 0, 0},
		{"first symbol", "\xA1\xA1", 1, 2},
		{"gap inside a row counts", "\xA2\xA1", 1, 2},
		{"last symbol row", "\xA9\xFE", 1, 2},
		{"empty row AA", "\xAA\xA1", 1, 0},
		{"empty row AF", "\xAF\xA1", 1, 0},
		{"first hanzi row", "\xB0\xA1", 1, 2},
		{"last code", "\xF7\xFE", 1, 2},
		{"lead beyond the set", "\xF8\xA1", 1, 0},
		{"trail A0", "\xB0\xA0", 1, 0},
		{"trail FF", "\xB0\xFF", 1, 0},
		{"ascii", "ab", 1, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(isGB2312Byte(c.bytes.data(), c.n), c.length) << c.name;
	EXPECT_EQ(isGB2312Byte(nullptr, 1), 0);
}

// One code in range is needed, and a 3-byte UTF-8 sequence anywhere overrules it. E4 B8 would pass
// as a code, but E4 B8 AD is such a sequence, so the answer is no. C3 A9 fits both encodings and
// still counts as GB2312.
TEST(IsGb2312Bytes, NeedsACodeAndNoThreeByteUtf8)
{
	struct Case {
		const char *name;
		std::string text;
		int yes;
	};
	const Case cases[] = {
		{"two hanzi", "\xD6\xD0\xCE\xC4", 1},
		{"ascii then hanzi", "abc \xD6\xD0", 1},
		{"same text in UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", 0},
		{"pure ascii", "hello", 0},
		{"mark first", "\xEF\xBB\xBF\xD6\xD0", 0},
		{"2-byte UTF-8 does not decide", "\xC3\xA9", 1},
		{"3-byte UTF-8 after a code", "\xD6\xD0\xE4\xB8\xAD", 0},
		{"only bytes outside the set", "\x80\x90\xFF", 0},
		{"one byte", "\xD6", 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(isGB2312Bytes(c.text.data(), static_cast<int>(c.text.size())), c.yes)
			<< c.name;
	EXPECT_EQ(isGB2312Bytes(nullptr, 4), 0);
}

} // namespace
