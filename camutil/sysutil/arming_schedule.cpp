// SPDX-License-Identifier: MIT
#include "sysutil/arming_schedule.h"

#include <stdio.h>
#include <string.h>

namespace camutil::sysutil {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Text order is Monday first, the table is indexed by tm_wday (Sunday 0).
constexpr const char *kDayNames[7] = {"monday", "tuesday",  "wednesday", "thursday",
				      "friday", "saturday", "sunday"};

const char kNullScheduleMessage[] = "Parameter p_ppd_arming_schedule should not be NULL.";

bool covers(const arming_period &slot, int minute)
{
	return slot.start <= minute && minute < slot.end;
}

} // namespace

int parse_rec_plan_section(arming_period *slots, const char *day_text)
{
	int count = 0;
	const char *cursor = day_text;

	// The quote is searched before the count is tested: periods after the
	// sixth are dropped silently.
	while ((cursor = strchr(cursor, '"')) != nullptr && count < ARMING_PERIODS_PER_DAY) {
		++cursor;
		// Closing quotes and quotes not followed by a digit are skipped.
		if (*cursor < '0' || *cursor > '9')
			continue;
		int start_hour = 0, start_minute = 0, end_hour = 0, end_minute = 0;
		if (sscanf(cursor, "%02d%02d-%02d%02d", &start_hour, &start_minute, &end_hour,
			   &end_minute) < 4) {
			printf("arming_schedule parse error\n");
			return 0;
		}
		slots[count].start = start_hour * 60 + start_minute;
		slots[count].end = end_hour * 60 + end_minute;
		++count;
	}
	return 1;
}

int arming_state_at(const arming_schedule *schedule, const struct tm &local, int32_t *remain)
{
	if (local.tm_wday < 0 || local.tm_wday > 6)
		return 0;
	const arming_period *row = schedule->day[local.tm_wday];
	const int minute = local.tm_hour * 60 + local.tm_min;
	const int second = local.tm_sec;

	for (int i = 0; i < ARMING_PERIODS_PER_DAY; ++i) {
		if (covers(row[i], minute)) {
			// 64 bits: the row may be any table a caller filled in.
			if (remain)
				*remain = static_cast<int32_t>(
					(static_cast<int64_t>(row[i].end) - minute) * 60 - second);
			return 1;
		}
	}
	if (!remain)
		return 0;

	// Tomorrow's row is never consulted: the caller asks again at midnight.
	int next = kMinutesPerDay - minute;
	for (int i = 0; i < ARMING_PERIODS_PER_DAY; ++i) {
		if (row[i].start > minute && row[i].start - minute <= next)
			next = row[i].start - minute;
	}
	*remain = next * 60 - second;
	return 0;
}

} // namespace camutil::sysutil

using namespace camutil::sysutil;

extern "C" {

int transform_arming_schedule(const char *text, arming_schedule *schedule)
{
	if (!text) {
		printf("%s\n", kNullScheduleMessage);
		return -1;
	}
	if (!schedule)
		return -1;
	memset(schedule, 0, sizeof(*schedule));
	for (int day = 0; day < 7; ++day) {
		// A field without its NUL would let the parse run into the next
		// day, or past the end of the text for Sunday: bound each one.
		const char *source = text + day * ARMING_DAY_FIELD_SIZE;
		const size_t length = strnlen(source, ARMING_DAY_FIELD_SIZE);
		char field[ARMING_DAY_FIELD_SIZE + 1];
		memcpy(field, source, length);
		field[length] = '\0';
		if (!parse_rec_plan_section(schedule->day[(day + 1) % 7], field)) {
			printf("parse_rec_plan_section day %s failed\n", kDayNames[day]);
			return -1;
		}
	}
	return 0;
}

int check_arming_schedule_remain(const arming_schedule *schedule, int32_t *remain)
{
	if (!schedule) {
		printf("%s", kNullScheduleMessage);
		return 0;
	}
	const time_t now = time(nullptr);
	struct tm local {};
	if (!localtime_r(&now, &local))
		return 0;
	return arming_state_at(schedule, local, remain);
}

int check_arming_schedule(const arming_schedule *schedule)
{
	return check_arming_schedule_remain(schedule, nullptr);
}

} // extern "C"
