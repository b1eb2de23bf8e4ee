// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "sysutil/arming_schedule.h"

#include <gtest/gtest.h>

#include <string.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using camutil::sysutil::arming_state_at;
using camutil::sysutil::parse_rec_plan_section;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The text fields run Monday..Sunday; the rows Sunday..Saturday.
enum TextDay { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

// A full-size schedule text, each day's field NUL-padded.
std::vector<char> schedule_text(const std::vector<std::pair<TextDay, std::string>> &days)
{
	// Days missing from the list stay all NUL, which the parser takes as days without periods.
	// Fields are copied without a terminator: a field of exactly ARMING_DAY_FIELD_SIZE bytes fills
	// its place to the last byte and leaves none, which one test below uses. A longer field would
	// spill into the next day or, for Sunday, past the end of the vector.
	std::vector<char> text(ARMING_SCHEDULE_TEXT_SIZE, '\0');
	for (const auto &[day, field] : days)
		memcpy(text.data() + day * ARMING_DAY_FIELD_SIZE, field.data(), field.size());
	return text;
}

using Row = std::vector<std::pair<int, int>>;

// A row's non-empty slots; every slot after the first empty one must be
// empty too.
Row row_of(const arming_period *slots)
{
	// A slot counts as empty only when both values are 0, so a whole day, {0, 1440}, is kept. The
	// scan goes through all the slots instead of stopping at the first empty one, so a leftover in
	// a later slot still shows up in the comparison.
	Row row;
	for (int i = 0; i < ARMING_PERIODS_PER_DAY; ++i)
		if (slots[i].start || slots[i].end)
			row.emplace_back(slots[i].start, slots[i].end);
	return row;
}

// Every day gets its own hour, so a row filled from the wrong field shows the wrong numbers:
// Monday, first in the text, has to land in row 1 as {60, 120}, and Sunday, last in the text, in
// row 0.
TEST(ArmingParse, MondayFirstTextFillsSundayFirstRows)
{
	const auto text = schedule_text({
		{monday, "[\"0100-0200\"]"},
		{tuesday, "[\"0200-0300\"]"},
		{wednesday, "[\"0300-0400\"]"},
		{thursday, "[\"0400-0500\"]"},
		{friday, "[\"0500-0600\"]"},
		{saturday, "[\"0600-0700\"]"},
		{sunday, "[\"0700-0800\", \"2200-2400\"]"},
	});
	arming_schedule schedule;
	// The non-zero fill makes sure that the zero in reserved and the empty slots come from the
	// call and not from memory that happened to be zero.
	memset(&schedule, 0x5A, sizeof(schedule));

	ASSERT_EQ(transform_arming_schedule(text.data(), &schedule), 0);

	EXPECT_EQ(schedule.reserved, 0);
	// Times become minutes of the day: 0700 is 7 * 60 = 420, 2200 is 1320, and 2400 is 1440, one
	// past the last minute.
	EXPECT_EQ(row_of(schedule.day[0]), (Row{{420, 480}, {1320, 1440}}));
	for (int wday = 1; wday <= 6; ++wday)
		EXPECT_EQ(row_of(schedule.day[wday]), (Row{{wday * 60, wday * 60 + 60}}))
			<< "row " << wday;
}

// One day's text and what parsing it must give. Here result is 1 for success and 0 for failure,
// unlike transform_arming_schedule with its 0 and -1. The row is compared after a failure too, and
// printed is the exact standard output.
struct SectionCase {
	const char *name;
	const char *text;
	int result;
	Row row;
	const char *printed;
};

TEST(ArmingParse, DayTexts)
{
	// Minutes are hours * 60 + minutes even for impossible times: 2599 gives 25 * 60 + 99 = 1599,
	// and 9999 gives 6039. A text without a usable quote is a success with no periods; only a
	// period that starts with a digit after its quote and then fails to convert is an error.
	const SectionCase cases[] = {
		{"whole day", "\"0000-2400\"", 1, {{0, 1440}}, ""},
		{"noise outside quotes",
		 "[ \"0800-1200\" , \"1300-1400\" ]",
		 1,
		 {{480, 720}, {780, 840}},
		 ""},
		{"no quote at all", "0800-1200", 1, {}, ""},
		{"empty", "", 1, {}, ""},
		{"quote then blank is skipped", "\" 0800-1200\"", 1, {}, ""},
		{"end not after start is stored",
		 "\"2200-0200\",\"0800-0800\"",
		 1,
		 {{1320, 120}, {480, 480}},
		 ""},
		{"no range check", "\"2599-9999\"", 1, {{1599, 6039}}, ""},
		{"seventh period ignored",
		 "\"0001-0002\"\"0003-0004\"\"0005-0006\"\"0007-0008\"\"0009-0010\""
		 "\"0011-0012\"\"0013-0014\"",
		 1,
		 {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}},
		 ""},
		{"colons convert one number",
		 "\"08:00-12:00\"",
		 0,
		 {},
		 "arming_schedule parse error\n"},
		{"bad period keeps the ones before",
		 "\"0800-1200\",\"13-14\"",
		 0,
		 {{480, 720}},
		 "arming_schedule parse error\n"},
	};
	for (const auto &c : cases) {
		arming_period slots[ARMING_PERIODS_PER_DAY] = {};
		// The capture has to end before the next round starts one, as gtest allows a single stdout
		// capture at a time.
		CaptureStdout();
		const int result = parse_rec_plan_section(slots, c.text);
		EXPECT_EQ(GetCapturedStdout(), c.printed) << c.name;
		EXPECT_EQ(result, c.result) << c.name;
		EXPECT_EQ(row_of(slots), c.row) << c.name;
	}
}

