// SPDX-License-Identifier: MIT
#include <camutil/netcheck.h>

#include "fuzz/netcheck/domain_reference.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

namespace {

// Network order, as callers hold addresses.
uint32_t ip(const char *dotted)
{
	in_addr a{};
	// Checked here so that a mistyped address in a table fails by name instead of testing some
	// other value.
	EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
	return a.s_addr;
}

TEST(AddressClass, FirstOctetBoundaries)
{
	const struct {
		const char *addr;
		char cls;
		// usable is the answer of valid_ip_addr, which refuses first octets 0, 127 and 240 upwards
		// but accepts multicast; the rows sit on both sides of each change.
		int usable, multicast;
	} rows[] = {
		{"0.1.2.3", 'A', 0, 0},         {"1.0.0.0", 'A', 1, 0},
		{"10.0.0.1", 'A', 1, 0},        {"126.255.255.255", 'A', 1, 0},
		{"127.0.0.1", 'A', 0, 0},       {"128.0.0.0", 'B', 1, 0},
		{"172.16.0.1", 'B', 1, 0},      {"191.255.255.255", 'B', 1, 0},
		{"192.0.0.0", 'C', 1, 0},       {"192.168.1.1", 'C', 1, 0},
		{"223.255.255.255", 'C', 1, 0}, {"224.0.0.1", 'D', 1, 1},
		{"239.255.255.255", 'D', 1, 1}, {"240.0.0.1", 'E', 0, 0},
		{"250.1.1.1", 'E', 0, 0},       {"255.255.255.255", 'E', 0, 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.addr);
		EXPECT_EQ(ip_network_id(ip(r.addr)), r.cls);
		EXPECT_EQ(valid_ip_addr(ip(r.addr)), r.usable);
		EXPECT_EQ(is_multi_ip(ip(r.addr)), r.multicast);
	}
	// Only the first octet counts, read from the first byte in memory.
	EXPECT_EQ(valid_ip_addr(ip("1.0.0.127")), 1);
	// Read from the other end these two would start with 127, which is refused, and 250, which is
	// class E.
	EXPECT_EQ(ip_network_id(ip("1.0.0.250")), 'A');
}

TEST(Mask, ContiguousOnesFromTheTop)
{
	const struct {
		const char *mask;
		int valid;
	} rows[] = {
		{"255.255.255.255", 1}, {"255.255.255.254", 1}, {"255.255.255.0", 1},
		{"255.255.0.0", 1},     {"255.128.0.0", 1},     {"128.0.0.0", 1},
		{"0.0.0.0", 0},         {"255.255.0.255", 0},   {"0.255.255.255", 0},
		{"255.0.255.0", 0},     {"0.0.0.1", 0},         {"255.255.255.253", 0},
	};
	for (const auto &r : rows)
		EXPECT_EQ(valid_mask(ip(r.mask)), r.valid) << r.mask;
}

TEST(AddressMaskPair, HostOfAProperSubnet)
{
	const struct {
		const char *addr, *mask;
		int valid;
	} rows[] = {
		{"192.168.1.10", "255.255.255.0", 1},
		{"192.168.1.0", "255.255.255.0", 0},   // the network's own address
		{"192.168.1.255", "255.255.255.0", 0}, // its broadcast
		{"192.168.1.10", "255.255.255.255", 0},
		{"192.168.1.10", "255.255.255.254", 0},
		{"192.168.1.9", "255.255.255.252", 1},
		{"192.168.1.10", "192.0.0.0", 0}, // network part all ones
		{"10.0.0.1", "128.0.0.0", 0},     // network part all zeros
		{"10.1.2.3", "255.0.0.0", 1},
		{"172.16.0.1", "255.255.0.0", 1},
		{"172.16.0.1", "255.240.0.0", 1},
		{"127.0.0.1", "255.0.0.0", 0},
		{"224.0.0.1", "255.255.255.0", 0},
		{"240.0.0.1", "255.255.255.0", 0},
		// Non-contiguous masks pass unless the class's network octets
		// come out at or above the mask.
		{"10.1.2.3", "255.0.255.0", 1},
		{"192.168.1.10", "255.0.255.0", 1},
		{"192.168.1.10", "128.255.255.0", 0},
		{"10.1.2.3", "0.255.0.0", 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.addr) + "/" + r.mask);
		EXPECT_EQ(valid_ip_mask_pair(ip(r.addr), ip(r.mask)), r.valid);
	}
}

