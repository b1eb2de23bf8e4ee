// SPDX-License-Identifier: MIT
// Which registrations wake a waiting loop: those from other threads, once per
// wait; never those of the loop thread, which recomputes its wait anyway.
#include "loop_fixture.h"

#include "base/loop_lock.h"

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace loop_test;
using camutil::inet::inetd;

namespace {

void noop(void *) {}
void noop_fd(int) {}

class Wake : public VirtualLoop {
protected:
	void SetUp() override
	{
		VirtualLoop::SetUp();
		ASSERT_GT(inetd.timer_triger_fd, 0);
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair_), 0);
	}
	void TearDown() override
	{
		VirtualLoop::TearDown();
		close(pair_[0]);
		close(pair_[1]);
	}

	static void from_another_thread(const std::function<void()> &action)
	{
		std::thread([&] {
			EXPECT_FALSE(camutil::inet::on_loop_thread());
			action();
		}).join();
	}

	int pair_[2] = {-1, -1};
};

TEST_F(Wake, OnlyRegistrationsFromAnotherThreadWakeTheLoop)
{
	int handle = -1;
	auto add_timer = [&] {
		handle = inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_REPEAT);
	};
	auto add_socket = [&] { handle = inet_add_socket(pair_[0], noop_fd, nullptr, nullptr); };
	auto nothing = [] {};
	const struct Case {
		const char *name;
		std::function<void()> before; // on the loop thread
		std::function<void()> action;
		int wake_ups_from_another_thread;
	} cases[] = {
		{"timer added", nothing, add_timer, 1},
		{"timer cancelled", add_timer, [&] { EXPECT_EQ(inet_del_timer(handle), 0); }, 0},
		{"descriptor added", nothing, add_socket, 1},
		{"descriptor cancelled", add_socket, [&] { EXPECT_EQ(inet_del_socket(handle), 0); },
		 1},
		{"refused registration", nothing,
		 [] { EXPECT_EQ(inet_add_socket(-1, noop_fd, nullptr, nullptr), -1); }, 0},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(camutil::inet::on_loop_thread());
		c.before();
		c.action();
		EXPECT_EQ(drain_wake_ups(), 0) << c.name << " on the loop thread";
		release_everything();

		c.before();
		from_another_thread(c.action);
		EXPECT_EQ(drain_wake_ups(), c.wake_ups_from_another_thread)
			<< c.name << " from another thread";
		release_everything();
	}
}

// A timer the loop thread adds from a timer's callback is not visited by
// the pass it was added in, and no wake-up will end the wait: the wait the
// pass computes must still end when that timer is due.
TEST_F(Wake, TimerAddedDuringThePassBoundsItsWait)
{
	ASSERT_GE(inet_add_high_precision_timer(
			  [](void *) {
				  inet_add_high_precision_timer(noop, nullptr, 5, INET_TIMER_ONCE);
			  },
			  nullptr, 1, INET_TIMER_ONCE),
		  0);
	advance_ms(1);
	EXPECT_LE(pass(), 5000u);
	EXPECT_EQ(drain_wake_ups(), 0);
}

// A thread that registers while it holds the loop's lock (as the resolver
// does across a lookup's start) wakes the loop only once it lets go: woken
// earlier, the loop would just block on the lock.
TEST_F(Wake, WakeUpWaitsForTheLastHoldOfTheLock)
{
	from_another_thread([&] {
		ASSERT_EQ(inet_loop_lock(), 0);
		ASSERT_EQ(inet_loop_lock(), 0);
		ASSERT_GE(inet_add_socket(pair_[0], noop_fd, nullptr, nullptr), 0);
		ASSERT_GE(inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_ONCE), 0);
		EXPECT_EQ(drain_wake_ups(), 0) << "the lock is held twice";
		inet_loop_unlock();
		EXPECT_EQ(drain_wake_ups(), 0) << "the lock is held once";
		inet_loop_unlock();
		EXPECT_EQ(drain_wake_ups(), 1);
	});
}

TEST_F(Wake, OneWakeUpPerWaitHoweverManyRegistrations)
{
	from_another_thread([&] {
		ASSERT_GE(inet_add_socket(pair_[0], noop_fd, nullptr, nullptr), 0);
		for (int i = 0; i < 3; ++i)
			ASSERT_GE(inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_ONCE),
				  0);
	});
	EXPECT_EQ(drain_wake_ups(), 1);

	// Until the loop says its wait is over, a wake-up is still on its way.
	from_another_thread(
		[] { inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_ONCE); });
	EXPECT_EQ(drain_wake_ups(), 0);
	camutil::inet::wake_received();
	from_another_thread(
		[] { inet_add_high_precision_timer(noop, nullptr, 10, INET_TIMER_ONCE); });
	EXPECT_EQ(drain_wake_ups(), 1);
}

// The loop thread is the one inside inet_start_loop, and only while it is.
TEST_F(Wake, LoopThreadIsTheOneRunningTheLoop)
{
	camutil::inet::loop_thread_leave();
	EXPECT_FALSE(camutil::inet::on_loop_thread());
	bool inside = false;
	static bool *seen;
	seen = &inside;
	ASSERT_GE(inet_add_high_precision_timer(
			  [](void *) {
				  *seen = camutil::inet::on_loop_thread();
				  inet_stop_loop();
			  },
			  nullptr, 1, INET_TIMER_ONCE),
		  0);
	advance_ms(1);
	inet_start_loop();
	EXPECT_TRUE(inside);
	EXPECT_FALSE(camutil::inet::on_loop_thread());
}

} // namespace
