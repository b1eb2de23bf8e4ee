// SPDX-License-Identifier: MIT
#include "base/loop_lock.h"
#include "inet/loop_state.h"

#include <cstdio>

namespace camutil::inet {

// Holds the loop's shared state and brings it up: the lists and the recursive lock first, then the
// initialised flag, then the wake-up socket. The lock and unlock calls test that flag, so before
// set-up they return -1 without touching the mutex.
inetd_state inetd;

} // namespace camutil::inet

using namespace camutil::inet;

extern "C" {

int inet_init(void)
{
	// Callers run this once, before other threads use the loop.
	if (loop_initialised()) {
		printf("inetd has been initialized.\n");
		return 0;
	}

	INIT_LIST_HEAD(&inetd.socket_list);
	INIT_LIST_HEAD(&inetd.timer_list);
	pthread_mutexattr_init(&inetd.lock_attr);
	pthread_mutexattr_settype(&inetd.lock_attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&inetd.lock, &inetd.lock_attr);
	// Pairs with the acquire load in loop_initialised: a thread that sees 1 also sees the linked
	// lists and the ready mutex.
	inetd.initialised.store(1, std::memory_order_release);

	if (inetd.timer_triger_fd > 0)
		return 0;
	return trigger_open();
}

int inet_loop_lock(void)
{
	if (!loop_initialised())
		return -1;
	loop_lock_take();
	return 0;
}

int inet_loop_unlock(void)
{
	if (!loop_initialised())
		return -1;
	loop_lock_release();
	return 0;
}

} // extern "C"
