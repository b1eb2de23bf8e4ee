// SPDX-License-Identifier: MIT
#include "inet/handle.h"

#include "base/random.h"

namespace camutil::inet {

namespace {

uint64_t state; // guarded by the loop's lock; 0: not seeded

} // namespace

// xorshift64*: a few shifts and one multiplication. Handles need spread,
// not secrecy, and every draw is checked for uniqueness anyway.
uint32_t handle_bits()
{
	if (state == 0)
		state = random_u64() | 1;
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
}

void handle_bits_reseed()
{
	state = 0;
}

} // namespace camutil::inet
