// SPDX-License-Identifier: MIT
// The loop itself: collect descriptors, wait in select, dispatch, run timers.
#include "inet/loop_state.h"

#include "base/list_walk.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace camutil::inet {

namespace {

constexpr uint64_t kIdleWaitUs = 1000000;

// Walks socket_list front to back, freeing cancelled registrations on the
// way and handing every live one to visit; records added meanwhile go to the
// front and are not visited.
template <typename Visit>
void walk_live_sockets(Visit visit)
{
	for_each_record<inet_socket>(&inetd.socket_list, [&](inet_socket *socket) {
		if (cancelled(socket))
			release_socket(socket);
		else
			visit(socket);
	});
}

int collect_descriptors(fd_set *read_set, fd_set *write_set)
{
	int max_fd = -1;
	LoopLock lock;
	walk_live_sockets([&](inet_socket *socket) {
		max_fd = sock_fd_add(socket->fd, max_fd, read_set);
		if (socket->prepare)
			max_fd = socket->prepare(max_fd, read_set, write_set);
	});
	return max_fd;
}

void dispatch_descriptors(fd_set *read_set, fd_set *write_set)
{
	LoopLock lock;
	walk_live_sockets([&](inet_socket *socket) {
		if (fd_in_set(socket->fd, read_set) || fd_in_set(socket->fd, write_set))
			socket->on_event(socket->fd);
		// Runs even when on_event has just cancelled this registration.
		if (socket->after_select)
			socket->after_select(read_set);
	});
}

// Runs the timers, if there are any, and sets the next select timeout.
// Returns that wait in microseconds: a second when there are no timers.
uint64_t run_timers(timeval *timeout)
{
	LoopLock lock;
	if (list_empty(&inetd.timer_list)) {
		inetd.loop_thread_due_us = UINT64_MAX;
		set_timeout_us(timeout, kIdleWaitUs);
		return kIdleWaitUs;
	}
	return run_timer_pass(loop_clock_current(), timeout);
}

// Sleeps out a wait that select cannot (nothing to wait on, or an error),
// unless inet_stop_loop is about to end the loop anyway.
void sleep_unless_stopping(uint64_t us)
{
	if (!inetd.stop_requested.load())
		usleep(static_cast<useconds_t>(us));
}

} // namespace

void release_cancelled()
{
	walk_live_sockets([](inet_socket *) {});
	for_each_record<inet_timer>(&inetd.timer_list, [](inet_timer *timer) {
		if (cancelled(timer))
			release_timer(timer);
	});
}

void run_loop_iteration(timeval *timeout)
{
	fd_set read_set, write_set;
	FD_ZERO(&read_set);
	FD_ZERO(&write_set);

	int max_fd = collect_descriptors(&read_set, &write_set);
	if (inetd.timer_triger_fd != -1)
		max_fd = sock_fd_add(inetd.timer_triger_fd, max_fd, &read_set);
	// A prepare hook may answer more than the sets hold; select would read
	// and write past them.
	if (max_fd >= FD_SETSIZE)
		max_fd = FD_SETSIZE - 1;

	// A prepare hook may have added a timer after the wait was computed.
	if (inetd.loop_thread_due_us != UINT64_MAX) {
		const uint64_t wait_us = static_cast<uint64_t>(timeout->tv_sec) * 1000000 +
					 static_cast<uint64_t>(timeout->tv_usec);
		cap_wait_by_added_timers(loop_clock_current(), wait_us, timeout);
	}

	// Nothing to wait on: sleep out the wait instead.
	if (max_fd <= 0) {
		sleep_unless_stopping(run_timers(timeout));
		return;
	}

	const int ready = select(max_fd + 1, &read_set, &write_set, nullptr, timeout);
	wake_received();
	if (ready > 0) {
		if (inetd.timer_triger_fd != -1 && fd_in_set(inetd.timer_triger_fd, &read_set))
			trigger_drain();
		dispatch_descriptors(&read_set, &write_set);
	}

	const uint64_t wait = run_timers(timeout);
	// A select error (say, a descriptor closed without being cancelled)
	// would spin: sleep the wait out instead.
	if (ready < 0)
		sleep_unless_stopping(wait);
}

} // namespace camutil::inet

using namespace camutil::inet;

extern "C" {

void inet_start_loop(void)
{
	if (!loop_initialised())
		inet_init();
	prctl(PR_SET_NAME, "inet_loop", 0, 0, 0);
	loop_thread_enter();
	timeval timeout = {0, 1000};
	// A stop asked for before the loop started ends it after one pass.
	do
		run_loop_iteration(&timeout);
	while (!inetd.stop_requested.exchange(false));
	loop_thread_leave();
}

void inet_stop_loop(void)
{
	inetd.stop_requested.store(true);
	wake_loop();
}

} // extern "C"
