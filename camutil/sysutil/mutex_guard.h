// Holds a POSIX mutex for the guard's scope.
#ifndef CAMUTIL_SYSUTIL_MUTEX_GUARD_H
#define CAMUTIL_SYSUTIL_MUTEX_GUARD_H

#include <pthread.h>

// Locks on construction and unlocks on destruction, so early returns release too; the mutex is
// held by reference and must outlive the guard.
class MutexGuard {
public:
	explicit MutexGuard(pthread_mutex_t &mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
	~MutexGuard() { pthread_mutex_unlock(&mutex_); }
	MutexGuard(const MutexGuard &) = delete;
	MutexGuard &operator=(const MutexGuard &) = delete;

private:
	pthread_mutex_t &mutex_;
};

#endif
