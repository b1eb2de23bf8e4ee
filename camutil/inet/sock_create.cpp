// SPDX-License-Identifier: MIT
#include <camutil/inet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Creates an AF_INET socket bound to addr:port (host order). Port 0 with an
// address still binds, the kernel choosing the port: a loopback listener
// left unbound would listen on every interface. Only 0:0 stays unbound.
int create_inet_socket(int type, uint32_t addr, int port)
{
	int fd = socket(AF_INET, type, 0);
	if (fd < 0) {
		perror("socket()");
		return -1;
	}
	if (addr == 0 && port == 0)
		return fd;

	sockaddr_in local;
	memset(&local, 0, sizeof(local));
	local.sin_family = AF_INET;
	local.sin_port = htons(static_cast<uint16_t>(port));
	local.sin_addr.s_addr = htonl(addr);
	if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) < 0) {
		close(fd);
		perror("bind()");
		return -1;
	}
	return fd;
}

} // namespace

extern "C" {

// The caller owns the returned descriptor; -1 means that socket or bind failed.
int sock_create_udp(uint32_t addr, int port)
{
	return create_inet_socket(SOCK_DGRAM, addr, port);
}

// The socket is at most bound here; listening or connecting is left to the caller.
int sock_create_tcp(uint32_t addr, int port)
{
	return create_inet_socket(SOCK_STREAM, addr, port);
}

} // extern "C"
