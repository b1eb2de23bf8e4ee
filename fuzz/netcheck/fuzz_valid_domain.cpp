// SPDX-License-Identifier: MIT
// valid_domain on any text: reads nothing past the NUL (the copy ends exactly
// there, so ASan sees any overread), answers 0 or 1, and agrees with the
// rules as domain_reference.h states them.
#include <camutil/netcheck.h>

#include "domain_reference.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const void *nul = memchr(data, 0, size);
	const size_t length =
		nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
	char *text = static_cast<char *>(malloc(length + 1));
	if (text == nullptr)
		return 0;
	memcpy(text, data, length);
	text[length] = '\0';

	const int answer = valid_domain(text);
	if (answer != 0 && answer != 1)
		abort();
	if (answer != scanned_domain(text))
		abort();
	free(text);
	return 0;
}
