/* SPDX-License-Identifier: MIT */
// Internals of the arming schedule, reachable by the tests.
#ifndef CAMUTIL_SYSUTIL_ARMING_SCHEDULE_H
#define CAMUTIL_SYSUTIL_ARMING_SCHEDULE_H

#include <camutil/sysutil.h>

#include <time.h>

namespace camutil::sysutil {

// Fills up to six slots from one NUL-terminated day text. 1, or 0 (with a
// message) at a malformed period; slots before it stay filled.
int parse_rec_plan_section(arming_period *slots, const char *day_text);

// The check for a given local time, so the tests need no clock.
int arming_state_at(const arming_schedule *schedule, const struct tm &local, int32_t *remain);

} // namespace camutil::sysutil

#endif
