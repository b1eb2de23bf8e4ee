// SPDX-License-Identifier: MIT
// ARP probing against real stations: the peer's kernel, iputils' arping, and
// a responder of our own, all inside the test's own network namespaces.
#include <camutil/netcheck.h>

#include "arp_responder.h"
#include "netns_pair.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

using namespace nctest;

namespace {

using Clock = std::chrono::steady_clock;

// Checks the probe calls and the camarp tool against a veth pair whose two namespaces are built
// once and shared by the Arp tests through a static pointer. probe_from_a enters side a on a
// thread of its own, times the call and brings back the result, the hardware address and a
// descriptor check for the test to compare. Answers come from side b: from its kernel for its own
// address, or from a Responder, which has to be listening before the probe starts. The permission
// and argument tests need no pair and run in a forked child or directly.
const uint32_t nobody = ip("192.0.2.77"); // held by no station
const uint32_t silent = ip("192.0.2.50"); // answered only by our responder
const Mac other_mac = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
// Fills the result buffer before a call, so finding it again afterwards shows that the probe wrote
// nothing there.
const Mac untouched = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};

// The lowest free descriptor: unchanged across a call that closed what it opened.
int lowest_free_fd()
{
	const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
	close(fd);
	return fd;
}

struct Probe {
	int result = -2;
	Mac found = untouched;
	long elapsed_ms = -1;
	bool leaked_fd = false;
};

class Arp : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		net_ = new NetnsPair;
		if (!net_->create(why_)) {
			// Deleting the half-built pair runs its destructor, which releases what create had
			// made; the null pointer then tells SetUp to skip, with why_ as the reason.
			delete net_;
			net_ = nullptr;
		}
	}
	static void TearDownTestSuite()
	{
		delete net_;
		net_ = nullptr;
	}
	void SetUp() override
	{
		if (net_ == nullptr)
			GTEST_SKIP() << "cannot build the namespace pair (needs root, or "
					"unprivileged user namespaces): "
				     << why_;
	}

	// arpping_getmac from side a's address and hardware address.
	static Probe probe_from_a(uint32_t probed, const Mac *safe, uint32_t timeout_ms,
				  const char *ifname = NetnsPair::ifname_a)
	{
		Probe p;
		net_->on_a([&] {
			// Descriptors belong to the whole process, so the leak check holds only while no other
			// thread opens or closes one between the two readings.
			const int fds = lowest_free_fd();
			const auto start = Clock::now();
			p.result = arpping_getmac(probed, safe ? safe->data() : nullptr,
						  p.found.data(), ip(NetnsPair::addr_a),
						  net_->mac_a.data(), ifname, timeout_ms);
			p.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
					       Clock::now() - start)
					       .count();
			p.leaked_fd = lowest_free_fd() != fds;
		});
		return p;
	}

	static NetnsPair *net_;
	static std::string why_;
};

NetnsPair *Arp::net_ = nullptr;
std::string Arp::why_;

TEST_F(Arp, KernelPeerOutcomes)
{
	const Mac mac_b = net_->mac_b;
	const struct {
		const char *name;
		uint32_t probed;
		const Mac *safe;
		const char *ifname;
		int result;
		bool found; // the peer's address was handed back
	} rows[] = {
		{"peer, no safe address", ip(NetnsPair::addr_b), nullptr, NetnsPair::ifname_a, 0,
		 true},
		{"peer, another safe address", ip(NetnsPair::addr_b), &other_mac,
		 NetnsPair::ifname_a, 0, true},
		{"peer is the safe station", ip(NetnsPair::addr_b), &mac_b, NetnsPair::ifname_a, 1,
		 true},
		{"16 characters: no such interface", ip(NetnsPair::addr_b), nullptr,
		 "nctest-side-a15X", 1, false},
		{"unknown interface", ip(NetnsPair::addr_b), nullptr, "nctest-none", 1, false},
		{"empty interface name", ip(NetnsPair::addr_b), nullptr, "", 1, false},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		// Answers end the wait at once: far less than the timeout.
		const Probe p = probe_from_a(r.probed, r.safe, 3000, r.ifname);
		EXPECT_EQ(p.result, r.result);
		EXPECT_EQ(p.found, r.found ? mac_b : untouched);
		EXPECT_LT(p.elapsed_ms, 1500);
		EXPECT_FALSE(p.leaked_fd);
	}

	// arpping answers the same without a buffer.
	net_->on_a([&] {
		EXPECT_EQ(arpping(ip(NetnsPair::addr_b), nullptr, ip(NetnsPair::addr_a),
				  net_->mac_a.data(), NetnsPair::ifname_a, 3000),
			  0);
		EXPECT_EQ(arpping(ip(NetnsPair::addr_b), mac_b.data(), ip(NetnsPair::addr_a),
				  net_->mac_a.data(), NetnsPair::ifname_a, 3000),
			  1);
	});
}

