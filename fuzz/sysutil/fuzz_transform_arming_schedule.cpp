// SPDX-License-Identifier: MIT
// Any 2366 bytes as schedule text: no access outside the text or the table,
// and every stored slot comes from two-digit numbers.
#include <camutil/sysutil.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Exactly the text's size on the heap, so reading past it is caught.
	std::vector<char> text(ARMING_SCHEDULE_TEXT_SIZE, '\0');
	memcpy(text.data(), data, size < text.size() ? size : text.size());

	arming_schedule schedule;
	const int result = transform_arming_schedule(text.data(), &schedule);
	if (result != 0 && result != -1)
		abort();
	for (const auto &row : schedule.day)
		for (const auto &slot : row)
			if (slot.start < -9 * 60 - 9 || slot.start > 99 * 60 + 99 ||
			    slot.end < -9 * 60 - 9 || slot.end > 99 * 60 + 99)
				abort();
	return 0;
}
