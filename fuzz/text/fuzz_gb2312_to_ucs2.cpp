// SPDX-License-Identifier: MIT
// GB2312 to UCS-2 over exactly inlen bytes with any output size.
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
		inlen += in.inlen_skew; // shorter or non-positive lengths too

	fuzztext::Buffer out = fuzztext::output(in.outsize);
	int n = charsetGB2312ToUCS2String(out.bytes(), in.outsize, text.chars(), inlen);
	fuzztext::check_output(n, in.outsize, out, 2);
	if (n % 2 || (n > 0 && n > 2 * inlen + 2))
		abort();
	return 0;
}