// A command launched while a probe waits must not inherit its packet
// socket, which needed CAP_NET_RAW. The probe holds it for its whole
// timeout, so a watcher thread has ample time to find it.
TEST_F(Arp, ProbeSocketIsCloseOnExec)
{
	std::atomic<bool> probing{true};
	int fd_flags = -1;
	std::thread watcher([&] {
		for (; probing && fd_flags < 0;
		     std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
			DIR *dir = opendir("/proc/self/fd");
			while (const dirent *entry = readdir(dir)) {
				const int fd = atoi(entry->d_name);
				int domain = 0;
				socklen_t length = sizeof domain;
				if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
				    domain == AF_PACKET)
					fd_flags = fcntl(fd, F_GETFD);
			}
			closedir(dir);
		}
	});
	probe_from_a(nobody, nullptr, 1500);
	probing = false;
	watcher.join();
	ASSERT_GE(fd_flags, 0) << "the probe's packet socket was never seen";
	EXPECT_TRUE(fd_flags & FD_CLOEXEC);
}

TEST_F(Arp, NobodyHoldsTheAddressWaitsTheTimeout)
{
	const Probe p = probe_from_a(nobody, nullptr, 300);
	EXPECT_EQ(p.result, 1);
	EXPECT_EQ(p.found, untouched);
	EXPECT_GE(p.elapsed_ms, 280);
	EXPECT_LT(p.elapsed_ms, 800);
	EXPECT_FALSE(p.leaked_fd);
}

TEST_F(Arp, AgreesWithIputilsArping)
{
	for (const char *addr : {NetnsPair::addr_b, "192.0.2.77"}) {
		SCOPED_TRACE(addr);
		const Output arping = net_->run_a(
			{"arping", "-c", "1", "-w", "1", "-I", NetnsPair::ifname_a, addr});
		// 127 is what the child in run() exits with when execvp fails, so it means a missing
		// program and not a verdict on the address.
		if (arping.status == 127)
			GTEST_SKIP() << "arping (Debian iputils-arping) is not installed";
		ASSERT_TRUE(arping.status == 0 || arping.status == 1) << arping.text;
		const Probe p = probe_from_a(ip(addr), nullptr, 1000);
		EXPECT_EQ(p.result == 0, arping.status == 0) << arping.text;
	}
}

