// SPDX-License-Identifier: MIT
/* The schedule and callback records keep the layout C callers compile
 * against, and the exported objects are reachable from a C program. */
#include <camutil/sysutil.h>
#include <stddef.h>
#include <stdio.h>

// Compile-time checks pin the sizes and offsets of the public records, so a layout change stops
// the build before anything runs. The program then uses the exported objects straight from C: it
// locks the mutex, reads the shared values at load, changes them through a library call and reads
// them back. The load check has to come before that call, which overwrites the zeros.
_Static_assert(sizeof(arming_period) == 8, "two 32-bit minutes");
_Static_assert(offsetof(arming_period, end) == 4, "start, then end");
_Static_assert(offsetof(arming_schedule, day) == 4, "one leading word");
// The total is 4 + 336 = 340 bytes.
_Static_assert(sizeof(arming_schedule) == 4 + 7 * 6 * 8, "7 rows of 6 slots");
_Static_assert(ARMING_SCHEDULE_TEXT_SIZE == 2366, "seven 338-byte fields");
_Static_assert(offsetof(rtc_time_callback, set) == 0, "set first");
_Static_assert(offsetof(rtc_time_callback, get) == sizeof(void (*)(void)), "get second");
_Static_assert(sizeof(g_rtsp_client_stream_num) == 4, "one 32-bit word");

int main(void)
{
	int failures = 0;

	if (pthread_mutex_lock(&date_mutex) != 0 || pthread_mutex_unlock(&date_mutex) != 0) {
		puts("date_mutex is not usable without initialisation");
		++failures;
	}
	if (g_msg_sync_handler_cb != NULL || g_rtsp_client_stream_num != 0 ||
	    g_rtsp_client_ip_num != 0) {
		puts("shared values are not zero at load");
		++failures;
	}
	set_rtsp_client_stream_info(5, 6);
	if (g_rtsp_client_stream_num != 5 || g_rtsp_client_ip_num != 6) {
		puts("the program and the library see different copies");
		++failures;
	}
	// The exit status is 1 however many checks failed.
	return failures != 0;
}
