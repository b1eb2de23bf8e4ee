/* SPDX-License-Identifier: MIT */
// Internals of the launcher, reachable by the tests.
#ifndef CAMUTIL_SYSUTIL_PROCESS_LAUNCH_H
#define CAMUTIL_SYSUTIL_PROCESS_LAUNCH_H

namespace camutil::sysutil {

// Closes every descriptor from 3 up to the soft open-file limit, with one
// close_range call where the kernel has it (5.9 and later) unless told not
// to, else one close per descriptor. For a forked child: system calls only.
void close_inherited_descriptors(bool allow_close_range = true);

} // namespace camutil::sysutil

#endif