TEST(ParameterSet, FirstFailureRejectsTheSet)
{
	const uint32_t addr = ip("192.168.1.10"), mask = ip("255.255.255.0");
	const struct {
		const char *name;
		int32_t mtu;
		uint32_t addr, mask, gateway;
		// 0 accepts and -1 refuses, unlike the single checks above, where 1 accepts.
		int result;
	} rows[] = {
		{"mtu 575", 575, addr, mask, 0, -1},
		{"mtu 576", 576, addr, mask, 0, 0},
		{"mtu 1500", 1500, addr, mask, 0, 0},
		{"mtu 1501", 1501, addr, mask, 0, -1},
		{"negative mtu", -1000, addr, mask, 0, -1},
		{"loopback address", 1500, ip("127.0.0.2"), mask, 0, -1},
		{"multicast address", 1500, ip("224.0.0.1"), mask, 0, -1},
		{"non-contiguous mask", 1500, addr, ip("255.255.0.255"), 0, -1},
		{"network address", 1500, ip("192.168.1.0"), mask, 0, -1},
		{"gateway in subnet", 1500, addr, mask, ip("192.168.1.1"), 0},
		{"gateway elsewhere", 1500, addr, mask, ip("10.9.8.7"), 0},
		{"multicast gateway", 1500, addr, mask, ip("224.0.0.1"), -1},
		{"class E gateway", 1500, addr, mask, ip("250.1.1.1"), -1},
		{"zero-octet gateway", 1500, addr, mask, ip("0.0.0.1"), -1},
	};
	for (const auto &r : rows)
		EXPECT_EQ(check_valid_param(r.mtu, r.addr, r.mask, r.gateway), r.result) << r.name;
}

TEST(Domain, Names)
{
	const std::string l63(63, 'a'), l64(64, 'a');
	// 254 characters: labels of 63 joined by dots, then filler.
	std::string longest = l63 + "." + l63 + "." + l63 + "." + std::string(62, 'b');
	// Three labels of 63 with their dots are 192, and 62 more make 254; the shorter last label
	// leaves room for one blank before it would pass 63.
	ASSERT_EQ(longest.size(), 254u);
	// The rows allow 254 name characters: a letter as the 255th is refused while a blank there is
	// taken, and a second blank is not.
	const struct {
		std::string name;
		int valid;
	} rows[] = {
		{"a.b", 1},
		{"cam-01", 1},
		{"10.0.0.1", 1},
		{"A_b-.-x_", 1},
		{"x", 1},
		{l63, 1},
		{l63 + ".com", 1},
		{longest, 1},
		{"", 0},
		{".a.b", 0},
		{"a.b.", 0},
		{"a..b", 0},
		{".", 0},
		{l64, 0},
		{"com." + l64, 0},
		{"a b", 0},
		{" a.b", 0},
		{"a/b", 0},
		{"a:80", 0},
		{"caf\xc3\xa9.fr", 0},
		{longest + "c", 0}, // 255 name characters
		{std::string(255, 'a'), 0},
		// Trailing blanks are part of the last label.
		{"a.b ", 1},
		{"a.b \t\n", 1},
		{l63 + " ", 0},
		{"x." + std::string(62, 'y') + " ", 1},
		{longest + " ", 1},
		{longest + "  ", 0}, // 256 characters
		// A blank after a trailing dot is a label of its own.
		{"a.b. ", 1},
	};
	for (const auto &r : rows)
		EXPECT_EQ(valid_domain(r.name.c_str()), r.valid) << '"' << r.name << '"';
	EXPECT_EQ(valid_domain(nullptr), 0);
}

// Names built around every boundary, so the hand-written scanner cannot
// drift from the scan formats.
TEST(Domain, AgreesWithTheScanFormats)
{
	const char *pieces[] = {"a", ".", "-", "_", " ", "\t", "/", "0", "..", "\xff"};
	for (int count : {1, 62, 63, 64, 126, 253, 254, 255}) {
		for (const char *tail : pieces) {
			for (const char *head : pieces) {
				std::string name =
					std::string(head) + std::string(count, 'q') + tail;
				// Puts a dot after the first 63 characters. With head "a" and count 126 that gives
				// two labels of 63, so the tail decides whether the second goes over.
				if (count > 100)
					name[63] = '.';
				SCOPED_TRACE('"' + name + '"');
				EXPECT_EQ(valid_domain(name.c_str()), scanned_domain(name.c_str()));
			}
		}
	}
}

} // namespace
