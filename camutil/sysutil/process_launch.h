/* SPDX-License-Identifier: MIT */
// Internals of the launcher, reachable by the tests.
#ifndef CAMUTIL_SYSUTIL_PROCESS_LAUNCH_H
#define CAMUTIL_SYSUTIL_PROCESS_LAUNCH_H

namespace camutil::sysutil {

// How close_inherited_descriptors goes about it; tests pick the fallbacks.
enum class CloseWay {
	best,             // close_range (Linux 5.9), else the listing, else the limit
	listing,          // the /proc/self/fd listing, else the limit
	up_to_soft_limit, // one close per number below the soft open-file limit
};

// Closes every descriptor from 3 up: one close_range call where the kernel
// has it, else each descriptor /proc/self/fd lists, else every number below
// the soft open-file limit. For a forked child: system calls only.
void close_inherited_descriptors(CloseWay way = CloseWay::best);

} // namespace camutil::sysutil

#endif
