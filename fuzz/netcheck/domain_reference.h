/* SPDX-License-Identifier: MIT */
// valid_domain's rules as the two sscanf formats they come from, for checking
// the library's hand-written scanner (by the fuzzer and the unit tests).
#ifndef CAMUTIL_FUZZ_DOMAIN_REFERENCE_H
#define CAMUTIL_FUZZ_DOMAIN_REFERENCE_H

#include <stdio.h>
#include <string.h>

inline int scanned_domain(const char *text)
{
	char label[255], rest[255];
	const size_t length = strlen(text);

	if (length >= 256 || sscanf(text, "%254[A-Za-z0-9_.-]%254s", label, rest) != 1)
		return 0;
	for (size_t offset = 0;;) {
		if (sscanf(text + offset, "%254[^.]%254s", label, rest) < 1)
			return 0;
		const size_t l = strlen(label);
		if (l == 0 || l > 63)
			return 0;
		offset += l + 1;
		if (offset == length)
			return 0;
		if (offset > length)
			return 1;
	}
}

#endif
