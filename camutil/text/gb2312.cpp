// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include "text/gb2312_layout.h"
#include "text/gb2312_tables.h"
#include "text/ucs2.h"

#include <array>
#include <cstdio>

namespace {

using namespace camutil::text;

// Output offsets are 16-bit in this family: a larger buffer is used up to here.
constexpr int kMaxOutput = 32767;

// The combined conversions pass through a 127-character UCS-2 buffer.
constexpr int kWorkBytes = 256;

constexpr unsigned char kFirstLead = 0xA1;
constexpr unsigned char kLastLead = 0xF7;

int clamp_output(int outsize)
{
	return outsize > kMaxOutput ? kMaxOutput : outsize;
}

// Per lead byte, the last trail byte of a row whose characters run without
// gap from trail A1 (most hanzi rows); 0 for rows that need the layout.
constexpr std::array<uint8_t, 256> make_simple_last_trail()
{
	std::array<uint8_t, 256> last{};
	for (int row = 0; row < kRows; row++) {
		const RowLayout &layout = kRowLayout[row];
		if (layout.spans == 1 && layout.span[0].first_trail == 0xA1)
			last[kFirstLead + row] = layout.span[0].last_trail;
	}
	return last;
}

constexpr std::array<uint8_t, 256> kSimpleLastTrail = make_simple_last_trail();

// gUCS2Table index of the code lead, trail, or -1 when the code has no character.
[[gnu::always_inline]] inline int table_index(unsigned char lead, unsigned char trail)
{
	if (trail >= 0xA1 && trail <= kSimpleLastTrail[lead])
		return gSectionTable[lead - kFirstLead][0] + (trail - 0xA1);
	if (lead < kFirstLead || lead > kLastLead)
		return -1;
	int row = lead - kFirstLead;
	int first = gSectionTable[row][0];
	if (first < 0)
		return -1;
	int position = trail_position(kRowLayout[row], trail);
	return position < 0 ? -1 : first + position;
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
	int pos = 0;
	int i = 0;
	while (i < inlen && pos + 4 <= size) {
		unsigned char b = src[i];
		uint16_t unit;
		if (b < 0x80) {
			unit = b;
			i++;
		} else if (int index = i + 1 < inlen ? table_index(b, src[i + 1]) : -1;
			   index >= 0) {
			unit = gUCS2Table[index];
			i += 2;
		} else if (i + 1 < inlen) {
			// The next byte is read afresh, as a possible lead byte.
			unit = kUndecodable;
			i++;
		} else {
			break; // a last byte that starts no character is dropped
		}
		store_unit(out + pos, unit);
		pos += 2;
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
	if (!out || outsize < 2)
		return 0;
	unsigned char work[kWorkBytes];
	int n = charsetGB2312ToUCS2String(work, sizeof(work), in, inlen);
	if (n <= 0)
		return 0;
	return charsetUCS2ToUTF8String(out, outsize, work, n);
}
