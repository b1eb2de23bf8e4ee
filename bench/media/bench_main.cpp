// SPDX-License-Identifier: MIT
#include "bench_rates.h"

#include <benchmark/benchmark.h>

#include <cstdio>

// Holds the table of measured rates and, once all benchmarks have run, prints how the ring
// compares with each reference for the same frame size and reader count. The benchmarks fill the
// table through this function under text keys, and print_ratios rebuilds those keys, so both must
// spell them alike. The map is created on first use.
std::map<std::string, double> &frame_rates()
{
	static std::map<std::string, double> rates;
	return rates;
}

namespace {

void print_ratios()
{
	auto &rates = frame_rates();
	std::printf("\nring buffer versus the references (frames per second ratios)\n");
	for (long bytes : {64L << 10, 1L << 20}) {
		// The plain write has no readers, so its single entry, such as plain/65536/0, serves every
		// reader count.
		auto plain = rates.find("plain/" + std::to_string(bytes) + "/0");
		for (int readers : {1, 4, 8}) {
			std::string tail = std::to_string(bytes) + "/" + std::to_string(readers);
			auto ring = rates.find("ring/" + tail);
			auto queue = rates.find("queue/" + tail);
			auto bare = rates.find("bare/" + tail);
			auto publish = rates.find("publish/" + tail);
			// The ring rate is the numerator of the main ratios, so without it the line is
			// dropped; a missing reference only drops its own ratio.
			if (ring == rates.end())
				continue;
			std::printf("  %4ld KiB frames, %d reader(s): ring %.0f/s", bytes >> 10,
				    readers, ring->second);
			if (plain != rates.end())
				std::printf(", ring/plain-write %.2f",
					    ring->second / plain->second);
			if (bare != rates.end())
				std::printf(", ring/bare-handoff %.2f",
					    ring->second / bare->second);
			if (queue != rates.end())
				std::printf(", ring/copying-queue %.2f",
					    ring->second / queue->second);
			if (publish != rates.end() && plain != rates.end())
				std::printf("; free-running producer %.0f/s, /plain-write %.2f",
					    publish->second, publish->second / plain->second);
			std::printf("\n");
		}
	}
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	print_ratios();
	return 0;
}
