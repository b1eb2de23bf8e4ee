// SPDX-License-Identifier: MIT
// CRC-16/ARC per byte over 256 KiB of random bytes, against Boost.CRC's
// crc_16_type; both must give the same checksum.
#include <camutil/sysutil.h>

#include "bench/icount/icount.h"

#include <boost/crc.hpp>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// Runs both implementations over the same buffer, each in its own begin-end region with the byte
// count as divisor; the checksums are compared last, so a mismatch still prints both report lines
// but exits 1.
constexpr size_t kBytes = 256 << 10;

} // namespace

int main()
{
	std::vector<unsigned char> bytes(kBytes);
	// The fixed seed gives the same bytes on every run, so counts from different runs can be
	// compared.
	std::mt19937 random(1);
	for (auto &b : bytes)
		b = static_cast<unsigned char>(random());

	const icount::Region ours = {"crc16.camutil", "CRC-16", "camutil", "byte"};
	icount::begin(ours);
	unsigned ours_crc = crc16(bytes.data(), static_cast<int>(bytes.size()));
	icount::end(ours);
	icount::report(ours, static_cast<long>(bytes.size()));

	const icount::Region boost = {"crc16.boost", "CRC-16", "Boost.CRC", "byte"};
	icount::begin(boost);
	// Constructed inside the region, so Boost's set-up is counted too.
	boost::crc_16_type crc;
	crc.process_bytes(bytes.data(), bytes.size());
	unsigned boost_crc = crc.checksum();
	icount::end(boost);
	icount::report(boost, static_cast<long>(bytes.size()));

	if (ours_crc != boost_crc) {
		fprintf(stderr, "icount_crc: %04x differs from Boost.CRC's %04x\n", ours_crc,
			boost_crc);
		return 1;
	}
	return 0;
}
