// SPDX-License-Identifier: MIT
#include <camutil/inet.h>

extern "C" int sock_fd_add(int fd, int max_fd, fd_set *set)
{
	// FD_SET past FD_SETSIZE would write outside the set.
	if (fd <= 0 || fd >= FD_SETSIZE)
		return max_fd;
	FD_SET(fd, set);
	return fd > max_fd ? fd : max_fd;
}
