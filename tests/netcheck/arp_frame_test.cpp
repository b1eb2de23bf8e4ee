// SPDX-License-Identifier: MIT
#include "netcheck/arp_frame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string.h>

namespace {

using namespace camutil::netcheck;

// The next value is remaining - elapsed_us / 1000 - 1, with the division rounding down: 250400 us
// gives 300 - 250 - 1 = 49. Anything below 0 becomes -1, as in 5 - 9 - 1. The extra 1 makes the
// wait end even if no time seems to pass.
TEST(ArpCountdown, EachCycleCostsItsWholeMillisecondsPlusOne)
{
	const struct {
		int64_t remaining;
		uint64_t elapsed_us;
		uint32_t timeout_ms;
		int64_t next; // -1: the wait is over
	} rows[] = {
		{300, 0, 300, 299},
		{300, 999, 300, 299},
		{300, 1000, 300, 298},
		{300, 250400, 300, 49},
		{1, 0, 300, 0},  // one last cycle of 0 ms
		{0, 0, 300, -1}, // which ends the wait
		{0, 0, 0, -1},   // timeout 0: a single wait
		{5, 9000, 300, -1},
		{4000000000, 1000000, 4000000000u, 3999998999}, // beyond 31 bits
		{10, UINT64_MAX, 300, -1}, // a clock that went backwards ends it too
	};
	for (const auto &r : rows)
		EXPECT_EQ(arp_countdown(r.remaining, r.elapsed_us, r.timeout_ms), r.next)
			<< r.remaining << " ms left, " << r.elapsed_us << " us spent";
}

TEST(ArpAnswer, LengthOperationAndSenderOnly)
{
	const uint32_t probed = inet_addr("192.0.2.50");
	uint8_t frame[kArpFrameSize] = {};
	// Bytes 20 and 21 hold the operation, high byte first; 2 is a reply. Bytes 28 to 31 are the
	// sender's address.
	frame[21] = 2;
	memcpy(frame + 28, &probed, 4);
	EXPECT_TRUE(arp_is_answer(frame, 60, probed));
	// 42 bytes is the shortest full frame: 14 of Ethernet header and 28 of ARP.
	EXPECT_TRUE(arp_is_answer(frame, 42, probed));
	EXPECT_FALSE(arp_is_answer(frame, 41, probed));
	EXPECT_FALSE(arp_is_answer(frame, 60, inet_addr("192.0.2.51")));
	frame[21] = 1;
	EXPECT_FALSE(arp_is_answer(frame, 60, probed));
	// The low byte alone would pass for a reply, so this row needs both bytes compared.
	frame[20] = 1;
	frame[21] = 2; // operation 0x0102
	EXPECT_FALSE(arp_is_answer(frame, 60, probed));
}

} // namespace
