// SPDX-License-Identifier: MIT
// One producer and eight readers on one ring for a bounded time. Every frame
// carries its sequence number and a checksum of its bytes; readers check both
// while they hold the unit. Some readers dawdle between units so that they
// are lapped and must resynchronise.
#include <gtest/gtest.h>

#include <camutil/media.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int32_t stress_key = 0x53545253;
constexpr uint32_t slot_count = 16;
constexpr uint32_t area_size =
	24 * 1024; // less than slot_count average frames: held units get in the way
constexpr int reader_count = 8;
constexpr uint32_t seq_modulus = 0x7fffffff;

struct frame_header {
	uint32_t seq;
	uint32_t length;
	uint32_t checksum; // of the bytes after the header
};

uint32_t checksum(const uint8_t *bytes, uint32_t length)
{
	uint32_t sum = 2166136261u;
	for (uint32_t i = 0; i < length; i++)
		sum = (sum ^ bytes[i]) * 16777619u;
	return sum;
}

struct reader_stats {
	// A lower bound of the sequence number of the unit held (or about to be
	// taken), -1 when none: the producer stays within slot_count - 2 pushes
	// of it, which is what the ring asks of its callers (a held slot must not
	// be pushed over). The bound is set before each get, so at most one push
	// the producer allowed earlier can land after the get.
	std::atomic<int64_t> holding{-1};
	uint64_t delivered = 0, lapped = 0, faults = 0;
	std::vector<std::string> first_faults;

	void fault(std::string what)
	{
		faults++;
		if (first_faults.size() < 5)
			first_faults.push_back(std::move(what));
	}
};

