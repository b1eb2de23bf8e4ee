// SPDX-License-Identifier: MIT
// Broadcast of frames from one producer to N readers: the ring (no copy),
// the producer alone writing a plain buffer (the memory-bandwidth limit), the
// bare hand-off of a plain area between threads (no ring bookkeeping), and
// the copying queue a user would write instead (a mutex-guarded deque of
// byte vectors, one copy per reader). The producer writes every byte of each
// frame and every reader reads every byte of every frame it takes. In the
// broadcast runs the producer never runs more than a few frames ahead of the
// slowest reader, so no frame is skipped and frames per second is the rate
// at which all readers got all; the free-running run (ring_publish) lets the
// producer go as fast as it can, as on the camera.
#include "bench_rates.h"

#include <benchmark/benchmark.h>

#include <camutil/media.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t slot_count = 8;
constexpr int64_t lead_limit = slot_count - 2; // frames the producer may run ahead
constexpr int32_t bench_key = 0x42454e43;

// Reads every byte; four sums keep the loads independent.
uint64_t touch(const uint8_t *bytes, size_t length)
{
	uint64_t sums[4] = {0, 0, 0, 0};
	size_t at = 0;
	for (; at + 32 <= length; at += 32) {
		uint64_t words[4];
		std::memcpy(words, bytes + at, 32);
		for (int i = 0; i < 4; i++)
			sums[i] += words[i];
	}
	for (; at < length; at++)
		sums[0] += bytes[at];
	return sums[0] + sums[1] + sums[2] + sums[3];
}

void record_rate(const char *kind, int64_t bytes, int64_t readers, int64_t frames,
		 std::chrono::steady_clock::duration elapsed, benchmark::State &state)
{
	double seconds = std::chrono::duration<double>(elapsed).count();
	if (seconds > 0)
		frame_rates()[std::string(kind) + "/" + std::to_string(bytes) + "/" +
			      std::to_string(readers)] = frames / seconds;
	state.counters["frames/s"] =
		benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
	state.SetBytesProcessed(frames * bytes);
}

void plain_write(benchmark::State &state)
{
	auto bytes = static_cast<size_t>(state.range(0));
	// As many frames as the ring holds, so both see the same cache footprint.
	std::vector<uint8_t> area(bytes * slot_count);
	int64_t frames = 0;
	auto begin = std::chrono::steady_clock::now();
	for (auto _ : state) {
		uint8_t *frame = area.data() + (frames % slot_count) * bytes;
		std::memset(frame, static_cast<int>(frames), bytes);
		benchmark::ClobberMemory();
		frames++;
	}
	record_rate("plain", state.range(0), 0, frames, std::chrono::steady_clock::now() - begin,
		    state);
}

struct ring_reader_state {
	std::atomic<int64_t> consumed{0};
	uint64_t sum = 0;
};

// Push callback: counts pushes, so that waiting readers poll a counter
// instead of the ring's lock (which the producer needs).
void count_push(void *arg)
{
	static_cast<std::atomic<int64_t> *>(arg)->fetch_add(1, std::memory_order_release);
}

void ring_read(const std::atomic<bool> *stop, const std::atomic<int64_t> *pushed,
	       ring_reader_state *me)
{
	ringbuffer_reader reader{};
	if (ringbuffer_attach(bench_key, &reader) != 0)
		return;
	bool have = false;
	int64_t taken = 0;
	while (!stop->load(std::memory_order_relaxed)) {
		if (pushed->load(std::memory_order_acquire) <= taken) {
			std::this_thread::yield();
			continue;
		}
		ringbuffer_unit_info info{};
		int rc = have ? ringbuffer_get_next_unit(&reader, &info)
			      : ringbuffer_get_latest_unit(&reader, &info);
		if (rc == RINGBUFFER_ERR_UNAVAILABLE && have)
			rc = ringbuffer_get_latest_unit(&reader, &info);
		if (rc != 0)
			continue;
		me->sum += touch(info.addr, info.length);
		ringbuffer_put_unit(&reader, &info);
		// No wrap of the sequence within a benchmark run.
		taken = reader.seq;
		me->consumed.store(taken, std::memory_order_release);
		have = true;
	}
	ringbuffer_detach(&reader);
}

