// SPDX-License-Identifier: MIT
#include <camutil/netcheck.h>

#include <string.h>

// The rules are those of two sscanf formats, "%254[A-Za-z0-9_.-]%254s" over
// the whole text and "%254[^.]%254s" per label, written out by hand so that
// the answer does not depend on the process's locale.
namespace {

constexpr size_t kMaxText = 255; // 256 characters or more always fail
constexpr size_t kMaxScan = 254; // the field width of both formats
constexpr size_t kMaxLabel = 63;

bool name_char(unsigned char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
	       c == '_' || c == '.' || c == '-';
}

// White space as %s skips it in the C locale.
bool blank(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One run of name characters, then nothing but white space.
bool single_word(const unsigned char *text)
{
	size_t run = 0;

	while (run < kMaxScan && text[run] != '\0' && name_char(text[run]))
		++run;
	if (run == 0)
		return false;
	const unsigned char *rest = text + run;
	while (*rest != '\0' && blank(*rest))
		++rest;
	return *rest == '\0';
}

} // namespace

extern "C" int valid_domain(const char *name)
{
	if (name == nullptr)
		return 0;
	const size_t length = strnlen(name, kMaxText + 1);
	if (length > kMaxText)
		return 0;
	const auto *text = reinterpret_cast<const unsigned char *>(name);
	if (!single_word(text))
		return 0;

	// Trailing blanks are not dots, so they belong to the last label.
	size_t offset = 0;
	for (;;) {
		size_t label = 0;
		while (label < kMaxScan && text[offset + label] != '\0' &&
		       text[offset + label] != '.')
			++label;
		if (label == 0 || label > kMaxLabel)
			return 0;
		offset += label + 1;
		if (offset == length)
			return 0;
		if (offset > length)
			return 1;
	}
}
