// SPDX-License-Identifier: MIT
/*
 * A video pipeline in miniature: a producer thread publishes synthetic
 * frames at 25 fps into a ring; three readers take them in place, one of
 * them too slow to keep up. Every second the main thread prints what each
 * reader got and how often it was lapped; it stops by itself.
 */
#define _POSIX_C_SOURCE 200809L

#include <camutil/media.h>

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define DEMO_KEY          0x76696400
#define DEMO_SECONDS      5
#define FRAME_INTERVAL_MS 40
#define SLOTS             32

struct demo_reader {
	const char *name;
	int work_ms; /* time spent on each frame while holding it */
	pthread_t thread;
	atomic_uint delivered;
	atomic_uint lapped;
	atomic_uint damaged;
};

static atomic_int stopping;
static pthread_mutex_t wake_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;

static void sleep_ms(int ms)
{
	struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
	nanosleep(&ts, NULL);
}

/* Push callback: runs on the producer's thread inside the ring's lock, so it
 * only wakes the readers. */
static void wake_readers(void *arg)
{
	(void)arg;
	pthread_mutex_lock(&wake_lock);
	pthread_cond_broadcast(&wake);
	pthread_mutex_unlock(&wake_lock);
}

static void wait_for_push(void)
{
	struct timespec until;
	clock_gettime(CLOCK_REALTIME, &until);
	until.tv_nsec += 100 * 1000000L;
	if (until.tv_nsec >= 1000000000L) {
		until.tv_sec++;
		until.tv_nsec -= 1000000000L;
	}
	pthread_mutex_lock(&wake_lock);
	pthread_cond_timedwait(&wake, &wake_lock, &until);
	pthread_mutex_unlock(&wake_lock);
}

/* A frame: its number in the first four bytes, then that number's low byte
 * repeated; an I-frame every second is four times larger. */
static unsigned frame_size(unsigned number)
{
	return number % 25 == 0 ? 160 * 1024 : 40 * 1024;
}

static void *produce(void *arg)
{
	struct ringbuffer *ring = arg;
	unsigned number = 0;
	while (!atomic_load(&stopping)) {
		struct ringbuffer_buffer buffer;
		unsigned length = frame_size(number);
		if (ringbuffer_get_empty_buffer(ring, length, &buffer) == 0) {
			memcpy(buffer.addr, &number, sizeof number);
			memset(buffer.addr + sizeof number, (int)(number & 0xff),
			       length - sizeof number);
			ringbuffer_push_unit(ring, &buffer);
		} else {
			printf("producer: no room for frame %u, dropped\n", number);
		}
		number++;
		sleep_ms(FRAME_INTERVAL_MS);
	}
	return NULL;
}

static int frame_intact(const struct ringbuffer_unit_info *info)
{
	unsigned number;
	memcpy(&number, info->addr, sizeof number);
	if (info->length != frame_size(number))
		return 0;
	for (unsigned i = sizeof number; i < info->length; i += 997) {
		if (info->addr[i] != (number & 0xff))
			return 0;
	}
	return 1;
}

static void *consume(void *arg)
{
	struct demo_reader *me = arg;
	struct ringbuffer_reader reader;
	int have_unit = 0;
	if (ringbuffer_attach(DEMO_KEY, &reader) != 0)
		return NULL;
	while (!atomic_load(&stopping)) {
		struct ringbuffer_unit_info info;
		int rc = have_unit ? ringbuffer_get_next_unit(&reader, &info)
				   : RINGBUFFER_ERR_UNAVAILABLE;
		if (rc == RINGBUFFER_ERR_UNAVAILABLE) {
			if (have_unit)
				atomic_fetch_add(&me->lapped, 1);
			rc = ringbuffer_get_latest_unit(&reader, &info);
		}
		if (rc == RINGBUFFER_ERR_NO_NEW_UNIT || rc == RINGBUFFER_ERR_UNAVAILABLE) {
			wait_for_push();
			continue;
		}
		if (rc != 0)
			break;
		if (!frame_intact(&info))
			atomic_fetch_add(&me->damaged, 1);
		sleep_ms(me->work_ms);
		ringbuffer_put_unit(&reader, &info);
		atomic_fetch_add(&me->delivered, 1);
		have_unit = 1;
	}
	ringbuffer_detach(&reader);
	return NULL;
}

int main(void)
{
	struct demo_reader readers[] = {
		{.name = "fast-1", .work_ms = 2},
		{.name = "fast-2", .work_ms = 5},
		{.name = "slow", .work_ms = 90},
	};
	const int reader_count = (int)(sizeof readers / sizeof readers[0]);
	struct ringbuffer *ring = ringbuffer_create(DEMO_KEY, 2 * 1024 * 1024, SLOTS);
	pthread_t producer;

	if (ring == NULL) {
		printf("ring_demo: cannot create the ring\n");
		return 1;
	}
	ringbuffer_register_push_cb(ring, wake_readers, NULL);
	for (int i = 0; i < reader_count; i++)
		pthread_create(&readers[i].thread, NULL, consume, &readers[i]);
	pthread_create(&producer, NULL, produce, ring);

	for (int second = 1; second <= DEMO_SECONDS; second++) {
		sleep_ms(1000);
		printf("%ds:", second);
		for (int i = 0; i < reader_count; i++)
			printf("  %s delivered %u lapped %u", readers[i].name,
			       atomic_load(&readers[i].delivered), atomic_load(&readers[i].lapped));
		printf("\n");
		fflush(stdout);
	}

	atomic_store(&stopping, 1);
	pthread_join(producer, NULL);
	for (int i = 0; i < reader_count; i++)
		pthread_join(readers[i].thread, NULL);
	ringbuffer_destroy(ring);

	unsigned damaged = 0;
	for (int i = 0; i < reader_count; i++)
		damaged += atomic_load(&readers[i].damaged);
	printf("frames damaged while held: %u\n", damaged);
	return damaged == 0 ? 0 : 1;
}
