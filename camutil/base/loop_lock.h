/* SPDX-License-Identifier: MIT */
/*
 * The event loop's recursive lock, for subsystems whose own lock is taken
 * inside loop callbacks. Lock order, everywhere: the loop's lock, then the
 * subsystem's. The loop thread already holds the loop's lock when it calls a
 * callback; any other thread that will register or cancel while holding its
 * subsystem lock takes the loop's lock first. Internal to the library; the
 * loop (inet/init.cpp) defines both functions.
 */
#ifndef CAMUTIL_BASE_LOOP_LOCK_H
#define CAMUTIL_BASE_LOOP_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Both return -1 (and do nothing) before inet_init, else 0. A wake-up that a
 * registration asks for while this thread holds the lock is sent when its
 * last hold ends, so the woken loop does not find the lock taken. */
int inet_loop_lock(void);
int inet_loop_unlock(void);

#ifdef __cplusplus
}
#endif

#endif
