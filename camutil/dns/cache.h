/*
 * The per-request address cache: pure logic with the time and the random
 * source passed in, so its order and expiry can be tested without a loop.
 */
#ifndef CAMUTIL_DNS_CACHE_H
#define CAMUTIL_DNS_CACHE_H

#include <cstdint>

namespace camdns {

constexpr unsigned kCacheSlots = 8;
constexpr int32_t kCacheLifetime = 3600;  // seconds since refresh_time

struct AddressCache {
	int32_t refresh_time;
	uint32_t next_index;
	uint32_t addr_count;
	uint32_t addrs[kCacheSlots];
};

// The next cached address, or 0 when none is left or the cache is an hour old.
uint32_t next_address(AddressCache &cache, int32_t now);

// Appends the decoded addresses that are new (zeros and addresses already
// cached are skipped; repeats within one reply are kept) in an order shuffled
// with draw(), until the cache is full. Returns how many were appended.
uint32_t merge_addresses(AddressCache &cache, const uint32_t *decoded, int count,
			 long (*draw)());

// Idle entries the purge frees: an hour old, or every address handed out.
bool cache_spent(const AddressCache &cache, int32_t now);

}  // namespace camdns

#endif
