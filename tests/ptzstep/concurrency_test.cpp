// SPDX-License-Identifier: MIT
// Several user processes commanding one motor at once, on the simulated
// processor's real threads (run under ThreadSanitizer too).
#include "harness.h"

#include <fcntl.h>

namespace ptztest {
namespace {

// Runs client threads against the same motor nodes to check that stops, waits and retargets from
// different callers do not upset each other. Each thread gets its own record through a void
// pointer, and the test joins the threads before reading results or letting the motors go idle.
class ConcurrencyTest : public PtzTest {};

// result starts at 1, so a 0 can only come from the ioctl. The thread writes the fields and the
// test reads them after the join, which is why they need no lock.
struct Waiter {
	PtzTest *test;
	int fd;
	long result = 1;
	int64_t returned_ns = 0;
};

TEST_F(ConcurrencyTest, StopFromAnotherProcessEndsAWaitingMove)
{
	ASSERT_EQ(load(), 0);
	int fd = open_ro();
	Waiter w{this, fd};
	ksim_thread *t = ksim_thread_start(
		"waiter",
		[](void *arg) {
			auto *w = static_cast<Waiter *>(arg);
			motor_action a{};
			a.type = MOTOR_ACTION_ABS;
			a.flags = MOTOR_FLAG_WAIT;
			a.speed = 900;
			a.value = 3900;
			w->result = ksim_ioctl(w->fd, MOTOR_IOC_ACTION, &a);
			w->returned_ns = ksim_now_ns();
		},
		&w);
	// 3900 steps at no more than 1000 per second take over 3.9 s, so the move is still under way
	// after one.
	ksim_sleep_ms(1000);
	EXPECT_EQ(status(fd).is_rotating, 1);
	EXPECT_EQ(action(fd, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	int64_t stopped = ksim_now_ns();
	ksim_thread_join(t);
	EXPECT_EQ(w.result, 0);
	EXPECT_LE(w.returned_ns - stopped, 500 * 1000000LL);
	motor_status s = status(fd);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_LT(s.steps, 3900);
}

TEST_F(ConcurrencyTest, ManyClientsPollAndRetarget)
{
	ASSERT_EQ(load(), 0);
	struct Client {
		int fd;
		int seed;
	};
	// Filled completely before a thread starts: the threads keep pointers to the elements, and a
	// later push_back could move them.
	std::vector<Client> clients;
	std::vector<ksim_thread *> threads;
	for (int i = 0; i < 4; i++)
		clients.push_back(Client{open_ro(i % 2 ? "/dev/y-motor" : "/dev/x-motor"), i});
	for (Client &c : clients) {
		threads.push_back(ksim_thread_start(
			"client",
			[](void *arg) {
				auto *c = static_cast<Client *>(arg);
				for (int k = 0; k < 20; k++) {
					motor_action a{};
					// k = 4, 9, 14 and 19 are stops, so each client's last command is one.
					a.type =
						(k % 5 == 4) ? MOTOR_ACTION_STOP : MOTOR_ACTION_ABS;
					a.speed = 900;
					a.value =
						static_cast<__s16>((c->seed * 97 + k * 131) % 900);
					ksim_ioctl(c->fd, MOTOR_IOC_ACTION, &a);
					motor_status s{};
					ksim_ioctl(c->fd, MOTOR_IOC_GET_STATUS, &s);
					ksim_sleep_ms(37 + c->seed);
				}
			},
			&c));
	}
	for (ksim_thread *t : threads)
		ksim_thread_join(t);
	ksim_wait_idle();
	// Clients 0 and 1 hold one descriptor for each motor. All targets lie in 0..899, so neither
	// motor may rest outside that.
	for (int fd : {clients[0].fd, clients[1].fd}) {
		motor_status s = status(fd);
		EXPECT_EQ(s.is_rotating, 0);
		EXPECT_GE(s.steps, 0);
		EXPECT_LT(s.steps, 900);
	}
}

} // namespace
} // namespace ptztest
