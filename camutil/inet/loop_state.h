/* SPDX-License-Identifier: MIT */
/*
 * The loop's process-wide state and its records. Internal to the library;
 * tests reach it to drive single passes on a virtual clock.
 */
#ifndef CAMUTIL_INET_LOOP_STATE_H
#define CAMUTIL_INET_LOOP_STATE_H

#include <camutil/inet.h>
#include <camutil/list.h>

#include "base/mutex_guard.h"

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>

namespace camutil::inet {

struct inet_timer {
	list_head node; // first, as in every listed record of the library
	int32_t handle;
	int32_t mode;
	uint64_t interval_ms;
	uint64_t expire_us;
	inet_timer_cb callback; // null: cancelled, awaiting release
	void *arg;
};

struct inet_socket {
	list_head node;
	int32_t handle;
	int32_t fd;            // -1 once cancelled
	inet_sock_cb on_event; // null: cancelled, awaiting release
	inet_fdset_cb prepare;
	inet_select_cb after_select;
};

// Cancellation only marks a record; the loop frees it on its next pass or
// walk, so a walk in progress never loses its place.
inline bool cancelled(const inet_timer *timer)
{
	return timer->callback == nullptr;
}

inline bool cancelled(const inet_socket *socket)
{
	return socket->on_event == nullptr;
}

// inet_add_high_precision_timer's largest interval: beyond it the due time
// in microseconds would wrap (and a period of 2^61 ms would become 0, a
// division by zero in the timer pass).
constexpr uint64_t kMaxIntervalMs = UINT64_MAX / 1000 / 2;

// Set up by inet_init, which links the lists; before it they must not be
// walked.
struct inetd_state {
	list_head socket_list = {nullptr, nullptr}; // newest first
	list_head timer_list = {nullptr, nullptr};  // newest first
	std::atomic<int32_t> initialised{0};
	pthread_mutex_t lock = {}; // recursive, from inet_init; guards the lists and records
	pthread_mutexattr_t lock_attr = {};
	// The wake-up channel's receiving end, which the loop watches: -1 until
	// trigger_open succeeds, and never 0 (fd_above_zero) nor FD_SETSIZE or
	// above, so the tests "> 0", ">= 0" and "!= -1" found around the loop
	// all agree and every one of them leaves a descriptor the set can hold.
	int32_t timer_triger_fd = -1;
	int32_t trigger_send_fd = -1; // its sending end, -1 with it
	// A wake-up byte is on its way and the wait it ends is not over yet:
	// further wake-ups until then would only be drained one by one.
	std::atomic<bool> wake_pending{false};
	// Set by inet_stop_loop, taken by inet_start_loop after its pass.
	std::atomic<bool> stop_requested{false};
	// The thread inside inet_start_loop, or 0 (no thread has that value in
	// the C libraries we run on) while none is.
	std::atomic<pthread_t> loop_thread{0};
	// The earliest due time of a timer the loop thread added since the last
	// pass looked (UINT64_MAX: none). It sends itself no wake-up, and the
	// pass does not visit a timer added during its own walk, so the coming
	// wait is capped by this instead. Read and written by the loop thread only.
	uint64_t loop_thread_due_us = UINT64_MAX;
};

extern inetd_state inetd;

// The loop's time base, in microseconds.
using LoopClock = uint64_t (*)();

// Installs clock as the loop's time base (null: kelt_get_us) and returns the
// previous one. Not thread-safe: tests switch it while no loop runs.
LoopClock loop_clock_use(LoopClock clock);
LoopClock loop_clock_current();

// Takes and releases the loop's lock, counting this thread's holds: a
// wake-up asked for while it holds the lock is sent when the last hold ends.
void loop_lock_take();
void loop_lock_release();

// Holds the loop's lock for its scope.
class LoopLock {
public:
	LoopLock() { loop_lock_take(); }
	~LoopLock() { loop_lock_release(); }
	LoopLock(const LoopLock &) = delete;
	LoopLock &operator=(const LoopLock &) = delete;
};

inline bool loop_initialised()
{
	return inetd.initialised.load(std::memory_order_acquire) != 0;
}

// Splits a wait in microseconds into a select timeout.
inline void set_timeout_us(timeval *timeout, uint64_t us)
{
	timeout->tv_sec = static_cast<time_t>(us / 1000000);
	timeout->tv_usec = static_cast<suseconds_t>(us % 1000000);
}

// Runs one timer pass on clock (lock held by the caller) and sets the next
// select timeout from it. Returns the wait in microseconds, 1000 to 1000000.
uint64_t run_timer_pass(LoopClock clock, timeval *timeout);
// Lowers a wait of wait_us (and timeout with it) to what the timers the loop
// thread added since the last look have left, and forgets them; the wait.
uint64_t cap_wait_by_added_timers(LoopClock clock, uint64_t wait_us, timeval *timeout);

// One iteration of the loop: the descriptor walk, the wait, the dispatch and
// the timer pass. timeout carries the wait from one iteration to the next.
void run_loop_iteration(timeval *timeout);

// Whether fd is in set; false for a descriptor the set cannot hold.
inline bool fd_in_set(int fd, const fd_set *set)
{
	return fd >= 0 && fd < FD_SETSIZE && FD_ISSET(fd, set);
}

// Creates the wake-up channel; 0, or -1 with nothing left open.
int trigger_open();
// Sends the one-byte wake-up datagram; the result is ignored.
void trigger_wake();
// Discards one pending wake-up datagram.
void trigger_drain();

// Whether the caller is the thread running inet_start_loop. Its own
// registrations need no wake-up: the wait it is about to enter is computed
// after them (capped by loop_thread_due_us for timers).
inline bool on_loop_thread()
{
	return pthread_equal(inetd.loop_thread.load(std::memory_order_relaxed), pthread_self()) !=
	       0;
}
// Makes the calling thread the loop thread, or no thread the loop thread.
// inet_start_loop calls them; tests that drive iterations themselves too.
void loop_thread_enter();
void loop_thread_leave();

// Wakes a loop waiting in select so that it takes a registration made from
// another thread into account at once. Does nothing on the loop thread,
// without a wake-up channel, or while an earlier wake-up is still pending;
// waits for the caller's last hold of the loop's lock to end.
void wake_loop();
// Called by the loop once its wait is over: the next registration must send
// a wake-up of its own.
void wake_received();

// Frees a cancelled record. Only the loop thread calls these.
void release_timer(inet_timer *timer);
void release_socket(inet_socket *socket);

// Frees every cancelled record now instead of at the next pass or walk
// (lock held by the caller). Tests use it to start from empty lists.
void release_cancelled();

} // namespace camutil::inet

#endif