void read_frames(std::atomic<bool> *stop, const std::atomic<int64_t> *published,
		 reader_stats *stats, bool slow)
{
	ringbuffer_reader reader{};
	if (ringbuffer_attach(stress_key, &reader) != 0) {
		stats->fault("attach");
		return;
	}
	uint32_t last_seq = 0;
	bool have_unit = false;
	unsigned turn = 0;
	while (!stop->load(std::memory_order_relaxed)) {
		ringbuffer_unit_info info{};
		stats->holding.store(have_unit ? last_seq : published->load());
		int rc = have_unit ? ringbuffer_get_next_unit(&reader, &info)
				   : RINGBUFFER_ERR_UNAVAILABLE;
		bool resynced = false;
		if (rc == RINGBUFFER_ERR_UNAVAILABLE) {
			if (have_unit)
				stats->lapped++;
			rc = ringbuffer_get_latest_unit(&reader, &info);
			resynced = true;
		}
		if (rc == RINGBUFFER_ERR_NO_NEW_UNIT || rc == RINGBUFFER_ERR_UNAVAILABLE) {
			stats->holding.store(-1);
			std::this_thread::yield();
			continue;
		}
		if (rc != 0) {
			stats->fault("get returned " + std::to_string(rc));
			break;
		}
		stats->holding.store(reader.seq);

		// Sizes come from the ring, never from the (possibly torn) header.
		frame_header header{};
		uint32_t payload =
			info.length >= sizeof header ? info.length - uint32_t{sizeof header} : 0;
		if (payload != 0)
			std::memcpy(&header, info.addr, sizeof header);
		if (header.seq != reader.seq)
			stats->fault("seq " + std::to_string(header.seq) + " in unit " +
				     std::to_string(reader.seq));
		if (header.length != payload ||
		    checksum(info.addr + sizeof header, payload) != header.checksum)
			stats->fault("torn unit " + std::to_string(reader.seq));
		if (have_unit) {
			bool in_order = resynced ? reader.seq - last_seq < seq_modulus / 2
						 : reader.seq == (last_seq + 1) % seq_modulus;
			if (!in_order)
				stats->fault("unit " + std::to_string(reader.seq) + " after " +
					     std::to_string(last_seq));
		}
		// Read the bytes a second time after a pause: a producer writing
		// into a held unit would show up here.
		if (slow && turn % 4 == 0)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		if (checksum(info.addr + sizeof header, payload) != header.checksum)
			stats->fault("overwritten while held " + std::to_string(reader.seq));

		stats->holding.store(-1);
		ringbuffer_put_unit(&reader, &info);
		stats->delivered++;
		last_seq = reader.seq;
		have_unit = true;
		if (slow && ++turn % 3 == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	ringbuffer_detach(&reader);
}

// How many pushes ahead of the oldest held unit the producer is (the test
// stays far below the sequence wrap).
int64_t lead_over_holders(int64_t newest, const std::vector<reader_stats> &stats)
{
	int64_t lead = 0;
	for (const reader_stats &s : stats) {
		int64_t held = s.holding.load();
		if (held >= 0)
			lead = std::max(lead, newest - held);
	}
	return lead;
}

TEST(ringbuffer_stress, producer_and_eight_readers_never_see_torn_units)
{
	ringbuffer *ring = ringbuffer_create(stress_key, area_size, slot_count);
	ASSERT_NE(ring, nullptr);
	std::atomic<bool> stop{false};
	std::atomic<int64_t> published{0};
	std::vector<reader_stats> stats(reader_count);
	std::vector<std::thread> readers;
	for (int i = 0; i < reader_count; i++)
		readers.emplace_back(
			[&, i] { read_frames(&stop, &published, &stats[i], i % 3 == 0); });

	uint32_t seq = 0;
	uint64_t no_space = 0;
	uint32_t lcg = 12345;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	while (std::chrono::steady_clock::now() < deadline) {
		if (lead_over_holders(seq, stats) >= int64_t{slot_count} - 2) {
			std::this_thread::yield();
			continue;
		}
		lcg = lcg * 1103515245u + 12345u;
		uint32_t payload = 1 + (lcg >> 8) % 6000;
		ringbuffer_buffer buffer{};
		int rc = ringbuffer_get_empty_buffer(ring, payload + sizeof(frame_header), &buffer);
		if (rc == RINGBUFFER_ERR_NO_SPACE) {
			no_space++;
			std::this_thread::yield();
			continue;
		}
		ASSERT_EQ(rc, 0);
		uint8_t *bytes = buffer.addr + sizeof(frame_header);
		for (uint32_t i = 0; i < payload; i++)
			bytes[i] = static_cast<uint8_t>(lcg >> (i % 24));
		frame_header header{(seq + 1) % seq_modulus, payload, checksum(bytes, payload)};
		std::memcpy(buffer.addr, &header, sizeof header);
		ringbuffer_push_unit(ring, &buffer);
		seq = header.seq;
		published.store(seq);
	}
	stop = true;
	for (std::thread &t : readers)
		t.join();
	ringbuffer_destroy(ring);

	EXPECT_GT(seq, 100u);
	uint64_t lapped = 0;
	for (int i = 0; i < reader_count; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(stats[i].faults, 0u);
		for (const std::string &f : stats[i].first_faults)
			ADD_FAILURE() << f;
		EXPECT_GT(stats[i].delivered, 0u);
		lapped += stats[i].lapped;
	}
	RecordProperty("pushed", static_cast<int>(seq));
	RecordProperty("lapped", static_cast<int>(lapped));
	RecordProperty("no_space", static_cast<int>(no_space));
}

std::atomic<int> latest_calls{0};
void count_latest_a(void *)
{
	latest_calls.fetch_add(1, std::memory_order_relaxed);
}
void count_latest_b(void *)
{
	latest_calls.fetch_add(1, std::memory_order_relaxed);
}

// Readers run the latest callbacks without the ring's lock while another
// thread keeps registering and removing them.
TEST(ringbuffer_stress, latest_callbacks_survive_concurrent_registration)
{
	ringbuffer *ring = ringbuffer_create(stress_key, 1024, 4);
	ASSERT_NE(ring, nullptr);
	std::atomic<bool> stop{false};
	std::vector<std::thread> readers;
	for (int i = 0; i < 4; i++) {
		readers.emplace_back([&stop] {
			ringbuffer_reader reader{};
			ASSERT_EQ(ringbuffer_attach(stress_key, &reader), 0);
			ringbuffer_unit_info info{};
			while (!stop.load(std::memory_order_relaxed))
				EXPECT_EQ(ringbuffer_get_latest_unit(&reader, &info),
					  RINGBUFFER_ERR_UNAVAILABLE);
			ringbuffer_detach(&reader);
		});
	}
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
	while (std::chrono::steady_clock::now() < deadline) {
		EXPECT_EQ(ringbuffer_register_latest_cb(ring, count_latest_a, nullptr), 0);
		EXPECT_EQ(ringbuffer_register_latest_cb(ring, count_latest_b, nullptr), 0);
		EXPECT_EQ(ringbuffer_unregister_latest_cb(ring, count_latest_a), 0);
		EXPECT_EQ(ringbuffer_unregister_latest_cb(ring, count_latest_b), 0);
	}
	stop = true;
	for (std::thread &t : readers)
		t.join();
	ringbuffer_destroy(ring);
	EXPECT_GT(latest_calls.load(), 0);
}

// Destroy while readers are busy: they see the ring die, return what they
// hold and detach; the last of them frees it.
TEST(ringbuffer_stress, destroy_while_readers_are_reading)
{
	ringbuffer *ring = ringbuffer_create(stress_key, 4096, 8);
	ASSERT_NE(ring, nullptr);
	std::atomic<int> attached{0};
	std::vector<std::thread> readers;
	for (int i = 0; i < 4; i++) {
		readers.emplace_back([&attached] {
			ringbuffer_reader reader{};
			ASSERT_EQ(ringbuffer_attach(stress_key, &reader), 0);
			attached++;
			for (;;) {
				ringbuffer_unit_info info{};
				int rc = ringbuffer_get_latest_unit(&reader, &info);
				if (rc == RINGBUFFER_ERR_DESTROYED)
					break;
				if (rc == 0) {
					EXPECT_EQ(ringbuffer_put_unit(&reader, &info), 0);
				}
			}
			ringbuffer_detach(&reader);
		});
	}
	while (attached.load() < 4)
		std::this_thread::yield();
	for (int i = 0; i < 2000; i++) {
		ringbuffer_buffer buffer{};
		if (ringbuffer_get_empty_buffer(ring, 100, &buffer) == 0)
			ringbuffer_push_unit(ring, &buffer);
	}
	ringbuffer_destroy(ring);
	for (std::thread &t : readers)
		t.join();
}

} // namespace
