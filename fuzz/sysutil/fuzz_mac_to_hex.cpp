// SPDX-License-Identifier: MIT
// Any text as a hardware address; a success round-trips through hex_to_mac.
#include <camutil/sysutil.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	uint8_t mac[6];
	if (mac_to_hex(text.c_str(), mac) != 0)
		return 0;
	char formatted[18];
	uint8_t again[6];
	if (hex_to_mac(formatted, sizeof(formatted), mac) != 0 ||
	    mac_to_hex(formatted, again) != 0 || memcmp(mac, again, 6) != 0)
		abort();
	return 0;
}
