// SPDX-License-Identifier: MIT
// One loop iteration at a time over real descriptors (socket pairs).
#include "loop_fixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <map>

using namespace loop_test;

namespace {

// Sends a byte into one end of a socket pair, runs a single iteration and compares what the
// callbacks counted. Socket callbacks get no context pointer, so results travel through globals;
// the fixture clears the two maps before each test and cancels leftover registrations after it.
// The last two tests call helper functions directly, without the loop.
std::map<int, int> events;      // fd -> on_event calls
std::map<int, int> after_calls; // fd -> after_select calls, keyed by the registration's fd
int prepared_with_fd0 = -1;

// Takes the datagram off the socket without blocking; left there, it would make the descriptor
// readable again in the next iteration.
void count_event(int fd)
{
	++events[fd];
	char scratch[64];
	(void)recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
}

class Dispatch : public VirtualLoop {
protected:
	void SetUp() override
	{
		VirtualLoop::SetUp();
		events.clear();
		after_calls.clear();
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, a), 0);
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, b), 0);
	}
	void TearDown() override
	{
		// Registrations go first, so the loop never holds a descriptor that is already closed.
		VirtualLoop::TearDown();
		for (int fd : {a[0], a[1], b[0], b[1]})
			close(fd);
	}
	// One iteration with a short wait, so nothing ready means a timeout.
	static void iterate()
	{
		// Built anew for each call, since it is passed by pointer and select may overwrite it;
		// 20000 microseconds is 20 ms.
		timeval timeout = {0, 20000};
		camutil::inet::run_loop_iteration(&timeout);
	}
	int a[2], b[2];
};

// The hook receives only a descriptor set, so the template argument tells registrations apart:
// after_hook<1> adds to after_calls[1], whatever the descriptor's number.
template <int Slot>
void after_hook(fd_set *)
{
	++after_calls[Slot];
}

TEST_F(Dispatch, ReadableDescriptorGetsOneEventAndEveryLiveRegistrationItsHook)
{
	ASSERT_GE(inet_add_socket(a[0], count_event, nullptr, after_hook<1>), 0);
	ASSERT_GE(inet_add_socket(b[0], count_event, nullptr, after_hook<2>), 0);
	ASSERT_EQ(send(a[1], "x", 1, 0), 1);
	iterate();
	EXPECT_EQ(events[a[0]], 1);
	EXPECT_EQ(events.count(b[0]), 0u);
	EXPECT_EQ(after_calls[1], 1);
	EXPECT_EQ(after_calls[2], 1) << "the hook runs whether or not its descriptor was ready";

	iterate(); // nothing ready: select times out
	EXPECT_EQ(after_calls[1], 1);
	EXPECT_EQ(after_calls[2], 1);
}

int watch_for_writing(int max_fd, fd_set *, fd_set *write_set)
{
	return sock_fd_add(max_fd, max_fd,
			   write_set); // the registration's own fd is the highest here
}

TEST_F(Dispatch, ReadyForReadingAndWritingIsStillOneEvent)
{
	ASSERT_GE(inet_add_socket(a[0], count_event, watch_for_writing, nullptr), 0);
	// A socket with nothing queued is writable at once, so this send makes a[0] ready in both sets
	// within the same iteration.
	ASSERT_EQ(send(a[1], "x", 1, 0), 1);
	iterate();
	EXPECT_EQ(events[a[0]], 1);
}

int self_cancel_handle = -1;
void cancel_self(int fd)
{
	count_event(fd);
	inet_del_socket(self_cancel_handle);
}

TEST_F(Dispatch, CancellingFromOnEventStillRunsThatRecordsHookThenReleasesIt)
{
	self_cancel_handle = inet_add_socket(a[0], cancel_self, nullptr, after_hook<1>);
	ASSERT_EQ(send(a[1], "x", 1, 0), 1);
	iterate();
	EXPECT_EQ(after_calls[1], 1);
	// This makes a[0] readable again, so a count still at 1 shows that the loop stopped watching
	// it, not that nothing arrived.
	ASSERT_EQ(send(a[1], "y", 1, 0), 1);
	iterate();
	EXPECT_EQ(events[a[0]], 1) << "no event after cancellation";
	EXPECT_TRUE(list_empty(&camutil::inet::inetd.socket_list));
}

