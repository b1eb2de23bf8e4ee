// SPDX-License-Identifier: MIT
// The kernel log: printk lines with their level and time.
#include "devices.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace ksim;

namespace {

// Formats kernel messages into a fixed buffer, cuts them at newlines and stores each piece in
// dev_state with its level and the virtual time. Readers fetch the pieces by index. Reading the
// time takes the scheduler's lock, so code holding that lock must not print.
void add_log_line(int level, const char *text, size_t len, bool terminated)
{
	dev_state->log.push_back(LogLine{level, std::string(text, len), ksim_now_ns(), terminated});
	if (dev_state->echo) {
		if (level == KSIM_LOG_DEFAULT)
			std::fprintf(stderr, "<d>%.*s\n", int(len), text);
		else
			std::fprintf(stderr, "<%d>%.*s\n", level, int(len), text);
	}
}

} // namespace

extern "C" {

int ksim_vprintk(const char *fmt, va_list args)
{
	char buf[1024];
	int level = KSIM_LOG_DEFAULT;
	// A \001 and a digit set the level: "\0014text" logs "text" at level 4. Another character is
	// skipped and leaves the default.
	if (fmt[0] == '\001' && fmt[1]) {
		if (fmt[1] >= '0' && fmt[1] <= '7')
			level = fmt[1] - '0';
		fmt += 2;
	}
	int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
	if (n < 0)
		return n;
	// n counts the whole text even when buf held only 1023 bytes of it.
	size_t len = std::min(size_t(n), sizeof(buf) - 1);
	const char *p = buf;
	const char *end = buf + len;
	while (p < end) {
		const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
		if (!nl) {
			add_log_line(level, p, size_t(end - p), false);
			break;
		}
		add_log_line(level, p, size_t(nl - p), true);
		p = nl + 1;
	}
	return n;
}

int printk(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int n = ksim_vprintk(fmt, args);
	va_end(args);
	return n;
}

size_t ksim_log_count(void)
{
	return dev_state->log.size();
}

int ksim_log_get(size_t index, struct ksim_log_line *out)
{
	if (index >= dev_state->log.size())
		return -1;
	const LogLine &l = dev_state->log[index];
	out->level = l.level;
	// Borrowed from the entry, so the pointer dies with ksim_log_clear.
	out->text = l.text.c_str();
	out->time_ns = l.time_ns;
	out->terminated = l.terminated;
	return 0;
}

void ksim_log_clear(void)
{
	dev_state->log.clear();
}

void ksim_log_echo(int on)
{
	dev_state->echo = on != 0;
}

} // extern "C"
