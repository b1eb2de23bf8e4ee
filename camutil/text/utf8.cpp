// SPDX-License-Identifier: MIT
#include <camutil/text.h>

#include "text/ucs2.h"
#include "text/utf8_encode.h"

#include <array>
#include <cstring>

namespace {

using camutil::text::encode_utf8;
using camutil::text::encoded_length;
using camutil::text::kUndecodable;
using camutil::text::load_unit;
using camutil::text::starts_with_bom;
using camutil::text::store_unit;

// Sequence length by the lead byte's high four bits; 0 for a continuation byte.
constexpr std::array<uint8_t, 16> kSequenceLength = {1, 1, 1, 1, 1, 1, 1, 1,
						     0, 0, 0, 0, 2, 2, 3, 4};

int sequence_length(unsigned char lead)
{
	return kSequenceLength[lead >> 4];
}

struct Decoded {
	uint16_t unit;
	int length; // input bytes the character stands for
	bool cut;   // the NUL falls inside those bytes
};

// Continuation bytes are not checked and overlong forms decode to their
// value: callers see exactly what the firmware always produced. A 4-byte
// sequence is not read beyond its lead byte; its cut flag is left to callers.
[[gnu::always_inline]] inline Decoded decode(const unsigned char *in)
{
	unsigned char lead = in[0];
	if (lead < 0x80)
		return {lead, 1, false};
	switch (sequence_length(lead)) {
	case 2:
		if (!in[1])
			return {kUndecodable, 2, true};
		return {static_cast<uint16_t>(((lead & 0x1F) << 6) | (in[1] ^ 0x80)), 2, false};
	case 3:
		if (!in[1] || !in[2])
			return {kUndecodable, 3, true};
		return {static_cast<uint16_t>((lead << 12) | ((in[1] ^ 0x80) << 6) |
					      (in[2] ^ 0x80)),
			3, false};
	case 4:
		return {kUndecodable, 4, false};
	default:
		return {kUndecodable, 1, false};
	}
}

// The common case: a three-byte sequence (lead E0 to EF) with two proper
// continuation bytes. Its value is what decode gives, it is cut by no NUL,
// and its U+FFFF can only be the genuine EF BF BF, so no end-of-text rule
// applies. Length 0 for anything else; in[2] is read only after in[1] has
// proved not to be the NUL.
[[gnu::always_inline]] inline Decoded decode_proper_three(unsigned char lead,
							  const unsigned char *in)
{
	// A continuation byte, 0x80 to 0xBF, is below -64 as a signed char.
	if (static_cast<unsigned char>(lead - 0xE0) >= 0x10 ||
	    static_cast<signed char>(in[1]) >= -64 || static_cast<signed char>(in[2]) >= -64)
		return {0, 0, false};
	return {static_cast<uint16_t>((lead << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F)), 3,
		false};
}

bool four_bytes_cut_by_nul(const unsigned char *in)
{
	return !in[1] || !in[2] || !in[3];
}

} // namespace

extern "C" int charsetUTF8StringLen(const char *str)
{
	if (!str)
		return 0;
	auto s = reinterpret_cast<const unsigned char *>(str);
	int remaining = static_cast<int>(strlen(str));
	if (remaining > 2 && starts_with_bom(s)) {
		s += 3;
		remaining -= 3;
	}

	// An invalid or cut-off first character makes the whole count 0; later
	// ones end the count. Bytes inside a sequence are not examined.
	int count = 0;
	while (remaining > 0) {
		int length = sequence_length(*s);
		if (length == 0 || length > remaining)
			break;
		count++;
		s += length;
		remaining -= length;
	}
	return count;
}

extern "C" int charsetUTF8ToUCS2(unsigned char *out, const char *in)
{
	if (!out || !in)
		return 0;
	Decoded d = decode(reinterpret_cast<const unsigned char *>(in));
	store_unit(out, d.unit);
	return d.length;
}

extern "C" int charsetUCS2ToUTF8(char *out, uint16_t cu)
{
	if (!out)
		return 0;
	return encode_utf8(reinterpret_cast<unsigned char *>(out), cu);
}

extern "C" int charsetUTF8ToUCS2String(unsigned char *out, int outsize, const char *in, int inlen)
{
	if (!out || !in)
		return 0;
	auto start = reinterpret_cast<const unsigned char *>(in);
	if (inlen > 2 && starts_with_bom(start)) {
		start += 3;
		inlen -= 3;
	}
	outsize &= ~1;
	if (outsize < 2)
		return 0;
	if (!start[0] || outsize == 2) {
		store_unit(out, 0);
		return 2;
	}

	// A unit is stored only while it and the terminator fit: q stops at
	// out + outsize - 2 (outsize is even and at least 4 here).
	unsigned char *q = out;
	unsigned char *const stop = out + outsize - 2;
	const unsigned char *p = start;
	unsigned char lead = *p;
	for (;;) {
		uint16_t unit;
		if (lead < 0x80) {
			unit = lead;
			p++;
		} else if (Decoded d = decode_proper_three(lead, p); d.length) {
			unit = d.unit;
			p += 3;
		} else {
			d = decode(p);
			// A sequence running into the NUL is the end of the text even
			// when inlen claims more, so nothing past the NUL is ever read.
			bool cut = d.cut || (d.length == 4 && four_bytes_cut_by_nul(p));
			bool at_end = (p - start) + d.length >= inlen || cut;
			// A final sequence cut short is dropped; a genuine U+FFFF is kept.
			if (at_end && d.unit == kUndecodable &&
			    !(p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBF))
				break;
			unit = d.unit;
			p += d.length;
		}
		store_unit(q, unit);
		q += 2;
		lead = *p;
		if (!lead || q >= stop)
			break;
	}
	store_unit(q, 0);
	return static_cast<int>(q - out) + 2;
}

extern "C" int charsetUCS2ToUTF8String(char *out, int outsize, const unsigned char *in, int inlen)
{
	if (!out || !in || outsize < 1)
		return 0;
	auto dst = reinterpret_cast<unsigned char *>(out);
	int pos = 0;
	// Only whole units inside inlen are read: a trailing odd byte is ignored
	// like any other cut-off input. A character that does not fit together
	// with the NUL ends the text, so none is ever split.
	for (int i = 0; inlen - i >= 2; i += 2) {
		uint16_t unit = load_unit(in + i);
		if (!unit || pos + encoded_length(unit) >= outsize)
			break;
		pos += encode_utf8(dst + pos, unit);
		if (pos >= outsize - 1)
			break;
	}
	dst[pos] = 0;
	return pos + 1;
}
