// SPDX-License-Identifier: MIT
// CRC-16/ARC, CRC-8 and the Internet checksum over 1 MiB, against Boost.CRC
// and a plain 16-bit-word checksum loop. Each benchmark first checks that
// both sides give the same result and fails otherwise.
#include <camutil/sysutil.h>

#include "tests/sysutil/word_checksum.h"

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

namespace {

// Measures the throughput of three checksum routines and of a reference for each, all over the
// same pseudo-random buffer. Thin wrappers give the routines one signature, so that run can take
// any pair, compare their results and then time only the first. Each pair is registered twice with
// the roles swapped, which gives both sides a speed figure from the same loop.
constexpr size_t buffer_size = 1 << 20;

const std::vector<unsigned char> &buffer()
{
	// Filled once, on first use, and before any timing starts. The fixed seed gives the same bytes
	// on every run.
	static const std::vector<unsigned char> data = [] {
		std::vector<unsigned char> bytes(buffer_size);
		std::mt19937 random(1);
		for (auto &b : bytes)
			b = static_cast<unsigned char>(random());
		return bytes;
	}();
	return data;
}

using BoostCrc8 = boost::crc_optimal<8, 0x31, 0, 0, false, false>;

unsigned boost_crc16(const unsigned char *p, size_t n)
{
	boost::crc_16_type crc;
	crc.process_bytes(p, n);
	return crc.checksum();
}

unsigned boost_crc8(const unsigned char *p, size_t n)
{
	// Polynomial 0x31 with zero initial and final values and no bit reflection; crc8 must match
	// all of these to pass the comparison in run.
	BoostCrc8 crc;
	crc.process_bytes(p, n);
	return crc.checksum();
}

unsigned our_crc16(const unsigned char *p, size_t n)
{
	// The length becomes an int here; the 1048576 bytes used fit easily.
	return crc16(p, static_cast<int>(n));
}

unsigned our_crc8(const unsigned char *p, size_t n)
{
	return crc8(p, static_cast<int>(n));
}

unsigned our_checksum(const unsigned char *p, size_t n)
{
	return checksum(p, static_cast<unsigned>(n));
}

unsigned word_loop_checksum(const unsigned char *p, size_t n)
{
	return word_checksum(p, n);
}

using Function = unsigned (*)(const unsigned char *, size_t);

void run(benchmark::State &state, Function measured, Function reference)
{
	// The second comparison starts at byte 1 and covers 1048573 bytes, so it ends two bytes before
	// the end of the buffer.
	const auto &data = buffer();
	// Also at an odd offset and length, where tails and alignment differ.
	if (measured(data.data(), data.size()) != reference(data.data(), data.size()) ||
	    measured(data.data() + 1, data.size() - 3) !=
		    reference(data.data() + 1, data.size() - 3)) {
		state.SkipWithError("results differ from the reference");
		return;
	}
	// DoNotOptimize keeps the result in use, so the compiler cannot drop the call.
	for (auto _ : state)
		benchmark::DoNotOptimize(measured(data.data(), data.size()));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Crc16(benchmark::State &state)
{
	run(state, our_crc16, boost_crc16);
}
void BM_Crc16_Boost(benchmark::State &state)
{
	run(state, boost_crc16, our_crc16);
}
void BM_Crc8(benchmark::State &state)
{
	run(state, our_crc8, boost_crc8);
}
void BM_Crc8_Boost(benchmark::State &state)
{
	run(state, boost_crc8, our_crc8);
}
void BM_Checksum(benchmark::State &state)
{
	run(state, our_checksum, word_loop_checksum);
}
void BM_Checksum_WordLoop(benchmark::State &state)
{
	run(state, word_loop_checksum, our_checksum);
}

BENCHMARK(BM_Crc16);
BENCHMARK(BM_Crc16_Boost);
BENCHMARK(BM_Crc8);
BENCHMARK(BM_Crc8_Boost);
BENCHMARK(BM_Checksum);
BENCHMARK(BM_Checksum_WordLoop);

} // namespace
