/* SPDX-License-Identifier: MIT */
/**
 * @file
 * Media buffering: a zero-copy frame ring shared by the threads of one
 * process, and 16-bit PCM sample-rate halving and doubling.
 *
 * Ring buffer. One producer thread per ring writes each frame straight into
 * the ring's data area and publishes it; any number of reader threads find
 * the ring by its key and take units in place, newest or next in order, and
 * give them back. Bytes a reader holds are never handed to a later region;
 * everything else is overwritten oldest first. Rings, their data areas and
 * callback registrations are allocated and freed by the library; every
 * ringbuffer_buffer, ringbuffer_reader and ringbuffer_unit_info is the
 * caller's. The data path (get_empty_buffer, push, the three gets, put)
 * allocates nothing, copies no frame bytes and prints nothing.
 *
 * Locks: a process-wide registry lock (create, destroy, attach, detach) and
 * one lock per ring (everything else); the two are never held together. Any
 * thread may call any function.
 *
 * Caller limits: a reader holds a unit for less time than the producer takes
 * to push unit_count further units (the protection belongs to the slot, not
 * to the bytes); every successful get is matched by exactly one put; a
 * reader returns all its units before it detaches.
 */
#ifndef CAMUTIL_MEDIA_H
#define CAMUTIL_MEDIA_H

#include <camutil/api.h>
#include <stdint.h>

CAMUTIL_BEGIN_DECLS

/** Success. */
#define RINGBUFFER_OK              0
/** A required pointer is null, a requested length is 0, or a slot index is out of range. */
#define RINGBUFFER_ERR_PARAM       (-10086)
/** The reader already holds the newest unit: wait for a push and ask again. */
#define RINGBUFFER_ERR_NO_NEW_UNIT (-10087)
/** Nothing pushed yet, lapped, or the unit's bytes went to a newer region. */
#define RINGBUFFER_ERR_UNAVAILABLE (-10088)
/** No free region of the requested length (too long, or held units in the way). */
#define RINGBUFFER_ERR_NO_SPACE    (-10089)
/** The ring has been destroyed; units may still be returned and the reader detached. */
#define RINGBUFFER_ERR_DESTROYED   (-10090)

/** Largest number of slots a ring can have (slot fields are 16-bit). */
#define RINGBUFFER_MAX_UNITS 65535u

/** Opaque ring; found by key through the registry. */
struct ringbuffer;

/** Callback with its registration's user value; its result is ignored. */
typedef void (*ringbuffer_cb_fn)(void *arg);

/** The producer's region, written by ringbuffer_get_empty_buffer. */
struct ringbuffer_buffer {
	uint8_t *addr;   /**< first byte of the region inside the data area */
	uint32_t length; /**< the length asked for */
	uint32_t offset; /**< the region's offset in the data area */
};

/** A reader's handle, written by ringbuffer_attach and updated by the gets. */
struct ringbuffer_reader {
	struct ringbuffer *ring; /**< the ring attached to */
	uint32_t seq;            /**< sequence number of the unit last taken; 0 after attach */
	uint16_t index;          /**< slot of that unit; 0 after attach */
};

/** A unit taken by a reader; note the order differs from ringbuffer_buffer. */
struct ringbuffer_unit_info {
	uint32_t length;   /**< the unit's length in bytes */
	uint8_t *addr;     /**< valid until the unit is returned with ringbuffer_put_unit */
	int32_t timestamp; /**< seconds since the epoch at push time */
	uint16_t index;    /**< slot, used by ringbuffer_put_unit */
};

/**
 * New ring of size bytes (zero-filled) and count slots under key. Null when
 * size or count is 0, count > RINGBUFFER_MAX_UNITS, the key belongs to a
 * live ring, or memory runs out. Producer side.
 */
CAMUTIL_API struct ringbuffer *ringbuffer_create(int32_t key, uint32_t size, uint32_t count);
/**
 * Marks the ring dead and removes its key (which may then be reused); frees
 * it now if no reader is attached, else at the last detach. Null: nothing.
 * Returns 0. The producer must not use the ring afterwards.
 */
CAMUTIL_API int ringbuffer_destroy(struct ringbuffer *ring);

/**
 * Push callbacks run after every push on the producer's thread with the
 * ring's lock held (newest registration first): calling any function of the
 * same ring from one deadlocks, so they only wake readers. 0, or -1 on a
 * null argument, fn already registered on this list (whatever arg), or no
 * memory.
 */
CAMUTIL_API int ringbuffer_register_push_cb(struct ringbuffer *ring, ringbuffer_cb_fn fn,
					    void *arg);
/**
 * Latest callbacks run on a reader's thread, without the lock, whenever
 * ringbuffer_get_latest_unit finds no unit; they run from a copy taken under
 * the lock, so one may still run once on another thread right after its
 * unregistration returns. Results as for push callbacks.
 */
CAMUTIL_API int ringbuffer_register_latest_cb(struct ringbuffer *ring, ringbuffer_cb_fn fn,
					      void *arg);
/** Remove the registration of fn: 0, or -1 on a null argument or fn not registered. */
CAMUTIL_API int ringbuffer_unregister_push_cb(struct ringbuffer *ring, ringbuffer_cb_fn fn);
/** As ringbuffer_unregister_push_cb, for a latest callback. */
CAMUTIL_API int ringbuffer_unregister_latest_cb(struct ringbuffer *ring, ringbuffer_cb_fn fn);

