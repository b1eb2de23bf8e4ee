// SPDX-License-Identifier: MIT
// The query encoder on arbitrary names: never writes past its buffers, and
// every datagram it builds is header + QNAME (each "." replaced by the length
// of the label after it) + A/IN.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <camutil/dns.h>

#include "dns/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string name(reinterpret_cast<const char *>(data), size); // stops at the first NUL
	const char *c = name.c_str();
	size_t n = camutil::dns::host_part_length(c);
	// A buffer of exactly the datagram's size, when the name fits at all.
	size_t cap = n + 18;
	auto *out = static_cast<unsigned char *>(malloc(cap));
	int len = camutil::dns::build_query(c, 0x1234, out, cap);
	bool should_fit = c[0] != '\0' && n <= camutil::dns::kMaxHostPart;
	if ((len >= 0) != should_fit)
		abort();
	if (len >= 0) {
		if (static_cast<size_t>(len) != cap ||
		    dns_query_field_length(c) != static_cast<int>(n + 6))
			abort();
		const unsigned char *q = out + 12;
		// Each label length octet holds the characters up to the next ".".
		size_t pending = 0;
		for (size_t i = 0; i <= n; ++i) {
			if (i == n || c[i] == '.') {
				if (q[pending] != static_cast<unsigned char>(i - pending))
					abort();
				pending = i + 1;
			} else if (q[i + 1] != static_cast<unsigned char>(c[i])) {
				abort();
			}
		}
		if (q[n + 1] != 0 || memcmp(q + n + 2, "\0\1\0\1", 4) != 0)
			abort();
	}
	free(out);
	return 0;
}
