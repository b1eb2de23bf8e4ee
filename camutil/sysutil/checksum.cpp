// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <string.h>

extern "C" {

uint16_t checksum(const void *data, unsigned int len)
{
	const auto *p = static_cast<const uint8_t *>(data);
	// A 32-bit sum would lose carries past about 128 KiB of data; 64 bits
	// hold every length this function takes. Adding native 32-bit words
	// gives the same folded sum as adding their two 16-bit halves, since
	// 2^16 is 1 modulo 2^16 - 1.
	uint64_t sum = 0;
	for (; len >= 4; p += 4, len -= 4) {
		uint32_t word;
		memcpy(&word, p, sizeof(word));
		sum += word;
	}
	if (len >= 2) {
		uint16_t word;
		memcpy(&word, p, sizeof(word));
		sum += word;
		p += 2;
		len -= 2;
	}
	if (len) {
		// The odd byte is the first byte in memory of a word ending in 0.
		const uint8_t last[2] = {*p, 0};
		uint16_t word;
		memcpy(&word, last, sizeof(word));
		sum += word;
	}
	while (sum >> 16)
		sum = (sum & 0xFFFF) + (sum >> 16);
	return static_cast<uint16_t>(~sum & 0xFFFF);
}

} // extern "C"
