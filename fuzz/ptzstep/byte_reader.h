/* SPDX-License-Identifier: MIT */
// Reads the fuzz input front to back; past its end every byte is zero, so
// a short input still decodes to a whole (default) record.
#ifndef FUZZ_PTZSTEP_BYTE_READER_H
#define FUZZ_PTZSTEP_BYTE_READER_H

#include <cstddef>
#include <cstdint>

namespace fuzzptz {

class ByteReader {
public:
	ByteReader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
	bool empty() const { return p_ >= end_; }
	uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
	uint16_t u16()
	{
		uint16_t lo = byte();
		return static_cast<uint16_t>(lo | byte() << 8);
	}
	int16_t s16() { return static_cast<int16_t>(u16()); }

private:
	const uint8_t *p_;
	const uint8_t *end_;
};

} // namespace fuzzptz

#endif
