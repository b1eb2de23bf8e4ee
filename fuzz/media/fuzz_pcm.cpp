// SPDX-License-Identifier: MIT
// PCM conversion on buffers of exactly the documented size (so ASan sees any
// byte outside), any length including odd ones, and a stream cut in two
// giving the same samples and state as one call.
#include <camutil/media.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	uint8_t cut_byte = data[0];
	data++;
	size--;
	auto len = static_cast<int32_t>(size);

	std::vector<uint8_t> down(data, data + size);
	int rc = audio_pcm_half_downsample(down.data(), len);
	if (rc != len / 2)
		std::abort();

	pcm_upsample_state whole{};
	std::vector<uint8_t> up(2 * size);
	std::memcpy(up.data(), data, size);
	if (audio_pcm_double_upsample(up.data(), len, &whole) != 2 * len)
		std::abort();

	// The same samples in two blocks, cut between whole samples.
	int32_t samples = len / 2;
	int32_t first = samples == 0 ? 0 : cut_byte % (samples + 1);
	if (first == 0 || first == samples)
		return 0;
	pcm_upsample_state split{};
	std::vector<uint8_t> a(4 * static_cast<size_t>(first)),
		b(4 * static_cast<size_t>(samples - first));
	std::memcpy(a.data(), data, 2 * static_cast<size_t>(first));
	std::memcpy(b.data(), data + 2 * first, 2 * static_cast<size_t>(samples - first));
	audio_pcm_double_upsample(a.data(), 2 * first, &split);
	audio_pcm_double_upsample(b.data(), 2 * (samples - first), &split);
	if (std::memcmp(a.data(), up.data(), a.size()) != 0 ||
	    std::memcmp(b.data(), up.data() + a.size(), b.size()) != 0 ||
	    std::memcmp(&split, &whole, sizeof split) != 0)
		std::abort();
	return 0;
}
