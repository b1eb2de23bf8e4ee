// SPDX-License-Identifier: MIT
// GB2312 to UTF-8 through the 127-character work buffer, exactly inlen bytes
// of input and any output size.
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
	return 0;
}
