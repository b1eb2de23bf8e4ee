// SPDX-License-Identifier: MIT
#include "script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include <ksim/ksim.h>

#include "machine.h"
#include "ptzcmd.h"
#include "ptzstep/uapi/motor_ioctl.h"

namespace ptzsim {
namespace {

// Where a script run is, and how many of its lines failed so far.
struct Place {
	const std::string &file;
	int line;
	int failures;
};

// A failed line, as FILE:LINE: message on standard error.
void fail(Place &at, const std::string &message)
{
	std::fflush(stdout);
	std::fprintf(stderr, "%s:%d: %s\n", at.file == "-" ? "<stdin>" : at.file.c_str(), at.line,
		     message.c_str());
	at.failures++;
}

// The words of a script line, up to a # comment.
std::vector<std::string> split(const std::string &line)
{
	std::istringstream in(line.substr(0, line.find('#')));
	std::vector<std::string> out;
	std::string w;
	while (in >> w)
		out.push_back(w);
	return out;
}

bool rotating(int fd)
{
	motor_status st{};
	return ksim_ioctl(fd, MOTOR_IOC_GET_STATUS, &st) == 0 && st.is_rotating;
}

// The driver takes a posted move at a step of the axis: at once from rest,
// at the next step of a move under way. Until then its status still shows
// the speed and sense of the move before, so the status after a command
// that does not wait is taken at that step.
void await_first_step(const Axis &ax)
{
	const uint64_t before = ax.steps;
	ksim_sleep_ms(0); // what is due at this instant: a start from rest
	// A slow move steps about once a second at the least; the bound only
	// keeps a head whose steps go unseen from hanging the script.
	for (int ms = 0; ax.steps == before && rotating(ax.fd) && ms < 5000; ms++)
		ksim_sleep_ms(1);
}

void run_sleep(const std::vector<std::string> &words, Place &at)
{
	char *end = nullptr;
	long ms;
	if (words.size() != 2)
		fail(at, "sleep takes MS, milliseconds from 0 to 86400000");
	else if ((ms = std::strtol(words[1].c_str(), &end, 10)) < 0 || *end || ms > 86400000)
		fail(at,
		     "sleep: invalid value '" + words[1] + "' (milliseconds from 0 to 86400000)");
	else
		ksim_sleep_ms(unsigned(ms));
}

void run_idle(const std::vector<std::string> &words, Place &at)
{
	if (words.size() != 1)
		fail(at, "idle takes no arguments");
	else
		ksim_wait_idle();
}

// "x COMMAND ..." or "y COMMAND ...": the command's reply unless it is a
// plain "ok", then the axis's status once a move it started has stepped.
void run_axis_command(std::vector<std::string> words, Head &head, Place &at)
{
	int a = words[0] == "x" ? 0 : words[0] == "y" ? 1 : -1;
	if (a < 0)
		return fail(at, "no such axis or command: " + words[0]);
	const Axis &ax = head.axis[a];
	if (!ax.loaded())
		return fail(at, std::string("the ") + ax.name + " axis is not loaded");
	ptzcmd::Command cmd;
	std::string error, out;
	words.erase(words.begin());
	if (!ptzcmd::parse(words, cmd, error))
		return fail(at, error);
	if (cmd.help || cmd.version)
		return fail(at, "--help and --version belong on ptzsim's command line");
	int fd = ax.fd;
	int r = ptzcmd::run(
		cmd, [fd](unsigned c, void *arg) { return ksim_ioctl(fd, c, arg); }, out, error);
	if (r)
		fail(at, error);
	else if (out != "ok\n")
		std::printf("    %s", out.c_str());
	static const std::set<std::string> moves = {"abs", "rel", "limit", "calib", "sweep"};
	if (!r && !cmd.wait && moves.count(cmd.words[0]))
		await_first_step(ax);
	std::printf("    %s: %s", ax.name, status_line(ax).c_str());
}

} // namespace

bool open_script(const std::string &path, std::ifstream &file)
{
	if (path == "-")
		return true;
	file.open(path);
	if (file)
		return true;
	std::fprintf(stderr, "ptzsim: %s: %s\n", path.c_str(), std::strerror(errno));
	return false;
}

int run_script(std::istream &in, const std::string &file, Head &head)
{
	Place at{file, 0, 0};
	for (std::string line; std::getline(in, line);) {
		at.line++;
		auto words = split(line);
		if (words.empty())
			continue;
		std::printf("[%9.3f s] %s\n", ksim_now_ns() / 1e9, line.c_str());
		if (words[0] == "sleep")
			run_sleep(words, at);
		else if (words[0] == "idle")
			run_idle(words, at);
		else
			run_axis_command(words, head, at);
	}
	return at.failures;
}

} // namespace ptzsim
