// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <string.h>

namespace {

// Longest run of continuation bytes looked through before giving up.
constexpr unsigned int kMaxPositions = 6;

bool is_continuation(unsigned char c)
{
	return (c & 0xC0) == 0x80;
}

} // namespace

extern "C" {

unsigned int utf8_truncate(char *text, unsigned int limit)
{
	// Only whether text is longer than limit matters: no need to read on.
	const size_t length = strnlen(text, limit);
	if (length < limit || text[limit] == '\0')
		return static_cast<unsigned int>(length);

	// text[limit] is the first byte cut off; walk back to the start of
	// the character it belongs to.
	unsigned int pos = limit;
	for (unsigned int looked = 0; looked < kMaxPositions; ++looked) {
		const auto c = static_cast<unsigned char>(text[pos]);
		if (!is_continuation(c)) {
			if (c <= 0xFD) {
				text[pos] = '\0';
				return pos;
			}
			break;
		}
		if (pos == 0)
			break;
		--pos;
	}
	// Not well-formed UTF-8 here: cut at the limit itself.
	text[limit] = '\0';
	return limit;
}

} // extern "C"
