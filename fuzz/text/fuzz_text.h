/* SPDX-License-Identifier: MIT */
// Shared by the text fuzz targets: splits the input into sizes and payload,
// and holds buffers of exactly the stated size so ASan sees any overrun.
#ifndef FUZZ_TEXT_FUZZ_TEXT_H
#define FUZZ_TEXT_FUZZ_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzztext {

struct Input {
	int outsize;    // -8 .. 1091
	int inlen_skew; // -4 .. 11, added to the payload length where the target wants
	const uint8_t *data;
	size_t size;
};

inline bool split(const uint8_t *data, size_t size, Input &in)
{
	if (size < 3)
		return false;
	in.outsize = static_cast<int>((data[0] | (data[1] << 8)) % 1100) - 8;
	in.inlen_skew = static_cast<int>(data[2] & 0x0F) - 4;
	in.data = data + 3;
	in.size = size - 3;
	return true;
}

// A heap block of exactly size bytes (at least one, so a pointer exists).
class Buffer {
public:
	explicit Buffer(size_t size) : size_(size), bytes_(new unsigned char[size ? size : 1])
	{
		memset(bytes_.get(), 0xA5, size ? size : 1);
	}
	unsigned char *bytes() { return bytes_.get(); }
	char *chars() { return reinterpret_cast<char *>(bytes_.get()); }
	size_t size() const { return size_; }

private:
	size_t size_;
	std::unique_ptr<unsigned char[]> bytes_;
};

// The payload followed by extra zero bytes.
inline Buffer terminated(const Input &in, size_t zeros)
{
	Buffer b(in.size + zeros);
	if (in.size)
		memcpy(b.bytes(), in.data, in.size);
	memset(b.bytes() + in.size, 0, zeros);
	return b;
}

// A result fits the output and ends in its terminator; a refusal writes nothing.
inline void check_output(int n, int outsize, Buffer &out, int terminator)
{
	if (n == 0) {
		for (size_t i = 0; i < out.size(); i++)
			if (out.bytes()[i] != 0xA5)
				abort();
		return;
	}
	if (n < terminator || n > outsize || static_cast<size_t>(n) > out.size())
		abort();
	for (int i = n - terminator; i < n; i++)
		if (out.bytes()[i] != 0)
			abort();
}

// Output sized exactly outsize; a non-positive size gets one guard byte.
inline Buffer output(int outsize)
{
	return Buffer(outsize > 0 ? static_cast<size_t>(outsize) : 1);
}

} // namespace fuzztext

#endif