TEST_F(Arp, RequestFrameAsSentEvenWithTimeoutZero)
{
	Plan plan;
	plan.probed = silent;
	Responder responder(*net_, plan);
	const Probe p = probe_from_a(silent, nullptr, 0);
	EXPECT_EQ(p.result, 1);
	EXPECT_LT(p.elapsed_ms, 200);
	EXPECT_TRUE(responder.wait_request(std::chrono::seconds(5)));
	// The request is plain data filled by the responder's thread, so it may be read only after
	// stop().
	responder.stop();

	Frame want = arp_frame(1, net_->mac_a, Mac{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, net_->mac_a,
			       ip(NetnsPair::addr_a), silent);
	EXPECT_EQ(responder.request(), want);
}

// Frames the responder sends, all from side b towards side a.
Frame reply(const NetnsPair &net, uint32_t sender, const Mac &sender_mac)
{
	// The Ethernet source stays side b's own address whatever sender_mac is, so a test that gets a
	// different sender_mac back knows it was taken from the ARP payload.
	return arp_frame(2, net.mac_b, net.mac_a, sender_mac, sender, ip(NetnsPair::addr_a));
}

TEST_F(Arp, ScriptedReplies)
{
	const Mac first = {0x02, 0, 0, 0, 0, 1}, second = {0x02, 0, 0, 0, 0, 2};
	Frame odd = reply(*net_, silent, first);
	// Only the operation and sender address count: not the types, lengths,
	// Ethernet addresses or target fields.
	odd[12 + 2] = 0x12;
	odd[18] = 9;
	// Bytes 32 to 41 are the target hardware address (6) and the target IPv4 address (4).
	memset(&odd[32], 0x77, 10);
	Frame short41 = reply(*net_, silent, first), short42 = reply(*net_, silent, first);
	// An Ethernet header of 14 bytes and an ARP body of 28 make 42, so 41 loses the last byte of
	// the target address while 42 loses only padding.
	short41.resize(41);
	short42.resize(42);

	const struct {
		const char *name;
		uint32_t timeout_ms;
		std::vector<Plan::Step> steps;
		int result;
		Mac found;
	} rows[] = {
		{"reply of 41 bytes ignored", 300, {{0, short41}}, 1, untouched},
		{"reply of 42 bytes taken", 1000, {{0, short42}}, 0, first},
		{"other fields not looked at", 1000, {{0, odd}}, 0, first},
		{"first answer wins",
		 1000,
		 {{0, reply(*net_, silent, first)}, {0, reply(*net_, silent, second)}},
		 0,
		 first},
		{"reply within the wait", 1000, {{150, reply(*net_, silent, first)}}, 0, first},
		{"reply after the timeout",
		 200,
		 {{600, reply(*net_, silent, first)}},
		 1,
		 untouched},
		{"reply from the safe station",
		 1000,
		 {{0, reply(*net_, silent, other_mac)}},
		 1,
		 other_mac},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		Plan plan;
		plan.probed = silent;
		plan.steps = r.steps;
		Responder responder(*net_, plan);
		// other_mac is the safe address in every row, so first and second count as conflicts and
		// only the last row gives 1 with an address filled in.
		const Probe p = probe_from_a(silent, &other_mac, r.timeout_ms);
		EXPECT_EQ(p.result, r.result);
		EXPECT_EQ(p.found, r.found);
		EXPECT_LT(p.elapsed_ms, static_cast<long>(r.timeout_ms) + 500);
		EXPECT_FALSE(p.leaked_fd);
	}
}

TEST_F(Arp, ForeignTrafficNeitherEndsNorExtendsTheWait)
{
	const Mac broadcast = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
	Plan plan;
	plan.probed = silent;
	plan.noise = {
		// Another station probing the same address.
		arp_frame(1, other_mac, broadcast, other_mac, 0, silent),
		// Replies for other addresses.
		reply(*net_, ip("192.0.2.51"), other_mac),
		reply(*net_, ip("192.0.2.49"), net_->mac_b),
	};
	// Every cycle without an answer costs its whole milliseconds plus one,
	// so each foreign frame may shorten the wait by up to 1 ms: at one frame
	// per 25 ms a 300 ms probe still lasts more than 285 ms.
	plan.noise_every_ms = 25;
	Responder responder(*net_, plan);
	const Probe p = probe_from_a(silent, nullptr, 300);
	// Read before stop(), as the noise goes on until then. A 300 ms wait at one frame per 25 ms
	// gives about 12 frames, so the demand for 5 leaves room for a slow machine.
	const int noise = responder.noise_sent();
	responder.stop();

	EXPECT_EQ(p.result, 1);
	EXPECT_GE(p.elapsed_ms, 280);
	EXPECT_LT(p.elapsed_ms, 800);
	EXPECT_GE(noise, 5) << "the responder did not keep the line busy";
}

// An empty handler and not SIG_IGN, because an ignored signal would not interrupt poll at all.
void ignore_signal(int) {}

TEST_F(Arp, SignalsDuringTheWaitAreRetried)
{
	struct sigaction action {};
	action.sa_handler = ignore_signal; // no SA_RESTART: poll fails with EINTR
	struct sigaction previous {};
	// Installed before the signaller starts, since the default action of SIGUSR1 ends the process;
	// the old one goes back once the last signaller is joined.
	sigaction(SIGUSR1, &action, &previous);

	for (const bool answer : {true, false}) {
		SCOPED_TRACE(answer ? "answer at 200 ms" : "no answer");
		Plan plan;
		plan.probed = silent;
		if (answer)
			plan.steps = {{200, reply(*net_, silent, other_mac)}};
		Responder responder(*net_, plan);

		std::atomic<bool> done{false};
		std::atomic<pthread_t> target{};
		std::atomic<bool> have_target{false};
		std::thread signaller([&] {
			while (!done) {
				if (have_target)
					pthread_kill(target.load(), SIGUSR1);
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
		});
		Probe p;
		// probe_from_a cannot serve here: the signals must hit the very thread that waits, and its
		// id is known only inside the body.
		net_->on_a([&] {
			// Stored before have_target is set, so the signaller cannot pick up the empty initial
			// value.
			target = pthread_self();
			have_target = true;
			const auto start = Clock::now();
			p.result = arpping_getmac(silent, nullptr, p.found.data(),
						  ip(NetnsPair::addr_a), net_->mac_a.data(),
						  NetnsPair::ifname_a, answer ? 1000 : 300);
			p.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
					       Clock::now() - start)
					       .count();
			have_target = false;
		});
		done = true;
		signaller.join();

		EXPECT_EQ(p.result, answer ? 0 : 1);
		EXPECT_EQ(p.found, answer ? other_mac : untouched);
		if (!answer) {
			// Retries of a cycle wait 1 ms less each, but the cycle's
			// real time is still what the countdown subtracts.
			EXPECT_GE(p.elapsed_ms, 250);
		}
	}
	sigaction(SIGUSR1, &previous, nullptr);
}

#ifdef CAMARP_PATH
// camarp run inside side a (through the emulator in a cross build).
Output run_camarp(const NetnsPair &net, const std::vector<std::string> &args)
{
	// LeakSanitizer cannot work under user-mode emulation.
	std::vector<std::string> argv;
	if (*CAMARP_EMULATOR)
		argv = {"env", "ASAN_OPTIONS=detect_leaks=0"};
	// No shell is involved in run_a, so the emulator's own options are split at blanks here and
	// come before the tool's path.
	std::istringstream emulator(CAMARP_EMULATOR);
	for (std::string word; emulator >> word;)
		argv.push_back(word);
	argv.push_back(CAMARP_PATH);
	argv.insert(argv.end(), args.begin(), args.end());
	return net.run_a(argv);
}

struct CamarpRow {
	std::vector<std::string> args;
	int status;
	std::string says;
};

void expect_camarp(const NetnsPair &net, const CamarpRow &r)
{
	const Output out = run_camarp(net, r.args);
	SCOPED_TRACE(out.text);
	EXPECT_EQ(out.status, r.status);
	EXPECT_NE(out.text.find(r.says), std::string::npos);
}

TEST_F(Arp, CamarpTool)
{
	char mac_b[18];
	snprintf(mac_b, sizeof mac_b, "%02x:%02x:%02x:%02x:%02x:%02x", net_->mac_b[0],
		 net_->mac_b[1], net_->mac_b[2], net_->mac_b[3], net_->mac_b[4], net_->mac_b[5]);
	const std::string in_use = std::string(NetnsPair::addr_b) + " is in use by " + mac_b + "\n";
	const CamarpRow rows[] = {
		{{NetnsPair::ifname_a, NetnsPair::addr_b}, 0, in_use},
		{{NetnsPair::ifname_a, "192.0.2.77", "--timeout", "200"},
		 1,
		 "192.0.2.77 is free\n"},
		{{"--timeout=200", NetnsPair::ifname_a, "192.0.2.77"}, 1, "192.0.2.77 is free\n"},
		{{"--", NetnsPair::ifname_a, NetnsPair::addr_b}, 0, in_use},
		{{NetnsPair::ifname_a, "192.0.2.77", "--timeout", "x"},
		 2,
		 "--timeout: invalid value 'x'"},
		{{NetnsPair::ifname_a, "192.0.2.300"}, 2, "not an IPv4 address"},
		{{"nctest-none", NetnsPair::addr_b}, 2, "nctest-none"},
		{{"nctest-side-a15X", NetnsPair::addr_b},
		 2,
		 "camarp: nctest-side-a15X: No such device\n"},
		{{"lo", "127.0.0.1"}, 2, "not an Ethernet interface"},
		{{NetnsPair::ifname_a}, 2, "needs IFACE and ADDR"},
		{{"--help"}, 0, "usage:"},
	};
	for (const auto &r : rows)
		expect_camarp(*net_, r);
}

// A veth pair in side a with one end down: the other end is up without a
// carrier. The library calls the address free either way; camarp refuses.
TEST_F(Arp, LinkDownOrWithoutCarrier)
{
	const char *no_carrier = "nctest-nocarr", *down = "nctest-off";
	// Declared before the link exists, so that a failed ASSERT, which returns from the test, still
	// removes it from the namespace the suite shares. Deleting one end of a veth pair removes the
	// other.
	struct Pair {
		const NetnsPair &net;
		const char *name;
		~Pair() { net.run_a({"ip", "link", "del", name}); }
	} pair{*net_, no_carrier};
	const Output made = net_->run_a(
		{"ip", "link", "add", no_carrier, "type", "veth", "peer", "name", down});
	ASSERT_EQ(made.status, 0) << made.text;
	ASSERT_EQ(net_->run_a({"ip", "link", "set", no_carrier, "up"}).status, 0);

	for (const char *ifname : {no_carrier, down})
		EXPECT_EQ(probe_from_a(nobody, nullptr, 100, ifname).result, 1) << ifname;
	const CamarpRow rows[] = {
		{{no_carrier, "192.0.2.77"}, 2, "camarp: nctest-nocarr has no carrier\n"},
		{{down, "192.0.2.77"}, 2, "camarp: nctest-off is down\n"},
	};
	for (const auto &r : rows)
		expect_camarp(*net_, r);
}
#endif

// Leaves the calling process without CAP_NET_RAW, in every set.
bool drop_net_raw()
{
	// Pid 0 means the caller. Version 3 of the interface spreads the capabilities over two 32-bit
	// words, and CAP_NET_RAW, being below 32, lies in the first.
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2]{};
	if (syscall(SYS_capget, &header, data) != 0)
		return false;
	const unsigned bit = 1u << CAP_NET_RAW;
	data[0].effective &= ~bit;
	data[0].permitted &= ~bit;
	data[0].inheritable &= ~bit;
	return syscall(SYS_capset, &header, data) == 0;
}