// The ring as a camera uses it: the producer never waits for readers, and
// each reader takes the next unit or, when lapped, the latest, touching every
// byte while it holds it. Frames per second is the producer's rate, against
// which the plain write is the limit; "delivered" is the share of frames the
// average reader got.
void ring_read_as_available(const std::atomic<bool> *stop, ring_reader_state *me)
{
	ringbuffer_reader reader{};
	if (ringbuffer_attach(bench_key, &reader) != 0)
		return;
	bool have = false;
	uint32_t last_seq = 0;
	while (!stop->load(std::memory_order_relaxed)) {
		ringbuffer_unit_info info{};
		int rc = have ? ringbuffer_get_next_unit(&reader, &info) : -1;
		if (rc != 0)
			rc = ringbuffer_get_latest_unit(&reader, &info);
		if (rc == 0 && have && reader.seq == last_seq) {
			// The latest unit is the one already read: nothing new yet.
			ringbuffer_put_unit(&reader, &info);
			rc = -1;
		}
		if (rc != 0) {
			std::this_thread::yield();
			continue;
		}
		last_seq = reader.seq;
		me->sum += touch(info.addr, info.length);
		ringbuffer_put_unit(&reader, &info);
		me->consumed.fetch_add(1, std::memory_order_relaxed);
		have = true;
	}
	ringbuffer_detach(&reader);
}

// One producer on a fresh ring with reader_count readers. Throttled, the
// producer stays within lead_limit frames of the slowest reader (who then
// gets every frame); free-running, it never waits for them.
void run_ring(benchmark::State &state, bool throttled)
{
	auto bytes = static_cast<uint32_t>(state.range(0));
	auto reader_count = static_cast<size_t>(state.range(1));
	ringbuffer *ring = ringbuffer_create(bench_key, bytes * slot_count, slot_count);
	if (ring == nullptr) {
		state.SkipWithError("ringbuffer_create failed");
		return;
	}
	std::atomic<bool> stop{false};
	std::atomic<int64_t> pushed{0};
	if (throttled)
		ringbuffer_register_push_cb(ring, count_push, &pushed);
	std::vector<ring_reader_state> readers(reader_count);
	std::vector<std::thread> threads;
	for (ring_reader_state &r : readers) {
		if (throttled)
			threads.emplace_back(ring_read, &stop, &pushed, &r);
		else
			threads.emplace_back(ring_read_as_available, &stop, &r);
	}

	int64_t seq = 0;
	auto begin = std::chrono::steady_clock::now();
	for (auto _ : state) {
		for (const ring_reader_state &r : readers) {
			while (throttled &&
			       seq - r.consumed.load(std::memory_order_acquire) >= lead_limit)
				std::this_thread::yield();
		}
		ringbuffer_buffer buffer{};
		// Only units held by readers can stand in the way.
		while (ringbuffer_get_empty_buffer(ring, bytes, &buffer) != 0)
			std::this_thread::yield();
		std::memset(buffer.addr, static_cast<int>(seq), bytes);
		ringbuffer_push_unit(ring, &buffer);
		seq++;
	}
	auto elapsed = std::chrono::steady_clock::now() - begin;
	stop = true;
	for (std::thread &t : threads)
		t.join();
	ringbuffer_destroy(ring);
	record_rate(throttled ? "ring" : "publish", state.range(0), state.range(1), seq, elapsed,
		    state);
	if (!throttled && seq > 0) {
		int64_t delivered = 0;
		for (const ring_reader_state &r : readers)
			delivered += r.consumed.load();
		state.counters["delivered"] =
			static_cast<double>(delivered) / static_cast<double>(seq * reader_count);
	}
}

void ring_broadcast(benchmark::State &state)
{
	run_ring(state, true);
}

void ring_publish(benchmark::State &state)
{
	run_ring(state, false);
}

