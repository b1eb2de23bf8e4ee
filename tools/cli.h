/* SPDX-License-Identifier: MIT */
/*
 * What the tools' command lines share: getopt_long's refusals told in one
 * style, and usage errors on standard error with exit status 2. Every
 * long option takes a value from CLI_LONG up (a short form is a separate
 * letter), so that optopt tells a long option from a short one.
 */
#ifndef TOOLS_CLI_H
#define TOOLS_CLI_H

#include <getopt.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum { CLI_USAGE = 2, CLI_LONG = 256 };

/* "TOOL: message" and where to find help, on standard error; returns 2. */
static inline int cli_usage_error(const char *tool, const char *format, ...)
	__attribute__((format(printf, 2, 3)));
static inline int cli_usage_error(const char *tool, const char *format, ...)
{
	va_list ap;

	fprintf(stderr, "%s: ", tool);
	va_start(ap, format);
	vfprintf(stderr, format, ap);
	va_end(ap);
	fprintf(stderr, "\nTry '%s --help' for more information.\n", tool);
	return CLI_USAGE;
}

/* After getopt_long (optstring starting with ':', opterr 0) returned c,
 * '?' or ':': names the option it refused; returns 2. */
static inline int cli_option_error(const char *tool, int c, char *const argv[],
				   const struct option *options)
{
	const struct option *o;
	const char *typed;
	size_t len;
	int matches = 0;

	for (o = options; o->name; o++)
		if (optopt >= CLI_LONG && o->val == optopt)
			break;
	if (o->name)
		return cli_usage_error(
			tool, c == ':' ? "--%s needs a value" : "--%s takes no value", o->name);
	if (optopt != 0)
		return cli_usage_error(tool, c == ':' ? "-%c needs a value" : "unknown option -%c",
				       optopt);
	/* An unknown or ambiguous long option: getopt_long has just passed it. */
	typed = argv[optind - 1];
	len = strcspn(typed, "=");
	for (o = options; o->name; o++)
		if (len > 2 && strncmp(o->name, typed + 2, len - 2) == 0)
			matches++;
	return cli_usage_error(tool,
			       matches > 1 ? "option %.*s is ambiguous" : "unknown option %.*s",
			       (int)len, typed);
}

#endif
