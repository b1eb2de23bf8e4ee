// SPDX-License-Identifier: MIT
// Any text and limit: the result is the new length, never over the limit,
// and a prefix of the original.
#include <camutil/sysutil.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const unsigned int limit = data[0];
	const std::string original(reinterpret_cast<const char *>(data + 1), size - 1);
	std::string text = original;
	const unsigned int length = utf8_truncate(text.data(), limit);
	const size_t before = strlen(original.c_str());
	if (length != strlen(text.c_str()) || (before > limit && length > limit) ||
	    (before <= limit && length != before) || original.compare(0, length, text.c_str()) != 0)
		abort();
	return 0;
}
