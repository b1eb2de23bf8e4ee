// SPDX-License-Identifier: MIT
// Socket helpers on loopback only.
#include <camutil/inet.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the socket helpers against the real kernel and reads the outcome back through getsockopt,
// fcntl or getsockname where a return value alone would prove little. The create helpers and
// getters take and give addresses and ports in host order, while the multicast helpers take
// addresses in network order, so their tests convert with htonl first. Tests of failed creation
// compare descriptor counts taken before and after the call.
constexpr uint32_t loopback = 0x7f000001; // host order

// The count includes the two dot entries and the descriptor that opendir itself holds, so with 0,
// 1 and 2 open it gives 6. That surplus is the same on each call, so only the difference between
// two calls means anything.
int open_descriptors()
{
	int count = 0;
	DIR *dir = opendir("/proc/self/fd");
	while (readdir(dir))
		++count;
	closedir(dir);
	return count;
}

// A port nobody holds right now, for binding on loopback.
int free_udp_port()
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(loopback);
	// sin_port is still zero here, which makes the kernel pick a free port; getsockname then
	// writes that choice into a.
	bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
	socklen_t len = sizeof(a);
	getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
	close(fd);
	return ntohs(a.sin_port);
}

TEST(SockCreate, AddressAndPortZeroLeaveTheSocketUnbound)
{
	for (auto create : {sock_create_udp, sock_create_tcp}) {
		int fd = create(0, 0);
		ASSERT_GE(fd, 0);
		EXPECT_EQ(sock_port_get(fd), 0);
		EXPECT_EQ(sock_addr_get(fd), 0u);
		close(fd);
	}
}

// Port 0 with an address binds, to a port the kernel picks: a loopback
// listener must not end up on every interface once it listens.
TEST(SockCreate, LoopbackWithPortZeroIsBoundToLoopback)
{
	for (auto create : {sock_create_udp, sock_create_tcp}) {
		int fd = create(loopback, 0);
		ASSERT_GE(fd, 0);
		EXPECT_EQ(sock_addr_get(fd), loopback);
		EXPECT_NE(sock_port_get(fd), 0);
		close(fd);
	}
	int fd = sock_create_tcp(loopback, 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(listen(fd, 1), 0);
	EXPECT_EQ(sock_addr_get(fd), loopback) << "listening on every interface";
	close(fd);
}

TEST(SockCreate, BindsInHostOrderAndGettersAnswerInHostOrder)
{
	const int port = free_udp_port();
	int fd = sock_create_udp(loopback, port);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(sock_port_get(fd), port);
	EXPECT_EQ(sock_addr_get(fd), loopback);
	close(fd);

	fd = sock_create_tcp(loopback, port);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(sock_port_get(fd), port);
	int type = 0;
	socklen_t len = sizeof(type);
	getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len);
	EXPECT_EQ(type, SOCK_STREAM);
	close(fd);
}

TEST(SockCreate, FailedBindReportsAndClosesTheSocket)
{
	const int before = open_descriptors();
	testing::internal::CaptureStderr();
	// 192.0.2.1 is a documentation address: no interface here holds it, and
	// a bind sends nothing.
	EXPECT_EQ(sock_create_tcp(0xc0000201, 4000), -1);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err.rfind("bind(): ", 0), 0u) << err;
	EXPECT_EQ(open_descriptors(), before);
}

TEST(SockGetters, NonSocketGivesTheFailureValues)
{
	int pipe_fds[2];
	ASSERT_EQ(pipe(pipe_fds), 0);
	// Failure is all ones in the width of the result: 65535 for a 16-bit port, 0xffffffff for a
	// 32-bit address.
	EXPECT_EQ(sock_port_get(pipe_fds[0]), 65535);
	EXPECT_EQ(sock_addr_get(pipe_fds[0]), 0xffffffffu);
	close(pipe_fds[0]);
	close(pipe_fds[1]);
}

