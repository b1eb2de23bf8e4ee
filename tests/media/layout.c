// SPDX-License-Identifier: MIT
/* The caller-visible media records keep their field order and size, checked from C. */
#include <camutil/media.h>
#include <stddef.h>

// Pins the layout of the public media structs and the values of the error codes at compile time,
// so a change that would break callers stops the build. Offsets are written in terms of the
// pointer size, which lets the same assertions serve 32-bit and 64-bit targets. The small main
// then creates and destroys a ring, and its exit status tells whether creation worked.
#define PTR sizeof(void *)

/* The producer's descriptor begins with the address... */
_Static_assert(offsetof(struct ringbuffer_buffer, addr) == 0, "buffer.addr first");
_Static_assert(offsetof(struct ringbuffer_buffer, length) == PTR, "buffer.length second");
_Static_assert(offsetof(struct ringbuffer_buffer, offset) == PTR + 4, "buffer.offset third");
// With 8-byte pointers the fields sit at 0, 8 and 12 and the size is 16; with 4-byte pointers at
// 0, 4 and 8, size 12. A member added at the end would change the size.
_Static_assert(sizeof(struct ringbuffer_buffer) == PTR + 8, "buffer size");

_Static_assert(offsetof(struct ringbuffer_reader, ring) == 0, "reader.ring first");
_Static_assert(offsetof(struct ringbuffer_reader, seq) == PTR, "reader.seq second");
_Static_assert(offsetof(struct ringbuffer_reader, index) == PTR + 4, "reader.index third");
_Static_assert(sizeof(struct ringbuffer_reader) == PTR + 8, "reader size");

/* ...the reader's unit record with the length. */
_Static_assert(offsetof(struct ringbuffer_unit_info, length) == 0, "info.length first");
_Static_assert(offsetof(struct ringbuffer_unit_info, addr) == PTR, "info.addr second");
_Static_assert(offsetof(struct ringbuffer_unit_info, timestamp) == 2 * PTR, "info.timestamp third");
_Static_assert(offsetof(struct ringbuffer_unit_info, index) == 2 * PTR + 4, "info.index fourth");
_Static_assert(sizeof(struct ringbuffer_unit_info) == 2 * PTR + 8, "info size");

// sizeof does not evaluate its operand, so the null pointer is never dereferenced.
_Static_assert(sizeof(((struct ringbuffer_buffer *)0)->length) == 4, "32-bit length");
_Static_assert(sizeof(((struct ringbuffer_reader *)0)->index) == 2, "16-bit slot index");
_Static_assert(sizeof(((struct ringbuffer_unit_info *)0)->timestamp) == 4, "32-bit seconds");

// The odd branch fills bytes 0 to 15 and the even branch 16 to 31, so their last words start at 12
// and 28.
_Static_assert(sizeof(struct pcm_upsample_state) == 32, "eight 32-bit words");
_Static_assert(offsetof(struct pcm_upsample_state, odd_input) == 0, "odd branch first");
_Static_assert(offsetof(struct pcm_upsample_state, odd_stage3) == 12, "odd section 3 fourth");
_Static_assert(offsetof(struct pcm_upsample_state, even_input) == 16, "even branch fifth");
_Static_assert(offsetof(struct pcm_upsample_state, even_stage3) == 28, "even section 3 last");

_Static_assert(RINGBUFFER_ERR_PARAM == -10086, "param");
_Static_assert(RINGBUFFER_ERR_NO_NEW_UNIT == -10087, "no new unit");
_Static_assert(RINGBUFFER_ERR_UNAVAILABLE == -10088, "unavailable");
_Static_assert(RINGBUFFER_ERR_NO_SPACE == -10089, "no space");
_Static_assert(RINGBUFFER_ERR_DESTROYED == -10090, "destroyed");

int main(void)
{
	/* Linked against the shared library: a C caller resolves the entry points. */
	struct ringbuffer *ring = ringbuffer_create(0x6c61, 64, 2);
	// The result is noted before the ring is destroyed, so the pointer is not needed afterwards.
	int ok = ring != NULL;
	ringbuffer_destroy(ring);
	return ok ? 0 : 1;
}
