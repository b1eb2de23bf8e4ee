/* SPDX-License-Identifier: MIT */
// The text the conversion benchmarks share: bytes of GB2312 (mostly hanzi
// with ASCII words between), its UTF-8 and UCS-2 forms from the C library's
// iconv, and its 127-character pieces, which is all the GB2312 <-> UTF-8
// calls take at once.
#ifndef BENCH_TEXT_TEXT_CORPUS_H
#define BENCH_TEXT_TEXT_CORPUS_H

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace textbench {

constexpr int kChunkCharacters = 127;

struct Corpus {
	std::string gb2312;
	std::string utf8;
	std::string ucs2; // low byte first, no terminator
	// 127-character pieces of the text, at the same character boundaries.
	std::vector<std::pair<size_t, size_t>> gb2312_chunks; // offset, length
	std::vector<std::string> utf8_chunks;
};

// A converter of the C library's iconv; exits when it is missing.
inline iconv_t iconv_or_exit(const char *to, const char *from)
{
	iconv_t cd = iconv_open(to, from);
	if (cd == reinterpret_cast<iconv_t>(-1)) {
		perror("iconv_open");
		exit(1);
	}
	return cd;
}

// All of in converted into out, which is large enough; returns the bytes
// written. Exits when iconv stops early.
inline size_t iconv_into(iconv_t cd, const std::string &in, std::string &out)
{
	char *ip = const_cast<char *>(in.data());
	char *op = out.data();
	size_t il = in.size(), ol = out.size();
	if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) {
		perror("iconv");
		exit(1);
	}
	return out.size() - ol;
}

inline std::string iconv_all(const char *to, const char *from, const std::string &in)
{
	iconv_t cd = iconv_or_exit(to, from);
	std::string out(in.size() * 4 + 16, '\0');
	out.resize(iconv_into(cd, in, out));
	iconv_close(cd);
	return out;
}

inline Corpus make_corpus(size_t text_bytes)
{
	Corpus c;
	std::mt19937 rng(5);
	std::uniform_int_distribution<int> percent(0, 99);
	std::uniform_int_distribution<int> lead(0xB0, 0xF7);
	std::uniform_int_distribution<int> trail(0xA1, 0xFE);
	std::uniform_int_distribution<int> letter('a', 'z');
	std::vector<size_t> starts;
	while (c.gb2312.size() < text_bytes - 2) {
		starts.push_back(c.gb2312.size());
		int p = percent(rng);
		if (p < 80) {
			int l = lead(rng), t = trail(rng);
			if (l == 0xD7 && t > 0xF9)
				t = 0xF9;
			c.gb2312 += static_cast<char>(l);
			c.gb2312 += static_cast<char>(t);
		} else if (p < 83) {
			c.gb2312 += p == 80 ? "\xA1\xA3" : "\xA3\xAC"; // full stop, comma
		} else if (p < 88) {
			c.gb2312 += ' ';
		} else {
			c.gb2312 += static_cast<char>(letter(rng));
		}
	}
	c.utf8 = iconv_all("UTF-8", "GB2312", c.gb2312);
	c.ucs2 = iconv_all("UTF-16LE", "GB2312", c.gb2312);

	std::string utf8_check;
	for (size_t i = 0; i < starts.size(); i += kChunkCharacters) {
		size_t begin = starts[i];
		size_t end = i + kChunkCharacters < starts.size() ? starts[i + kChunkCharacters]
								  : c.gb2312.size();
		c.gb2312_chunks.emplace_back(begin, end - begin);
		c.utf8_chunks.push_back(
			iconv_all("UTF-8", "GB2312", c.gb2312.substr(begin, end - begin)));
		utf8_check += c.utf8_chunks.back();
	}
	if (utf8_check != c.utf8) {
		fprintf(stderr, "chunks do not add up to the text\n");
		exit(1);
	}
	return c;
}

} // namespace textbench

#endif
