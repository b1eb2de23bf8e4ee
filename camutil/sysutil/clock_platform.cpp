// SPDX-License-Identifier: MIT
#include "sysutil/clock_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace camutil::sysutil {

namespace {

int platform_open(const char *path, int flags)
{
	return open(path, flags);
}

int platform_ioctl(int fd, unsigned long request, void *arg)
{
	return ioctl(fd, request, arg);
}

int platform_close(int fd)
{
	return close(fd);
}

// stime is gone from current C libraries; clock_settime is its successor.
int platform_set_clock(time_t seconds)
{
	const timespec now{seconds, 0};
	return clock_settime(CLOCK_REALTIME, &now);
}

// Current C libraries refuse settimeofday with both arguments (EINVAL), so
// the zone goes first on its own and the clock follows. A first zone-only
// call may shift the clock by the zone offset; setting the clock straight
// after makes that harmless. A kernel without the zone record (ENOSYS) still
// gets its clock set.
int platform_set_clock_and_zone(const struct timeval *tv, const struct timezone *tz)
{
	settimeofday(nullptr, tz);
	const timespec now{tv->tv_sec, static_cast<long>(tv->tv_usec) * 1000};
	return clock_settime(CLOCK_REALTIME, &now);
}

constexpr ClockPlatform kRealPlatform = {
	platform_open,
	platform_ioctl,
	platform_close,
	platform_set_clock,
	platform_set_clock_and_zone,
};

const ClockPlatform *active = &kRealPlatform;

constexpr const char *kRtcPaths[] = {"/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"};

} // namespace

const ClockPlatform &clock_platform_current()
{
	return *active;
}

const ClockPlatform *clock_platform_use(const ClockPlatform *platform)
{
	const ClockPlatform *previous = active;
	active = platform ? platform : &kRealPlatform;
	return previous;
}

int rtc_open(int flags)
{
	int fd = -1;
	// Another thread may launch a command while the device is open.
	for (const char *path : kRtcPaths) {
		fd = active->open(path, flags | O_CLOEXEC);
		if (fd >= 0)
			break;
	}
	return fd;
}

} // namespace camutil::sysutil
