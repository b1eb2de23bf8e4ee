// SPDX-License-Identifier: MIT
/*
 * A program with old utility code of its own: functions named like some of
 * the library's exports, all wrong on purpose. The library must keep calling
 * its own: timers still fire, DNS entries are still listed and found, a ring
 * still hands out its unit.
 */
#include <camutil/dns.h>
#include <camutil/inet.h>
#include <camutil/list.h>
#include <camutil/media.h>
#include <camutil/sysutil.h>

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

void INIT_LIST_HEAD(struct list_head *list)
{
	(void)list;
}
void list_add(struct list_head *entry, struct list_head *head)
{
	(void)entry;
	(void)head;
}
void list_del(struct list_head *entry)
{
	(void)entry;
}
uint16_t checksum(const void *data, unsigned int len)
{
	(void)data;
	(void)len;
	return 0;
}
uint16_t crc16(const void *data, int len)
{
	(void)data;
	(void)len;
	return 0;
}
uint64_t kelt_get_us(void)
{
	return 0;
}

static volatile int fired;

static void on_timer(void *arg)
{
	(void)arg;
	fired = 1;
}
static void *loop_thread(void *arg)
{
	(void)arg;
	inet_start_loop();
	return NULL;
}
static void on_dns_success(uint32_t addr, uint32_t user_data)
{
	(void)addr;
	(void)user_data;
}

static int provider(uint32_t *s1, uint32_t *s2, uint32_t *s3)
{
	*s1 = 0x0100007f; /* 127.0.0.1: loopback only */
	*s2 = 0;
	*s3 = 0;
	return 0;
}

static int check_timer(void)
{
	pthread_t loop;
	struct timespec tick = {0, 10 * 1000 * 1000};

	if (inet_add_high_precision_timer(on_timer, NULL, 20, INET_TIMER_ONCE) < 0)
		return 0;
	pthread_create(&loop, NULL, loop_thread, NULL);
	for (int i = 0; i < 500 && !fired; i++)
		nanosleep(&tick, NULL);
	/* A daemon's clean shutdown: the loop returns and its thread ends. */
	inet_stop_loop();
	pthread_join(loop, NULL);
	return fired;
}

static int check_dns(void)
{
	dns_set_fallback_servers(NULL, NULL);
	register_get_dns_server_handle(provider);
	dns_list_init();
	dns_query_start("interpose.invalid", on_dns_success, NULL, 7);
	/* Found again only if it was really put on the list. */
	return dns_query_free("interpose.invalid", on_dns_success, NULL, 7) == 0;
}

static int check_ring(void)
{
	struct ringbuffer *ring = ringbuffer_create(4242, 4096, 8);
	struct ringbuffer_reader reader;
	struct ringbuffer_buffer buffer;
	struct ringbuffer_unit_info unit;
	int ok;

	if (ring == NULL || ringbuffer_attach(4242, &reader) != 0 ||
	    ringbuffer_get_empty_buffer(ring, 5, &buffer) != 0)
		return 0;
	memcpy(buffer.addr, "frame", 5);
	ringbuffer_push_unit(ring, &buffer);
	ok = ringbuffer_get_latest_unit(&reader, &unit) == 0 && unit.length == 5 &&
	     memcmp(unit.addr, "frame", 5) == 0;
	ringbuffer_put_unit(&reader, &unit);
	ringbuffer_detach(&reader);
	ringbuffer_destroy(ring);
	return ok;
}

int main(void)
{
	if (inet_init() != 0)
		return 1;
	if (!check_dns()) {
		printf("the library called the program's list functions (DNS)\n");
		return 1;
	}
	if (!check_ring()) {
		printf("the library called the program's list functions (ring)\n");
		return 1;
	}
	if (!check_timer()) {
		printf("the timer never fired: the library called the program's functions\n");
		return 1;
	}
	printf("the library called only its own functions\n");
	return 0;
}
