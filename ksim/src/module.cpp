// SPDX-License-Identifier: MIT
// The module loader: parameters as insmod passes them, init and exit, and the
// module's parameter directory.
#include "internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <ksim/ksim.h>

extern "C" {
// Keeps a table of module parameters and drives load and unload around it. Registration saves the
// value each parameter has at that moment, so it must come before any change. ksim_insmod puts
// those values back, applies its arguments and runs the module's init; ksim_rmmod runs exit and
// restores them again. ksim_param_get and ksim_param_set reach the module's own variables through
// the registered pointers.
struct module __this_module = {"ptzstep", 0};
}

namespace {

struct Param {
	const ksim_param *desc;
	std::vector<unsigned char> builtin; // the value the module was built with
	char *loaded_text = nullptr;        // charp value owned by the loader
};

std::vector<Param> &params()
{
	// Built on first call, so registration also works from static constructors that run before
	// this file's own.
	static std::vector<Param> list;
	return list;
}

std::vector<std::pair<std::string, std::string>> &descriptions()
{
	static std::vector<std::pair<std::string, std::string>> list;
	return list;
}

bool loaded = false;

size_t value_size(ksim_param_type t)
{
	switch (t) {
	case KSIM_PARAM_INT:
		return sizeof(int);
	case KSIM_PARAM_UINT:
		return sizeof(unsigned);
	case KSIM_PARAM_SHORT:
		return sizeof(short);
	case KSIM_PARAM_USHORT:
		return sizeof(unsigned short);
	case KSIM_PARAM_BOOL:
		return sizeof(bool);
	case KSIM_PARAM_CHARP:
		return sizeof(char *);
	}
	return 0;
}

Param *find_param(const char *name, size_t len)
{
	// Comparing the length too keeps a name from matching a longer one it begins. The pointer
	// returned may go stale when another parameter is registered.
	for (Param &p : params())
		if (std::strlen(p.desc->name) == len && std::strncmp(p.desc->name, name, len) == 0)
			return &p;
	return nullptr;
}

// The kernel's integer parsing: base prefixes allowed, the whole text must be
// a number in range.
bool parse_long(const char *text, long long lo, long long hi, long long *out)
{
	// strtoll would give 0 for empty text and stop on the terminator, which the check below
	// accepts.
	if (!*text)
		return false;
	char *end;
	errno = 0;
	// Base 0 reads "0x10" as 16 and "010" as 8.
	long long v = std::strtoll(text, &end, 0);
	if (errno || *end != '\0')
		return false;
	if (v < lo || v > hi)
		return false;
	*out = v;
	return true;
}

void release_text(Param &p)
{
	std::free(p.loaded_text);
	p.loaded_text = nullptr;
}

int set_param(Param &p, const char *value)
{
	long long v;
	void *dst = p.desc->value;
	switch (p.desc->type) {
	case KSIM_PARAM_INT:
		if (!parse_long(value, INT_MIN, INT_MAX, &v))
			return -EINVAL;
		*static_cast<int *>(dst) = int(v);
		return 0;
	case KSIM_PARAM_UINT:
		if (!parse_long(value, 0, UINT_MAX, &v))
			return -EINVAL;
		*static_cast<unsigned *>(dst) = unsigned(v);
		return 0;
	case KSIM_PARAM_SHORT:
		if (!parse_long(value, SHRT_MIN, SHRT_MAX, &v))
			return -EINVAL;
		*static_cast<short *>(dst) = short(v);
		return 0;
	case KSIM_PARAM_USHORT:
		if (!parse_long(value, 0, USHRT_MAX, &v))
			return -EINVAL;
		*static_cast<unsigned short *>(dst) = static_cast<unsigned short>(v);
		return 0;
	case KSIM_PARAM_BOOL:
		if (!std::strcmp(value, "1") || !std::strcmp(value, "y") ||
		    !std::strcmp(value, "Y"))
			*static_cast<bool *>(dst) = true;
		else if (!std::strcmp(value, "0") || !std::strcmp(value, "n") ||
			 !std::strcmp(value, "N"))
			*static_cast<bool *>(dst) = false;
		else
			return -EINVAL;
		return 0;
	case KSIM_PARAM_CHARP: {
		if (std::strlen(value) > 1024)
			return -ENOSPC;
		char *copy = strdup(value);
		if (!copy)
			return -ENOMEM;
		// The old text goes only once the copy exists: a failed strdup leaves the parameter as it
		// was, and value may even be that old text.
		release_text(p);
		p.loaded_text = copy;
		*static_cast<char **>(dst) = copy;
		return 0;
	}
	}
	return -EINVAL;
}

void restore_builtin_values()
{
	for (Param &p : params()) {
		// The variable is overwritten first, so a charp never points at freed text. The saved copy
		// of a charp is the pointer, not the characters.
		std::memcpy(p.desc->value, p.builtin.data(), p.builtin.size());
		release_text(p);
	}
}

// Splits "A=1 B=\"two words\"" into NAME and VALUE pairs as the shell and
// insmod would; a NAME without a value gets an empty one.
int apply_args(const char *args)
{
	const char *s = args ? args : "";
	std::string token;
	while (*s) {
		while (*s == ' ' || *s == '\t' || *s == '\n')
			s++;
		if (!*s)
			break;
		token.clear();
		bool quoted = false;
		// Quotes are dropped and only switch whether blanks end the token: B="two words" becomes
		// B=two words. An unclosed quote runs to the end of the arguments.
		while (*s && (quoted || (*s != ' ' && *s != '\t' && *s != '\n'))) {
			if (*s == '"')
				quoted = !quoted;
			else
				token += *s;
			s++;
		}
		size_t eq = token.find('=');
		std::string name = token.substr(0, eq);
		std::string value = eq == std::string::npos ? "" : token.substr(eq + 1);
		Param *p = find_param(name.c_str(), name.size());
		if (!p) {
			printk("\0014ptzstep: unknown parameter '%s' ignored\n", name.c_str());
			return -ENOENT;
		}
		int r = set_param(*p, value.c_str());
		// Values set by earlier tokens stay in place here; ksim_insmod undoes them.
		if (r) {
			printk("\0013ptzstep: '%s' invalid for parameter '%s'\n", value.c_str(),
			       name.c_str());
			return r;
		}
	}
	return 0;
}

} // namespace

