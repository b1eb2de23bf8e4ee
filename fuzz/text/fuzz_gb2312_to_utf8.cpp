// SPDX-License-Identifier: MIT
// GB2312 to UTF-8 in one pass, on exactly inlen bytes of input and any
// output size, against its definition: the first 127 characters' UCS-2 form
// (a 256-byte buffer), then that to UTF-8.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Input in;
	if (!fuzztext::split(data, size, in))
		return 0;
	fuzztext::Buffer text = fuzztext::terminated(in, 0);
	int inlen = static_cast<int>(in.size);
	if (in.inlen_skew < 0)
		inlen += in.inlen_skew;

	fuzztext::Buffer out = fuzztext::output(in.outsize);
	int n = charsetGB2312ToUTF8String(out.chars(), in.outsize, text.chars(), inlen);
	fuzztext::check_output(n, in.outsize, out, 1);
	if (n > 127 * 3 + 1)
		abort();

	fuzztext::Buffer expected = fuzztext::output(in.outsize);
	int n_expected = 0;
	if (in.outsize >= 2) {
		unsigned char work[256];
		int units = charsetGB2312ToUCS2String(work, sizeof(work), text.chars(), inlen);
		if (units > 0)
			n_expected =
				charsetUCS2ToUTF8String(expected.chars(), in.outsize, work, units);
	}
	if (n != n_expected || memcmp(out.bytes(), expected.bytes(), out.size()) != 0)
		abort();
	return 0;
}
