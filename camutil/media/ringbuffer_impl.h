/* SPDX-License-Identifier: MIT */
/*
 * The ring's own records, shared by the ring's units and reachable by the
 * tests (to set up slot states such as the sequence wrap). Internal.
 */
#ifndef CAMUTIL_MEDIA_RINGBUFFER_IMPL_H
#define CAMUTIL_MEDIA_RINGBUFFER_IMPL_H

#include <camutil/list.h>
#include <camutil/media.h>

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "base/mutex_guard.h"

/* Sequence numbers run modulo this: 0x7ffffffe is followed by 0. */
constexpr uint32_t kRingbufferSeqModulus = 0x7fffffff;

struct ringbuffer_unit {
	uint16_t filled;   /* 1: readable; 0: empty or its bytes given to a newer region */
	uint16_t refcount; /* references taken by readers and not yet returned */
	uint32_t offset;
	uint32_t length;
	uint32_t seq; /* 0 for a slot never pushed */
	int32_t timestamp;
};

struct ringbuffer_cb_node {
	list_head node; /* in push_cbs or latest_cbs */
	ringbuffer_cb_fn fn;
	void *arg;
};

struct ringbuffer_cb_entry {
	ringbuffer_cb_fn fn;
	void *arg;
};

/*
 * Immutable copy of latest_cbs, rebuilt by every registration change, so that
 * readers can call the callbacks without the ring's lock and without
 * allocating. Each caller holds a reference while it calls; the last release
 * frees it. The entries follow the header in the same allocation.
 */
struct ringbuffer_cb_snapshot {
	std::atomic<uint32_t> refs;
	uint32_t count;

	ringbuffer_cb_entry *entries() { return reinterpret_cast<ringbuffer_cb_entry *>(this + 1); }
};

/* One allocation: this header, then unit_count slots; the data area is separate. */
struct ringbuffer {
	list_head node; /* in the registry, newest ring first */
	uint8_t *data;
	uint32_t size;
	pthread_mutex_t lock; /* slots, write_index, callback lists; never with the registry lock */
	list_head push_cbs;
	list_head latest_cbs;
	int32_t key;
	int32_t attach_count; /* registry lock */
	uint16_t write_index; /* slot of the newest unit */
	uint16_t unit_count;
	/* Written under the registry lock (destroy), read under the ring's lock (gets). */
	std::atomic<uint16_t> alive;
	ringbuffer_cb_snapshot *latest_snapshot; /* null while latest_cbs is empty */

	ringbuffer_unit *units() { return reinterpret_cast<ringbuffer_unit *>(this + 1); }
};

static_assert(sizeof(ringbuffer) % alignof(ringbuffer_unit) == 0,
	      "slots follow the header aligned");
static_assert(sizeof(ringbuffer_cb_snapshot) % alignof(ringbuffer_cb_entry) == 0,
	      "entries follow the snapshot header aligned");

namespace camutil::media {

using ring_lock_guard = camutil::MutexGuard;

/* The two callback-list helpers; the caller holds the ring's lock. 0 or -1. */
int ringbuffer_cb_add(list_head *list, ringbuffer_cb_fn fn, void *arg);
int ringbuffer_cb_remove(list_head *list, ringbuffer_cb_fn fn);

/* Frees every registration on list (ring teardown). */
void ringbuffer_cb_free_all(list_head *list);

/* Drops one reference on snapshot (null allowed); the last one frees it. */
void ringbuffer_cb_snapshot_release(ringbuffer_cb_snapshot *snapshot);

} // namespace camutil::media

#endif
