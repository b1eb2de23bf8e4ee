// SPDX-License-Identifier: MIT
#include <camutil/inet.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

extern "C" {

int sock_bind_to_device(int fd, int protocol, const char *ifname)
{
	if (!ifname || fd < 0)
		return -1;

	ifreq request;
	memset(&request, 0, sizeof(request));
	// IFNAMSIZ is 16: a 16-character name fills the field without a
	// terminator, which the kernel tolerates by cutting at 15.
	strncpy(request.ifr_name, ifname, sizeof(request.ifr_name));
	if (ioctl(fd, SIOCGIFINDEX, &request) < 0)
		return -1;

	sockaddr_ll link;
	memset(&link, 0, sizeof(link));
	link.sll_family = AF_PACKET;
	link.sll_protocol = htons(static_cast<uint16_t>(protocol));
	link.sll_ifindex = request.ifr_ifindex;
	return bind(fd, reinterpret_cast<const sockaddr *>(&link), sizeof(link)) == 0 ? 0 : -1;
}

int sock_create_raw(int protocol, const char *ifname)
{
	int fd = socket(AF_PACKET, SOCK_RAW, htons(static_cast<uint16_t>(protocol)));
	if (fd < 0)
		return -1;
	if (sock_bind_to_device(fd, protocol, ifname) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

} // extern "C"
