// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <camutil/media.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using samples = std::vector<int16_t>;

int32_t bytes_of(const samples &s)
{
	return static_cast<int32_t>(s.size() * sizeof(int16_t));
}

TEST(pcm_half_downsample, averages_pairs_in_place)
{
	struct {
		const char *name;
		samples in, out;
	} cases[] = {
		{"given vector", {100, 200, -3, -4}, {150, -3}},
		{"truncates toward zero", {3, 4, -3, -4, 1, -2}, {3, -3, 0}},
		{"full scale sums in 32 bits",
		 {32767, 32767, -32768, -32768, 32767, -32768},
		 {32767, -32768, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		samples buf = c.in;
		ASSERT_EQ(audio_pcm_half_downsample(buf.data(), bytes_of(c.in)),
			  bytes_of(c.in) / 2);
		EXPECT_EQ(samples(buf.begin(), buf.begin() + c.out.size()), c.out);
		EXPECT_EQ(samples(buf.begin() + c.out.size(), buf.end()),
			  samples(c.in.begin() + c.out.size(), c.in.end()))
			<< "the upper half keeps the input";
	}
}

TEST(pcm_half_downsample, refusals_and_short_buffers)
{
	int16_t buf[2] = {1234, 99};
	EXPECT_EQ(audio_pcm_half_downsample(nullptr, 4), -1);
	EXPECT_EQ(audio_pcm_half_downsample(buf, 0), -1);
	EXPECT_EQ(audio_pcm_half_downsample(buf, -4), -1);
	EXPECT_EQ(audio_pcm_half_downsample(buf, 1), 0);
	EXPECT_EQ(buf[0], 1234);
}

// Sizes that are not whole pairs: nothing beyond len is read or written
// (ASan would also see a read past a heap buffer of exactly len bytes).
TEST(pcm_half_downsample, odd_sizes_stay_inside_the_buffer)
{
	struct {
		int32_t len;
		samples expected; // the first samples of the buffer afterwards
	} cases[] = {
		{2, {10}},                    // one sample: passed through
		{3, {10}},                    // one sample and a stray byte
		{6, {15, 30}},                // three samples: the last has no partner
		{7, {15, 30}}, {9, {15, 35}}, // four samples and a stray byte
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.len);
		const int16_t input[] = {10, 20, 30, 40, 50};
		std::vector<uint8_t> heap(static_cast<size_t>(c.len));
		std::memcpy(heap.data(), input, heap.size());
		uint8_t last = heap.back();
		ASSERT_EQ(audio_pcm_half_downsample(heap.data(), c.len), c.len / 2);
		samples got(c.expected.size());
		std::memcpy(got.data(), heap.data(), got.size() * 2);
		EXPECT_EQ(got, c.expected);
		if (c.len % 2 != 0) {
			EXPECT_EQ(heap.back(), last) << "the stray byte is not touched";
		}
	}
}

// Runs the interpolator over in with state; returns the 2x output.
samples upsample(const samples &in, pcm_upsample_state *state)
{
	samples buf(in.size() * 2);
	std::copy(in.begin(), in.end(), buf.begin());
	EXPECT_EQ(audio_pcm_double_upsample(buf.data(), bytes_of(in), state), 2 * bytes_of(in));
	return buf;
}

pcm_upsample_state zeroed()
{
	pcm_upsample_state state;
	std::memset(&state, 0x5a, sizeof state);
	EXPECT_EQ(audio_pcm_double_upsample_init(&state, sizeof state), 0);
	return state;
}

TEST(pcm_double_upsample, zeros_from_a_zeroed_state)
{
	pcm_upsample_state state = zeroed();
	EXPECT_EQ(upsample({0, 0, 0}, &state), (samples{0, 0, 0, 0, 1, 1}));
}

// Constants settle at x + 1 (the +1 in Q14 is kept); at full scale that
// offset and the filters' overshoot must clip, never wrap to the other sign.
TEST(pcm_double_upsample, constants_settle_and_full_scale_saturates)
{
	struct {
		int16_t x, settled;
	} cases[] = {{1000, 1001}, {-1000, -999}, {0, 1}, {32767, 32767}, {-32768, -32767}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.x);
		pcm_upsample_state state = zeroed();
		samples out = upsample(samples(400, c.x), &state);
		for (size_t i = out.size() - 20; i < out.size(); i++)
			EXPECT_EQ(out[i], c.settled) << i;
	}

	pcm_upsample_state state = zeroed();
	samples square;
	for (int period = 0; period < 8; period++) {
		square.insert(square.end(), 32, period % 2 ? 32767 : -32768);
	}
	samples out = upsample(square, &state);
	for (size_t i = 0; i < square.size(); i++) {
		if (i % 32 < 8)
			continue; // the edge itself rings
		for (size_t phase = 0; phase < 2; phase++) {
			int16_t y = out[2 * i + phase];
			EXPECT_EQ(y > 0, square[i] > 0)
				<< "sample " << i << " phase " << phase << " gave " << y;
		}
	}
}

