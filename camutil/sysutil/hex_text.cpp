// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// Converts between raw bytes and hexadecimal text, with one pair of functions for six-byte MAC
// addresses and one for byte strings of a given length. Both parsers go through hex_value, which
// takes either letter case, while the writers produce upper case. Functions return 0 on success
// and -1 on bad arguments or text, and a parser that fails midway may already have changed its
// output.
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// The digit's value, or -1 for anything that is not a hexadecimal digit.
int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace

extern "C" {

int mac_to_hex(const char *text, uint8_t *out)
{
	if (!text || !out)
		return -1;
	const char *p = text;
	for (int i = 0; i < 6; ++i) {
		// One dash is optional before each pair, so 001122334455 and 00-11-22-33-44-55 both parse,
		// while a colon fails.
		if (*p == '-')
			++p;
		const int high = hex_value(p[0]);
		if (high < 0)
			return -1;
		// p[1] is read after p[0] proved to be a digit, so parsing never steps past the
		// terminating NUL.
		const int low = hex_value(p[1]);
		if (low < 0)
			return -1;
		out[i] = static_cast<uint8_t>(high << 4 | low);
		p += 2;
	}
	return 0;
}

int hex_to_mac(char *out, int size, const uint8_t *mac)
{
	// Six pairs, five dashes and the NUL make 18.
	if (!out || !mac || size < 18)
		return -1;
	snprintf(out, 18, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
		 mac[5]);
	return 0;
}

int bytes_to_hex_str(const uint8_t *bytes, unsigned int n, char *out, unsigned int size)
{
	// 2n + 1 > size, written so that a huge n cannot wrap around.
	if (!bytes || !out || size == 0 || n > (size - 1) / 2)
		return -1;
	for (unsigned int i = 0; i < n; ++i) {
		out[2 * i] = kUpperDigits[bytes[i] >> 4];
		out[2 * i + 1] = kUpperDigits[bytes[i] & 0x0F];
	}
	out[2 * static_cast<size_t>(n)] = '\0';
	return 0;
}

int hex_str_to_bytes(uint8_t *out, const char *text, unsigned int n)
{
	if (!out || !text)
		return -1;
	const uint64_t digits = 2 * static_cast<uint64_t>(n);
	// Text longer than the 2n digits is accepted and its rest ignored.
	if (digits > SIZE_MAX || strnlen(text, static_cast<size_t>(digits)) < digits)
		return -1;
	memset(out, 0, n);
	for (unsigned int i = 0; i < n; ++i) {
		const int high = hex_value(text[2 * static_cast<size_t>(i)]);
		if (high < 0)
			return -1;
		// The high half is stored before the low digit is checked: "1G" fails but leaves 0x10,
		// with zeros after it.
		out[i] = static_cast<uint8_t>(high << 4);
		const int low = hex_value(text[2 * static_cast<size_t>(i) + 1]);
		if (low < 0)
			return -1;
		out[i] = static_cast<uint8_t>(out[i] | low);
	}
	return 0;
}

} // extern "C"
