// SPDX-License-Identifier: MIT
// UTF-8 to GB2312 through the 127-character work buffer, any output size and inlen.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Input in;
	if (!fuzztext::split(data, size, in))
		return 0;
	fuzztext::Buffer text = fuzztext::terminated(in, 1);
	int length = static_cast<int>(strlen(text.chars()));

	fuzztext::Buffer out = fuzztext::output(in.outsize);
	int n = charsetUTF8ToGB2312String(out.chars(), in.outsize, text.chars(),
					  length + in.inlen_skew);
	fuzztext::check_output(n, in.outsize, out, 1);
	if (n > 127 * 2 + 1)
		abort();
	return 0;
}
