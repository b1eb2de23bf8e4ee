// SPDX-License-Identifier: MIT
// The wake-up socket: a local datagram socket bound to a per-process path.
// Adding a timer sends it one byte so that a loop waiting in select
// recomputes its timeout at once.
#include "inet/loop_state.h"

#include "base/fd.h"
#include "base/socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace camutil::inet {

namespace {

sockaddr_un trigger_address()
{
	sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, inetd.trigger_path, sizeof(address.sun_path));
	return address;
}

// The path is never removed, so a later process with the same pid finds it
// taken. Remove it first, but only if it is a socket: nothing else that may
// live at that path is ours to delete.
void remove_stale_socket(const char *path)
{
	struct stat status;
	if (lstat(path, &status) == 0 && S_ISSOCK(status.st_mode))
		unlink(path);
}

} // namespace

int trigger_open()
{
	snprintf(inetd.trigger_path, sizeof(inetd.trigger_path), "/tmp/inet_triger_%d", getpid());
	const sockaddr_un address = trigger_address();
	inetd.timer_triger_fd = -1;

	Socket sock(fd_above_zero(socket(AF_UNIX, SOCK_DGRAM, 0)));
	const char *failure = nullptr;
	int flags = -1;
	if (sock.fd() < 0)
		failure = "create sock failed!\n";
	else if ((flags = fcntl(sock.fd(), F_GETFL, 0)) < 0 ||
		 fcntl(sock.fd(), F_SETFL, flags | O_NONBLOCK) < 0)
		failure = "udp set nonblock socket failed!\n";
	if (failure == nullptr) {
		remove_stale_socket(inetd.trigger_path);
		if (bind(sock.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) <
		    0)
			failure = "udp set bind socket failed!\n";
	}
	if (failure != nullptr) {
		printf("%s", failure);
		printf("init timer_triger_fd error.\n");
		return -1;
	}
	inetd.timer_triger_fd = sock.release();
	return 0;
}

void trigger_wake()
{
	const sockaddr_un address = trigger_address();
	static const char wake = ' ';
	(void)sendto(inetd.timer_triger_fd, &wake, 1, 0,
		     reinterpret_cast<const sockaddr *>(&address), sizeof(address));
}

void trigger_drain()
{
	char scratch[32];
	(void)recvfrom(inetd.timer_triger_fd, scratch, sizeof(scratch), 0, nullptr, nullptr);
}

} // namespace camutil::inet
