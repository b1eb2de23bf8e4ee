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

// One command from another process, after a delay: when it was issued,
// when it returned and what it gave.
struct Call {
	int fd;
	unsigned delay_ms;
	unsigned cmd;
	motor_action action{};
	long result = 1;
	int64_t issued_ns = -1;
	int64_t returned_ns = -1;
	ksim_thread *thread = nullptr;

	Call(int f, unsigned delay, int type, int flags = 0, unsigned speed = 900, int value = 0)
	    : fd(f), delay_ms(delay), cmd(MOTOR_IOC_ACTION)
	{
		action.type = type;
		action.flags = flags;
		action.speed = static_cast<__u16>(speed);
		action.value = static_cast<__s16>(value);
	}
	// A record command on a zeroed record: a status, a run time, or
	// limits 0 and 0 (the whole range).
	static Call command(int f, unsigned delay, unsigned cmd)
	{
		Call c(f, delay, 0);
		c.cmd = cmd;
		return c;
	}
	void start()
	{
		thread = ksim_thread_start(
			"process",
			[](void *arg) {
				auto *c = static_cast<Call *>(arg);
				ksim_sleep_ms(c->delay_ms);
				c->issued_ns = ksim_now_ns();
				unsigned char record[16] = {};
				c->result = ksim_ioctl(c->fd, c->cmd,
						       c->cmd == MOTOR_IOC_ACTION
							       ? static_cast<void *>(&c->action)
							       : static_cast<void *>(record));
				c->returned_ns = ksim_now_ns();
			},
			this);
	}
	void join() { ksim_thread_join(thread); }
	int64_t took_ms() const { return (returned_ns - issued_ns) / 1000000; }
};

TEST_F(ConcurrencyTest, StopFromAnotherProcessEndsAWaitingMove)
{
	ASSERT_EQ(load(), 0);
	int fd = open_ro();
	Call w(fd, 0, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 3900);
	w.start();
	ksim_sleep_ms(1000);
	EXPECT_EQ(status(fd).is_rotating, 1);
	EXPECT_EQ(action(fd, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	int64_t stopped = ksim_now_ns();
	w.join();
	EXPECT_EQ(w.result, 0);
	EXPECT_LE(w.returned_ns - stopped, 500 * 1000000LL);
	motor_status s = status(fd);
	EXPECT_EQ(s.is_rotating, 0);
	EXPECT_LT(s.steps, 3900);
}

// Cruising; one process stops, another posts a slow move during the
// slowdown: the stop returns then, and no other command waits for either.
TEST_F(ConcurrencyTest, StopWaitsForNoMovePostedBehindIt)
{
	ASSERT_EQ(load(), 0);
	int fd = open_ro();
	ASSERT_EQ(action(fd, MOTOR_ACTION_ABS, 0, 900, 3900), 0);
	ASSERT_TRUE(sleep_until([] { return probe_acc_index(0) == 93; }));
	Call stop(fd, 0, MOTOR_ACTION_STOP);
	Call slow(fd, 30, MOTOR_ACTION_ABS, 0, 50, 0);
	Call others[] = {Call::command(fd, 40, MOTOR_IOC_GET_STATUS),
			 Call::command(fd, 45, MOTOR_IOC_GET_RUN_TIME),
			 Call::command(fd, 50, MOTOR_IOC_SET_LIMIT)};
	stop.start();
	slow.start();
	for (Call &c : others)
		c.start();
	stop.join();
	slow.join();
	EXPECT_EQ(stop.result, 0);
	EXPECT_EQ(stop.returned_ns, slow.issued_ns); // as soon as the newer move came
	for (Call &c : others) {
		c.join();
		EXPECT_EQ(c.result, 0) << c.cmd;
		EXPECT_EQ(c.took_ms(), 0) << c.cmd;
	}
	ksim_wait_idle();
	EXPECT_EQ(status(fd).steps, 0);
}

// SIGKILL ends a stop's wait for the slowdown; the motor still slows down.
TEST_F(ConcurrencyTest, StopIsKillable)
{
	ASSERT_EQ(load(), 0);
	int fd = open_ro();
	ASSERT_EQ(action(fd, MOTOR_ACTION_ABS, 0, 900, 3900), 0);
	ASSERT_TRUE(sleep_until([] { return probe_acc_index(0) == 93; }));
	int from = status(fd).steps;
	Call stop(fd, 0, MOTOR_ACTION_STOP);
	stop.start();
	ksim_sleep_ms(20);
	ksim_thread_signal(stop.thread, 1);
	int64_t killed = ksim_now_ns();
	stop.join();
	EXPECT_EQ(stop.returned_ns, killed);
	EXPECT_EQ(status(fd).is_rotating, 1);
	ksim_wait_idle();
	EXPECT_EQ(status(fd).steps, from + 93);
}

// A waiter whose move a stop ended returns with that run, not after a move
// another process posts right behind it.
TEST_F(ConcurrencyTest, WaiterIsNotHeldByTheNextMove)
{
	ASSERT_EQ(load(), 0);
	int fd = open_ro();
	Call waited(fd, 0, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 400);
	waited.start();
	ksim_sleep_ms(200);
	ASSERT_EQ(action(fd, MOTOR_ACTION_STOP, 0, 0, 0), 0);
	int64_t stopped = ksim_now_ns();
	ASSERT_EQ(action(fd, MOTOR_ACTION_ABS, 0, 900, 3000), 0);
	waited.join();
	EXPECT_EQ(waited.result, 0);
	EXPECT_LE(waited.returned_ns, stopped);
	EXPECT_EQ(status(fd).is_rotating, 1);
}

// Another process's move posted right after a STOP, before the next tick,
// is a new request: it is carried out, not swallowed by the stop.
TEST_F(ConcurrencyTest, MovePostedRightAfterAStopIsCarriedOut)
{
	ASSERT_EQ(load(), 0);
	int fd = open_ro();
	ASSERT_EQ(action(fd, MOTOR_ACTION_ABS, 0, 79, 3900), 0); // 89 steps/s
	ksim_sleep_ms(500);
	Call stop(fd, 0, MOTOR_ACTION_STOP);
	stop.start();
	ksim_sleep_ms(2);
	EXPECT_EQ(action(fd, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 0), 0);
	stop.join();
	ksim_wait_idle();
	EXPECT_EQ(status(fd).steps, 0);
}

// A signal ends a waiter's wait with EINTR; its move goes on.
TEST_F(ConcurrencyTest, WaiterEndsOnASignal)
{
	for (int fatal : {0, 1}) {
		SCOPED_TRACE(fatal);
		ASSERT_EQ(load(), 0);
		int fd = open_ro();
		Call waited(fd, 0, MOTOR_ACTION_ABS, MOTOR_FLAG_WAIT, 900, 3000);
		waited.start();
		ksim_sleep_ms(300);
		ksim_thread_signal(waited.thread, fatal);
		int64_t signalled = ksim_now_ns();
		waited.join();
		EXPECT_EQ(waited.result, -EINTR);
		EXPECT_EQ(waited.returned_ns, signalled);
		EXPECT_EQ(status(fd).is_rotating, 1);
		unload();
	}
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
