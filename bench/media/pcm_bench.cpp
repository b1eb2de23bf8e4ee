// SPDX-License-Identifier: MIT
// Rate conversion speed on one second of 48 kHz mono audio per call.
#include <benchmark/benchmark.h>

#include <camutil/media.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int block_samples = 48000;

std::vector<int16_t> tone(size_t room)
{
	std::vector<int16_t> samples(room);
	for (int i = 0; i < block_samples; i++)
		samples[i] = static_cast<int16_t>(12000 * std::sin(i * 2 * M_PI * 440 / 48000.0));
	return samples;
}

void pcm_half_downsample(benchmark::State &state)
{
	std::vector<int16_t> source = tone(block_samples);
	std::vector<int16_t> buf = source;
	for (auto _ : state) {
		// Halving works in place; start each pass from the same second.
		std::copy(source.begin(), source.end(), buf.begin());
		benchmark::DoNotOptimize(audio_pcm_half_downsample(buf.data(), block_samples * 2));
		benchmark::ClobberMemory();
	}
	state.counters["samples/s"] =
		benchmark::Counter(static_cast<double>(state.iterations()) * block_samples,
				   benchmark::Counter::kIsRate);
}

void pcm_double_upsample(benchmark::State &state)
{
	std::vector<int16_t> source = tone(block_samples);
	std::vector<int16_t> buf(2 * block_samples);
	pcm_upsample_state filter;
	audio_pcm_double_upsample_init(&filter, sizeof filter);
	for (auto _ : state) {
		std::copy(source.begin(), source.end(), buf.begin());
		benchmark::DoNotOptimize(
			audio_pcm_double_upsample(buf.data(), block_samples * 2, &filter));
		benchmark::ClobberMemory();
	}
	state.counters["samples/s"] =
		benchmark::Counter(static_cast<double>(state.iterations()) * block_samples,
				   benchmark::Counter::kIsRate);
}

} // namespace

// Input samples per second (the copy that restores the input is included).
BENCHMARK(pcm_half_downsample)->MinTime(0.5);
BENCHMARK(pcm_double_upsample)->MinTime(0.5);
