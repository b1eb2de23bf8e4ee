/* SPDX-License-Identifier: MIT */
/*
 * The per-request address cache: pure logic with the time and the random
 * source passed in, so its order and expiry can be tested without a loop.
 */
#ifndef CAMUTIL_DNS_CACHE_H
#define CAMUTIL_DNS_CACHE_H

#include <cstdint>

namespace camutil::dns {

constexpr unsigned kCacheSlots = 8;
constexpr int32_t kCacheLifetime = 3600; // at most, seconds since refresh_time

struct AddressCache {
	int32_t refresh_time;
	int32_t lifetime; // the smallest TTL of the addresses, at most the hour
	uint32_t next_index;
	uint32_t addr_count;
	uint32_t addrs[kCacheSlots];
};

// An empty cache refreshed at now, to be kept for the hour.
void reset_cache(AddressCache &cache, int32_t now);

// The next cached address, or 0 when none is left or the cache has expired.
uint32_t next_address(AddressCache &cache, int32_t now);

// How many addresses next_address would still give.
uint32_t cache_left(const AddressCache &cache, int32_t now);

// Shortens the cache's lifetime to ttl seconds (never lengthens it): a TTL
// of 0 keeps nothing beyond the reply that brought it.
void limit_lifetime(AddressCache &cache, uint32_t ttl);

// Appends the decoded addresses that are new (zeros and addresses already
// cached are skipped; repeats within one reply are kept) in an order shuffled
// with draw(), until the cache is full. Returns how many were appended.
uint32_t merge_addresses(AddressCache &cache, const uint32_t *decoded, int count, long (*draw)());

// Idle entries the purge frees: expired, or every address handed out.
bool cache_spent(const AddressCache &cache, int32_t now);

} // namespace camutil::dns

#endif
