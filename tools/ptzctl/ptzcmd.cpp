// SPDX-License-Identifier: MIT
#include "ptzcmd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ptzstep/uapi/motor_ioctl.h"

namespace ptzcmd {

const char *const usage =
	"commands:\n"
	"  info                geometry of the motor\n"
	"  status              position (and angle), speed and motion flags\n"
	"  abs POS             move to position POS (half-steps)\n"
	"  rel STEPS           move by STEPS from the current position\n"
	"  limit DIR           move to the upper (DIR > 0) or lower end of the range\n"
	"  stop                decelerating stop\n"
	"  calib DIR           find the end stop in direction DIR and stay there\n"
	"  sweep DIR           find the end stop in direction DIR, then cross to the other\n"
	"  set-limit MIN MAX   soft limits (equal values reset them)\n"
	"  dump                write the driver's state to the kernel log\n"
	"  runtime             milliseconds spent moving since load\n"
	"options of a command:\n"
	"  --speed S           speed in tenths of a degree per second (default max_speed)\n"
	"  --wait              return when the move or calibration is over\n"
	"  --phy               use the mechanical range instead of the soft limits\n"
	"  --no-clamp          relative moves are not clamped to the range\n";

namespace {

bool to_int(const std::string &s, long lo, long hi, long &out)
{
	if (s.empty())
		return false;
	char *end;
	errno = 0;
	long v = std::strtol(s.c_str(), &end, 0);
	if (errno || *end || v < lo || v > hi)
		return false;
	out = v;
	return true;
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
	char buf[512];
	va_list ap;
	va_start(ap, f);
	std::vsnprintf(buf, sizeof(buf), f, ap);
	va_end(ap);
	return buf;
}

// Angle of a position, from the info reply: position 0 is step0_angle and
// max_steps spans angle_range degrees, in the sense forward_direction gives.
double angle_of(const motor_info &i, int pos)
{
	if (!i.max_steps)
		return i.step0_angle;
	double per_step = double(i.angle_range) / i.max_steps;
	return i.step0_angle + (i.forward_direction == 1 ? 1 : -1) * per_step * pos;
}

} // namespace

// The errors an open or one of the six commands can give; a table rather
// than strerrorname_np, which older C libraries on cameras lack.
static const char *errno_name(int err)
{
	static const struct {
		int err;
		const char *name;
	} names[] = {
		{EPERM, "EPERM"},     {ENOENT, "ENOENT"},   {EINTR, "EINTR"},   {EIO, "EIO"},
		{ENXIO, "ENXIO"},     {EBADF, "EBADF"},     {EAGAIN, "EAGAIN"}, {ENOMEM, "ENOMEM"},
		{EACCES, "EACCES"},   {EFAULT, "EFAULT"},   {EBUSY, "EBUSY"},   {ENODEV, "ENODEV"},
		{ENOTDIR, "ENOTDIR"}, {EISDIR, "EISDIR"},   {EINVAL, "EINVAL"}, {ENOTTY, "ENOTTY"},
		{ENOSPC, "ENOSPC"},   {ENOEXEC, "ENOEXEC"}, {EEXIST, "EEXIST"},
	};
	for (const auto &n : names)
		if (n.err == err)
			return n.name;
	return nullptr;
}

std::string errno_text(int err)
{
	if (err < 0)
		err = -err;
	const char *name = errno_name(err);
	if (!name)
		return fmt("%s (errno %d)", std::strerror(err), err);
	return fmt("%s (%s)", std::strerror(err), name);
}

namespace {

// flag: the switch an option without a value sets.
struct OptionSpec {
	const char *name;
	bool takes_value;
	bool Command::*flag;
};

const OptionSpec kOptions[] = {
	{"device", true, nullptr},
	{"speed", true, nullptr},
	{"wait", false, &Command::wait},
	{"phy", false, &Command::phy},
	{"no-clamp", false, &Command::no_clamp},
	{"help", false, &Command::help},
	{"version", false, &Command::version},
};

// The option a "--name" or "--name=value" word names: exact, else the one
// it is a prefix of. Null with a message if none or several.
const OptionSpec *find_option(const std::string &name, std::string &error)
{
	const OptionSpec *found = nullptr;
	int prefixed = 0;
	for (const auto &o : kOptions) {
		if (name == o.name)
			return &o;
		if (std::strncmp(o.name, name.c_str(), name.size()) == 0) {
			found = &o;
			prefixed++;
		}
	}
	if (prefixed == 1 && !name.empty())
		return found;
	error = prefixed > 1 && !name.empty() ? "option --" + name + " is ambiguous"
					      : "unknown option --" + name;
	return nullptr;
}

// Takes the option args[i] names ("--name" or "--name=value"), and its
// value from the next word when it wants one and has no "=".
bool read_option(const std::vector<std::string> &args, size_t &i, Command &out, std::string &error)
{
	const std::string &a = args[i];
	size_t eq = a.find('=');
	const auto *o = find_option(a.substr(2, eq == std::string::npos ? eq : eq - 2), error);
	if (!o)
		return false;
	const std::string name = std::string("--") + o->name;
	if (!o->takes_value && eq != std::string::npos) {
		error = name + " takes no value";
		return false;
	}
	std::string value;
	if (eq != std::string::npos) {
		value = a.substr(eq + 1);
	} else if (o->takes_value) {
		if (i + 1 >= args.size()) {
			error = name + " needs a value";
			return false;
		}
		value = args[++i];
	}
	if (o->flag) {
		out.*o->flag = true;
		return true;
	}
	long n;
	if (!std::strcmp(o->name, "device")) {
		out.device = value;
	} else if (!to_int(value, 0, 65535, n)) {
		error = "--speed: invalid value '" + value + "' (a number from 0 to 65535)";
		return false;
	} else {
		out.speed = int(n);
	}
	return true;
}

// What a command works with: the motor's info is asked for first, for every
// command, as angles and the default speed come from it.
struct Request {
	const Command &cmd;
	const motor_info &info;
	const Ioctl &ioctl;

