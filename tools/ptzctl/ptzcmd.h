/* SPDX-License-Identifier: MIT */
// The command language of ptzctl, shared with ptzsim: parse a command line
// into a request, carry it out through an ioctl function, print the reply.
#ifndef TOOLS_PTZCTL_PTZCMD_H
#define TOOLS_PTZCTL_PTZCMD_H

#include <functional>
#include <string>
#include <vector>

namespace ptzcmd {

struct Command {
	std::string device = "/dev/x-motor";
	int speed = -1; // tenths of a degree per second; -1: the motor's max_speed
	bool wait = false;
	bool phy = false;
	bool no_clamp = false;
	bool help = false;              // -h/--help or --version came first: the rest is
	bool version = false;           // not looked at, words may be empty
	std::vector<std::string> words; // command and its arguments
};

// Parses options and the command words as getopt_long would (--opt value,
// --opt=value, unique prefixes, "--" ends the options), except that a word
// like -5 is a number, not an option. False with a message on error.
bool parse(const std::vector<std::string> &args, Command &out, std::string &error);

// Issues one ioctl request; returns 0 or a negative errno.
using Ioctl = std::function<long(unsigned int cmd, void *arg)>;

// Carries out a parsed command; the reply goes to out (one or more lines),
// a refusal to error ("abs: Invalid argument (EINVAL)"; a refused absolute
// target also says why, where the motor's geometry shows it). Returns 0 or the
// negative errno of the refused request. Words parse would refuse reach no
// request: -EINVAL, with parse's message.
int run(const Command &cmd, const Ioctl &ioctl, std::string &out, std::string &error);

// "Invalid argument (EINVAL)" for -EINVAL or EINVAL.
std::string errno_text(int err);

// The commands and the options of a move, for a tool's --help.
extern const char *const usage;

} // namespace ptzcmd

#endif
