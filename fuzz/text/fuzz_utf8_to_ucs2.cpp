// SPDX-License-Identifier: MIT
// UTF-8 to UCS-2: the character counter, the one-character decoder at every
// offset and the string conversion with any output size and inlen.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Input in;
	if (!fuzztext::split(data, size, in))
		return 0;
	fuzztext::Buffer text = fuzztext::terminated(in, 1);
	int length = static_cast<int>(strlen(text.chars()));

	int count = charsetUTF8StringLen(text.chars());
	if (count < 0 || count > length)
		abort();

	for (int i = 0; i < length; i++) {
		fuzztext::Buffer unit(2);
		int consumed = charsetUTF8ToUCS2(unit.bytes(), text.chars() + i);
		if (consumed < 1 || consumed > 4)
			abort();
	}

	fuzztext::Buffer out = fuzztext::output(in.outsize);
	int n = charsetUTF8ToUCS2String(out.bytes(), in.outsize, text.chars(),
					length + in.inlen_skew);
	fuzztext::check_output(n, in.outsize, out, 2);
	if (n % 2 || n > 2 * length + 2)
		abort();
	return 0;
}
