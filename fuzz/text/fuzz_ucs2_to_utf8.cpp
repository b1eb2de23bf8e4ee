// SPDX-License-Identifier: MIT
// UCS-2 to UTF-8: the one-unit encoder and the string conversion with any
// output size and inlen, over exactly the inlen bytes or, for a longer
// inlen, a text ending in a zero code unit.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Input in;
	if (!fuzztext::split(data, size, in))
		return 0;
	// An inlen inside the payload gets exactly the payload, odd lengths too,
	// so a read past inlen is an overrun; a longer one needs the zero unit.
	int inlen = static_cast<int>(in.size) + in.inlen_skew;
	fuzztext::Buffer text = fuzztext::terminated(in, in.inlen_skew <= 0 ? 0 : 2 + in.size % 2);

	for (size_t i = 0; i + 1 < in.size; i += 2) {
		fuzztext::Buffer utf8(3);
		int k = charsetUCS2ToUTF8(
			utf8.chars(), static_cast<uint16_t>(in.data[i] | (in.data[i + 1] << 8)));
		if (k < 1 || k > 3)
			abort();
	}

	fuzztext::Buffer out = fuzztext::output(in.outsize);
	int n = charsetUCS2ToUTF8String(out.chars(), in.outsize, text.bytes(), inlen);
	fuzztext::check_output(n, in.outsize, out, 1);
	if (n > 0 && static_cast<size_t>(n) > in.size / 2 * 3 + 4)
		abort();
	return 0;
}
