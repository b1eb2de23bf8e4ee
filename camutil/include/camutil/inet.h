/* SPDX-License-Identifier: MIT */
/*
 * The event loop ("inetd"), its clocks, and the socket helpers.
 *
 * Call inet_init once, register timers and descriptors from any thread, and
 * hand one thread to inet_start_loop, which never returns. Every callback
 * runs on that loop thread with the loop's recursive lock held, so callbacks
 * may register and cancel re-entrantly. Records are allocated by the add
 * functions and freed only by the loop thread; registered descriptors stay
 * the caller's, and must be cancelled before they are closed.
 *
 * Registration and cancellation calls made before inet_init return -1.
 */
#ifndef CAMUTIL_INET_H
#define CAMUTIL_INET_H

#include <stdint.h>
#include <sys/select.h>
#include <camutil/api.h>

CAMUTIL_BEGIN_DECLS

#define INET_TIMER_REPEAT (-1) /* periodic, keeps its phase and catches up */
#define INET_TIMER_ONCE   1    /* fires once, one interval after registration */

typedef void (*inet_timer_cb)(void *arg);
typedef void (*inet_sock_cb)(int fd);
/* May add descriptors to either set; returns the new highest descriptor. */
typedef int (*inet_fdset_cb)(int max_fd, fd_set *read_set, fd_set *write_set);
typedef void (*inet_select_cb)(fd_set *read_set);

/**
 * Sets up the loop and its wake-up channel (a socket pair with no name in the
 * file system, close-on-exec).
 *
 * @return 0 on success or if already initialised; -1 if the wake-up channel
 * could not be made or its descriptor would not fit an fd_set (the loop then
 * works without it: what other threads register waits up to 1 s).
 */
CAMUTIL_API int inet_init(void);
/* Runs the loop on the calling thread, named "inet_loop"; never returns.
 * Initialises the loop first if inet_init has not been called. */
CAMUTIL_API void inet_start_loop(void);

/**
 * Registers a timer, first due one interval from now.
 *
 * @return a handle (non-negative), or -1 for a zero interval, a null
 * callback, a mode other than INET_TIMER_REPEAT/INET_TIMER_ONCE, an interval
 * too large to express in microseconds, or no memory. From another thread it
 * wakes a waiting loop; on the loop thread it needs no wake-up.
 */
CAMUTIL_API int inet_add_high_precision_timer(inet_timer_cb callback, void *arg,
					      uint64_t interval_ms, int mode);
/* inet_add_high_precision_timer with the interval in seconds. */
CAMUTIL_API int inet_add_timer(inet_timer_cb callback, void *arg, uint32_t interval_s, int mode);
/* 0 if a timer with this handle is registered (its callback is not called
 * again once this returns), else -1. */
CAMUTIL_API int inet_del_timer(int handle);

/**
 * Registers a descriptor, watched for reading from the loop's next wait.
 *
 * @return a handle, or -1 for a null on_event, a descriptor outside
 * 0..FD_SETSIZE-1, a descriptor already registered (with a message), or no
 * memory. From another thread it wakes a waiting loop, which watches the
 * descriptor at once.
 */
CAMUTIL_API int inet_add_socket(int fd, inet_sock_cb on_event, inet_fdset_cb prepare,
				inet_select_cb after_select);
/**
 * Cancels a descriptor's registration; from another thread it wakes a
 * waiting loop, which stops watching the descriptor. Does not close it.
 *
 * @return 0 if found, else -1.
 */
CAMUTIL_API int inet_del_socket(int handle);

/* Sets fd in set and returns the larger of fd and max_fd; descriptors below 1
 * or beyond the set's capacity leave the set alone and return max_fd. */
CAMUTIL_API int sock_fd_add(int fd, int max_fd, fd_set *set);

/* Microseconds of the monotonic clock; 0 if it cannot be read. */
CAMUTIL_API uint64_t kelt_get_us(void);
/* Whole seconds since boot. */
CAMUTIL_API int32_t get_sys_uptime(void);

/* Prints "[func()]:[line]:text" to standard output, text cut to 498
 * characters, no newline added. 0, or -1 if func or fmt is null. */
CAMUTIL_API int inetd_debug(const char *func, int line, const char *fmt, ...)
	__attribute__((format(printf, 3, 4)));

/*
 * Socket helpers. sock_create_udp/tcp take the address and port in host
 * order; the multicast functions take addresses in network order; the
 * getters return host order. Except where noted, results are the system
 * call's, with errno as the system left it.
 */

/* AF_INET datagram socket, bound only if port is not 0; -1 with perror. */
CAMUTIL_API int sock_create_udp(uint32_t addr, int port);
/* AF_INET stream socket, bound only if port is not 0 (no listen); -1 with perror. */
CAMUTIL_API int sock_create_tcp(uint32_t addr, int port);
CAMUTIL_API int sock_non_block(int fd);
CAMUTIL_API int sock_block(int fd);
CAMUTIL_API int sock_broad_cast(int fd);
/* Local port in host order, or 65535 if it cannot be read. */
CAMUTIL_API int sock_port_get(int fd);
/* Local address in host order, or 0xffffffff if it cannot be read. */
CAMUTIL_API uint32_t sock_addr_get(int fd);
/* Note the order: interface address first, group second. */
CAMUTIL_API int sock_mcast_group(int fd, uint32_t if_addr, uint32_t group_addr);
CAMUTIL_API int sock_mcast_leave_group(int fd, uint32_t if_addr, uint32_t group_addr);
CAMUTIL_API int sock_mcast_if(int fd, uint32_t if_addr);
/* Sets the low 8 bits of ttl. */
CAMUTIL_API int sock_mcast_ttl(int fd, int ttl);
/* Binds a link-layer socket to the named interface (first 16 characters);
 * protocol in host order. 0, or -1. */
CAMUTIL_API int sock_bind_to_device(int fd, int protocol, const char *ifname);
/* Raw AF_PACKET socket for protocol (host order) bound to ifname; -1 on failure. */
CAMUTIL_API int sock_create_raw(int protocol, const char *ifname);

CAMUTIL_END_DECLS

#endif
