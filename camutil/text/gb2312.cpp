// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include "text/gb2312_layout.h"
#include "text/gb2312_tables.h"
#include "text/ucs2.h"
#include "text/utf8_encode.h"

#include <array>
#include <cstdio>

namespace {

using namespace camutil::text;

// Output offsets are 16-bit in this family: a larger buffer is used up to here.
constexpr int kMaxOutput = 32767;

// UTF-8 to GB2312 passes through a 127-character UCS-2 buffer, and GB2312 to
// UTF-8 stops at the same 127 characters.
constexpr int kWorkBytes = 256;
constexpr int kCombinedCharacters = (kWorkBytes - 2) / 2;

constexpr unsigned char kFirstLead = 0xA1;
constexpr unsigned char kLastLead = 0xF7;

int clamp_output(int outsize)
{
	return outsize > kMaxOutput ? kMaxOutput : outsize;
}

// Per lead byte of a wide row, one whose characters run without gap from
// trail A1 and all take three bytes of UTF-8: where its characters start in
// gUCS2Table and how many there are; size 0 for every other lead byte.
// These are rows 3 to 5 (full-width forms and kana) and the hanzi rows 16 to
// 87; row 1 also runs without gap but holds Latin-1 signs. A table test
// checks that every character of these rows is U+0800 or above. The starts
// follow from the row sizes, as gSectionTable's do.
struct WideRow {
	const uint16_t *units; // the row's first character in gUCS2Table
	unsigned size;
};

constexpr std::array<WideRow, 256> make_wide_rows()
{
	std::array<WideRow, 256> rows{};
	int first = 0;
	for (int row = 0; row < kRows; row++) {
		const RowLayout &layout = kRowLayout[row];
		int size = 0;
		for (int k = 0; k < layout.spans; k++)
			size += layout.span[k].last_trail - layout.span[k].first_trail + 1;
		bool plain = layout.spans == 1 && layout.span[0].first_trail == 0xA1;
		if (plain && row != 0)
			rows[kFirstLead + row] = {gUCS2Table + first, static_cast<unsigned>(size)};
		first += size;
	}
	return rows;
}

constexpr std::array<WideRow, 256> kWideRows = make_wide_rows();

// gUCS2Table index of the code lead, trail found through the row layout
// (the rows that are not wide), or -1 when the code has no character.
int gapped_table_index(unsigned char lead, unsigned char trail)
{
	if (lead < kFirstLead || lead > kLastLead)
		return -1;
	int row = lead - kFirstLead;
	int first = gSectionTable[row][0];
	if (first < 0)
		return -1;
	int position = trail_position(kRowLayout[row], trail);
	return position < 0 ? -1 : first + position;
}

// One character of GB2312 text at p, before end.
struct Gb2312Char {
	uint16_t unit;
	int length; // bytes taken; 0 for a last byte that starts no character
};

// A code outside the wide rows; a lead byte without a character is
// U+FFFF on its own, and the next byte is read afresh as a lead byte. Out of
// line, so that the hot loops stay small.
[[gnu::noinline]] Gb2312Char decode_gapped(unsigned char lead, unsigned char trail)
{
	if (int index = gapped_table_index(lead, trail); index >= 0)
		return {gUCS2Table[index], 2};
	return {kUndecodable, 1};
}

[[gnu::always_inline]] inline Gb2312Char decode_char(const unsigned char *p,
						     const unsigned char *end)
{
	unsigned char b = p[0];
	if (b < 0x80)
		return {b, 1};
	if (p + 1 == end)
		return {0, 0}; // dropped
	const WideRow &row = kWideRows[b];
	unsigned column = p[1] - 0xA1u;
	if (column < row.size)
		return {row.units[column], 2};
	return decode_gapped(b, p[1]);
}

// GB2312 at p..end to UTF-8 in out, up to 127 characters, as
// charsetUCS2ToUTF8String would write their UCS-2 form. Without room_for_all
// every character is checked against outsize; with it (the caller knows that
// three bytes per character cannot reach outsize) none is. The hot path is
// a character of a wide row.
template <bool room_for_all>
int gb2312_to_utf8(unsigned char *out, int outsize, const unsigned char *p,
		   const unsigned char *end)
{
	unsigned char *q = out;
	auto fits = [&](int bytes) { return room_for_all || bytes < outsize - (q - out); };
	auto terminate = [&] {
		*q = 0;
		return static_cast<int>(q - out) + 1;
	};
	int left = kCombinedCharacters;
	const unsigned char *last = end - 1;
	// While two bytes remain a lead byte always has its trail byte. A
	// character takes at most two, so a run of this many needs no check.
	while (left > 0 && p < last) {
		unsigned long run = static_cast<unsigned long>(last - p + 1) / 2;
		if (run > static_cast<unsigned long>(left))
			run = static_cast<unsigned long>(left);
		left -= static_cast<int>(run);
		do {
			unsigned char b = p[0];
			if (b < 0x80) {
				if (!b || !fits(1))
					return terminate();
				*q++ = b;
				p++;
				continue;
			}
			const WideRow &row = kWideRows[b];
			unsigned column = p[1] - 0xA1u;
			if (column < row.size) {
				if (!fits(3))
					return terminate();
				q += encode_utf8_3(q, row.units[column]);
				p += 2;
				continue;
			}
			Gb2312Char c = decode_gapped(b, p[1]);
			if (!fits(encoded_length(c.unit)))
				return terminate();
			q += encode_utf8(q, c.unit);
			p += c.length;
		} while (--run != 0);
	}
	// A last byte: ASCII is converted, anything else starts no character.
	if (left > 0 && p == last && p[0] && p[0] < 0x80 && fits(1))
		*q++ = p[0];
	return terminate();
}

} // namespace

