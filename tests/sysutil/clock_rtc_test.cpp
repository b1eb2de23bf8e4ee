// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "sysutil/clock_platform.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/rtc.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

using camutil::sysutil::clock_platform_use;
using camutil::sysutil::ClockPlatform;
using camutil::sysutil::rtc_time_callback_clear;

namespace {

// Everything the clock functions do to the platform goes through this fake;
// nothing reaches a device or the host's clock.
struct FakePlatform {
	// Paths that can be opened; any other fails with ENOENT.
	std::set<std::string> present;
	std::vector<std::string> opened; // every attempt, in order
	std::vector<int> open_flags;
	// Goes up with each successful open and down with each close, so anything but 0 after a test
	// is a leaked or doubly closed device.
	int open_descriptors = 0;
	bool reject_request = false;
	bool clock_refuses = false;
	std::vector<unsigned long> requests;
	rtc_time written{};
	rtc_time to_read{};
	std::vector<time_t> clock_sets;
	// The fake adds to this list and to zones in the same call, so equal indexes belong together.
	std::vector<timeval> zoned_sets;
	std::vector<struct timezone> zones;
	// Starts true and is only ever combined with &=, so a single call without the lock leaves it
	// false for the rest of the test.
	bool lock_held_in_calls = true;
} fake;

// Far above the descriptors a small test process normally has, so a real or invalid one reaching
// the fakes fails their range check.
constexpr int first_fake_fd = 1000;

bool date_mutex_held()
{
	// trylock gives EBUSY even when the calling thread is the holder, as long as the mutex is not
	// recursive, so this works from inside the functions under test. If the lock was free, the
	// probe has just taken it and must give it back.
	if (pthread_mutex_trylock(&date_mutex) == EBUSY)
		return true;
	pthread_mutex_unlock(&date_mutex);
	return false;
}

int fake_open(const char *path, int flags)
{
	fake.lock_held_in_calls &= date_mutex_held();
	fake.opened.push_back(path);
	fake.open_flags.push_back(flags);
	if (!fake.present.count(path)) {
		errno = ENOENT;
		return -1;
	}
	return first_fake_fd + fake.open_descriptors++;
}

int fake_ioctl(int fd, unsigned long request, void *arg)
{
	EXPECT_GE(fd, first_fake_fd);
	// Recorded before the possible refusal, so that rejected requests can be counted too.
	fake.requests.push_back(request);
	if (fake.reject_request) {
		errno = EINVAL;
		return -1;
	}
	if (request == RTC_SET_TIME)
		fake.written = *static_cast<rtc_time *>(arg);
	else if (request == RTC_RD_TIME)
		*static_cast<rtc_time *>(arg) = fake.to_read;
	return 0;
}

int fake_close(int fd)
{
	EXPECT_GE(fd, first_fake_fd);
	--fake.open_descriptors;
	return 0;
}

int fake_set_clock(time_t seconds)
{
	fake.lock_held_in_calls &= date_mutex_held();
	// A refused attempt is not recorded, so clock_sets holds only the times that took effect.
	if (fake.clock_refuses) {
		errno = EPERM;
		return -1;
	}
	fake.clock_sets.push_back(seconds);
	return 0;
}

int fake_set_clock_and_zone(const timeval *tv, const struct timezone *tz)
{
	fake.lock_held_in_calls &= date_mutex_held();
	if (fake.clock_refuses) {
		errno = EPERM;
		return -1;
	}
	fake.zoned_sets.push_back(*tv);
	fake.zones.push_back(*tz);
	return 0;
}

constexpr ClockPlatform fake_platform = {fake_open, fake_ioctl, fake_close, fake_set_clock,
					 fake_set_clock_and_zone};

// The stand-in clock of boards without an RTC device.
struct FakeCallbacks {
	// What the two callbacks saw and what get is to hand back. A get_result other than 0 makes get
	// report failure.
	std::vector<struct tm> set_calls;
	int get_calls = 0;
	int get_result = 0;
	struct tm to_get {};
	bool zeroed_on_get = true;
	bool lock_held = true;
} callbacks;

int callback_set(const struct tm *local)
{
	callbacks.lock_held &= date_mutex_held();
	callbacks.set_calls.push_back(*local);
	return -1; // ignored
}

int callback_get(struct tm *local)
{
	callbacks.lock_held &= date_mutex_held();
	++callbacks.get_calls;
	const struct tm zero {
	};
	// This has to look at the struct before it is overwritten below; it shows that get receives a
	// cleared one.
	callbacks.zeroed_on_get &= local->tm_year == zero.tm_year && local->tm_mday == 0 &&
				   local->tm_hour == 0 && local->tm_sec == 0;
	*local = callbacks.to_get;
	return callbacks.get_result;
}

// Neither this nor other_get records anything. If an incomplete registration replaced the earlier
// one, callbacks.set_calls would stay empty.
int other_set(const struct tm *)
{
	return 0;
}

int other_get(struct tm *)
{
	return 0;
}

rtc_time rtc_at(int year, int month, int day, int hour, int minute, int second)
{
	rtc_time t{};
	// Years count from 1900 and months from 0, so May 2024 is stored as 124 and 4. The weekday,
	// the day of the year and the daylight flag stay 0.
	t.tm_year = year - 1900;
	t.tm_mon = month - 1;
	t.tm_mday = day;
	t.tm_hour = hour;
	t.tm_min = minute;
	t.tm_sec = second;
	return t;
}

class ClockTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake = FakePlatform{};
		// A zeroed record is 1899-12-31, before what a 32-bit time_t holds.
		fake.to_read = rtc_at(2024, 1, 1, 0, 0, 0);
		callbacks = FakeCallbacks{};
		rtc_time_callback_clear();
		previous_ = clock_platform_use(&fake_platform);
		use_zone("<+08>-8"); // UTC+8, no daylight saving
	}
	void TearDown() override
	{
		clock_platform_use(previous_);
		rtc_time_callback_clear();
		unsetenv("TZ");
		tzset();
		EXPECT_EQ(fake.open_descriptors, 0) << "a device was left open";
		EXPECT_TRUE(fake.lock_held_in_calls) << "platform used without date_mutex";
		EXPECT_TRUE(callbacks.lock_held) << "callback called without date_mutex";
		EXPECT_FALSE(date_mutex_held()) << "date_mutex left locked";
	}
	static void use_zone(const char *zone)
	{
		setenv("TZ", zone, 1);
		tzset();
	}
	static void register_callbacks()
	{
		const rtc_time_callback cb = {callback_set, callback_get};
		ASSERT_EQ(kelt_rtc_time_callback_init(&cb), 0);
	}

