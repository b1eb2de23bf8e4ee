/* SPDX-License-Identifier: MIT */
// The library's own random numbers: a small generator seeded once per
// process (and again in a forked child) from the kernel, so that two
// cameras, or a parent and its child, never share a sequence, and the
// application's random() sequence is left alone.
#ifndef CAMUTIL_BASE_RANDOM_H
#define CAMUTIL_BASE_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace camutil {

// Fills buf from the kernel's random source without ever blocking (getrandom,
// then /dev/urandom); false if neither gave n bytes.
bool kernel_random(void *buf, std::size_t n);

// n bytes (at most 64) of kernel randomness, served from a block read ahead
// so that frequent small draws cost one getrandom per block rather than one
// each. Bytes handed out are wiped from the block; a forked child reads a
// block of its own. False (buf unspecified) only when the kernel gave none.
// Thread-safe.
bool kernel_random_buffered(void *buf, std::size_t n);

// The next number of the generator. Thread-safe.
uint64_t random_u64();

// Test seam: restarts the generator from seed (0: seed from the kernel
// again at the next draw).
void set_random_seed(uint64_t seed);

} // namespace camutil

#endif
