// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

namespace {

constexpr unsigned int bytes_per_line = 16;
constexpr unsigned int largest_whole_dump = 16384;
constexpr unsigned int shortened_dump = 4096;

char shown_as(uint8_t byte)
{
	return byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.';
}

// One line starting at line_start; only bytes in [first, last] are read.
void dump_line(uintptr_t line_start, uintptr_t first, uintptr_t last, bool any)
{
	char cells[bytes_per_line * 3 + 3];
	char column[bytes_per_line + 2];
	size_t c = 0, k = 0;
	for (unsigned int i = 0; i < bytes_per_line; ++i) {
		const uintptr_t at = line_start + i;
		if (any && at >= first && at <= last) {
			const uint8_t byte = *reinterpret_cast<const uint8_t *>(at);
			snprintf(cells + c, 4, "%02X ", byte);
			column[k++] = shown_as(byte);
		} else {
			cells[c] = cells[c + 1] = cells[c + 2] = ' ';
			column[k++] = ' ';
		}
		c += 3;
		if (i == 7) {
			cells[c++] = '-';
			cells[c++] = ' ';
			column[k++] = ' ';
		}
	}
	cells[c] = '\0';
	column[k] = '\0';
	printf("%08" PRIXPTR ":  %s\t  %s\n", line_start, cells, column);
}

} // namespace

extern "C" {

void mem_dump(const void *addr, unsigned int len)
{
	if (len > largest_whole_dump) {
		printf("\r\nWarning:max segment is 16K, show only first 4K.\r\n");
		len = shortened_dump;
	}
	const auto first = reinterpret_cast<uintptr_t>(addr);
	const bool any = len > 0;
	const uintptr_t last = any ? first + len - 1 : first;
	const uintptr_t mask = ~static_cast<uintptr_t>(bytes_per_line - 1);
	for (uintptr_t line = first & mask; line <= (last & mask); line += bytes_per_line) {
		dump_line(line, first, last, any);
		if (line + bytes_per_line < line)
			break; // the top of the address space
	}
}

} // extern "C"
