/* SPDX-License-Identifier: MIT */
/**
 * @file
 * Schedules, geometry and system utilities: the weekly arming schedule,
 * region conversions for a turned picture, the system and hardware clocks,
 * a shell-command launcher, page-cache control, byte/CRC/hex helpers, and
 * three process-wide shared values.
 *
 * Everything here is a plain call on caller-owned buffers: nothing keeps a
 * pointer to a caller's buffer and nothing allocates. Any thread may call
 * these functions; the clock functions serialise on date_mutex, the rest
 * keep no state. Diagnostics go to standard output with printf.
 */
#ifndef CAMUTIL_SYSUTIL_H
#define CAMUTIL_SYSUTIL_H

#include <pthread.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>
#include <camutil/api.h>

CAMUTIL_BEGIN_DECLS

/** @name Arming schedule */
/** @{ */

/** Schedule text: seven NUL-terminated day fields of this many bytes each,
 * Monday first. Each quoted "HHMM-HHMM" in a field is one period. */
#define ARMING_DAY_FIELD_SIZE     338
/** The whole schedule text: the seven day fields. */
#define ARMING_SCHEDULE_TEXT_SIZE (7 * ARMING_DAY_FIELD_SIZE)
/** Periods kept per day; later ones are not taken. */
#define ARMING_PERIODS_PER_DAY    6

/** Minutes after local midnight; armed for start <= m < end. 0/0 is empty. */
typedef struct arming_period {
	int32_t start; /**< first armed minute */
	int32_t end;   /**< first minute no longer armed */
} arming_period;

/** A parsed weekly schedule. */
typedef struct arming_schedule {
	int32_t reserved; /**< cleared by the parser, read by nobody */
	/** Rows indexed by tm_wday: 0 Sunday ... 6 Saturday. */
	arming_period day[7][ARMING_PERIODS_PER_DAY];
} arming_schedule;

/** Parses ARMING_SCHEDULE_TEXT_SIZE bytes of text into *schedule (cleared
 * first). Each field is read only up to its NUL or its end. 0, or -1 for a
 * null argument (schedule untouched) or a malformed period (rows before it
 * stay filled). At most 6 periods per day are taken. */
CAMUTIL_API int transform_arming_schedule(const char *text, arming_schedule *schedule);
/** 1 if the current local minute lies in a period of today's row, else 0
 * (also for a null schedule). */
CAMUTIL_API int check_arming_schedule(const arming_schedule *schedule);
/** As check_arming_schedule; if remain is not null, stores the seconds until
 * the answer can next change: to the end of the first matching period, or
 * to the next later start today, or to midnight. */
CAMUTIL_API int check_arming_schedule_remain(const arming_schedule *schedule, int32_t *remain);

/** @} */

/**
 * @name Region geometry
 * Coordinates in 1/10000 of the picture's width or height, y downward.
 * Turn type 0: clockwise quarter turn, 1: counter-clockwise, 2: half turn;
 * a non-zero inverse undoes the turn; any other type changes nothing.
 */
/** @{ */

/** Most points rotate_points turns. */
#define REGION_MAX_POINTS 16

/** 1 if low <= value <= high, else 0. */
CAMUTIL_API int integer_in_range(int32_t value, int32_t low, int32_t high);
/** 1 if all eight coordinates lie in 0..10000, else 0. */
CAMUTIL_API int is_valid_quadrangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
				    int32_t y3, int32_t x4, int32_t y4);
/** Turns one rectangle (top-left corner and size) in place. 0, or -1 if a
 * pointer is null (nothing written). No clamping. */
CAMUTIL_API int rotate_xy_width_height(int type, int32_t *x, int32_t *y, int32_t *w, int32_t *h,
				       int inverse);
/** Turns the first count points in place (count 1..16, capacity >= count).
 * 0, or -1 for null arrays or a bad count or capacity. */
CAMUTIL_API int rotate_points(int type, int32_t *x, int32_t *y, int capacity, int count,
			      int inverse);

/** @} */

/**
 * @name System clock and RTC
 * The RTC holds local wall-clock time. The RTC devices tried, in order, are
 * "/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"; the first that opens is used.
 */
/** @{ */

/** Serialises every clock change; outside code may take it too, but must not
 * call kelt_set_time or kelt_hwclock_s while holding it (not recursive). */
CAMUTIL_API extern pthread_mutex_t date_mutex;

/** Stand-in for boards without a kernel RTC device. Both run under
 * date_mutex and must not call the clock functions. */
typedef struct rtc_time_callback {
	/** Store this local time in the external clock; the result is ignored. */
	int (*set)(const struct tm *local);
	/** Fill the zeroed *local with the external clock's local time; 0 on
	 * success, anything else on failure. */
	int (*get)(struct tm *local);
} rtc_time_callback;

/** Sets the system clock to t (whole seconds) and writes the local time to
 * the RTC (or to the set callback when no device opens). 0, or -1 if the
 * clock could not be set or the device refused the write. */
CAMUTIL_API int kelt_set_time(time_t t);
/**
 * Sets the system clock and the kernel's time zone from the RTC (or the get
 * callback when no device opens). 0, also when there is no source at all
 * (clock untouched); -1 if the device refused the read, the time read does
 * not convert to seconds (then nothing is changed, the zone neither), or the
 * clock could not be set.
 */
