/* SPDX-License-Identifier: MIT */
// The simulated machine of one ptzsim run: booted, the driver loaded with
// the run's parameters, the axes it registered opened onto the head, and
// all taken down again once the script is over.
#ifndef TOOLS_PTZSIM_MACHINE_H
#define TOOLS_PTZSIM_MACHINE_H

#include <string>

#include "options.h"
#include "sim_head.h"

namespace ptzsim {

// Boots the machine and loads the driver. On failure tells why, with the
// kernel log, on standard error and shuts the machine down.
bool load_driver(const Options &opt);

// Opens each axis the driver registered, takes its lines and end stops into
// the head, places it at its start, prints its info line and starts
// watching its lines. False, told on standard error, for a start outside
// the end stops.
bool attach_axes(const Options &opt, Head &head);

// The driver's status of the axis as ptzctl prints it, or the refusal.
std::string status_line(const Axis &ax);

// Closes the axes, unloads the driver and shuts the machine down.
void take_down(Head &head);

} // namespace ptzsim

#endif
