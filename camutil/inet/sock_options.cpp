// SPDX-License-Identifier: MIT
#include <camutil/inet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// Wraps socket options in plain calls that hand back the result of ioctl or setsockopt. The port
// and address getters instead share one getsockname lookup and convert its result to host order.
// The multicast calls pass their addresses on unswapped, so these must already be in network
// order, unlike the value sock_addr_get returns.
int set_blocking_mode(int fd, int non_blocking)
{
	return ioctl(fd, FIONBIO, &non_blocking);
}

bool local_address(int fd, sockaddr_in *local)
{
	memset(local, 0, sizeof(*local));
	socklen_t length = sizeof(*local);
	return getsockname(fd, reinterpret_cast<sockaddr *>(local), &length) == 0;
}

// Interface before group in the arguments; the request has the group first.
int set_membership(int fd, int option, uint32_t if_addr, uint32_t group_addr)
{
	ip_mreq request;
	request.imr_multiaddr.s_addr = group_addr;
	request.imr_interface.s_addr = if_addr;
	return setsockopt(fd, IPPROTO_IP, option, &request, sizeof(request));
}

} // namespace

extern "C" {

int sock_non_block(int fd)
{
	return set_blocking_mode(fd, 1);
}

int sock_block(int fd)
{
	return set_blocking_mode(fd, 0);
}

int sock_broad_cast(int fd)
{
	int on = 1;
	return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

int sock_port_get(int fd)
{
	sockaddr_in local;
	// An unbound socket reports port 0, which stays distinct from the 65535 of a failed lookup.
	if (!local_address(fd, &local))
		return 65535;
	return ntohs(local.sin_port);
}

uint32_t sock_addr_get(int fd)
{
	sockaddr_in local;
	if (!local_address(fd, &local))
		return 0xffffffffu;
	return ntohl(local.sin_addr.s_addr);
}

int sock_mcast_group(int fd, uint32_t if_addr, uint32_t group_addr)
{
	return set_membership(fd, IP_ADD_MEMBERSHIP, if_addr, group_addr);
}

int sock_mcast_leave_group(int fd, uint32_t if_addr, uint32_t group_addr)
{
	return set_membership(fd, IP_DROP_MEMBERSHIP, if_addr, group_addr);
}

int sock_mcast_if(int fd, uint32_t if_addr)
{
	return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &if_addr, sizeof(if_addr));
}

int sock_mcast_ttl(int fd, int ttl)
{
	// The option is passed as a single byte, so just the low eight bits of ttl count: 256 would
	// become 0, which keeps datagrams on this host.
	unsigned char value = static_cast<unsigned char>(ttl);
	return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof(value));
}

} // extern "C"
