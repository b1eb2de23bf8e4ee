/* SPDX-License-Identifier: MIT */
// Descriptor 0 is never watched by the loop (it ignores descriptors below
// 1), yet a daemon that closed standard input gets it for its next socket.
// Every descriptor the library registers with the loop passes through here.
#ifndef CAMUTIL_BASE_FD_H
#define CAMUTIL_BASE_FD_H

#include <fcntl.h>
#include <unistd.h>

namespace camutil {

// fd itself, or, for descriptor 0, a copy at 1 or above (close-on-exec) with
// 0 closed again; -1 if no copy could be made (0 is closed then too).
inline int fd_above_zero(int fd)
{
	if (fd != 0)
		return fd;
	int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
	close(fd);
	return moved;
}

} // namespace camutil

#endif
