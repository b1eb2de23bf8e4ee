// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "sysutil/clock_platform.h"
#include "base/mutex_guard.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <pthread.h>

#include <atomic>

namespace camutil::sysutil {

namespace {

// Plain word stores: registration takes no lock and happens at start-up.
std::atomic<int (*)(const struct tm *)> rtc_set_callback{nullptr};
std::atomic<int (*)(struct tm *)> rtc_get_callback{nullptr};

// The kernel's rtc_time is the first nine integer fields of struct tm.
rtc_time rtc_from_tm(const struct tm &local)
{
	rtc_time rtc{};
	rtc.tm_sec = local.tm_sec;
	rtc.tm_min = local.tm_min;
	rtc.tm_hour = local.tm_hour;
	rtc.tm_mday = local.tm_mday;
	rtc.tm_mon = local.tm_mon;
	rtc.tm_year = local.tm_year;
	rtc.tm_wday = local.tm_wday;
	rtc.tm_yday = local.tm_yday;
	rtc.tm_isdst = local.tm_isdst;
	return rtc;
}

void tm_from_rtc(const rtc_time &rtc, struct tm *local)
{
	local->tm_sec = rtc.tm_sec;
	local->tm_min = rtc.tm_min;
	local->tm_hour = rtc.tm_hour;
	local->tm_mday = rtc.tm_mday;
	local->tm_mon = rtc.tm_mon;
	local->tm_year = rtc.tm_year;
	local->tm_wday = rtc.tm_wday;
	local->tm_yday = rtc.tm_yday;
	local->tm_isdst = rtc.tm_isdst;
}

} // namespace

void rtc_time_callback_clear()
{
	rtc_set_callback.store(nullptr, std::memory_order_relaxed);
	rtc_get_callback.store(nullptr, std::memory_order_relaxed);
}

} // namespace camutil::sysutil

using namespace camutil::sysutil;

extern "C" {

// Statically initialised: nothing in the library calls an initialiser.
CAMUTIL_API pthread_mutex_t date_mutex = PTHREAD_MUTEX_INITIALIZER;

int kelt_set_time(time_t t)
{
	const ClockPlatform &platform = clock_platform_current();
	camutil::MutexGuard lock(date_mutex);

	if (platform.set_clock(t) != 0)
		return -1;

	// The RTC keeps local wall-clock time.
	struct tm local {};
	localtime_r(&t, &local);
	const int fd = rtc_open(O_WRONLY);
	if (fd >= 0) {
		rtc_time rtc = rtc_from_tm(local);
		rtc.tm_isdst = 0;
		const int result = platform.ioctl(fd, RTC_SET_TIME, &rtc);
		platform.close(fd);
		return result < 0 ? -1 : 0;
	}
	if (auto set = rtc_set_callback.load(std::memory_order_relaxed))
		set(&local);
	return 0;
}

int kelt_hwclock_s(void)
{
	const ClockPlatform &platform = clock_platform_current();
	camutil::MutexGuard lock(date_mutex);

	struct tm local {};
	// The zone is taken now, before mktime below; tzset first so that a
	// process that has not converted a local time yet does not pass 0.
	tzset();
	struct timezone zone {};
	zone.tz_minuteswest = static_cast<int>(timezone / 60);
	zone.tz_dsttime = 0;

	const int fd = rtc_open(O_RDONLY);
	if (fd >= 0) {
		rtc_time rtc{};
		const int result = platform.ioctl(fd, RTC_RD_TIME, &rtc);
		platform.close(fd);
		if (result < 0)
			return -1;
		tm_from_rtc(rtc, &local);
	} else {
		// No device and no working stand-in is no failure: the clock stays.
		auto get = rtc_get_callback.load(std::memory_order_relaxed);
		if (!get || get(&local) != 0)
			return 0;
	}

	// A time that does not convert changes nothing, not even the zone. -1
	// is also a valid second, so the sign of success is mktime filling in
	// the weekday.
	local.tm_isdst = -1;
	local.tm_wday = -1;
	const time_t seconds = mktime(&local);
	if (local.tm_wday < 0)
		return -1;
	const timeval now{seconds, 0};
	return platform.set_clock_and_zone(&now, &zone) == 0 ? 0 : -1;
}

int kelt_rtc_time_callback_init(const rtc_time_callback *cb)
{
	if (!cb || !cb->set || !cb->get)
		return -1;
	rtc_set_callback.store(cb->set, std::memory_order_relaxed);
	rtc_get_callback.store(cb->get, std::memory_order_relaxed);
	return 0;
}

} // extern "C"
