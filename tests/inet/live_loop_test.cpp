// SPDX-License-Identifier: MIT
// The loop running for real on its own thread, fed from other threads.
#include <camutil/inet.h>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A one-shot signal that a callback on the loop thread raises.
struct Signal {
	std::mutex mutex;
	std::condition_variable raised_cv;
	int count = 0;
	steady_clock::time_point at;
	void raise()
	{
		std::lock_guard<std::mutex> lock(mutex);
		++count;
		at = steady_clock::now();
		raised_cv.notify_all();
	}
	bool wait_for(int n, milliseconds limit)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return raised_cv.wait_for(lock, limit, [&] { return count >= n; });
	}
};

class LiveLoop : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		ASSERT_EQ(inet_init(), 0);
		// The loop never returns: it lives until the test process exits.
		std::thread([] { inet_start_loop(); }).detach();
	}
};

Signal synced, woken;
char thread_name[17];

void on_sync(void *)
{
	synced.raise();
}
void on_woken(void *)
{
	prctl(PR_GET_NAME, thread_name, 0, 0, 0);
	woken.raise();
}

TEST_F(LiveLoop, TimerAddedFromAnotherThreadWakesAnIdleWait)
{
	// After this fires the loop has no timers and waits a full second.
	ASSERT_GE(inet_add_high_precision_timer(on_sync, nullptr, 1, INET_TIMER_ONCE), 0);
	ASSERT_TRUE(synced.wait_for(1, 5s));
	std::this_thread::sleep_for(50ms);

	const auto added = steady_clock::now();
	ASSERT_GE(inet_add_high_precision_timer(on_woken, nullptr, 1, INET_TIMER_ONCE), 0);
	ASSERT_TRUE(woken.wait_for(1, 5s));
	// Without the wake-up the timer would wait out the rest of the second.
	EXPECT_LT(woken.at - added, 500ms);
	EXPECT_STREQ(thread_name, "inet_loop");
}

Signal ready_at_once;
void on_ready_at_once(int fd)
{
	char scratch[16];
	(void)recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
	ready_at_once.raise();
}

TEST_F(LiveLoop, DescriptorAddedFromAnotherThreadIsWatchedAtOnce)
{
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
	ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
	// As above: the loop is left waiting out a full second.
	const int synced_before = synced.count;
	ASSERT_GE(inet_add_high_precision_timer(on_sync, nullptr, 1, INET_TIMER_ONCE), 0);
	ASSERT_TRUE(synced.wait_for(synced_before + 1, 5s));
	std::this_thread::sleep_for(50ms);

	const int handle = inet_add_socket(pair[0], on_ready_at_once, nullptr, nullptr);
	ASSERT_GE(handle, 0);
	// Dispatched; that the registration sent the wake-up which ends the
	// wait at once is counted in wake_test, without a clock.
	ASSERT_TRUE(ready_at_once.wait_for(1, 5s));

	EXPECT_EQ(inet_del_socket(handle), 0);
	std::this_thread::sleep_for(100ms); // the loop drops it at once too
	close(pair[0]);
	close(pair[1]);
}

struct SocketEvents {
	std::atomic<int> events{0};
	std::atomic<int> hooks{0};
} watched, bystander;
Signal readable;
int watched_fd = -1;

void on_readable(int fd)
{
	char scratch[16];
	(void)recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
	++watched.events;
	readable.raise();
}
void watched_hook(fd_set *)
{
	++watched.hooks;
}
void bystander_event(int)
{
	++bystander.events;
}
void bystander_hook(fd_set *)
{
	++bystander.hooks;
}

TEST_F(LiveLoop, ReadableDescriptorIsDispatchedOnceAndHooksFollowActivityOnly)
{
	int pair[2], idle[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, idle), 0);
	watched_fd = pair[0];
	int h1 = inet_add_socket(pair[0], on_readable, nullptr, watched_hook);
	int h2 = inet_add_socket(idle[0], bystander_event, nullptr, bystander_hook);
	ASSERT_GE(h1, 0);
	ASSERT_GE(h2, 0);
	// The registrations' wake-up is activity too (it runs the hooks): let it
	// pass before counting.
	std::this_thread::sleep_for(1200ms);
	const int hooks_before = bystander.hooks;

	ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
	ASSERT_TRUE(readable.wait_for(1, 5s));
	std::this_thread::sleep_for(100ms);
	EXPECT_EQ(watched.events, 1);
	EXPECT_EQ(bystander.events, 0);
	EXPECT_GT(bystander.hooks, hooks_before)
		<< "every live registration's hook runs after activity";

	// Quiet from here on: waits end in timeouts, which run no hook.
	const int quiet_hooks = bystander.hooks;
	std::this_thread::sleep_for(1500ms);
	EXPECT_EQ(bystander.hooks, quiet_hooks);

	EXPECT_EQ(inet_del_socket(h1), 0);
	EXPECT_EQ(inet_del_socket(h2), 0);
	std::this_thread::sleep_for(1200ms); // let the loop release them before closing
	for (int fd : {pair[0], pair[1], idle[0], idle[1]})
		close(fd);
}

// Every timer has a flag that its canceller raises once inet_del_timer has
// returned; a callback that sees it raised was called after cancellation.
struct Tracked {
	std::atomic<bool> cancelled{false};
	std::atomic<int> calls{0};
};
std::atomic<int> calls_after_cancel{0};

void tracked_callback(void *arg)
{
	auto *t = static_cast<Tracked *>(arg);
	if (t->cancelled)
		++calls_after_cancel;
	++t->calls;
}

TEST_F(LiveLoop, ConcurrentRegistrationsNeverRunACancelledCallback)
{
	constexpr int threads = 4, per_thread = 300;
	std::vector<Tracked> tracked(threads * per_thread);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; ++t) {
		workers.emplace_back([&, t] {
			for (int i = 0; i < per_thread; ++i) {
				Tracked &mine = tracked[t * per_thread + i];
				int handle = inet_add_high_precision_timer(
					tracked_callback, &mine, 1 + i % 3, INET_TIMER_REPEAT);
				ASSERT_GE(handle, 0);
				std::this_thread::sleep_for(microseconds(200 * (i % 7)));
				ASSERT_EQ(inet_del_timer(handle), 0);
				mine.cancelled = true;
			}
		});
	}
	for (auto &w : workers)
		w.join();
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(calls_after_cancel, 0);
	int total = 0;
	for (auto &t : tracked)
		total += t.calls;
	EXPECT_GT(total, 0) << "the timers did run while registered";
}

} // namespace
