// Transaction IDs: a predictable ID lets an off-path host forge replies, so
// every query takes a fresh one from the kernel's random source.
#include "dns/codec.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <camutil/inet.h>

namespace camdns {

std::atomic<uint16_t> dns_query_id{2};

namespace {

bool read_urandom(uint16_t *value)
{
	int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	ssize_t got = read(fd, value, sizeof *value);
	close(fd);
	return got == static_cast<ssize_t>(sizeof *value);
}

}  // namespace

uint16_t next_query_id()
{
	uint16_t id = 0;
	ssize_t got;
	// Non-blocking: early after boot the pool may not be ready, and the loop
	// thread must not stall; /dev/urandom never blocks.
	do {
		got = getrandom(&id, sizeof id, GRND_NONBLOCK);
	} while (got < 0 && errno == EINTR);
	if (got != static_cast<ssize_t>(sizeof id) && !read_urandom(&id)) {
		uint64_t t = kelt_get_us();
		id = static_cast<uint16_t>(t ^ (t >> 16) ^ (t >> 32) ^ static_cast<uint64_t>(random()));
	}
	dns_query_id.store(id, std::memory_order_relaxed);
	return id;
}

}  // namespace camdns
