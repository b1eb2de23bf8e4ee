// SPDX-License-Identifier: MIT
#include "base/random.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "base/mutex_guard.h"

namespace camutil {

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
uint64_t state;
bool seeded;
pthread_once_t atfork_once = PTHREAD_ONCE_INIT;

bool read_urandom(void *buf, std::size_t n)
{
	int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	ssize_t got = read(fd, buf, n);
	close(fd);
	return got == static_cast<ssize_t>(n);
}

// Kernel bytes read ahead, used from the back: block_left of them remain.
constexpr std::size_t kBlockSize = 256;
constexpr std::size_t kMaxBufferedDraw = 64;
pthread_mutex_t block_lock = PTHREAD_MUTEX_INITIALIZER;
unsigned char block[kBlockSize];
std::size_t block_left;

// Both locks are held across fork, so the child never inherits one taken
// by a thread it does not have.
void lock_for_fork()
{
	pthread_mutex_lock(&lock);
	pthread_mutex_lock(&block_lock);
}

void unlock_after_fork()
{
	pthread_mutex_unlock(&block_lock);
	pthread_mutex_unlock(&lock);
}

// A child must not repeat its parent's numbers: it seeds again and reads a
// block of its own.
void reseed_in_child()
{
	seeded = false;
	std::memset(block, 0, sizeof block);
	block_left = 0;
	unlock_after_fork();
}

void register_atfork()
{
	pthread_atfork(lock_for_fork, unlock_after_fork, reseed_in_child);
}

uint64_t seed_from_kernel()
{
	uint64_t seed = 0;
	if (!kernel_random(&seed, sizeof seed)) {
		timespec ts{};
		clock_gettime(CLOCK_MONOTONIC, &ts);
		seed = static_cast<uint64_t>(ts.tv_nsec) ^
		       (static_cast<uint64_t>(ts.tv_sec) << 32) ^
		       (static_cast<uint64_t>(getpid()) << 16);
	}
	return seed;
}

// splitmix64: one addition and a mix per draw, every seed a full period.
uint64_t next_locked()
{
	state += 0x9E3779B97F4A7C15ull;
	uint64_t z = state;
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	return z ^ (z >> 31);
}

} // namespace

bool kernel_random(void *buf, std::size_t n)
{
	ssize_t got;
	// Non-blocking: early after boot the pool may not be ready, and the loop
	// thread must not stall; /dev/urandom never blocks.
	do {
		got = getrandom(buf, n, GRND_NONBLOCK);
	} while (got < 0 && errno == EINTR);
	return got == static_cast<ssize_t>(n) || read_urandom(buf, n);
}

bool kernel_random_buffered(void *buf, std::size_t n)
{
	if (n > kMaxBufferedDraw)
		return kernel_random(buf, n);
	pthread_once(&atfork_once, register_atfork);
	MutexGuard guard(block_lock);
	if (block_left < n) {
		if (!kernel_random(block, sizeof block)) {
			block_left = 0;
			return false;
		}
		block_left = sizeof block;
	}
	block_left -= n;
	std::memcpy(buf, block + block_left, n);
	std::memset(block + block_left, 0, n);
	return true;
}

uint64_t random_u64()
{
	pthread_once(&atfork_once, register_atfork);
	MutexGuard guard(lock);
	if (!seeded) {
		state = seed_from_kernel();
		seeded = true;
	}
	return next_locked();
}

void set_random_seed(uint64_t seed)
{
	MutexGuard guard(lock);
	state = seed;
	seeded = seed != 0;
}

} // namespace camutil
