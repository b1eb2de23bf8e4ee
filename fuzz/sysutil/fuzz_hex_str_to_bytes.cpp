// SPDX-License-Identifier: MIT
// Any text and byte count; a success round-trips through bytes_to_hex_str.
#include <camutil/sysutil.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	// The first byte picks the count, sometimes far beyond the text.
	const unsigned int n = data[0] == 0xFF ? 0x80000000u : data[0];
	const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
	std::vector<uint8_t> out(n <= 0xFF ? n + 1 : 1);
	if (hex_str_to_bytes(out.data(), text.c_str(), n) != 0)
		return 0;
	std::vector<char> hex(2 * n + 1);
	if (bytes_to_hex_str(out.data(), n, hex.data(), static_cast<unsigned>(hex.size())) != 0 ||
	    strncasecmp(hex.data(), text.c_str(), 2 * n) != 0)
		abort();
	return 0;
}