TEST(pcm_double_upsample, blocks_give_the_same_stream_as_one_call)
{
	std::mt19937 rng(7);
	std::uniform_int_distribution<int> dist(-32768, 32767);
	samples signal(480);
	for (int16_t &s : signal)
		s = static_cast<int16_t>(dist(rng));

	pcm_upsample_state whole_state = zeroed();
	samples whole = upsample(signal, &whole_state);

	for (size_t block : {size_t{1}, size_t{7}, size_t{160}, size_t{479}}) {
		SCOPED_TRACE(block);
		pcm_upsample_state state = zeroed();
		samples joined;
		for (size_t at = 0; at < signal.size(); at += block) {
			samples part(signal.begin() + at,
				     signal.begin() + std::min(signal.size(), at + block));
			samples out = upsample(part, &state);
			joined.insert(joined.end(), out.begin(), out.end());
		}
		EXPECT_EQ(joined, whole);
		EXPECT_EQ(std::memcmp(&state, &whole_state, sizeof state), 0);
	}
}

TEST(pcm_double_upsample, odd_length_and_unaligned_buffer)
{
	const int16_t input[] = {1200, -700};
	pcm_upsample_state even_state = zeroed();
	samples reference = upsample(samples(input, input + 2), &even_state);

	// len 5: two samples and a stray byte, at an odd address, in a heap
	// block of exactly 2 * len bytes.
	std::vector<uint8_t> heap(1 + 10);
	uint8_t *buf = heap.data() + 1;
	std::memcpy(buf, input, 4);
	buf[4] = 0x77;
	pcm_upsample_state state = zeroed();
	ASSERT_EQ(audio_pcm_double_upsample(buf, 5, &state), 10);
	samples got(4);
	std::memcpy(got.data(), buf, 8);
	EXPECT_EQ(got, reference);
	EXPECT_EQ(buf[8], 0);
	EXPECT_EQ(buf[9], 0);
	EXPECT_EQ(std::memcmp(&state, &even_state, sizeof state), 0);
}

TEST(pcm_double_upsample, refusals)
{
	pcm_upsample_state state = zeroed();
	int16_t buf[4] = {1, 2, 3, 4};
	EXPECT_EQ(audio_pcm_double_upsample_init(nullptr, sizeof state), -1);
	EXPECT_EQ(audio_pcm_double_upsample_init(&state, 0), -1);
	EXPECT_EQ(audio_pcm_double_upsample_init(&state, -1), -1);
	EXPECT_EQ(audio_pcm_double_upsample(buf, 4, nullptr), -1);
	EXPECT_EQ(audio_pcm_double_upsample(nullptr, 4, &state), -1);
	EXPECT_EQ(audio_pcm_double_upsample(buf, 0, &state), -1);
	EXPECT_EQ(buf[0], 1);

	// init zeroes exactly size bytes.
	int32_t words[3] = {5, 6, 7};
	ASSERT_EQ(audio_pcm_double_upsample_init(reinterpret_cast<pcm_upsample_state *>(words), 8),
		  0);
	EXPECT_EQ(words[0], 0);
	EXPECT_EQ(words[1], 0);
	EXPECT_EQ(words[2], 7);
}

} // namespace