private:
	const ClockPlatform *previous_ = nullptr;
};

TEST_F(ClockTest, SetTimeWritesLocalTimeToTheRtc)
{
	fake.present = {"/dev/rtc"};
	ASSERT_EQ(kelt_set_time(0), 0);

	EXPECT_EQ(fake.clock_sets, std::vector<time_t>{0});
	EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/rtc"});
	// Close-on-exec: a command launched meanwhile must not inherit it.
	EXPECT_EQ(fake.open_flags, std::vector<int>{O_WRONLY | O_CLOEXEC});
	EXPECT_EQ(fake.requests, std::vector<unsigned long>{RTC_SET_TIME});
	const rtc_time &w = fake.written;
	EXPECT_EQ(w.tm_year, 70);
	EXPECT_EQ(w.tm_mon, 0);
	EXPECT_EQ(w.tm_mday, 1);
	EXPECT_EQ(w.tm_hour, 8);
	EXPECT_EQ(w.tm_min, 0);
	EXPECT_EQ(w.tm_sec, 0);
	EXPECT_EQ(w.tm_wday, 4); // a Thursday
	EXPECT_EQ(w.tm_yday, 0);
	EXPECT_EQ(w.tm_isdst, 0);
}

TEST_F(ClockTest, SummerTimeIsWrittenAsWallClockWithoutTheFlag)
{
	use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
	fake.present = {"/dev/rtc"};
	ASSERT_EQ(kelt_set_time(1719835200), 0); // 2024-07-01 12:00:00 UTC
	// 12:00 UTC is 14:00 in summer time. The hour includes the shift, but the flag is written as
	// 0.
	EXPECT_EQ(fake.written.tm_hour, 14);
	EXPECT_EQ(fake.written.tm_isdst, 0);
}

