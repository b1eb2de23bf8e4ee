// SPDX-License-Identifier: MIT
// 2:1 and 1:2 sample-rate conversion of 16-bit mono PCM, bit-exact fixed point.
#include <camutil/media.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Buffers come as bytes of any alignment; memcpy keeps the accesses defined.
int16_t load_sample(const uint8_t *at)
{
	int16_t sample;
	std::memcpy(&sample, at, sizeof sample);
	return sample;
}

void store_sample(uint8_t *at, int16_t sample)
{
	std::memcpy(at, &sample, sizeof sample);
}

// The filter's sums and products are 32-bit two's complement; wrapping is
// done in unsigned arithmetic so that no input makes it undefined.
int32_t add32(int32_t a, int32_t b)
{
	return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t sub32(int32_t a, int32_t b)
{
	return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t mul32(int32_t a, int32_t b)
{
	return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Flooring shift toward Q0, corrected to round toward zero for negatives.
int32_t shift_toward_zero(int32_t d)
{
	return d < 0 ? (d >> 14) + 1 : d >> 14;
}

int16_t saturate16(int32_t y)
{
	if (y >= 32768)
		return 32767;
	if (y < -32768)
		return -32768;
	return static_cast<int16_t>(y);
}

// One cascade of three first-order all-pass sections, coefficients in Q14.
struct AllpassCascade {
	std::array<int32_t, 3> k;

	// state: previous input, then the previous output of each section.
	int16_t step(int32_t v, int32_t *state) const
	{
		int32_t &input = state[0], &a1 = state[1], &a2 = state[2], &a3 = state[3];
		int32_t t1 = add32(input, mul32(k[0], add32(sub32(v, a1), 8192) >> 14));
		int32_t t2 = add32(a1, mul32(k[1], shift_toward_zero(sub32(t1, a2))));
		int32_t t3 = add32(a2, mul32(k[2], shift_toward_zero(sub32(t2, a3))));
		input = v;
		a1 = t1;
		a2 = t2;
		a3 = t3;
		return saturate16(t3 >> 14);
	}
};

constexpr AllpassCascade kEvenPhase{{821, 6110, 12382}};
constexpr AllpassCascade kOddPhase{{3050, 9368, 15063}};

} // namespace

extern "C" {

CAMUTIL_API int audio_pcm_half_downsample(void *buf, int32_t len)
{
	if (buf == nullptr || len <= 0)
		return -1;
	auto *bytes = static_cast<uint8_t *>(buf);
	int32_t samples = len / 2;
	// Output i lands on input sample i, which its pair has already read.
	for (int32_t i = 0; 2 * i < samples; i++) {
		int32_t first = load_sample(bytes + 4 * i);
		// A lone last sample has no partner inside the buffer: it stands for itself.
		int32_t second = 2 * i + 1 < samples ? load_sample(bytes + 4 * i + 2) : first;
		store_sample(bytes + 2 * i, static_cast<int16_t>((first + second) / 2));
	}
	return len / 2;
}

CAMUTIL_API int audio_pcm_double_upsample_init(pcm_upsample_state *state, int32_t size)
{
	if (state == nullptr || size <= 0)
		return -1;
	std::memset(state, 0, static_cast<size_t>(size));
	return 0;
}

CAMUTIL_API int audio_pcm_double_upsample(void *buf, int32_t len, pcm_upsample_state *state)
{
	if (buf == nullptr || state == nullptr || len <= 0)
		return -1;
	auto *bytes = static_cast<uint8_t *>(buf);
	// Read from a copy in the upper half: output pair i (bytes 4i..4i+3) never
	// reaches input sample j > i, which sits at len + 2j.
	std::memmove(bytes + len, bytes, static_cast<size_t>(len));
	const uint8_t *input = bytes + len;
	int32_t samples = len / 2;

	int32_t odd[4] = {state->odd_input, state->odd_stage1, state->odd_stage2,
			  state->odd_stage3};
	int32_t even[4] = {state->even_input, state->even_stage1, state->even_stage2,
			   state->even_stage3};
	for (int32_t i = 0; i < samples; i++) {
		// The sample plus one in Q14 (not plus one half): a DC offset the
		// output keeps, constant x settles at x + 1.
		int32_t v = add32(mul32(load_sample(input + 2 * i), 16384), 16384);
		store_sample(bytes + 4 * i, kEvenPhase.step(v, even));
		store_sample(bytes + 4 * i + 2, kOddPhase.step(v, odd));
	}
	state->odd_input = odd[0];
	state->odd_stage1 = odd[1];
	state->odd_stage2 = odd[2];
	state->odd_stage3 = odd[3];
	state->even_input = even[0];
	state->even_stage1 = even[1];
	state->even_stage2 = even[2];
	state->even_stage3 = even[3];

	// An odd len leaves a trailing byte that is not a sample: the result's
	// last two bytes then hold no output and are cleared.
	if (len % 2 != 0)
		std::memset(bytes + 4 * samples, 0, 2);
	return 2 * len;
}

} // extern "C"
