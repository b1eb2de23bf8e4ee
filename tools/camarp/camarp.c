// SPDX-License-Identifier: MIT
/*
 * camarp IFACE ADDR [--timeout MS]: asks the link whether ADDR is in use.
 * Exit status 0 in use (with the holder's hardware address), 1 free, 2 error.
 */
#define _DEFAULT_SOURCE
#include <camutil/netcheck.h>
#include <camutil/version.h>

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

#include "../cli.h"

enum { in_use = 0, free_addr = 1, failure = 2 };

static const char usage[] =
	"usage: camarp [--timeout MS] IFACE ADDR\n"
	"Sends one ARP request for the IPv4 address ADDR on the interface IFACE\n"
	"and waits up to MS milliseconds for a reply. Needs CAP_NET_RAW.\n"
	"options:\n"
	"  --timeout MS   how long to wait for a reply (default 1000)\n"
	"  -h, --help     print this help and exit\n"
	"  --version      print the version and exit\n"
	"exit status:\n"
	"  0  ADDR is in use (the holder's hardware address is printed)\n"
	"  1  ADDR is free: no reply in time, or only IFACE's own address answered\n"
	"  2  bad usage, an unknown or non-Ethernet interface, an interface that\n"
	"     is down or has no carrier, or no CAP_NET_RAW\n";

enum { opt_timeout = CLI_LONG, opt_help, opt_version };

static const struct option long_options[] = {
	{"timeout", required_argument, NULL, opt_timeout},
	{"help", no_argument, NULL, opt_help},
	{"version", no_argument, NULL, opt_version},
	{NULL, 0, NULL, 0},
};

/* A probe on a link that is down or has no carrier would only time out and
 * call the address free. The flags come through the socket, so they are the
 * interface of this network namespace (unlike /sys, which shows the one it
 * was mounted in). */
static int check_link(int fd, const char *ifname)
{
	struct ifreq req;

	memset(&req, 0, sizeof req);
	strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
	if (ioctl(fd, SIOCGIFFLAGS, &req) != 0) {
		fprintf(stderr, "camarp: %s: %s\n", ifname, strerror(errno));
		return -1;
	}
	if (!(req.ifr_flags & IFF_UP)) {
		fprintf(stderr, "camarp: %s is down\n", ifname);
		return -1;
	}
	if (!(req.ifr_flags & IFF_RUNNING)) {
		fprintf(stderr, "camarp: %s has no carrier\n", ifname);
		return -1;
	}
	return 0;
}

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
	if (check_link(fd, ifname) != 0) {
		close(fd);
		return -1;
	}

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
	int result, c;

	opterr = 0;
	while ((c = getopt_long(argc, argv, ":h", long_options, NULL)) != -1) {
		switch (c) {
		case opt_timeout:
			if (parse_timeout(optarg, &timeout_ms) != 0)
				return cli_usage_error(
					"camarp",
					"--timeout: invalid value '%s' (milliseconds, 0 to 4294967295)",
					optarg);
			break;
		case 'h':
		case opt_help:
			fputs(usage, stdout);
			return 0;
		case opt_version:
			printf("camarp (camutil) %s\n", CAMUTIL_VERSION_STRING);
			return 0;
		default:
			return cli_option_error("camarp", c, argv, long_options);
		}
	}
	if (argc - optind != 2)
		return cli_usage_error("camarp", "%s",
				       argc - optind < 2 ? "needs IFACE and ADDR"
							 : "too many arguments");
	ifname = argv[optind];
	dotted = argv[optind + 1];
	/* No interface has a longer name; the requests below would cut it and
	 * read another interface's addresses. */
	if (strlen(ifname) >= IFNAMSIZ) {
		fprintf(stderr, "camarp: %s: %s\n", ifname, strerror(ENODEV));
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
