/* SPDX-License-Identifier: MIT */
// The textbook Internet checksum, the reference the tests and the benchmark
// hold the library's against: native 16-bit words, the odd byte padded with
// a zero, carries folded back in.
#ifndef TESTS_SYSUTIL_WORD_CHECKSUM_H
#define TESTS_SYSUTIL_WORD_CHECKSUM_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

inline uint16_t word_checksum(const unsigned char *p, size_t len)
{
	uint64_t sum = 0;
	size_t i = 0;
	for (; i + 1 < len; i += 2) {
		uint16_t word;
		memcpy(&word, p + i, 2);
		sum += word;
	}
	if (i < len) {
		const unsigned char last[2] = {p[i], 0};
		uint16_t word;
		memcpy(&word, last, 2);
		sum += word;
	}
	while (sum >> 16)
		sum = (sum & 0xFFFF) + (sum >> 16);
	return static_cast<uint16_t>(~sum);
}

#endif
