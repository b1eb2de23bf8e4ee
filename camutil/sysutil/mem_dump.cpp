// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

namespace {

// Prints a memory range to standard output as hexadecimal cells beside a character column.
// mem_dump limits the length and walks lines aligned to 16-byte addresses, and dump_line formats
// each one. Cells outside the requested range are blank and their memory is not read.
constexpr unsigned int kBytesPerLine = 16;
constexpr unsigned int kLargestWholeDump = 16384;
constexpr unsigned int kShortenedDump = 4096;

char shown_as(uint8_t byte)
{
	return byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.';
}

// One line starting at line_start; only bytes in [first, last] are read.
void dump_line(uintptr_t line_start, uintptr_t first, uintptr_t last, bool any)
{
	// 48 for the cells, 2 for the middle "- " and 1 for the NUL; the column needs 16, a space and
	// a NUL.
	char cells[kBytesPerLine * 3 + 3];
	char column[kBytesPerLine + 2];
	size_t c = 0, k = 0;
	for (unsigned int i = 0; i < kBytesPerLine; ++i) {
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
	if (len > kLargestWholeDump) {
		printf("\r\nWarning:max segment is 16K, show only first 4K.\r\n");
		len = kShortenedDump;
	}
	const auto first = reinterpret_cast<uintptr_t>(addr);
	const bool any = len > 0;
	// Inclusive, so a range ending at the highest address does not wrap to 0.
	const uintptr_t last = any ? first + len - 1 : first;
	const uintptr_t mask = ~static_cast<uintptr_t>(kBytesPerLine - 1);
	for (uintptr_t line = first & mask; line <= (last & mask); line += kBytesPerLine) {
		dump_line(line, first, last, any);
		// Without this the line address would wrap to 0 and the loop would never end.
		if (line + kBytesPerLine < line)
			break; // the top of the address space
	}
}

} // extern "C"
