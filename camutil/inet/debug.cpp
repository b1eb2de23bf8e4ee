// SPDX-License-Identifier: MIT
#include <camutil/inet.h>

#include <cstdarg>
#include <cstdio>

extern "C" int inetd_debug(const char *func, int line, const char *fmt, ...)
{
	if (!func || !fmt)
		return -1;

	// 499 bytes of room: at most 498 characters and the terminator.
	char text[500] = {};
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text) - 1, fmt, args);
	va_end(args);
	printf("[%s()]:[%d]:%s", func, line, text);
	return 0;
}
