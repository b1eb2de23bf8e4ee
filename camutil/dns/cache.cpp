// SPDX-License-Identifier: MIT
#include "dns/cache.h"

#include <array>

namespace camutil::dns {

namespace {

// Hands out a request's addresses one by one until they run out or their lifetime ends.
// reset_cache starts it empty, merge_addresses appends and limit_lifetime shortens its life;
// expiry is worked out at each read, not stored. The age is taken in 64 bits because the
// difference of two int32_t times can overflow.
bool expired(const AddressCache &cache, int32_t now)
{
	return static_cast<int64_t>(now) - cache.refresh_time >= cache.lifetime;
}

} // namespace

void reset_cache(AddressCache &cache, int32_t now)
{
	cache = AddressCache{};
	cache.refresh_time = now;
	cache.lifetime = kCacheLifetime;
}

uint32_t cache_left(const AddressCache &cache, int32_t now)
{
	if (expired(cache, now) || cache.next_index >= cache.addr_count)
		return 0;
	return cache.addr_count - cache.next_index;
}

void limit_lifetime(AddressCache &cache, uint32_t ttl)
{
	// Compared unsigned, a TTL of 0xFFFFFFFF counts as huge and changes nothing, where a signed
	// one would read as -1.
	if (ttl < static_cast<uint32_t>(cache.lifetime))
		cache.lifetime = static_cast<int32_t>(ttl);
}

uint32_t next_address(AddressCache &cache, int32_t now)
{
	if (cache_left(cache, now) == 0)
		return 0;
	return cache.addrs[cache.next_index++];
}

uint32_t merge_addresses(AddressCache &cache, const uint32_t *decoded, int count, long (*draw)())
{
	if (count <= 0 || cache.addr_count >= kCacheSlots)
		return 0;
	uint32_t room = kCacheSlots - cache.addr_count;
	std::array<uint32_t, kCacheSlots> candidates{};
	uint32_t k = 0;
	for (int i = 0; i < count && k < room; ++i) {
		uint32_t addr = decoded[i];
		if (addr == 0)
			continue;
		bool known = false;
		for (uint32_t j = 0; j < cache.addr_count; ++j)
			known = known || cache.addrs[j] == addr;
		if (!known)
			candidates[k++] = addr;
	}
	// Each draw picks a start slot; the next slot still holding a candidate
	// (cyclically) goes next. Zero marks a taken slot: zeros never qualify.
	for (uint32_t i = 0; i < k; ++i) {
		// With k = 3, draws of 4, 1 and 2 take slot 1, then 2 (1 is taken), then 0. The unsigned
		// cast keeps a negative draw from giving a negative slot.
		uint32_t slot = static_cast<uint32_t>(static_cast<unsigned long>(draw()) % k);
		while (candidates[slot] == 0)
			slot = (slot + 1) % k;
		cache.addrs[cache.addr_count + i] = candidates[slot];
		candidates[slot] = 0;
	}
	cache.addr_count += k;
	return k;
}

bool cache_spent(const AddressCache &cache, int32_t now)
{
	return cache_left(cache, now) == 0;
}

} // namespace camutil::dns