TEST(ArmingParse, FailingDayIsNamedAndLaterRowsStayZero)
{
	const char *names[] = {"monday", "tuesday",  "wednesday", "thursday",
			       "friday", "saturday", "sunday"};
	// Each day takes its turn as the failing one, with a good period ahead of the bad one, so both
	// the name in the message and the point where parsing stops are checked for all seven.
	for (int bad = monday; bad <= sunday; ++bad) {
		std::vector<std::pair<TextDay, std::string>> days;
		for (int d = monday; d <= sunday; ++d)
			days.emplace_back(static_cast<TextDay>(d),
					  d == bad ? "\"0100-0200\",\"08:00-12:00\""
						   : "\"0100-0200\"");
		const auto text = schedule_text(days);
		// The struct gets no initial value here, so the empty rows after the failing day have to
		// be written by the call itself.
		arming_schedule schedule;
		CaptureStdout();
		const int result = transform_arming_schedule(text.data(), &schedule);
		// Two messages come out in this order: the section parser reports the error first, then
		// its caller names the day.
		EXPECT_EQ(GetCapturedStdout(), std::string("arming_schedule parse error\n"
							   "parse_rec_plan_section day ") +
						       names[bad] + " failed\n");
		EXPECT_EQ(result, -1);
		// Every row parsed up to and including the failing one holds
		// 0100-0200 (the bad day kept its first period); later are empty.
		for (int d = monday; d <= sunday; ++d) {
			// Text day d goes to row (d + 1) % 7, so Monday (0) is row 1 and Sunday (6) is row 0.
			// Days are compared in text order below, because row 0 is the last to be parsed.
			const int row = (d + 1) % 7;
			EXPECT_EQ(row_of(schedule.day[row]), (d <= bad ? Row{{60, 120}} : Row{}))
				<< names[bad] << " failing, " << names[d];
		}
	}
}

TEST(ArmingParse, NullArgumentsFail)
{
	arming_schedule schedule;
	memset(&schedule, 0x5A, sizeof(schedule));
	CaptureStdout();
	EXPECT_EQ(transform_arming_schedule(nullptr, &schedule), -1);
	EXPECT_EQ(GetCapturedStdout(), "Parameter p_ppd_arming_schedule should not be NULL.\n");
	// A missing text is refused before anything is written, so the fill bytes are still there.
	EXPECT_EQ(schedule.reserved, 0x5A5A5A5A);

	// An all-empty text is valid input, so the -1 can only come from the missing output.
	const auto text = schedule_text({});
	EXPECT_EQ(transform_arming_schedule(text.data(), nullptr), -1);
}

// Fields without their terminator are read within their own 338 bytes: the
// parse never runs into the next day or past the end of the text.
TEST(ArmingParse, UnterminatedFieldsStayWithinTheirBytes)
{
	// The pattern is 11 characters long, and % 11 leaves out the literal's own NUL. It restarts at
	// each field: 338 bytes hold 30 whole periods and the first 8 characters of another, with no
	// NUL anywhere. The parse succeeds because it stops after six periods.
	std::vector<char> text(ARMING_SCHEDULE_TEXT_SIZE);
	for (size_t i = 0; i < text.size(); ++i)
		text[i] = "\"0800-1200\""[i % ARMING_DAY_FIELD_SIZE % 11];
	arming_schedule schedule;
	ASSERT_EQ(transform_arming_schedule(text.data(), &schedule), 0);
	for (int row = 0; row < 7; ++row)
		EXPECT_EQ(row_of(schedule.day[row]), Row(6, {480, 720})) << row;

	// Monday's last period is cut by the field's end, not completed from
	// Tuesday's bytes.
	const auto cut =
		schedule_text({{monday, std::string(ARMING_DAY_FIELD_SIZE - 4, ' ') + "\"080"},
			       {tuesday, "0-1200\""}});
	// Read together, the two fields would give a valid \"0800-1200\" and a result of 0, so the
	// failure reported for Monday shows where reading stopped.
	CaptureStdout();
	EXPECT_EQ(transform_arming_schedule(cut.data(), &schedule), -1);
	EXPECT_EQ(GetCapturedStdout(),
		  "arming_schedule parse error\nparse_rec_plan_section day monday failed\n");
}

