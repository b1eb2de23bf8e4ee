// SPDX-License-Identifier: MIT
// The GB2312 detectors over exactly len bytes, and the trail-byte lookup for
// any index of a valid row.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Buffer text(size);
	if (size)
		memcpy(text.bytes(), data, size);
	int len = static_cast<int>(size);
	for (int i = 0; i < len; i++) {
		int r = isGB2312Byte(text.chars() + i, len - 1 - i);
		if ((r != 0 && r != 2) || r > len - i)
			abort();
	}
	int yes = isGB2312Bytes(text.chars(), len);
	if (yes != 0 && yes != 1)
		abort();
	if (size >= 5) {
		int index;
		memcpy(&index, data + 1, sizeof(index));
		getGB2312SpecialSymbolLocation(data[0] % 87, index);
	}
	return 0;
}
