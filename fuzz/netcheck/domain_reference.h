/* SPDX-License-Identifier: MIT */
// valid_domain's rules stated as a whole, for checking the library's
// hand-written scanner (by the fuzzer and the unit tests). The shape of the
// text is the literal sscanf format it comes from; the labels are what
// splitting at the dots gives. Nothing here walks the text the way the
// library does, so a fault in the library's loop shows as a disagreement.
#ifndef CAMUTIL_FUZZ_DOMAIN_REFERENCE_H
#define CAMUTIL_FUZZ_DOMAIN_REFERENCE_H

#include <stdio.h>

#include <string>

inline int scanned_domain(const char *text)
{
	char word[255], rest[255];
	const std::string name(text);

	// One word of name characters, at most 254 of them, and then nothing
	// %s would read: only white space may follow.
	if (name.size() >= 256 || sscanf(text, "%254[A-Za-z0-9_.-]%254s", word, rest) != 1)
		return 0;
	if (name.back() == '.')
		return 0;
	// Every label, trailing white space included, has 1 to 63 characters.
	size_t start = 0;
	for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
		if (dot == start || dot - start > 63)
			return 0;
		start = dot + 1;
	}
	return name.size() - start <= 63 ? 1 : 0;
}

#endif
