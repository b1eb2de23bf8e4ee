// SPDX-License-Identifier: MIT
// Transaction IDs: a predictable ID lets an off-path host forge replies, so
// every query takes a fresh one from the kernel's random source (read a
// block at a time: one getrandom per 128 queries, not one each).
#include "dns/codec.h"

#include <camutil/inet.h>

#include "base/random.h"

namespace camutil::dns {

std::atomic<uint16_t> dns_query_id{2};

uint16_t next_query_id()
{
	uint16_t id = 0;
	if (!camutil::kernel_random_buffered(&id, sizeof id)) {
		uint64_t t = kelt_get_us();
		id = static_cast<uint16_t>(t ^ (t >> 16) ^ (t >> 32) ^ camutil::random_u64());
	}
	dns_query_id.store(id, std::memory_order_relaxed);
	return id;
}

} // namespace camutil::dns