TEST_F(ClockTest, HwclockSetsTheClockFromLocalRtcTime)
{
	fake.present = {"/dev/rtc"};
	fake.to_read = rtc_at(2024, 5, 6, 7, 8, 9);
	ASSERT_EQ(kelt_hwclock_s(), 0);

	EXPECT_EQ(fake.open_flags, std::vector<int>{O_RDONLY | O_CLOEXEC});
	EXPECT_EQ(fake.requests, std::vector<unsigned long>{RTC_RD_TIME});
	ASSERT_EQ(fake.zoned_sets.size(), 1u);
	EXPECT_EQ(fake.zoned_sets[0].tv_sec, 1714979289 - 8 * 3600); // 07:08:09 UTC - 8 h
	EXPECT_EQ(fake.zoned_sets[0].tv_usec, 0);
	EXPECT_EQ(fake.zones[0].tz_minuteswest, -480);
	EXPECT_EQ(fake.zones[0].tz_dsttime, 0);
	EXPECT_TRUE(fake.clock_sets.empty());
}

TEST_F(ClockTest, HwclockLetsTheZoneDecideDaylightSaving)
{
	use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
	fake.present = {"/dev/rtc"};
	fake.to_read = rtc_at(2024, 7, 1, 14, 0, 0);
	fake.to_read.tm_isdst = 0; // what the RTC says must not matter
	ASSERT_EQ(kelt_hwclock_s(), 0);
	ASSERT_EQ(fake.zoned_sets.size(), 1u);
	EXPECT_EQ(fake.zoned_sets[0].tv_sec, 1719835200);
	// This is the zone's standard offset, one hour, although the date is in summer time; the time
	// itself was converted with two hours.
	EXPECT_EQ(fake.zones[0].tz_minuteswest, -60);
}

TEST_F(ClockTest, FirstDeviceThatOpensIsUsed)
{
	struct Case {
		std::set<std::string> present;
		std::vector<std::string> tried;
	} const cases[] = {
		{{"/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"}, {"/dev/rtc"}},
		{{"/dev/rtc0", "/dev/misc/rtc"}, {"/dev/rtc", "/dev/rtc0"}},
		{{"/dev/misc/rtc"}, {"/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"}},
		{{}, {"/dev/rtc", "/dev/rtc0", "/dev/misc/rtc"}},
	};
	for (const auto &c : cases) {
		// Both directions must search the paths in the same order, so each case runs once for
		// writing and once for reading. The records are cleared each time, since the fake lives on
		// through the whole test.
		for (int which = 0; which < 2; ++which) {
			fake.present = c.present;
			fake.opened.clear();
			fake.requests.clear();
			// Finding no device at all is no error, and no callbacks are registered here either.
			EXPECT_EQ(which ? kelt_hwclock_s() : kelt_set_time(0), 0);
			EXPECT_EQ(fake.opened, c.tried);
			EXPECT_EQ(fake.requests.size(), c.present.empty() ? 0u : 1u);
		}
	}
}

TEST_F(ClockTest, RejectedRequestFailsWithoutTryingTheNextPath)
{
	fake.present = {"/dev/rtc", "/dev/rtc0"};
	fake.reject_request = true;
	// Registered only to show that they are not a way out: once a device has opened, its refusal
	// is final.
	register_callbacks();

	EXPECT_EQ(kelt_set_time(100), -1);
	EXPECT_EQ(fake.clock_sets, std::vector<time_t>{100}); // the clock stays set
	EXPECT_EQ(kelt_hwclock_s(), -1);
	EXPECT_TRUE(fake.zoned_sets.empty());

	// One open for each of the two calls, both of the first path.
	EXPECT_EQ(fake.opened, (std::vector<std::string>{"/dev/rtc", "/dev/rtc"}));
	EXPECT_TRUE(callbacks.set_calls.empty());
	EXPECT_EQ(callbacks.get_calls, 0);
}

TEST_F(ClockTest, RefusedClockIsAFailure)
{
	fake.present = {"/dev/rtc"};
	fake.clock_refuses = true;
	fake.to_read = rtc_at(2024, 5, 6, 7, 8, 9);

	// The system clock is set first, and a refusal there ends the call before any device is
	// opened.
	EXPECT_EQ(kelt_set_time(100), -1);
	EXPECT_TRUE(fake.opened.empty()) << "the RTC is not touched";
	EXPECT_EQ(kelt_hwclock_s(), -1);
	// Reading has to come before setting, so here the RTC is asked once and the refusal comes
	// afterwards.
	EXPECT_EQ(fake.requests, std::vector<unsigned long>{RTC_RD_TIME});
}

