// SPDX-License-Identifier: MIT
/*
 * A small daemon on the event loop: a periodic timer and a loopback UDP
 * socket, both served on the loop thread, for three seconds, then a clean
 * stop.
 */
#define _GNU_SOURCE
#include <camutil/inet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

static int udp_fd = -1;
static uint64_t started_us;
static int ticks;
static int tick_handle = -1;
static int udp_handle = -1;

static const char *thread_name(void)
{
	static char name[17];
	prctl(PR_GET_NAME, name, 0, 0, 0);
	return name;
}

static double elapsed_s(void)
{
	return (double)(kelt_get_us() - started_us) / 1e6;
}

/* Every tick sends a datagram to our own socket. */
static void on_tick(void *arg)
{
	struct sockaddr_in self = {0};
	char text[32];
	int length;

	(void)arg;
	self.sin_family = AF_INET;
	self.sin_port = htons((uint16_t)sock_port_get(udp_fd));
	self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	length = snprintf(text, sizeof(text), "tick %d", ++ticks);
	printf("%6.3f s  [%s] timer fired, sending \"%s\"\n", elapsed_s(), thread_name(), text);
	sendto(udp_fd, text, (size_t)length, 0, (struct sockaddr *)&self, sizeof(self));
}

static void on_datagram(int fd)
{
	char text[64];
	ssize_t n = recv(fd, text, sizeof(text) - 1, 0);

	if (n < 0)
		return;
	text[n] = '\0';
	printf("%6.3f s  [%s] socket %d readable: \"%s\"\n", elapsed_s(), thread_name(), fd, text);
}

static void on_done(void *arg)
{
	(void)arg;
	printf("%6.3f s  [%s] %d ticks, done\n", elapsed_s(), thread_name(), ticks);
	/* The rest of this pass still runs: a tick due now would fire. */
	inet_del_timer(tick_handle);
	inet_stop_loop();
}

int main(void)
{
	if (inet_init() != 0)
		return 1;
	/* Bound to an ephemeral loopback port, so nothing clashes. */
	udp_fd = sock_create_udp(INADDR_LOOPBACK, 0);
	if (udp_fd < 0)
		return 1;
	sock_non_block(udp_fd);

	started_us = kelt_get_us();
	printf("main thread [%s]: loopback UDP port %d, timer every 500 ms\n", thread_name(),
	       sock_port_get(udp_fd));
	udp_handle = inet_add_socket(udp_fd, on_datagram, NULL, NULL);
	tick_handle = inet_add_high_precision_timer(on_tick, NULL, 500, INET_TIMER_REPEAT);
	if (udp_handle < 0 || tick_handle < 0 ||
	    inet_add_timer(on_done, NULL, 3, INET_TIMER_ONCE) < 0)
		return 1;
	inet_start_loop();

	/* The loop has returned: cancel before closing, as always. */
	inet_del_socket(udp_handle);
	close(udp_fd);
	return ticks > 0 ? 0 : 1;
}
