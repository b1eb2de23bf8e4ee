// SPDX-License-Identifier: MIT
// UCS-2 to GB2312 over text ending in a zero code unit, any output size.
#include <camutil/text.h>

#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzztext::Input in;
	if (!fuzztext::split(data, size, in))
		return 0;
	fuzztext::Buffer text = fuzztext::terminated(in, 2 + in.size % 2);

	fuzztext::Buffer out = fuzztext::output(in.outsize);
	int n = charsetUCS2ToGB2312String(out.chars(), in.outsize, text.bytes());
	fuzztext::check_output(n, in.outsize, out, 1);
	if (n > 0 && static_cast<size_t>(n) > in.size + 2)
		abort();
	return 0;
}
