/* SPDX-License-Identifier: MIT */
// Drives the loop's internals on a virtual clock, one pass at a time.
#ifndef TESTS_INET_LOOP_FIXTURE_H
#define TESTS_INET_LOOP_FIXTURE_H

#include "base/list_walk.h"
#include "inet/handle.h"
#include "inet/loop_state.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdint>
#include <vector>

namespace loop_test {

// Gives each test an emptied loop whose time moves only when advance_ms is called. SetUp installs
// the clock and clears old registrations, and TearDown clears again before restoring the earlier
// clock. The time itself is not reset, so tests should rely on differences.
inline uint64_t virtual_now_us = 1000000000;
inline uint64_t virtual_clock()
{
	return virtual_now_us;
}

class VirtualLoop : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(inet_init() == 0 || camutil::inet::loop_initialised(), true);
		previous_clock_ = camutil::inet::loop_clock_use(virtual_clock);
		// The test runs the iterations: its thread is the loop thread.
		camutil::inet::loop_thread_enter();
		release_everything();
		ASSERT_TRUE(list_empty(&camutil::inet::inetd.timer_list));
		ASSERT_TRUE(list_empty(&camutil::inet::inetd.socket_list));
	}
	void TearDown() override
	{
		release_everything();
		camutil::inet::loop_thread_leave();
		camutil::inet::loop_clock_use(previous_clock_);
	}

	// Cancels every registration the way callers do, by handle, and has the
	// loop free them.
	static void release_everything()
	{
		camutil::inet::LoopLock lock;
		for (int handle :
		     handles_on<camutil::inet::inet_timer>(&camutil::inet::inetd.timer_list))
			inet_del_timer(handle);
		for (int handle :
		     handles_on<camutil::inet::inet_socket>(&camutil::inet::inetd.socket_list))
			inet_del_socket(handle);
		camutil::inet::release_cancelled();
		// Wake-ups of earlier registrations would count as activity; the
		// next one must be sent again.
		drain_wake_ups();
		camutil::inet::wake_received();
	}

	// Reads every wake-up byte waiting on the channel; how many there were.
	static int drain_wake_ups()
	{
		int count = 0;
		char scratch[32];
		while (camutil::inet::inetd.timer_triger_fd >= 0 &&
		       recv(camutil::inet::inetd.timer_triger_fd, scratch, sizeof(scratch),
			    MSG_DONTWAIT) > 0)
			++count;
		return count;
	}

	template <typename Record>
	static std::vector<int> handles_on(list_head *list)
	{
		std::vector<int> handles;
		camutil::for_each_record<Record>(
			list, [&](Record *record) { handles.push_back(record->handle); });
		return handles;
	}

	// Runs due timers only, with no wait on descriptors; the computed timeout is discarded.
	static uint64_t pass()
	{
		timeval timeout;
		camutil::inet::LoopLock lock;
		return camutil::inet::run_timer_pass(virtual_clock, &timeout);
	}

	static camutil::inet::inet_timer *timer(int handle)
	{
		return camutil::inet::find_by_handle<camutil::inet::inet_timer>(
			&camutil::inet::inetd.timer_list, handle);
	}

	// The clock counts microseconds, so 3 ms adds 3000; no timer runs until the next pass or
	// iteration.
	static void advance_ms(uint64_t ms) { virtual_now_us += ms * 1000; }

private:
	camutil::inet::LoopClock previous_clock_ = nullptr;
};

} // namespace loop_test

#endif
