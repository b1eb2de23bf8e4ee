// SPDX-License-Identifier: MIT
// inet_stop_loop: the real loop on the test's thread, stopped from one of its
// own callbacks or from another thread, and started again.
#include <camutil/inet.h>

#include "inet/loop_state.h"
#include "loop_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<const char *> fired;
using loop_test::virtual_clock;
using loop_test::virtual_now_us;

void record(void *name)
{
	fired.push_back(static_cast<const char *>(name));
}
void record_and_stop(void *name)
{
	record(name);
	inet_stop_loop();
}

class StopLoop : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_EQ(inet_init(), 0); }
	void SetUp() override { fired.clear(); }
};

TEST_F(StopLoop, FromACallbackTheCurrentPassEndsThenTheLoopReturns)
{
	// Both due in the first pass. Added last, so first in it: the other one
	// still fires in that pass.
	const auto real_clock = camutil::inet::loop_clock_use(virtual_clock);
	ASSERT_GE(inet_add_high_precision_timer(record, (void *)"same pass", 5, INET_TIMER_ONCE),
		  0);
	ASSERT_GE(
		inet_add_high_precision_timer(record_and_stop, (void *)"stop", 5, INET_TIMER_ONCE),
		0);
	const int left_behind = inet_add_high_precision_timer(record, (void *)"left behind",
							      3600 * 1000, INET_TIMER_REPEAT);
	ASSERT_GE(left_behind, 0);
	virtual_now_us += 5000;
	inet_start_loop();
	EXPECT_EQ(fired, (std::vector<const char *>{"stop", "same pass"}));

	// What was registered stays registered, and a new loop serves it.
	ASSERT_GE(
		inet_add_high_precision_timer(record_and_stop, (void *)"again", 5, INET_TIMER_ONCE),
		0);
	virtual_now_us += 5000;
	inet_start_loop();
	EXPECT_EQ(fired.back(), std::string("again"));
	EXPECT_EQ(inet_del_timer(left_behind), 0);
	camutil::inet::loop_clock_use(real_clock);
}

TEST_F(StopLoop, FromAnotherThreadAWaitingLoopReturns)
{
	std::atomic<bool> running{false};
	static std::atomic<bool> *seen;
	seen = &running;
	// Repeating, so the loop is somewhere in its wait when the stop comes.
	const int handle = inet_add_high_precision_timer([](void *) { *seen = true; }, nullptr, 10,
							 INET_TIMER_REPEAT);
	ASSERT_GE(handle, 0);
	std::thread stopper([&] {
		while (!running)
			std::this_thread::yield();
		inet_stop_loop();
	});
	inet_start_loop();
	stopper.join();
	EXPECT_EQ(inet_del_timer(handle), 0);
}

TEST_F(StopLoop, AskedBeforeTheLoopStartsItRunsOnePass)
{
	inet_stop_loop();
	inet_start_loop();
	// The request was used up: the next loop runs until stopped again.
	// Added last, "first" comes first in the walk: a loop held up until both
	// are due still fires them in this order.
	ASSERT_GE(inet_add_high_precision_timer(record_and_stop, (void *)"second", 20,
						INET_TIMER_ONCE),
		  0);
	ASSERT_GE(inet_add_high_precision_timer(record, (void *)"first", 5, INET_TIMER_ONCE), 0);
	inet_start_loop();
	EXPECT_EQ(fired, (std::vector<const char *>{"first", "second"}));
}

} // namespace
