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

int trigger_open()
{
	inetd.timer_triger_fd = -1;
	inetd.trigger_send_fd = -1;

	int ends[2] = {-1, -1};
	const char *failure = nullptr;
	if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) < 0)
		failure = "create sock failed!\n";
	Socket receiving(fd_above_zero(ends[0]));
	Socket sending(fd_above_zero(ends[1]));
	if (failure == nullptr && (receiving.fd() < 0 || sending.fd() < 0))
		failure = "create sock failed!\n";
	// The loop's fd_set cannot hold it: select would be asked about a bit
	// outside the set. The loop then works without a wake-up channel.
	else if (failure == nullptr && receiving.fd() >= FD_SETSIZE)
		failure = "trigger sock above FD_SETSIZE!\n";
	if (failure != nullptr) {
		printf("%s", failure);
		printf("init timer_triger_fd error.\n");
		return -1;
	}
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