// The same hand-off with no ring at all: frames at fixed places in a plain
// area, readers told by a counter. What is left is the cost of moving the
// bytes between cores, which bounds any zero-copy design on this machine.
void bare_handoff(benchmark::State &state)
{
	auto bytes = static_cast<size_t>(state.range(0));
	auto reader_count = static_cast<size_t>(state.range(1));
	std::vector<uint8_t> area(bytes * slot_count);
	std::atomic<bool> stop{false};
	std::atomic<int64_t> published{0};
	std::vector<ring_reader_state> readers(reader_count);
	std::vector<std::thread> threads;
	for (ring_reader_state &r : readers) {
		threads.emplace_back([&, me = &r] {
			int64_t taken = 0;
			while (!stop.load(std::memory_order_relaxed)) {
				if (published.load(std::memory_order_acquire) <= taken) {
					std::this_thread::yield();
					continue;
				}
				taken++;
				me->sum += touch(area.data() + (taken % slot_count) * bytes, bytes);
				me->consumed.store(taken, std::memory_order_release);
			}
		});
	}

	int64_t seq = 0;
	auto begin = std::chrono::steady_clock::now();
	for (auto _ : state) {
		for (const ring_reader_state &r : readers) {
			while (seq - r.consumed.load(std::memory_order_acquire) >= lead_limit)
				std::this_thread::yield();
		}
		seq++;
		std::memset(area.data() + (seq % slot_count) * bytes, static_cast<int>(seq), bytes);
		published.store(seq, std::memory_order_release);
	}
	auto elapsed = std::chrono::steady_clock::now() - begin;
	stop = true;
	for (std::thread &t : threads)
		t.join();
	record_rate("bare", state.range(0), state.range(1), seq, elapsed, state);
}

class copying_queue {
public:
	explicit copying_queue(size_t readers) : queues_(readers) {}

	void publish(const std::vector<uint8_t> &frame)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		space_.wait(lock, [&] {
			return std::all_of(queues_.begin(), queues_.end(),
					   [](const auto &q) { return q.size() < lead_limit; });
		});
		for (auto &q : queues_)
			q.push_back(frame);
		ready_.notify_all();
	}

	// False once closed and drained.
	bool take(size_t reader, std::vector<uint8_t> *frame)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		ready_.wait(lock, [&] { return closed_ || !queues_[reader].empty(); });
		if (queues_[reader].empty())
			return false;
		*frame = std::move(queues_[reader].front());
		queues_[reader].pop_front();
		space_.notify_one(); // the producer is the only one waiting for space
		return true;
	}

	void close()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		closed_ = true;
		ready_.notify_all();
	}

private:
	std::mutex mutex_;
	std::condition_variable ready_, space_;
	std::vector<std::deque<std::vector<uint8_t>>> queues_;
	bool closed_ = false;
};

void queue_broadcast(benchmark::State &state)
{
	auto bytes = static_cast<size_t>(state.range(0));
	auto reader_count = static_cast<size_t>(state.range(1));
	copying_queue queue(reader_count);
	std::vector<uint64_t> sums(reader_count);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < reader_count; i++) {
		threads.emplace_back([&queue, &sums, i] {
			std::vector<uint8_t> frame;
			while (queue.take(i, &frame))
				sums[i] += touch(frame.data(), frame.size());
		});
	}

	std::vector<uint8_t> frame(bytes);
	int64_t frames = 0;
	auto begin = std::chrono::steady_clock::now();
	for (auto _ : state) {
		std::memset(frame.data(), static_cast<int>(frames), bytes);
		queue.publish(frame);
		frames++;
	}
	auto elapsed = std::chrono::steady_clock::now() - begin;
	queue.close();
	for (std::thread &t : threads)
		t.join();
	record_rate("queue", state.range(0), state.range(1), frames, elapsed, state);
}

} // namespace

BENCHMARK(plain_write)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->MinTime(0.5);
BENCHMARK(ring_broadcast)
	->ArgsProduct({{64 << 10, 1 << 20}, {1, 4, 8}})
	->UseRealTime()
	->MinTime(0.5);
BENCHMARK(ring_publish)->ArgsProduct({{64 << 10, 1 << 20}, {1, 4, 8}})->UseRealTime()->MinTime(0.5);
BENCHMARK(bare_handoff)->ArgsProduct({{64 << 10, 1 << 20}, {1, 4, 8}})->UseRealTime()->MinTime(0.5);
BENCHMARK(queue_broadcast)
	->ArgsProduct({{64 << 10, 1 << 20}, {1, 4, 8}})
	->UseRealTime()
	->MinTime(0.5);
