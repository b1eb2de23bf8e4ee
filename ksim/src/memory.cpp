// SPDX-License-Identifier: MIT
// Allocations, with their accounting, and user copies, with an address range
// they refuse.
#include "devices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ksim;

namespace {

// Provides kernel allocations and user copies that can be made to fail. Live pointers sit in
// dev_state, so ksim_kfree can refuse strangers. The copies refuse a range that touches this area,
// all or nothing.
unsigned char poison_area[256];

} // namespace

extern "C" {

void *ksim_kmalloc(size_t size, int zero)
{
	int err;
	if (ksim::should_fail("kmalloc", &err))
		return nullptr;
	// A size of 0 still yields a distinct pointer that must be freed.
	void *p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
	if (p)
		dev_state->allocations.insert(p);
	return p;
}

void ksim_kfree(const void *ptr)
{
	if (!ptr)
		return;
	if (!dev_state->allocations.erase(ptr)) {
		std::fprintf(stderr, "ksim: BUG: kfree of memory kmalloc did not give\n");
		std::abort();
	}
	std::free(const_cast<void *>(ptr));
}

void *ksim_bad_user_address(void)
{
	return poison_area + 16;
}

int ksim_access_ok(const void *addr, unsigned long size)
{
	uintptr_t a = reinterpret_cast<uintptr_t>(addr);
	uintptr_t poison = reinterpret_cast<uintptr_t>(poison_area);
	if (a < 4096 || a + size < a)
		return 0;
	// Half-open overlap test: 8 bytes ending right where the area starts pass, a ninth is refused.
	return !(a < poison + sizeof(poison_area) && poison < a + size);
}

unsigned long ksim_copy_from_user(void *to, const void *from, unsigned long n)
{
	int err;
	// A refused address short-circuits, so it uses up no armed failure.
	if (!ksim_access_ok(from, n) || ksim::should_fail("copy_from_user", &err)) {
		std::memset(to, 0, n);
		return n;
	}
	std::memcpy(to, from, n);
	return 0;
}

unsigned long ksim_copy_to_user(void *to, const void *from, unsigned long n)
{
	int err;
	if (!ksim_access_ok(to, n) || ksim::should_fail("copy_to_user", &err))
		return n;
	std::memcpy(to, from, n);
	return 0;
}

} // extern "C"