// An RTC time that does not convert fails before anything is set: neither
// the clock nor the kernel's time zone. The second before the epoch does
// convert, although mktime gives -1 for it.
TEST_F(ClockTest, HwclockChangesNothingForATimeThatDoesNotConvert)
{
	fake.present = {"/dev/rtc"};
	fake.to_read = rtc_at(1900, 1, 1, 0, 0, 0);
	fake.to_read.tm_year = INT_MAX; // December of the last year a tm holds ...
	fake.to_read.tm_mon = 12;       // ... and a month more
	EXPECT_EQ(kelt_hwclock_s(), -1);
	EXPECT_TRUE(fake.zoned_sets.empty());
	EXPECT_TRUE(fake.clock_sets.empty());

	fake.to_read = rtc_at(1970, 1, 1, 7, 59, 59); // UTC+8
	EXPECT_EQ(kelt_hwclock_s(), 0);
	ASSERT_EQ(fake.zoned_sets.size(), 1u);
	EXPECT_EQ(fake.zoned_sets[0].tv_sec, -1);
}

TEST_F(ClockTest, WithoutDeviceOrCallbacksOnlyTheSystemClockIsSet)
{
	EXPECT_EQ(kelt_set_time(42), 0);
	EXPECT_EQ(fake.clock_sets, std::vector<time_t>{42});
	// With no source for the time there is nothing to set, which still counts as success.
	EXPECT_EQ(kelt_hwclock_s(), 0);
	EXPECT_TRUE(fake.zoned_sets.empty());
}

TEST_F(ClockTest, CallbacksStandInWhenNoDeviceOpens)
{
	register_callbacks();

	ASSERT_EQ(kelt_set_time(0), 0); // the callback's -1 is ignored
	ASSERT_EQ(callbacks.set_calls.size(), 1u);
	// The callback gets local time, the same as a device would: 08:00 in 1970.
	EXPECT_EQ(callbacks.set_calls[0].tm_year, 70);
	EXPECT_EQ(callbacks.set_calls[0].tm_hour, 8);

	struct tm external {};
	external.tm_year = 2024 - 1900;
	external.tm_mon = 4;
	external.tm_mday = 6;
	external.tm_hour = 7;
	external.tm_min = 8;
	external.tm_sec = 9;
	callbacks.to_get = external;
	ASSERT_EQ(kelt_hwclock_s(), 0);
	EXPECT_TRUE(callbacks.zeroed_on_get);
	ASSERT_EQ(fake.zoned_sets.size(), 1u);
	// The same instant as from a device holding this local time, so both sources go through the
	// same conversion.
	EXPECT_EQ(fake.zoned_sets[0].tv_sec, 1714979289 - 8 * 3600);
	EXPECT_EQ(fake.zones[0].tz_minuteswest, -480);

	// A failing get leaves the clock alone and is no error.
	callbacks.get_result = 1;
	EXPECT_EQ(kelt_hwclock_s(), 0);
	EXPECT_EQ(fake.zoned_sets.size(), 1u);
	EXPECT_EQ(callbacks.get_calls, 2);
}

TEST_F(ClockTest, DeviceWinsOverCallbacks)
{
	register_callbacks();
	// Only the second path opens, so the search has to get past a failed one before the callbacks
	// are considered.
	fake.present = {"/dev/rtc0"};
	EXPECT_EQ(kelt_set_time(0), 0);
	EXPECT_EQ(kelt_hwclock_s(), 0);
	EXPECT_TRUE(callbacks.set_calls.empty());
	EXPECT_EQ(callbacks.get_calls, 0);
	EXPECT_EQ(fake.requests, (std::vector<unsigned long>{RTC_SET_TIME, RTC_RD_TIME}));
}

TEST_F(ClockTest, IncompleteRegistrationKeepsTheEarlierOne)
{
	register_callbacks();
	const rtc_time_callback without_get = {other_set, nullptr};
	const rtc_time_callback without_set = {nullptr, other_get};
	EXPECT_EQ(kelt_rtc_time_callback_init(nullptr), -1);
	EXPECT_EQ(kelt_rtc_time_callback_init(&without_get), -1);
	EXPECT_EQ(kelt_rtc_time_callback_init(&without_set), -1);

	// The time still reaches callback_set, so none of the three refused calls replaced or removed
	// the earlier pair.
	EXPECT_EQ(kelt_set_time(0), 0);
	EXPECT_EQ(callbacks.set_calls.size(), 1u);
}

TEST_F(ClockTest, OutsideCodeCanHoldDateMutex)
{
	ASSERT_EQ(pthread_mutex_lock(&date_mutex), 0);
	EXPECT_TRUE(date_mutex_held());
	ASSERT_EQ(pthread_mutex_unlock(&date_mutex), 0);
}

} // namespace
