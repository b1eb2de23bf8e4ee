/* SPDX-License-Identifier: MIT */
// Owns a descriptor for a scope: closed on every path out unless released.
#ifndef CAMUTIL_BASE_SOCKET_H
#define CAMUTIL_BASE_SOCKET_H

#include <unistd.h>

namespace camutil {

class Socket {
public:
	explicit Socket(int fd) : fd_(fd) {}
	~Socket()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	Socket(const Socket &) = delete;
	Socket &operator=(const Socket &) = delete;
	int fd() const { return fd_; }
	// Hands the descriptor on; the guard no longer closes it.
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}

private:
	int fd_;
};

} // namespace camutil

#endif
