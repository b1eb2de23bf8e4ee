// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include "tests/text/text_helpers.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using texttest::ucs2_bytes;
using texttest::ucs2_units;
using texttest::Units;

namespace {

// Pins down the UTF-8 and UCS-2 conversions with tables of inputs and exact results, from counting
// characters, through converting one character or unit, to whole strings. The malformed rows
// matter as much as the valid ones: they fix what cut-off, overlong and stray bytes turn into.
// Output buffers are pre-filled with a marker byte, so a write past the reported result shows.
const std::string kBom = "\xEF\xBB\xBF";

TEST(Utf8StringLen, CountsLeadBytesOnly)
{
	struct Case {
		const char *name;
		std::string text;
		int count;
	};
	// A lead byte claims its whole sequence, whatever the inner bytes are: E4 takes "ab" with it
	// and "c" is the second character, which gives 2. A sequence that the NUL cuts short is not
	// counted, and a stray continuation byte ends the count.
	const Case cases[] = {
		{"empty", "", 0},
		{"lone byte order mark", kBom, 0},
		{"mark then ab", kBom + "ab", 2},
		{"two hanzi", "\xE4\xB8\xAD\xE6\x96\x87", 2},
		{"continuation first",
		 "\x80"
		 "abc",
		 0},
		{"continuation later ends the count",
		 "ab\x80"
		 "c",
		 2},
		{"cut-off lead at the end", "a\xE4", 1},
		{"cut-off first character", "\xE4\xB8", 0},
		{"4-byte sequence is one character",
		 "a\xF0\x9F\x98\x80"
		 "b",
		 3},
		{"F8 counts as a 4-byte lead",
		 "\xF8"
		 "xyz",
		 1},
		{"inner bytes not validated",
		 "\xE4"
		 "ab"
		 "c",
		 2},
		{"two bytes are no mark", "\xEF\xBB", 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(charsetUTF8StringLen(c.text.c_str()), c.count) << c.name;
	EXPECT_EQ(charsetUTF8StringLen(nullptr), 0);
}

TEST(Utf8ToUcs2, DecodesOneCharacter)
{
	struct Case {
		const char *name;
		std::string in; // NUL appended by std::string
		uint16_t unit;
		// The length the lead byte announces, even when the NUL cuts the sequence. A lone E4 gives
		// 3 although only two bytes exist with the NUL, so a caller must find the end before
		// advancing by this.
		int consumed;
	};
	// 0xFFFF marks an undecodable sequence but is also what EF BF BF decodes to, so the unit alone
	// does not tell them apart. Inner bytes are only masked: C3 41 gives (3 << 6) | 1, which is
	// 0x00C1.
	const Case cases[] = {
		{"ascii", "A", 0x41, 1},
		{"NUL", "", 0x0000, 1},
		{"2-byte", "\xC3\xA9", 0x00E9, 2},
		{"3-byte", "\xE4\xB8\xAD", 0x4E2D, 3},
		{"4-byte is undecodable", "\xF0\x9F\x98\x80", 0xFFFF, 4},
		{"lone continuation", "\xBF", 0xFFFF, 1},
		{"2-byte cut by NUL", "\xC3", 0xFFFF, 2},
		{"3-byte cut after lead", "\xE4", 0xFFFF, 3},
		{"3-byte cut after one", "\xE4\xB8", 0xFFFF, 3},
		{"continuation not validated",
		 "\xC3"
		 "A",
		 0x00C1, 2},
		{"overlong decodes to its value", "\xC0\x80", 0x0000, 2},
		{"genuine U+FFFF", "\xEF\xBF\xBF", 0xFFFF, 3},
	};
	for (const Case &c : cases) {
		unsigned char out[3] = {0xCC, 0xCC, 0xCC};
		EXPECT_EQ(charsetUTF8ToUCS2(out, c.in.c_str()), c.consumed) << c.name;
		EXPECT_EQ(out[0] | (out[1] << 8), c.unit) << c.name;
		EXPECT_EQ(out[2], 0xCC) << c.name << ": wrote past the code unit";
	}
}

TEST(Ucs2ToUtf8, EncodesOneUnit)
{
	struct Case {
		uint16_t unit;
		std::string bytes;
	};
	// The rows sit on both sides of the length changes, at 0x7F/0x80 and 0x7FF/0x800. A surrogate
	// is encoded like any other three-byte unit, and a zero unit still yields one byte, hence the
	// explicit one-character string.
	const Case cases[] = {
		{0x0000, std::string(1, '\0')},
		{0x0041, "A"},
		{0x007F, "\x7F"},
		{0x0080, "\xC2\x80"},
		{0x00E9, "\xC3\xA9"},
		{0x07FF, "\xDF\xBF"},
		{0x0800, "\xE0\xA0\x80"},
		{0x20AC, "\xE2\x82\xAC"},
		{0xD800, "\xED\xA0\x80"},
		{0xFFFF, "\xEF\xBF\xBF"},
	};
	for (const Case &c : cases) {
		// Three bytes for the longest sequence and one guard, which also shows that no NUL is
		// added.
		char out[4] = {'#', '#', '#', '#'};
		int n = charsetUCS2ToUTF8(out, c.unit);
		EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.unit;
		EXPECT_EQ(out[n], '#') << std::hex << c.unit;
	}
}

TEST(Utf8ToUcs2String, ConvertsAndTerminates)
{
	struct Case {
		const char *name;
		std::string in;
		int inlen; // -1: the string's length
		int outsize;
		int result;
		Units units;
	};
	const Case cases[] = {
		{"two hanzi", "\xE4\xB8\xAD\xE6\x96\x87", -1, 64, 6, {0x4E2D, 0x6587}},
		{"empty", "", -1, 64, 2, {}},
		{"byte order mark skipped", kBom + "ab", -1, 64, 6, {'a', 'b'}},
		{"only a mark", kBom, -1, 64, 2, {}},
		{"outsize 7 acts as 6", "abc", -1, 7, 6, {'a', 'b'}},
		{"outsize 6", "abc", -1, 6, 6, {'a', 'b'}},
		{"outsize 5", "abc", -1, 5, 4, {'a'}},
		{"outsize 4", "abc", -1, 4, 4, {'a'}},
		{"outsize 3", "abc", -1, 3, 2, {}},
		{"outsize 2", "abc", -1, 2, 2, {}},
		{"cut-off last character dropped", "a\xE4\xB8", 3, 64, 4, {'a'}},
		{"cut-off 4-byte dropped", "a\xF0\x9F", 3, 64, 4, {'a'}},
		{"final continuation dropped", "ab\x80", -1, 64, 6, {'a', 'b'}},
		{"genuine U+FFFF kept", "\xEF\xBF\xBF", -1, 64, 4, {0xFFFF}},
		{"invalid byte in the middle",
		 "a\x80"
		 "b",
		 -1,
		 64,
		 8,
		 {'a', 0xFFFF, 'b'}},
		{"4-byte in the middle",
		 "a\xF0\x9F\x98\x80"
		 "b",
		 -1,
		 64,
		 8,
		 {'a', 0xFFFF, 'b'}},
		{"improper continuations decoded as they stand",
		 "\xE4\x41\x42",
		 -1,
		 64,
		 4,
		 {0x70C2}},
		{"improper third byte", "\xE4\xB8\x41", -1, 64, 4, {0x4EC1}},
		{"U+FFFF of improper bytes dropped at the end", "a\xEF\x7F\x7F", -1, 64, 4, {'a'}},
		{"U+FFFF of improper bytes kept in the middle",
		 "\xEF\x7F\x7F"
		 "b",
		 -1,
		 64,
		 6,
		 {0xFFFF, 'b'}},
		{"short inlen does not stop", "abc", 1, 64, 8, {'a', 'b', 'c'}},
		{"cut by the NUL although inlen says more", "a\xE4", 10, 64, 4, {'a'}},
	};
	for (const Case &c : cases) {
		std::vector<unsigned char> out(c.outsize + 2, 0xCC);
		int inlen = c.inlen < 0 ? static_cast<int>(c.in.size()) : c.inlen;
		int n = charsetUTF8ToUCS2String(out.data(), c.outsize, c.in.c_str(), inlen);
		ASSERT_EQ(n, c.result) << c.name;
		EXPECT_EQ(ucs2_units(out.data(), n), c.units) << c.name;
		EXPECT_EQ(out[n - 2] | out[n - 1], 0) << c.name << ": not terminated";
		for (size_t i = n; i < out.size(); i++)
			EXPECT_EQ(out[i], 0xCC) << c.name << ": wrote byte " << i;
	}
}

TEST(Utf8ToUcs2String, RefusesTinyOutputOrNull)
{
	unsigned char out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
	for (int outsize : {1, 0, -1, -3}) {
		EXPECT_EQ(charsetUTF8ToUCS2String(out, outsize, "abc", 3), 0) << outsize;
		EXPECT_EQ(out[0], 0xCC) << outsize;
	}
	// The size and the other pointer are usable here, so only the null can cause the 0.
	EXPECT_EQ(charsetUTF8ToUCS2String(nullptr, 4, "abc", 3), 0);
	EXPECT_EQ(charsetUTF8ToUCS2String(out, 4, nullptr, 3), 0);
}

TEST(Ucs2ToUtf8String, StopsAtWholeCharacters)
{
	struct Case {
		const char *name;
		Units units;
		int inlen; // -1: all units
		int outsize;
		std::string text;
	};
	const Case cases[] = {
		{"hanzi does not fit in 3", {0x4E2D}, -1, 3, ""},
		{"hanzi fits in 4", {0x4E2D}, -1, 4, "\xE4\xB8\xAD"},
		{"mixed",
		 {0x00E9, 0x20AC, 'x'},
		 -1,
		 64,
		 "\xC3\xA9\xE2\x82\xAC"
		 "x"},
		{"ascii limited by outsize", {'a', 'b', 'c'}, -1, 3, "ab"},
		{"second character does not fit", {'a', 0x4E2D}, -1, 4, "a"},
		{"second character just fits", {'a', 0x4E2D}, -1, 5, "a\xE4\xB8\xAD"},
		{"inlen limits", {'a', 'b', 'c'}, 2, 64, "a"},
		{"inlen 0 reads nothing", {'a', 'b'}, 0, 64, ""},
		{"trailing odd byte ignored", {'a', 'b', 'c'}, 3, 64, "a"},
		{"lone odd byte ignored", {'a', 'b'}, 1, 64, ""},
		{"outsize 1 holds only the NUL", {'a'}, -1, 1, ""},
		{"empty text", {}, -1, 64, ""},
		{"surrogates encoded as is", {0xD83D}, -1, 64, "\xED\xA0\xBD"},
	};
	for (const Case &c : cases) {
		std::vector<unsigned char> in = ucs2_bytes(c.units);
		int inlen = c.inlen < 0 ? static_cast<int>(in.size()) - 2 : c.inlen;
		std::string out(c.outsize + 2, '#');
		int n = charsetUCS2ToUTF8String(out.data(), c.outsize, in.data(), inlen);
		ASSERT_EQ(n, static_cast<int>(c.text.size()) + 1) << c.name;
		EXPECT_EQ(out.substr(0, n - 1), c.text) << c.name;
		EXPECT_EQ(out[n - 1], '\0') << c.name;
		EXPECT_EQ(out.substr(n), std::string(out.size() - n, '#')) << c.name;
	}
}

// Bytes that end where an inaccessible page begins, so a read past them faults.
class GuardedBytes {
public:
	explicit GuardedBytes(const std::vector<unsigned char> &bytes)
	{
		page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		void *map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
				 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (map == MAP_FAILED)
			return;
		base_ = static_cast<unsigned char *>(map);
		if (mprotect(base_ + page_, page_, PROT_NONE) != 0)
			return;
		data_ = base_ + page_ - bytes.size();
		if (!bytes.empty())
			memcpy(data_, bytes.data(), bytes.size());
	}
	~GuardedBytes()
	{
		if (base_)
			munmap(base_, 2 * page_);
	}
	GuardedBytes(const GuardedBytes &) = delete;
	GuardedBytes &operator=(const GuardedBytes &) = delete;
	const unsigned char *data() const { return data_; }

private:
	size_t page_ = 0;
	unsigned char *base_ = nullptr;
	unsigned char *data_ = nullptr;
};

TEST(Ucs2ToUtf8String, ReadsNothingPastAnOddInlen)
{
	// No terminator: inlen is the whole buffer, and the page after it faults.
	const std::vector<unsigned char> units = {'a', 0, 0xE9, 0, 'c', 0};
	for (int inlen = 0; inlen <= 5; inlen++) {
		std::vector<unsigned char> bytes(units.begin(), units.begin() + inlen);
		GuardedBytes in(bytes);
		ASSERT_NE(in.data(), nullptr);
		char out[16];
		int n = charsetUCS2ToUTF8String(out, sizeof(out), in.data(), inlen);
		const char *expected_by_units[] = {"", "a", "a\xC3\xA9"};
		std::string expected = expected_by_units[inlen / 2];
		ASSERT_EQ(n, static_cast<int>(expected.size()) + 1) << "inlen " << inlen;
		EXPECT_EQ(std::string(out, n - 1), expected) << "inlen " << inlen;
	}
}

TEST(Ucs2ToUtf8String, WritesNothingWithoutRoom)
{
	// A single char is enough as output here, since sizes of 0 and below must leave it untouched.
	std::vector<unsigned char> in = ucs2_bytes({'a'});
	char out = '#';
	EXPECT_EQ(charsetUCS2ToUTF8String(&out, 0, in.data(), 2), 0);
	EXPECT_EQ(charsetUCS2ToUTF8String(&out, -5, in.data(), 2), 0);
	EXPECT_EQ(out, '#');
	EXPECT_EQ(charsetUCS2ToUTF8String(nullptr, 8, in.data(), 2), 0);
	EXPECT_EQ(charsetUCS2ToUTF8String(&out, 8, nullptr, 2), 0);
}

} // namespace