extern "C" uint8_t getGB2312SpecialSymbolLocation(int section_id, int index)
{
	if (section_id < 0 || section_id >= kRows) {
		printf("keyLocation is NULL or section_id %d error\n", section_id);
		return 0xFF;
	}
	// 64-bit so that any index the caller passes wraps modulo 256, not overflows.
	int64_t position = int64_t{index} - gSectionTable[section_id][0];
	const RowLayout &row = kRowLayout[section_id];
	int64_t offset = 0xA1;
	for (int k = 0; k < row.spans; k++) {
		if (k == 0 || position >= row.span[k].first_position)
			offset = row.span[k].first_trail - row.span[k].first_position;
	}
	return static_cast<uint8_t>((position + offset) & 0xFF);
}

extern "C" int charsetGB2312ToUCS2String(unsigned char *out, int outsize, const char *in, int inlen)
{
	if (!out || !in || inlen <= 0 || outsize < 2)
		return 0;
	auto src = reinterpret_cast<const unsigned char *>(in);
	int size = clamp_output(outsize) & ~1;
	const unsigned char *end = src + inlen;
	int pos = 0;
	for (const unsigned char *p = src; p < end && pos + 4 <= size;) {
		Gb2312Char c = decode_char(p, end);
		if (c.length == 0)
			break;
		store_unit(out + pos, c.unit);
		pos += 2;
		p += c.length;
	}
	store_unit(out + pos, 0);
	return pos + 2;
}

extern "C" int charsetUCS2ToGB2312String(char *out, int outsize, const unsigned char *in)
{
	if (!out || !in || outsize < 2)
		return 0;
	outsize = clamp_output(outsize);
	auto dst = reinterpret_cast<unsigned char *>(out);
	int pos = 0;
	for (const unsigned char *p = in;; p += 2) {
		uint16_t unit = load_unit(p);
		if (!unit)
			break;
		if (unit < 0x80) {
			dst[pos++] = static_cast<unsigned char>(unit);
		} else {
			if (pos + 3 > outsize)
				break;
			uint16_t code = gb2312_code_of(unit);
			if (!code)
				code = 0xFFFF;
			dst[pos] = static_cast<unsigned char>(code >> 8);
			dst[pos + 1] = static_cast<unsigned char>(code & 0xFF);
			pos += 2;
		}
		if (pos >= outsize - 1)
			break;
	}
	dst[pos] = 0;
	return pos + 1;
}

extern "C" int charsetUTF8ToGB2312String(char *out, int outsize, const char *in, int inlen)
{
	unsigned char work[kWorkBytes];
	if (charsetUTF8ToUCS2String(work, sizeof(work), in, inlen) <= 0)
		return 0;
	return charsetUCS2ToGB2312String(out, outsize, work);
}

extern "C" int charsetGB2312ToUTF8String(char *out, int outsize, const char *in, int inlen)
{
	if (!out || outsize < 2 || !in || inlen <= 0)
		return 0;
	auto dst = reinterpret_cast<unsigned char *>(out);
	auto src = reinterpret_cast<const unsigned char *>(in);
	// One pass, no UCS-2 in between. Each character takes at most three
	// bytes, so a large enough output needs no check per character.
	int most = 3 * (inlen < kCombinedCharacters ? inlen : kCombinedCharacters);
	if (outsize > most)
		return gb2312_to_utf8<true>(dst, outsize, src, src + inlen);
	return gb2312_to_utf8<false>(dst, outsize, src, src + inlen);
}
