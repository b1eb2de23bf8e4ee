// SPDX-License-Identifier: MIT
// The wake-up channel: a connected pair of local datagram sockets with no
// name in the file system, so no other process can take, flood or deny it.
// A registration from another thread sends one byte on the sending end so
// that a loop waiting in select on the receiving end recomputes its wait.
#include "inet/loop_state.h"

#include "base/fd.h"
#include "base/socket.h"

#include <sys/socket.h>

#include <cstdio>

namespace camutil::inet {

namespace {

int trigger_failed(const char *why)
{
	printf("%s", why);
	printf("init timer_triger_fd error.\n");
	return -1;
}

} // namespace

int trigger_open()
{
	inetd.timer_triger_fd = -1;
	inetd.trigger_send_fd = -1;

	int ends[2];
	if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) < 0)
		return trigger_failed("create sock failed!\n");
	Socket receiving(fd_above_zero(ends[0]));
	Socket sending(fd_above_zero(ends[1]));
	if (receiving.fd() < 0 || sending.fd() < 0)
		return trigger_failed("create sock failed!\n");
	// The loop's fd_set cannot hold it: select would be asked about a bit
	// outside the set. The loop then works without a wake-up channel.
	if (receiving.fd() >= FD_SETSIZE)
		return trigger_failed("trigger sock above FD_SETSIZE!\n");
	inetd.timer_triger_fd = receiving.release();
	inetd.trigger_send_fd = sending.release();
	return 0;
}

void trigger_wake()
{
	static const char wake = ' ';
	(void)send(inetd.trigger_send_fd, &wake, 1, 0);
}

void trigger_drain()
{
	char scratch[32];
	(void)recvfrom(inetd.timer_triger_fd, scratch, sizeof(scratch), 0, nullptr, nullptr);
}

} // namespace camutil::inet
