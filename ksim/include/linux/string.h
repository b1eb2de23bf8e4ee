/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_STRING_H
#define _KSIM_LINUX_STRING_H
#include <string.h>
#include <linux/types.h>

/* Bounded string copy that terminates dest whenever count is nonzero, and returns the copied
   length or -7 when src does not fit. */
static inline ssize_t strscpy(char *dest, const char *src, size_t count)
{
	size_t len;

	if (!count)
		return -7; /* -E2BIG */
	len = strnlen(src, count);
	/* No terminator within count bytes: with count 4, "abc" fits, while "abcd" is cut to "abc". */
	if (len == count) {
		memcpy(dest, src, count - 1);
		dest[count - 1] = '\0';
		return -7;
	}
	memcpy(dest, src, len + 1);
	return (ssize_t)len;
}
#endif