/**
 * Finds length contiguous free bytes after the newest unit (from offset 0
 * when they do not fit before the end), skipping bytes readers hold, and
 * describes them in buffer. Units overlapping the region stop being
 * readable. Nothing is reserved: a second call before the push returns the
 * same region. 0, RINGBUFFER_ERR_PARAM (null, length 0) or
 * RINGBUFFER_ERR_NO_SPACE. Producer thread only.
 */
CAMUTIL_API int ringbuffer_get_empty_buffer(struct ringbuffer *ring, uint32_t length,
					    struct ringbuffer_buffer *buffer);
/**
 * Publishes the region buffer describes (at most buffer->length bytes
 * written at addr) as the newest unit, stamped with time(). Runs the push
 * callbacks. The descriptor is not checked: it must come from
 * ringbuffer_get_empty_buffer of this ring. Null ring: nothing. Returns 0.
 * Producer thread only.
 */
CAMUTIL_API int ringbuffer_push_unit(struct ringbuffer *ring,
				     const struct ringbuffer_buffer *buffer);

/** Attaches reader to the live ring of key: 0, -1 (no such ring) or RINGBUFFER_ERR_PARAM. */
CAMUTIL_API int ringbuffer_attach(int32_t key, struct ringbuffer_reader *reader);
/**
 * Detaches the reader and marks it detached (its ring becomes null); frees a
 * destroyed ring at its last detach. A null, unattached or already detached
 * reader: nothing. Gets and puts on a detached reader return
 * RINGBUFFER_ERR_PARAM. Returns 0.
 */
CAMUTIL_API int ringbuffer_detach(struct ringbuffer_reader *reader);

/**
 * Takes a reference on the newest unit and moves the reader to it. 0,
 * RINGBUFFER_ERR_PARAM, RINGBUFFER_ERR_DESTROYED, or RINGBUFFER_ERR_UNAVAILABLE
 * (nothing readable yet; the latest callbacks have been run).
 */
CAMUTIL_API int ringbuffer_get_latest_unit(struct ringbuffer_reader *reader,
					   struct ringbuffer_unit_info *info);
/**
 * Takes the unit after the reader's last one. 0, RINGBUFFER_ERR_NO_NEW_UNIT
 * (up to date), RINGBUFFER_ERR_UNAVAILABLE (lapped or overwritten: start over
 * with ringbuffer_get_latest_unit), RINGBUFFER_ERR_PARAM, RINGBUFFER_ERR_DESTROYED.
 */
CAMUTIL_API int ringbuffer_get_next_unit(struct ringbuffer_reader *reader,
					 struct ringbuffer_unit_info *info);
/** Takes the reader's last unit once more; the reader does not move. Codes as above. */
CAMUTIL_API int ringbuffer_get_current_unit(struct ringbuffer_reader *reader,
					    struct ringbuffer_unit_info *info);
/**
 * Returns one reference on info's slot, also after the ring was destroyed.
 * A slot with no reference left stays at 0. 0 or RINGBUFFER_ERR_PARAM.
 */
CAMUTIL_API int ringbuffer_put_unit(struct ringbuffer_reader *reader,
				    const struct ringbuffer_unit_info *info);

/**
 * @name PCM
 * 16-bit signed samples, one channel, host byte order; lengths in
 * bytes. Buffers may have any alignment. Nothing is allocated; any thread.
 */
/** @{ */

/** Interpolator state between blocks of one stream, Q14; all zero to start. */
struct pcm_upsample_state {
	int32_t odd_input;   /**< odd-phase branch: previous input */
	int32_t odd_stage1;  /**< odd-phase branch: previous output of section 1 */
	int32_t odd_stage2;  /**< odd-phase branch: previous output of section 2 */
	int32_t odd_stage3;  /**< odd-phase branch: previous output of section 3 */
	int32_t even_input;  /**< even-phase branch: previous input */
	int32_t even_stage1; /**< even-phase branch: previous output of section 1 */
	int32_t even_stage2; /**< even-phase branch: previous output of section 2 */
	int32_t even_stage3; /**< even-phase branch: previous output of section 3 */
};

/**
 * Halves the rate in place: output i = (in[2i] + in[2i+1]) / 2, truncated,
 * written from the start of buf. Returns len / 2, or -1 (null buf, len <= 0).
 * Odd sizes: a trailing byte that is not a whole sample is neither read nor
 * written; with an odd number n of samples the last one has no partner and
 * is passed through unchanged as output (n + 1) / 2, so the samples written
 * then take one byte more than the result says. Nothing outside the len
 * bytes is touched.
 */
CAMUTIL_API int audio_pcm_half_downsample(void *buf, int32_t len);
/** Zeroes size bytes at state (at least sizeof(struct pcm_upsample_state)): 0, or -1 (null, size <= 0). */
CAMUTIL_API int audio_pcm_double_upsample_init(struct pcm_upsample_state *state, int32_t size);
/**
 * Doubles the rate in place through two Q14 all-pass cascades: buf holds len
 * bytes of input and has room for 2 * len; the 2 * len bytes of output fill
 * it. state carries the filter between blocks, so a stream may be cut into
 * blocks anywhere between samples. Returns 2 * len, or -1 (null buf or
 * state, len <= 0). Odd len: the trailing byte is not a sample and does not
 * touch the state; the last two of the 2 * len bytes are then set to zero.
 */
CAMUTIL_API int audio_pcm_double_upsample(void *buf, int32_t len, struct pcm_upsample_state *state);
/** @} */

CAMUTIL_END_DECLS

#endif