TEST(SockOptions, BlockingBroadcastAndTtl)
{
	int fd = sock_create_udp(0, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(sock_non_block(fd), 0);
	EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
	EXPECT_EQ(sock_block(fd), 0);
	EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);

	EXPECT_EQ(sock_broad_cast(fd), 0);
	int on = 0;
	socklen_t len = sizeof(on);
	getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, &len);
	EXPECT_EQ(on, 1);

	// The TTL is cut to its low eight bits rather than refused: 256 is 0x100 and becomes 0, 257 is
	// 0x101 and becomes 1.
	struct {
		int given;
		unsigned char set;
	} ttls[] = {{1, 1}, {255, 255}, {256, 0}, {257, 1}};
	for (auto t : ttls) {
		EXPECT_EQ(sock_mcast_ttl(fd, t.given), 0);
		unsigned char ttl = 99;
		// len is in-out and was the size of an int above; it must shrink to one byte or the kernel
		// could write past ttl.
		len = sizeof(ttl);
		getsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, &len);
		EXPECT_EQ(ttl, t.set) << "ttl " << t.given;
	}
	EXPECT_EQ(sock_non_block(-1), -1);
	close(fd);
}

TEST(SockOptions, MulticastInterface)
{
	if (getenv("CAMUTIL_UNDER_EMULATION"))
		GTEST_SKIP() << "qemu-user does not translate IP_MULTICAST_IF";
	int fd = sock_create_udp(0, 0);
	const uint32_t lo = htonl(loopback);
	ASSERT_EQ(sock_mcast_if(fd, lo), 0) << strerror(errno);
	in_addr chosen{};
	socklen_t len = sizeof(chosen);
	getsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &chosen, &len);
	EXPECT_EQ(chosen.s_addr, lo);
	close(fd);
}

TEST(SockOptions, MulticastMembershipTakesInterfaceThenGroup)
{
	int fd = sock_create_udp(0, 0);
	const uint32_t lo = htonl(loopback), group = inet_addr("239.1.2.3");
	ASSERT_EQ(sock_mcast_group(fd, lo, group), 0) << strerror(errno);
	EXPECT_EQ(sock_mcast_group(fd, lo, group), -1) << "already a member";
	// The refused second join adds no membership, so one leave is enough and the next one fails.
	EXPECT_EQ(sock_mcast_leave_group(fd, lo, group), 0);
	EXPECT_EQ(sock_mcast_leave_group(fd, lo, group), -1) << "no longer a member";
	// Swapped arguments ask to join a unicast "group": refused.
	EXPECT_EQ(sock_mcast_group(fd, group, lo), -1);
	close(fd);
}

TEST(SockRaw, BindToDeviceRefusesBadArgumentsWithoutASystemCall)
{
	// A failed system call would set errno, so it is cleared first and must still be zero after
	// both refusals.
	errno = 0;
	EXPECT_EQ(sock_bind_to_device(3, ETH_P_ARP, nullptr), -1);
	EXPECT_EQ(sock_bind_to_device(-1, ETH_P_ARP, "lo"), -1);
	EXPECT_EQ(errno, 0);
}

TEST(SockRaw, UnknownInterfaceLeavesNoSocketOpen)
{
	const int before = open_descriptors();
	EXPECT_EQ(sock_create_raw(ETH_P_ARP, "no-such-if0"), -1);
	EXPECT_EQ(sock_create_raw(ETH_P_ARP, "a-name-much-longer-than-sixteen"), -1);
	EXPECT_EQ(open_descriptors(), before);
}

TEST(SockRaw, BindsToLoopback)
{
	int fd = sock_create_raw(ETH_P_ARP, "lo");
	if (fd < 0 && (errno == EPERM || errno == EACCES))
		GTEST_SKIP() << "no permission for packet sockets (needs CAP_NET_RAW)";
	ASSERT_GE(fd, 0);
	sockaddr_ll link{};
	socklen_t len = sizeof(link);
	ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&link), &len), 0);
	EXPECT_EQ(link.sll_protocol, htons(ETH_P_ARP));
	EXPECT_EQ(static_cast<int>(link.sll_ifindex), static_cast<int>(if_nametoindex("lo")));
	close(fd);
}

} // namespace
