/* SPDX-License-Identifier: MIT */
/*
 * The loop's recursive lock, for subsystems whose own lock is taken inside
 * loop callbacks: taking the loop lock first on every other thread keeps one
 * lock order everywhere. Internal to the library.
 */
#ifndef CAMUTIL_INET_LOOP_LOCK_H
#define CAMUTIL_INET_LOOP_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Both return -1 (and do nothing) before inet_init, else 0. */
int inet_loop_lock(void);
int inet_loop_unlock(void);

#ifdef __cplusplus
}
#endif

#endif