CAMUTIL_API int kelt_hwclock_s(void);
/** Registers (copies) both callbacks. 0, or -1 if cb or either pointer is
 * null (earlier registration kept). Takes no lock: register at start-up. */
CAMUTIL_API int kelt_rtc_time_callback_init(const rtc_time_callback *cb);

/** @} */

/** @name Process launch and file cache */
/** @{ */

/** Runs command with "/bin/sh -c" and waits for it; the child gets only
 * descriptors 0-2. SIGINT and SIGQUIT are ignored and SIGCHLD is blocked in
 * the calling thread during the wait, then put back. 0 once the child has
 * ended (its exit status is not reported), -1 if no child could be made. */
CAMUTIL_API int kelt_system(const char *command);
/** fdatasync(fd): 0, or -1 with errno set. */
CAMUTIL_API int sync_file_cache(int fd);
/** Drops the cached pages of the byte range (flushing first if sync_first).
 * 0 and nothing done for length <= 0 or fd < 0; -1 if the flush or the
 * advice fails. */
CAMUTIL_API int drop_file_cache_range(int fd, off_t offset, off_t length, int sync_first);
/** drop_file_cache_range over the whole file; -1 for fd < 0 or failed fstat. */
CAMUTIL_API int drop_file_cache(int fd, int sync_first);

/** @} */

/** @name Byte and text utilities */
/** @{ */

/** Prints a hex and character dump of len bytes at addr, in 16-byte lines
 * aligned to 16. Over 16384 bytes only the first 4096 are shown. */
CAMUTIL_API void mem_dump(const void *addr, unsigned int len);
/** Internet checksum (RFC 1071) of native 16-bit words; store the result in
 * native order to put it into a packet. 0xFFFF for len 0. */
CAMUTIL_API uint16_t checksum(const void *data, unsigned int len);
/** CRC-16/ARC; 0 for null data or len <= 0. */
CAMUTIL_API uint16_t crc16(const void *data, int len);
/** CRC-16/ARC of first then second as one buffer; 0 if either is null or
 * has len <= 0. */
CAMUTIL_API uint16_t crc16_second(const void *first, int first_len, const void *second,
				  int second_len);
/** CRC-8, polynomial 0x31, not reflected, init 0; 0 for null data or len <= 0. */
CAMUTIL_API uint8_t crc8(const void *data, int len);
/** Reads six hex byte pairs, each optionally preceded by one '-', into out
 * (6 bytes); trailing text ignored. 0, or -1 for null arguments or a bad
 * digit (bytes read before it stay written). */
CAMUTIL_API int mac_to_hex(const char *text, uint8_t *out);
/** Writes "XX-XX-XX-XX-XX-XX" (uppercase) into out. 0, or -1 for null
 * arguments or size < 18. */
CAMUTIL_API int hex_to_mac(char *out, int size, const uint8_t *mac);
/** Writes the n bytes as 2n uppercase hex digits and a NUL. 0, or -1 for null
 * arguments or a buffer smaller than 2n + 1. */
CAMUTIL_API int bytes_to_hex_str(const uint8_t *bytes, unsigned int n, char *out,
				 unsigned int size);
/** Reads n bytes from the first 2n hex digits of text. 0, or -1 for null
 * arguments, text shorter than 2n, or a bad digit (out is cleared first and
 * keeps what was converted before it). */
CAMUTIL_API int hex_str_to_bytes(uint8_t *out, const char *text, unsigned int n);
/** Cuts text to at most limit bytes without splitting a UTF-8 character;
 * returns the new length. */
CAMUTIL_API unsigned int utf8_truncate(char *text, unsigned int limit);
/** value in network byte order (big-endian). */
CAMUTIL_API uint64_t htonll(uint64_t value);
/** value, in network byte order, in host order. */
CAMUTIL_API uint64_t ntohll(uint64_t value);

/** @} */

/**
 * @name Shared process state
 * Published by one component, read by another; the library only stores
 * them. Each is one word, read and written whole, without a lock.
 */
/** @{ */

/** The handler's real form is agreed between the components using it. */
typedef void (*msg_sync_handler_fn)(void);

/** The message-sync handler one component publishes; null if none. */
CAMUTIL_API extern msg_sync_handler_fn g_msg_sync_handler_cb;
/** The number of RTSP client streams last published. */
CAMUTIL_API extern int32_t g_rtsp_client_stream_num;
/** The number of RTSP client addresses last published. */
CAMUTIL_API extern int32_t g_rtsp_client_ip_num;

/** Publishes the message-sync handler; null clears it. */
CAMUTIL_API void set_msg_sync_handler_cb(msg_sync_handler_fn callback);
/** The message-sync handler last published, or null. */
CAMUTIL_API msg_sync_handler_fn get_msg_sync_handler_cb(void);
/** Stores the stream count, then the IP count (not atomically together). */
CAMUTIL_API void set_rtsp_client_stream_info(int32_t stream_num, int32_t ip_num);
/** g_rtsp_client_stream_num. */
CAMUTIL_API int32_t get_rtsp_client_stream_num(void);
/** g_rtsp_client_ip_num. */
CAMUTIL_API int32_t get_rtsp_client_ip_num(void);

/** @} */

CAMUTIL_END_DECLS

#endif
