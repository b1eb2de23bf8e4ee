/* SPDX-License-Identifier: MIT */
// The system calls behind the clock functions, replaceable so that tests can
// check the logic without a device and without touching the host's clock.
#ifndef CAMUTIL_SYSUTIL_CLOCK_PLATFORM_H
#define CAMUTIL_SYSUTIL_CLOCK_PLATFORM_H

#include <sys/time.h>
#include <time.h>

namespace camutil::sysutil {

struct ClockPlatform {
	int (*open)(const char *path, int flags);
	int (*ioctl)(int fd, unsigned long request, void *arg);
	int (*close)(int fd);
	// Sets the system clock to whole seconds.
	int (*set_clock)(time_t seconds);
	// Sets the system clock and the kernel's time-zone record.
	int (*set_clock_and_zone)(const struct timeval *tv, const struct timezone *tz);
};

// The calls in use. clock_platform_use(nullptr) goes back to the real ones;
// it returns the previous table. Not thread-safe: tests switch it while no
// clock function runs.
const ClockPlatform &clock_platform_current();
const ClockPlatform *clock_platform_use(const ClockPlatform *platform);

// Opens "/dev/rtc", else "/dev/rtc0", else "/dev/misc/rtc" with flags and
// close-on-exec; the descriptor of the first that opens, or the last
// attempt's negative result.
int rtc_open(int flags);

// Forgets the registered RTC callbacks; the public interface has no way to,
// but tests need a clean start.
void rtc_time_callback_clear();

} // namespace camutil::sysutil

#endif
