/* SPDX-License-Identifier: MIT */
// ptzsim's scripts: ptzctl commands for an axis, sleep and idle, run line
// by line in virtual time, each line and the axis's status after it printed.
#ifndef TOOLS_PTZSIM_SCRIPT_H
#define TOOLS_PTZSIM_SCRIPT_H

#include <fstream>
#include <istream>
#include <string>

#include "sim_head.h"

namespace ptzsim {

// Opens the script at path into file, unless path is "-" (standard input).
// False, told on standard error, when it cannot be read.
bool open_script(const std::string &path, std::ifstream &file);

// Runs the script from in; file names it in error messages ("-" for
// standard input). Returns the number of lines that failed.
int run_script(std::istream &in, const std::string &file, Head &head);

} // namespace ptzsim

#endif
