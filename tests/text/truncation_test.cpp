// SPDX-License-Identifier: MIT
// Every conversion at every output size: the result fits, is terminated, is
// the longest whole-character prefix of the full conversion, and nothing
// past it is written.
#include <camutil/text.h>

#include "tests/text/text_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using texttest::ucs2_bytes;

namespace {

// Runs every converter in a table once into a 256-byte buffer and takes that result as the
// reference for its runs at other sizes. boundaries() lists the offsets at which the reference may
// be cut, and the test predicts from them the length each outsize must give. Form sets both the
// step of that scan and the terminator's width, two bytes for UCS-2 and one otherwise.
enum class Form { ucs2, utf8, gb2312 };

// Offsets in text at which a character starts, plus the end.
std::vector<size_t> boundaries(const std::string &text, Form form)
{
	std::vector<size_t> at;
	for (size_t i = 0; i < text.size();) {
		at.push_back(i);
		unsigned char b = static_cast<unsigned char>(text[i]);
		if (form == Form::ucs2)
			i += 2;
		else if (form == Form::gb2312)
			i += b < 0x80 ? 1 : 2;
		else
			for (i++; i < text.size() &&
				  (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
			     i++) {
			}
	}
	at.push_back(text.size());
	return at;
}

struct Conversion {
	const char *name;
	Form output;
	int smallest; // outsize below this writes nothing and gives 0
	std::function<int(char *out, int outsize)> run;
};

// The literals are split because a hex escape takes every hex digit after it, and the "b" would be
// read as part of \xAD.
const std::string kUtf8 = "a\xE4\xB8\xAD"
			  "b\xE2\x82\xAC\xC3\xA9\xE6\x96\x87"
			  "xyz";
const std::vector<unsigned char> kUcs2 =
	ucs2_bytes({'a', 0x4E2D, 'b', 0x20AC, 0x00E9, 0x6587, 'x', 'y'});
const std::string kGb2312 = "a\xD6\xD0"
			    "b\xCE\xC4\x80"
			    "c\xB0\xA1"
			    "de";

// smallest can exceed the terminator: three rows with a one-byte NUL still give 0 for outsize 1,
// while UCS-2 to UTF-8 writes a lone NUL there.
const Conversion kConversions[] = {
	{"UTF-8 to UCS-2", Form::ucs2, 2,
	 [](char *out, int outsize) {
		 return charsetUTF8ToUCS2String(reinterpret_cast<unsigned char *>(out), outsize,
						kUtf8.c_str(), static_cast<int>(kUtf8.size()));
	 }},
	{"UCS-2 to UTF-8", Form::utf8, 1,
	 [](char *out, int outsize) {
		 return charsetUCS2ToUTF8String(out, outsize, kUcs2.data(),
						static_cast<int>(kUcs2.size()));
	 }},
	{"GB2312 to UCS-2", Form::ucs2, 2,
	 [](char *out, int outsize) {
		 return charsetGB2312ToUCS2String(reinterpret_cast<unsigned char *>(out), outsize,
						  kGb2312.data(), static_cast<int>(kGb2312.size()));
	 }},
	{"UCS-2 to GB2312", Form::gb2312, 2,
	 [](char *out, int outsize) {
		 return charsetUCS2ToGB2312String(out, outsize, kUcs2.data());
	 }},
	{"UTF-8 to GB2312", Form::gb2312, 2,
	 [](char *out, int outsize) {
		 return charsetUTF8ToGB2312String(out, outsize, kUtf8.c_str(),
						  static_cast<int>(kUtf8.size()));
	 }},
	{"GB2312 to UTF-8", Form::utf8, 2,
	 [](char *out, int outsize) {
		 return charsetGB2312ToUTF8String(out, outsize, kGb2312.data(),
						  static_cast<int>(kGb2312.size()));
	 }},
};

TEST(Truncation, EveryOutputSizeCutsAtACharacter)
{
	for (const Conversion &c : kConversions) {
		SCOPED_TRACE(c.name);
		std::string full(256, '\0');
		int full_size = c.run(full.data(), 256);
		int terminator = c.output == Form::ucs2 ? 2 : 1;
		ASSERT_GT(full_size, terminator);
		full.resize(full_size - terminator);
		std::vector<size_t> cuts = boundaries(full, c.output);

		for (int outsize = -1; outsize <= full_size + 3; outsize++) {
			SCOPED_TRACE("outsize " + std::to_string(outsize));
			std::string out(full_size + 8, '#');
			int n = c.run(out.data(), outsize);
			if (outsize < c.smallest) {
				EXPECT_EQ(n, 0);
				EXPECT_EQ(out, std::string(out.size(), '#'));
				continue;
			}
			// Both bounds are fatal because n - terminator could wrap and substr(n) could throw.
			ASSERT_GE(n, terminator);
			ASSERT_LE(n, outsize);
			size_t text = n - terminator;
			// The longest whole-character prefix that fits with its terminator.
			size_t longest = 0;
			// cuts ascend, so the last match is the longest. For UCS-2 an odd outsize acts as the
			// even one below: 7 becomes 6, which leaves 4 bytes of text.
			for (size_t cut : cuts)
				if (cut + terminator <=
				    static_cast<size_t>(outsize & (terminator == 2 ? ~1 : ~0)))
					longest = cut;
			EXPECT_EQ(text, longest);
			EXPECT_EQ(out.substr(0, text), full.substr(0, text));
			EXPECT_EQ(out.substr(text, terminator), std::string(terminator, '\0'));
			EXPECT_EQ(out.substr(n), std::string(out.size() - n, '#'));
		}
	}
}

} // namespace