// Periods are in minutes, but remain is in seconds. While armed it counts down to the end of the
// deciding period; otherwise it runs to the earliest later start today, or to midnight if there is
// none.
struct CheckCase {
	const char *name;
	Row periods;
	int hour, minute, second;
	int armed;
	int32_t remain;
};

TEST(ArmingCheck, ArmedStateAndRemainAtGivenTimes)
{
	const Row morning_and_afternoon = {{480, 600}, {780, 840}};
	// At 07:00:30 the day is 25230 seconds old and the start at 480 minutes is second 28800, which
	// leaves 3570. At 09:30 the first slot ends at 10:00, so remain is 1800 although the second
	// period runs on until 12:00.
	const CheckCase cases[] = {
		{"whole day, last seconds", {{0, 1440}}, 23, 59, 40, 1, 20},
		{"start is inclusive", {{480, 720}}, 8, 0, 0, 1, 4 * 3600},
		{"last second before the end", {{480, 720}}, 11, 59, 59, 1, 1},
		{"end is exclusive, then midnight", {{480, 720}}, 12, 0, 0, 0, 12 * 3600},
		{"across midnight never arms, late", {{1320, 120}}, 23, 0, 0, 0, 3600},
		{"across midnight never arms, early", {{1320, 120}}, 1, 0, 0, 0, 21 * 3600},
		{"empty period never arms", {{480, 480}}, 8, 0, 0, 0, 16 * 3600},
		{"first matching slot decides", {{480, 600}, {540, 720}}, 9, 30, 0, 1, 1800},
		{"to the earliest later start", morning_and_afternoon, 7, 0, 30, 0, 3570},
		{"earliest start wins whatever the order",
		 {{780, 840}, {480, 600}},
		 7,
		 0,
		 30,
		 0,
		 3570},
		{"between periods", morning_and_afternoon, 11, 0, 0, 0, 2 * 3600},
		{"no later start: midnight", morning_and_afternoon, 15, 0, 0, 0, 9 * 3600},
		{"nothing at all: a whole day", {}, 0, 0, 0, 0, 24 * 3600},
		{"a 0000 start is never a later start", {{0, 60}}, 5, 0, 0, 0, 19 * 3600},
	};
	for (const auto &c : cases) {
		arming_schedule schedule{};
		for (size_t i = 0; i < c.periods.size(); ++i)
			schedule.day[3][i] = {c.periods[i].first, c.periods[i].second};
		struct tm local {};
		// Only the weekday and the time of day are set; the weekday picks the row, and the date
		// fields stay zero.
		local.tm_wday = 3;
		local.tm_hour = c.hour;
		local.tm_min = c.minute;
		local.tm_sec = c.second;

		// No case expects this value, so a call that fails to write remain is noticed.
		int32_t remain = -12345;
		EXPECT_EQ(arming_state_at(&schedule, local, &remain), c.armed) << c.name;
		EXPECT_EQ(remain, c.remain) << c.name;
		EXPECT_EQ(arming_state_at(&schedule, local, nullptr), c.armed) << c.name;

		// Only today's row counts.
		local.tm_wday = 4;
		EXPECT_EQ(arming_state_at(&schedule, local, nullptr), 0) << c.name;
	}
}

TEST(ArmingCheck, CurrentLocalTime)
{
	// The real clock decides the result here, so both schedules are the same on every day and the
	// test holds at any time, even when midnight passes between two calls. Only the limits of
	// remain can be checked: 1 in the last second of the day, 86400 at midnight.
	arming_schedule always{};
	for (auto &row : always.day)
		row[0] = {0, 1440};
	const arming_schedule never{};

	int32_t remain = -1;
	EXPECT_EQ(check_arming_schedule(&always), 1);
	EXPECT_EQ(check_arming_schedule_remain(&always, &remain), 1);
	EXPECT_GT(remain, 0);
	EXPECT_LE(remain, 24 * 3600);
	EXPECT_EQ(check_arming_schedule(&never), 0);
	EXPECT_EQ(check_arming_schedule_remain(&never, &remain), 0);
	EXPECT_GT(remain, 0);
	EXPECT_LE(remain, 24 * 3600);
}

TEST(ArmingCheck, NullScheduleIsNotArmedAndLeavesRemain)
{
	int32_t remain = 77;
	// Each of the two calls prints the message once and without a newline, so the texts run
	// together.
	CaptureStdout();
	EXPECT_EQ(check_arming_schedule(nullptr), 0);
	EXPECT_EQ(check_arming_schedule_remain(nullptr, &remain), 0);
	EXPECT_EQ(GetCapturedStdout(), "Parameter p_ppd_arming_schedule should not be NULL."
				       "Parameter p_ppd_arming_schedule should not be NULL.");
	EXPECT_EQ(remain, 77);
}

} // namespace
