// SPDX-License-Identifier: MIT
// The UTF-8 detectors over exactly len bytes: every offset with the bytes
// that remain after it, and the whole text.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Buffer text(size);
	if (size)
		memcpy(text.bytes(), data, size);
	int len = static_cast<int>(size);
	for (int i = 0; i < len; i++) {
		int r = isUTF8Byte(text.chars() + i, len - 1 - i);
		if (r < 0 || r > 3 || r > len - i)
			abort();
	}
	int yes = isUTF8Bytes(text.chars(), len);
	if (yes != 0 && yes != 1)
		abort();
	return 0;
}
