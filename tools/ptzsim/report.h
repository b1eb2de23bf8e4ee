/* SPDX-License-Identifier: MIT */
// What a ptzsim run leaves: each axis's end, the samples as CSV and, when
// asked, their plot.
#ifndef TOOLS_PTZSIM_REPORT_H
#define TOOLS_PTZSIM_REPORT_H

#include "options.h"
#include "sim_head.h"

namespace ptzsim {

// Once the head is at rest: each loaded axis's last sample, and a line
// with where it ended, its steps and the driver's status.
void report_ends(Head &head);

// Writes the samples and, if asked, the plot, and prints their paths.
// False, told on standard error, when either fails.
bool write_report(const Options &opt, const Head &head);

} // namespace ptzsim

#endif
