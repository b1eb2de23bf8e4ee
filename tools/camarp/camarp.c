/*
 * camarp IFACE ADDR [--timeout MS]: asks the link whether ADDR is in use.
 * Exit status 0 in use (with the holder's hardware address), 1 free, 2 error.
 */
#define _DEFAULT_SOURCE
#include <camutil/netcheck.h>

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

enum { in_use = 0, free_addr = 1, failure = 2 };

static const char usage[] =
	"usage: camarp IFACE ADDR [--timeout MS]\n"
	"Sends one ARP request for the IPv4 address ADDR on the interface IFACE\n"
	"and waits up to MS milliseconds (default 1000) for a reply.\n"
	"Exit status: 0 in use (the holder's hardware address is printed),\n"
	"1 free, 2 error. Needs CAP_NET_RAW.\n";

/* The interface's hardware address, and its IPv4 address or 0 if it has
 * none (the request then goes out as a probe from 0.0.0.0). */
static int read_interface(const char *ifname, uint8_t mac[6], uint32_t *addr)
{
	struct ifreq req;
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

	if (fd < 0) {
		perror("camarp: socket");
		return -1;
	}
	memset(&req, 0, sizeof req);
	strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
	if (ioctl(fd, SIOCGIFHWADDR, &req) != 0) {
		fprintf(stderr, "camarp: %s: %s\n", ifname, strerror(errno));
		close(fd);
		return -1;
	}
	if (req.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
		fprintf(stderr, "camarp: %s is not an Ethernet interface\n", ifname);
		close(fd);
		return -1;
	}
	memcpy(mac, req.ifr_hwaddr.sa_data, 6);

	memset(&req, 0, sizeof req);
	strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
	req.ifr_addr.sa_family = AF_INET;
	*addr = 0;
	if (ioctl(fd, SIOCGIFADDR, &req) == 0) {
		struct sockaddr_in in;
		memcpy(&in, &req.ifr_addr, sizeof in);
		*addr = in.sin_addr.s_addr;
	}
	close(fd);
	return 0;
}

static int parse_timeout(const char *text, uint32_t *timeout_ms)
{
	char *end = NULL;
	unsigned long value;

	if (text[0] < '0' || text[0] > '9')
		return -1;
	errno = 0;
	value = strtoul(text, &end, 10);
	if (errno != 0 || *end != '\0' || value > 0xffffffffUL)
		return -1;
	*timeout_ms = (uint32_t)value;
	return 0;
}

int main(int argc, char **argv)
{
	const char *ifname, *dotted;
	uint32_t timeout_ms = 1000, probed, src_addr;
	uint8_t src_mac[6], found[6];
	struct in_addr parsed;
	int result;

	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		fputs(usage, stdout);
		return 0;
	}
	if (argc == 5 && strcmp(argv[3], "--timeout") == 0) {
		if (parse_timeout(argv[4], &timeout_ms) != 0) {
			fprintf(stderr, "camarp: bad timeout '%s'\n", argv[4]);
			return failure;
		}
	} else if (argc != 3) {
		fputs(usage, stderr);
		return failure;
	}
	ifname = argv[1];
	dotted = argv[2];
	if (strlen(ifname) >= IFNAMSIZ) {
		fprintf(stderr, "camarp: interface name too long: %s\n", ifname);
		return failure;
	}
	if (inet_pton(AF_INET, dotted, &parsed) != 1) {
		fprintf(stderr, "camarp: not an IPv4 address: %s\n", dotted);
		return failure;
	}
	probed = parsed.s_addr;
	if (read_interface(ifname, src_mac, &src_addr) != 0)
		return failure;

	/* Our own hardware address answering is no conflict. */
	result = arpping_getmac(probed, src_mac, found, src_addr, src_mac, ifname, timeout_ms);
	if (result < 0) {
		fprintf(stderr, "camarp: cannot open a packet socket (needs CAP_NET_RAW)\n");
		return failure;
	}
	if (result == 0) {
		printf("%s is in use by %02x:%02x:%02x:%02x:%02x:%02x\n", dotted, found[0],
		       found[1], found[2], found[3], found[4], found[5]);
		return in_use;
	}
	printf("%s is free\n", dotted);
	return free_addr;
}