	int number(size_t k) const { return int(std::strtol(cmd.words[k].c_str(), nullptr, 0)); }
};

// Each command: 0 with the reply in out, or the negative errno of the
// request the driver refused.
long show_info(const Request &req, std::string &out)
{
	const motor_info &info = req.info;
	out = fmt("max_steps:%d angle_range:%d step0_angle:%d forward_direction:%d "
		  "phy_min_steps:%d phy_max_steps:%d max_speed:%u\n"
		  "user range %.1f..%.1f deg, end stops at %.1f and %.1f deg, "
		  "max speed %.1f deg/s\n",
		  info.max_steps, info.angle_range, info.step0_angle, info.forward_direction,
		  info.phy_min_steps, info.phy_max_steps, info.max_speed, angle_of(info, 0),
		  angle_of(info, info.max_steps), angle_of(info, info.phy_min_steps),
		  angle_of(info, info.phy_max_steps), info.max_speed / 10.0);
	return 0;
}

long show_status(const Request &req, std::string &out)
{
	motor_status s{};
	if (long r = req.ioctl(MOTOR_IOC_GET_STATUS, &s))
		return r;
	out = fmt("position:%d (%.1f deg) speed:%d rotating:%d calibrating:%d direction:%d\n",
		  s.steps, angle_of(req.info, s.steps), s.speed, s.is_rotating, s.is_calibrating,
		  s.direction);
	return 0;
}

long show_runtime(const Request &req, std::string &out)
{
	motor_run_time rt{};
	if (long r = req.ioctl(MOTOR_IOC_GET_RUN_TIME, &rt))
		return r;
	out = fmt("run_time_ms:%llu\n", static_cast<unsigned long long>(rt.run_time_ms));
	return 0;
}

long dump_state(const Request &req, std::string &out)
{
	if (long r = req.ioctl(MOTOR_IOC_DUMP, nullptr))
		return r;
	out = "dump written to the kernel log\n";
	return 0;
}

long set_limit(const Request &req, std::string &out)
{
	motor_limit l{};
	l.limit_min = static_cast<__s16>(req.number(1));
	l.limit_max = static_cast<__s16>(req.number(2));
	if (long r = req.ioctl(MOTOR_IOC_SET_LIMIT, &l))
		return r;
	out = "ok\n";
	return 0;
}

// An action of type Type, with the command's flags and speed (the motor's
// highest unless given) and its argument, if it has one, as the value.
template <int Type>
long act(const Request &req, std::string &out)
{
	const Command &cmd = req.cmd;
	motor_action a{};
	a.type = Type;
	a.flags = (cmd.wait ? MOTOR_FLAG_WAIT : 0) | (cmd.phy ? MOTOR_FLAG_PHY : 0) |
		  (cmd.no_clamp ? MOTOR_FLAG_NO_CLAMP : 0);
	a.speed = static_cast<__u16>(cmd.speed < 0 ? req.info.max_speed : cmd.speed);
	if (cmd.words.size() > 1)
		a.value = static_cast<__s16>(req.number(1));
	if (long r = req.ioctl(MOTOR_IOC_ACTION, &a))
		return r;
	out = "ok\n";
	return 0;
}

// The command words: how many numbers each takes, and what carries it out.
// A word not here is no command, for parse and run alike.
struct Word {
	const char *name;
	int args;
	long (*carry_out)(const Request &req, std::string &out);
};

const Word kWords[] = {
	{"info", 0, show_info},
	{"status", 0, show_status},
	{"abs", 1, act<MOTOR_ACTION_ABS>},
	{"rel", 1, act<MOTOR_ACTION_REL>},
	{"limit", 1, act<MOTOR_ACTION_TO_LIMIT>},
	{"stop", 0, act<MOTOR_ACTION_STOP>},
	{"calib", 1, act<MOTOR_ACTION_CALIB>},
	{"sweep", 1, act<MOTOR_ACTION_CALIB_SWEEP>},
	{"set-limit", 2, set_limit},
	{"dump", 0, dump_state},
	{"runtime", 0, show_runtime},
};

// The table's row for the words (a command and its arguments), or null with
// a message when the command is unknown or its arguments do not fit it.
const Word *check_words(const std::vector<std::string> &words, std::string &error)
{
	if (words.empty()) {
		error = "no command";
		return nullptr;
	}
	const Word *w = nullptr;
	for (const Word &candidate : kWords)
		if (words[0] == candidate.name)
			w = &candidate;
	if (!w) {
		error = "unknown command " + words[0];
		return nullptr;
	}
	if (int(words.size()) - 1 != w->args) {
		error = fmt("%s takes %d argument%s", w->name, w->args, w->args == 1 ? "" : "s");
		return nullptr;
	}
	for (size_t k = 1; k < words.size(); k++) {
		long n;
		if (!to_int(words[k], -32768, 32767, n)) {
			error = words[0] + ": '" + words[k] +
				"' is not a number from -32768 to 32767";
			return nullptr;
		}
	}
	return w;
}

} // namespace

bool parse(const std::vector<std::string> &args, Command &out, std::string &error)
{
	bool options_over = false;
	for (size_t i = 0; i < args.size(); i++) {
		const std::string &a = args[i];
		if (options_over || a.size() < 2 || a[0] != '-' ||
		    std::isdigit((unsigned char)a[1])) {
			out.words.push_back(a);
			continue;
		}
		if (a == "--") {
			options_over = true;
			continue;
		}
		if (a == "-h") {
			out.help = true;
			return true;
		}
		if (a[1] != '-') {
			error = "unknown option " + a.substr(0, 2);
			return false;
		}
		if (!read_option(args, i, out, error))
			return false;
		// As getopt_long callers do, help and version end the parse.
		if (out.help || out.version)
			return true;
	}
	return check_words(out.words, error) != nullptr;
}

namespace {

// Why the driver refused an absolute target, where the geometry shows it: a
// position outside the end stops (--phy) or the user range. Inside the user
// range an unwaited move is refused only by the soft limits, which no request
// reads back; a waited one may also have failed on its lines, so nothing is
// said then.
std::string refused_position(const Command &cmd, const motor_info &info)
{
	const long pos = std::strtol(cmd.words[1].c_str(), nullptr, 0);
	if (cmd.phy) {
		if (pos >= info.phy_min_steps && pos <= info.phy_max_steps)
			return "";
		return fmt("position %ld is outside the end stops %d..%d", pos, info.phy_min_steps,
			   info.phy_max_steps);
	}
	const int lo = std::min(0, int(info.max_steps)), hi = std::max(0, int(info.max_steps));
	if (pos < lo || pos > hi)
		return fmt("position %ld is outside the user range %d..%d", pos, lo, hi);
	return cmd.wait ? "" : fmt("position %ld is outside the soft limits", pos);
}

} // namespace

int run(const Command &cmd, const Ioctl &ioctl, std::string &out, std::string &error)
{
	const Word *w = check_words(cmd.words, error);
	if (!w)
		return -EINVAL;
	motor_info info{};
	long r = ioctl(MOTOR_IOC_GET_INFO, &info);
	if (!r)
		r = w->carry_out(Request{cmd, info, ioctl}, out);
	if (!r)
		return 0;
	error = cmd.words[0] + ": ";
	if (r == -EINVAL && cmd.words[0] == "abs") {
		const std::string why = refused_position(cmd, info);
		if (!why.empty())
			error += why + ": ";
	}
	error += errno_text(int(r));
	return int(r);
}

} // namespace ptzcmd
