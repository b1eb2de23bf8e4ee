// SPDX-License-Identifier: MIT
#include "loop_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace loop_test;

namespace {

// Drives the timer pass with a clock that the tests move by hand, so deadlines are exact and
// nothing sleeps. A test registers timers, advances the clock, runs a pass, then checks the
// returned wait in microseconds, the timer found by its handle, and this log, to which callbacks
// append their argument. The log outlives a single test, so SetUp clears it. Cancelling only marks
// a timer; a pass has to run before its handle stops being found.
std::vector<std::string> fired;

// The argument must be a C string. Tests that register this callback with a null argument never
// let a live timer come due.
void record(void *arg)
{
	fired.emplace_back(static_cast<const char *>(arg));
}

class TimerPass : public VirtualLoop {
protected:
	void SetUp() override
	{
		VirtualLoop::SetUp();
		fired.clear();
	}
};

TEST_F(TimerPass, RefusesBadRegistrations)
{
	// Each case breaks one rule and keeps the others valid. In the last, 18446744073709552 ms
	// times 1000 exceeds 64 bits by a little and would wrap to 384 us, a very short period instead
	// of a huge one.
	struct Case {
		const char *what;
		inet_timer_cb callback;
		uint64_t interval_ms;
		int mode;
	} cases[] = {
		{"zero interval", record, 0, INET_TIMER_ONCE},
		{"null callback", nullptr, 100, INET_TIMER_ONCE},
		{"mode 0", record, 100, 0},
		{"mode 2", record, 100, 2},
		{"interval that overflows microseconds", record, UINT64_MAX / 1000 + 1,
		 INET_TIMER_REPEAT},
	};
	for (const Case &c : cases)
		EXPECT_EQ(inet_add_high_precision_timer(c.callback, nullptr, c.interval_ms, c.mode),
			  -1)
			<< c.what;
	EXPECT_EQ(inet_add_timer(record, nullptr, 0, INET_TIMER_ONCE), -1) << "zero seconds";
	EXPECT_TRUE(list_empty(&camutil::inet::inetd.timer_list));
}

TEST_F(TimerPass, SecondsAreMilliSecondsTimesAThousand)
{
	// The largest 32-bit count of seconds: a 32-bit product would wrap to 4294966296.
	int handle = inet_add_timer(record, (void *)"t", 4294967295u, INET_TIMER_REPEAT);
	ASSERT_GE(handle, 0);
	EXPECT_EQ(timer(handle)->interval_ms, 4294967295000ull) << "computed in 64 bits";
}

TEST_F(TimerPass, LateRepeatingTimerCatchesUpAndKeepsItsPhase)
{
	int handle = inet_add_high_precision_timer(record, (void *)"r", 100, INET_TIMER_REPEAT);
	ASSERT_GE(handle, 0);
	const uint64_t due = timer(handle)->expire_us;

	// At 450 ms the points 100, 200, 300 and 400 have passed, which gives four calls. The next
	// point is 500, so the pass asks for a wait of 50 ms, not a full period counted from now.
	advance_ms(100 + 350);
	EXPECT_EQ(pass(), 50000u);
	EXPECT_EQ(fired.size(), 4u);
	EXPECT_EQ(timer(handle)->expire_us, due + 400000) << "next point of the 100 ms grid";
}

TEST_F(TimerPass, RepeatingTimerOnTimeFiresOnceAndWaitsAPeriod)
{
	int handle = inet_add_high_precision_timer(record, (void *)"r", 100, INET_TIMER_REPEAT);
	advance_ms(100);
	EXPECT_EQ(pass(), 100000u);
	EXPECT_EQ(fired.size(), 1u);
	EXPECT_EQ(timer(handle)->expire_us, virtual_now_us + 100000);
}

TEST_F(TimerPass, OneShotFiresOnceAfterOneIntervalThenIsGone)
{
	int handle = inet_add_high_precision_timer(record, (void *)"o", 30, INET_TIMER_ONCE);
	// One millisecond short of the deadline the pass must not call; at exactly 30 ms the timer
	// counts as due.
	advance_ms(29);
	EXPECT_EQ(pass(), 1000u);
	EXPECT_TRUE(fired.empty());
	advance_ms(1);
	pass();
	advance_ms(1000);
	pass();
	EXPECT_EQ(fired, std::vector<std::string>{"o"});
	EXPECT_EQ(inet_del_timer(handle), -1);
}

TEST_F(TimerPass, DueTimersFireNewestFirst)
{
	inet_add_high_precision_timer(record, (void *)"old", 10, INET_TIMER_ONCE);
	inet_add_high_precision_timer(record, (void *)"new", 10, INET_TIMER_ONCE);
	advance_ms(10);
	pass();
	EXPECT_EQ(fired, (std::vector<std::string>{"new", "old"}));
}

int victim = -1;
void cancel_victim(void *arg)
{
	record(arg);
	inet_del_timer(victim);
}

TEST_F(TimerPass, TimerCancelledEarlierInThePassIsNotCalledAndIsReleased)
{
	// The victim has to be registered first: due timers run newest first, so the canceller gets
	// its turn before the victim is reached.
	victim = inet_add_high_precision_timer(record, (void *)"victim", 10, INET_TIMER_REPEAT);
	inet_add_high_precision_timer(cancel_victim, (void *)"canceller", 10, INET_TIMER_ONCE);
	advance_ms(10);
	pass();
	EXPECT_EQ(fired, std::vector<std::string>{"canceller"});
	EXPECT_EQ(timer(victim), nullptr) << "released in the same pass";
}

int self_handle = -1;
int self_calls = 0;
void cancel_self_on_second_call(void *)
{
	if (++self_calls == 2)
		inet_del_timer(self_handle);
}

TEST_F(TimerPass, RepeatingTimerThatCancelsItselfStopsItsCatchUp)
{
	self_calls = 0;
	self_handle = inet_add_high_precision_timer(cancel_self_on_second_call, nullptr, 10,
						    INET_TIMER_REPEAT);
	advance_ms(10 + 95); // nine periods missed: ten calls were due
	pass();
	EXPECT_EQ(self_calls, 2);
	// The timer was cancelled from inside its own callback, so the test allows one more pass
	// before expecting its release.
	pass();
	EXPECT_EQ(timer(self_handle), nullptr);
}

void add_and_jump(void *)
{
	inet_add_high_precision_timer(record, (void *)"child", 1, INET_TIMER_ONCE);
	loop_test::virtual_now_us += 5000; // the child is due long before the pass ends
}

TEST_F(TimerPass, TimerAddedDuringAPassWaitsForTheNextPass)
{
	inet_add_high_precision_timer(add_and_jump, nullptr, 10, INET_TIMER_ONCE);
	advance_ms(10);
	pass();
	EXPECT_TRUE(fired.empty());
	pass();
	EXPECT_EQ(fired, std::vector<std::string>{"child"});
}

TEST_F(TimerPass, WaitIsBetweenOneMillisecondAndOneSecond)
{
	EXPECT_EQ(pass(), 1000000u) << "no timers";
	inet_add_high_precision_timer(record, nullptr, 5000, INET_TIMER_ONCE);
	EXPECT_EQ(pass(), 1000000u) << "nothing due within a second";
	inet_add_high_precision_timer(record, nullptr, 1, INET_TIMER_ONCE);
	// The two passes above were capped at one second; here 400 us remain and the wait is raised to
	// 1000 us.
	virtual_now_us += 600; // due in 0.4 ms
	timeval timeout;
	{
		// run_timer_pass is called directly to see the timeval it fills, so the test takes the
		// loop lock itself.
		camutil::inet::LoopLock lock;
		EXPECT_EQ(camutil::inet::run_timer_pass(virtual_clock, &timeout), 1000u);
	}
	EXPECT_EQ(timeout.tv_sec, 0);
	EXPECT_EQ(timeout.tv_usec, 1000);
}

TEST_F(TimerPass, CancellingACancelledTimerFindsItUntilReleased)
{
	int handle = inet_add_high_precision_timer(record, nullptr, 10, INET_TIMER_REPEAT);
	EXPECT_EQ(inet_del_timer(handle), 0);
	EXPECT_EQ(inet_del_timer(handle), 0) << "cancelled, not yet released";
	pass();
	EXPECT_EQ(inet_del_timer(handle), -1);
	EXPECT_EQ(inet_del_timer(-1), -1);
}

TEST_F(TimerPass, HandlesAreNonNegativeAndUniqueOnTheList)
{
	std::vector<int> handles;
	for (int i = 0; i < 200; ++i) {
		int h = inet_add_high_precision_timer(record, nullptr, 1000, INET_TIMER_REPEAT);
		ASSERT_GE(h, 0);
		handles.push_back(h);
	}
	std::sort(handles.begin(), handles.end());
	EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
}

uint64_t frozen_clock()
{
	return 42;
}

TEST(LoopClock, UseReturnsThePreviousClockAndNullMeansMonotonic)
{
	using camutil::inet::loop_clock_use;
	using camutil::inet::LoopClock;
	// Compared as pointer variables: on Thumb a function's address is odd,
	// and UBSan takes a reference bound to the function itself as misaligned.
	const LoopClock frozen = frozen_clock, monotonic = kelt_get_us;
	// The clock setting is shared by the whole process, so the original is kept and put back by
	// the last call. That call also returns what the null argument had installed.
	const LoopClock original = loop_clock_use(frozen);
	EXPECT_EQ(camutil::inet::loop_clock_current()(), 42u);
	EXPECT_EQ(loop_clock_use(nullptr), frozen);
	EXPECT_EQ(loop_clock_use(original), monotonic);
}

} // namespace