int record_fd0(int max_fd, fd_set *read_set, fd_set *)
{
	prepared_with_fd0 = FD_ISSET(0, read_set);
	return max_fd;
}

TEST_F(Dispatch, DescriptorZeroIsAcceptedButOnlyAPrepareHookCanWatchIt)
{
	prepared_with_fd0 = -1;
	ASSERT_GE(inet_add_socket(0, count_event, record_fd0, nullptr), 0);
	iterate();
	// 0 means the hook ran and did not find descriptor 0 in the read set; -1 would mean it never
	// ran.
	EXPECT_EQ(prepared_with_fd0, 0);
}

TEST_F(Dispatch, DuplicateDescriptorIsRefusedUntilCancelled)
{
	int handle = inet_add_socket(a[0], count_event, nullptr, nullptr);
	ASSERT_GE(handle, 0);
	testing::internal::CaptureStdout();
	EXPECT_EQ(inet_add_socket(a[0], count_event, nullptr, nullptr), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "inet_add_socket():sock " + std::to_string(a[0]) + " add failed, duplicate.\n");
	EXPECT_EQ(inet_del_socket(handle), 0);
	// No iteration has run since the cancellation, so a cancelled record still awaiting release
	// must not count as a duplicate.
	EXPECT_GE(inet_add_socket(a[0], count_event, nullptr, nullptr), 0)
		<< "at once after cancelling";
}

TEST_F(Dispatch, RefusedRegistrations)
{
	EXPECT_EQ(inet_add_socket(a[0], nullptr, nullptr, nullptr), -1);
	EXPECT_EQ(inet_add_socket(-1, count_event, nullptr, nullptr), -1);
	EXPECT_EQ(inet_add_socket(FD_SETSIZE, count_event, nullptr, nullptr), -1)
		<< "beyond fd_set";
	EXPECT_EQ(inet_del_socket(12345), -1);
}

int timer_calls = 0;
void count_timer(void *)
{
	++timer_calls;
}

TEST_F(Dispatch, IterationRunsTimersOnTheInstalledClock)
{
	timer_calls = 0;
	ASSERT_GE(inet_add_high_precision_timer(count_timer, nullptr, 3600 * 1000, INET_TIMER_ONCE),
		  0);
	iterate();
	EXPECT_EQ(timer_calls, 0);
	advance_ms(3600 * 1000); // an hour of virtual time, none of it real
	iterate();
	EXPECT_EQ(timer_calls, 1);
}

TEST(SockFdAdd, IgnoresDescriptorsOutsideTheSet)
{
	fd_set set;
	FD_ZERO(&set);
	// A descriptor of 0, below 0 or at FD_SETSIZE is skipped and the old maximum returned.
	// Otherwise the larger number comes back: 5 against 7 gives 7, yet bit 5 is still set.
	EXPECT_EQ(sock_fd_add(0, -1, &set), -1);
	EXPECT_EQ(sock_fd_add(-5, 3, &set), 3);
	EXPECT_EQ(sock_fd_add(FD_SETSIZE, 3, &set), 3);
	EXPECT_EQ(sock_fd_add(7, 3, &set), 7);
	EXPECT_EQ(sock_fd_add(5, 7, &set), 7);
	EXPECT_TRUE(FD_ISSET(7, &set));
	EXPECT_TRUE(FD_ISSET(5, &set));
	EXPECT_FALSE(FD_ISSET(0, &set));
}

TEST(InetdDebug, FormatsCutsAndRefusesNulls)
{
	testing::internal::CaptureStdout();
	EXPECT_EQ(inetd_debug(nullptr, 1, "x"), -1);
	EXPECT_EQ(inetd_debug("f", 1, nullptr), -1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

	testing::internal::CaptureStdout();
	EXPECT_EQ(inetd_debug("main", 42, "%d items", 3), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "[main()]:[42]:3 items");

	const std::string long_text(600, 'z');
	testing::internal::CaptureStdout();
	inetd_debug("f", 7, "%s", long_text.c_str());
	// The prefix stays whole and 498 of the 600 characters follow it.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "[f()]:[7]:" + std::string(498, 'z'));
}

} // namespace