extern "C" {

void ksim_param_register(const struct ksim_param *param)
{
	Param p;
	// Only the pointer is kept, so the descriptor must outlive the table.
	p.desc = param;
	size_t n = value_size(param->type);
	p.builtin.resize(n);
	std::memcpy(p.builtin.data(), param->value, n);
	params().push_back(std::move(p));
}

int ksim_insmod(const char *args)
{
	if (loaded)
		return -EEXIST;
	if (!ksim_module_init)
		return -ENOEXEC;
	// ksim_param_set works without a loaded module too, so values may differ from the built-in
	// ones by now.
	restore_builtin_values();
	int r = apply_args(args);
	if (!r)
		r = ksim_module_init();
	if (r) {
		restore_builtin_values();
		return r;
	}
	loaded = true;
	return 0;
}

int ksim_rmmod(void)
{
	if (!loaded)
		return -ENOENT;
	if (__this_module.refcnt > 0)
		return -EBUSY;
	if (ksim_module_exit)
		ksim_module_exit();
	loaded = false;
	// Comes after exit, which may still read its parameters, because charp text is freed here.
	restore_builtin_values();
	return 0;
}

int ksim_module_loaded(void)
{
	return loaded;
}

// Drops the module without calling its exit, whatever its reference count.
void ksim_reset_module(void)
{
	loaded = false;
	__this_module.refcnt = 0;
	restore_builtin_values();
}

// Returns snprintf's length, so a result of len or more means the text was cut.
int ksim_param_get(const char *name, char *buf, size_t len)
{
	Param *p = find_param(name, std::strlen(name));
	if (!p)
		return -ENOENT;
	const void *v = p->desc->value;
	switch (p->desc->type) {
	case KSIM_PARAM_INT:
		return std::snprintf(buf, len, "%d", *static_cast<const int *>(v));
	case KSIM_PARAM_UINT:
		return std::snprintf(buf, len, "%u", *static_cast<const unsigned *>(v));
	case KSIM_PARAM_SHORT:
		return std::snprintf(buf, len, "%hd", *static_cast<const short *>(v));
	case KSIM_PARAM_USHORT:
		return std::snprintf(buf, len, "%hu", *static_cast<const unsigned short *>(v));
	case KSIM_PARAM_BOOL:
		return std::snprintf(buf, len, "%c", *static_cast<const bool *>(v) ? 'Y' : 'N');
	case KSIM_PARAM_CHARP: {
		const char *s = *static_cast<char *const *>(v);
		return std::snprintf(buf, len, "%s", s ? s : "(null)");
	}
	}
	return -EINVAL;
}

int ksim_param_set(const char *name, const char *value)
{
	Param *p = find_param(name, std::strlen(name));
	if (!p)
		return -ENOENT;
	// 0200 is the owner's write bit, so a parameter of mode 0444 is refused and one of 0644
	// accepted.
	if (!(p->desc->perm & 0200))
		return -EPERM;
	return set_param(*p, value);
}

void ksim_param_describe(const char *name, const char *text)
{
	descriptions().emplace_back(name, text);
}

const char *ksim_param_name(size_t index)
{
	return index < params().size() ? params()[index].desc->name : nullptr;
}

const char *ksim_modinfo(const char *key)
{
	if (!std::strncmp(key, "parm:", 5)) {
		for (const auto &d : descriptions())
			if (d.first == key + 5)
				return d.second.c_str();
		return nullptr;
	}
	// An undefined weak symbol has a null address, so the address is tested before the value is
	// read.
	if (!std::strcmp(key, "license"))
		return &ksim_module_license ? ksim_module_license : nullptr;
	if (!std::strcmp(key, "description"))
		return &ksim_module_description ? ksim_module_description : nullptr;
	return nullptr;
}

} // extern "C"