TEST(ArpPermission, NoPacketSocketGivesMinusOne)
{
	const Mac mac = {0x02, 0, 0, 0, 0, 9};
	// Giving up a capability this way cannot be undone, so it happens in a child. Test failures
	// recorded there would not reach the parent, so the exit status carries the verdict: 10 for a
	// failed drop, 11 for a wrong answer, 0 for success.
	const pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		if (!drop_net_raw())
			_exit(10);
		const int fds = lowest_free_fd();
		const int a =
			arpping(ip("192.0.2.2"), nullptr, ip("192.0.2.1"), mac.data(), "lo", 100);
		uint8_t found[6] = {1, 2, 3, 4, 5, 6};
		const int b = arpping_getmac(ip("192.0.2.2"), nullptr, found, ip("192.0.2.1"),
					     mac.data(), "lo", 100);
		const bool untouched_buf = found[0] == 1 && found[5] == 6;
		_exit(a == -1 && b == -1 && untouched_buf && lowest_free_fd() == fds ? 0 : 11);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_NE(WEXITSTATUS(status), 10) << "could not drop CAP_NET_RAW";
	EXPECT_EQ(WEXITSTATUS(status), 0) << "a probe without CAP_NET_RAW did not answer -1";
}

TEST(ArpArguments, RequiredPointersMissing)
{
	const Mac mac = {0x02, 0, 0, 0, 0, 9};
	EXPECT_EQ(arpping(ip("192.0.2.2"), nullptr, ip("192.0.2.1"), nullptr, "lo", 0), -1);
	EXPECT_EQ(arpping(ip("192.0.2.2"), nullptr, ip("192.0.2.1"), mac.data(), nullptr, 0), -1);
}

} // namespace

int main(int argc, char **argv)
{
	// unshare(CLONE_NEWUSER) fails in a process with more than one thread, so this comes before
	// anything that could start one.
	enter_user_namespace_if_unprivileged();
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
