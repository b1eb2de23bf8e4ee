/* SPDX-License-Identifier: MIT */
// Holds a POSIX mutex for the guard's scope. Plain pthread mutexes rather
// than std::mutex: the library links no C++ runtime and throws nothing.
#ifndef CAMUTIL_BASE_MUTEX_GUARD_H
#define CAMUTIL_BASE_MUTEX_GUARD_H

#include <pthread.h>

namespace camutil {

class MutexGuard {
public:
	explicit MutexGuard(pthread_mutex_t &mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
	~MutexGuard() { pthread_mutex_unlock(&mutex_); }
	MutexGuard(const MutexGuard &) = delete;
	MutexGuard &operator=(const MutexGuard &) = delete;

private:
	pthread_mutex_t &mutex_;
};

} // namespace camutil

#endif
