// SPDX-License-Identifier: MIT
// The clock functions against the VM's real RTC (/dev/rtc0) and clock. Runs
// only inside the test VM: it sets the system clock.
#include <camutil/sysutil.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

rtc_time read_rtc()
{
	rtc_time now{};
	int fd = open("/dev/rtc0", O_RDONLY);
	EXPECT_GE(fd, 0);
	EXPECT_EQ(ioctl(fd, RTC_RD_TIME, &now), 0);
	close(fd);
	return now;
}

void write_rtc(const tm &local)
{
	rtc_time value{};
	value.tm_sec = local.tm_sec;
	value.tm_min = local.tm_min;
	value.tm_hour = local.tm_hour;
	value.tm_mday = local.tm_mday;
	value.tm_mon = local.tm_mon;
	value.tm_year = local.tm_year;
	int fd = open("/dev/rtc0", O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(ioctl(fd, RTC_SET_TIME, &value), 0);
	close(fd);
}

tm local_of(int year, int mon, int mday, int hour, int min, int sec)
{
	tm t{};
	t.tm_year = year - 1900;
	t.tm_mon = mon - 1;
	t.tm_mday = mday;
	t.tm_hour = hour;
	t.tm_min = min;
	t.tm_sec = sec;
	t.tm_isdst = -1;
	return t;
}

// The device nodes the library may try, moved out of the way and back.
void hide_rtc(bool hidden)
{
	if (hidden)
		ASSERT_EQ(rename("/dev/rtc0", "/dev/rtc0.hidden"), 0);
	else
		ASSERT_EQ(rename("/dev/rtc0.hidden", "/dev/rtc0"), 0);
}

class RealRtc : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// UTC+8, as on the camera.
		setenv("TZ", "CST-8", 1);
		tzset();
		ASSERT_NE(access("/dev/rtc0", F_OK), -1) << "the VM has no RTC";
		ASSERT_EQ(access("/dev/rtc", F_OK), -1) << "/dev/rtc must be absent here";
	}
};

TEST_F(RealRtc, SetTimeSetsTheClockAndWritesLocalTimeToRtc0)
{
	// Midnight UTC of 1 January 1971 is 08:00 local.
	const time_t target = 365 * 86400;
	ASSERT_EQ(kelt_set_time(target), 0);
	EXPECT_GE(time(nullptr), target);
	EXPECT_LE(time(nullptr), target + 5);
	const rtc_time written = read_rtc();
	EXPECT_EQ(written.tm_year, 71);
	EXPECT_EQ(written.tm_mon, 0);
	EXPECT_EQ(written.tm_mday, 1);
	EXPECT_EQ(written.tm_hour, 8);
	EXPECT_EQ(written.tm_min, 0);
	EXPECT_LE(written.tm_sec, 5);
}

TEST_F(RealRtc, RefusedClockLeavesTheRtcAlone)
{
	// The kernel refuses a wall clock earlier than the time since boot, so
	// time 0 cannot be set here: -1, and the RTC keeps what it had.
	write_rtc(local_of(2001, 2, 3, 4, 5, 6));
	EXPECT_EQ(kelt_set_time(0), -1);
	EXPECT_EQ(read_rtc().tm_year, 101);
}

TEST_F(RealRtc, HwclockSetsTheClockFromRtc0AsLocalTime)
{
	tm local = local_of(2001, 2, 3, 4, 5, 6);
	write_rtc(local);
	const time_t expected = mktime(&local);
	ASSERT_EQ(kelt_hwclock_s(), 0);
	const time_t now = time(nullptr);
	EXPECT_GE(now, expected);
	EXPECT_LE(now, expected + 5);
}

TEST_F(RealRtc, WithoutADeviceOrCallbacksOnlyTheClockIsSet)
{
	write_rtc(local_of(2001, 2, 3, 4, 5, 6));
	hide_rtc(true);
	const time_t target = 1262304000; // 2010-01-01 00:00:00 UTC
	EXPECT_EQ(kelt_set_time(target), 0);
	EXPECT_EQ(kelt_hwclock_s(), 0) << "no source is no failure";
	const time_t now = time(nullptr);
	EXPECT_GE(now, target) << "the clock was left alone, not set from anywhere";
	EXPECT_LE(now, target + 5);
	hide_rtc(false);
	EXPECT_EQ(read_rtc().tm_year, 101) << "the RTC was not touched";
}

tm set_seen;
int set_calls;
int remember_set(const tm *local)
{
	set_seen = *local;
	++set_calls;
	return 0;
}
int refuse_get(tm *)
{
	return 1;
}

TEST_F(RealRtc, CallbacksStandInForAMissingDevice)
{
	const rtc_time_callback callbacks = {remember_set, refuse_get};
	ASSERT_EQ(kelt_rtc_time_callback_init(&callbacks), 0);
	hide_rtc(true);
	const time_t target = 1577836800; // 2020-01-01 00:00:00 UTC
	EXPECT_EQ(kelt_set_time(target), 0);
	EXPECT_EQ(set_calls, 1);
	EXPECT_EQ(set_seen.tm_hour, 8) << "the callback gets local time";
	EXPECT_EQ(set_seen.tm_year, 120);

	EXPECT_EQ(kelt_hwclock_s(), 0) << "a refusing get leaves the clock alone";
	const time_t now = time(nullptr);
	EXPECT_GE(now, target);
	EXPECT_LE(now, target + 5);
	hide_rtc(false);
}

} // namespace
