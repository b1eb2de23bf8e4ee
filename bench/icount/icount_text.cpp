// SPDX-License-Identifier: MIT
// Text conversion per input byte: GB2312 to UTF-8 (in the 127-character
// pieces the call takes) and UTF-8 to UCS-2, against the C library's iconv
// converting the whole text in one call, on the benchmarks' text.
#include <camutil/text.h>

#include "bench/icount/icount.h"
#include "bench/text/text_corpus.h"

#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 256 << 10;

using textbench::Corpus;

void iconv_region(const icount::Region &region, const char *to, const char *from,
		  const std::string &in)
{
	iconv_t cd = textbench::iconv_or_exit(to, from);
	std::string out(in.size() * 4 + 16, '\0');
	icount::begin(region);
	textbench::iconv_into(cd, in, out);
	icount::end(region);
	icount::report(region, static_cast<long>(in.size()));
	iconv_close(cd);
}

void gb2312_to_utf8(const Corpus &c)
{
	const icount::Region region = {"gb2312-utf8.camutil", "GB2312 to UTF-8", "camutil",
				       "input byte"};
	// Each piece's output follows the last one's text, over its NUL.
	constexpr int kPieceOutput = textbench::kChunkCharacters * 3 + 1;
	std::string out(c.utf8.size() + kPieceOutput, '\0');
	char *at = out.data();
	icount::begin(region);
	for (auto [offset, length] : c.gb2312_chunks)
		at += charsetGB2312ToUTF8String(at, kPieceOutput, c.gb2312.data() + offset,
						static_cast<int>(length)) -
		      1;
	icount::end(region);
	icount::report(region, static_cast<long>(c.gb2312.size()));
	if (std::string(out.data(), at) != c.utf8) {
		fprintf(stderr, "icount_text: GB2312 to UTF-8 differs from iconv\n");
		exit(1);
	}
}

void utf8_to_ucs2(const Corpus &c)
{
	const icount::Region region = {"utf8-ucs2.camutil", "UTF-8 to UCS-2", "camutil",
				       "input byte"};
	std::vector<unsigned char> out(c.ucs2.size() + 2);
	icount::begin(region);
	int n = charsetUTF8ToUCS2String(out.data(), static_cast<int>(out.size()), c.utf8.c_str(),
					static_cast<int>(c.utf8.size()));
	icount::end(region);
	icount::report(region, static_cast<long>(c.utf8.size()));
	if (n < 2 || std::string(out.begin(), out.begin() + n - 2) != c.ucs2) {
		fprintf(stderr, "icount_text: UTF-8 to UCS-2 differs from iconv\n");
		exit(1);
	}
}

} // namespace

int main()
{
	const Corpus c = textbench::make_corpus(kTextBytes);
	gb2312_to_utf8(c);
	iconv_region({"gb2312-utf8.iconv", "GB2312 to UTF-8", "iconv", "input byte"}, "UTF-8",
		     "GB2312", c.gb2312);
	utf8_to_ucs2(c);
	iconv_region({"utf8-ucs2.iconv", "UTF-8 to UCS-2", "iconv", "input byte"}, "UTF-16LE",
		     "UTF-8", c.utf8);
	return 0;
}
