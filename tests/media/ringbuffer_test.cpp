// SPDX-License-Identifier: MIT
#include "media/ringbuffer_impl.h"

#include <gtest/gtest.h>

#include <camutil/media.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Keys are process-wide: every test uses its own and destroys its ring.
constexpr int32_t test_key = 0x52494e47;

// Gives each test one ring under test_key. A live ring blocks its key, so a test that makes
// several rings destroys each one and sets ring back to nullptr before the next make().
struct ring_fixture : ::testing::Test {
	ringbuffer *ring = nullptr;

	void make(uint32_t size, uint32_t count)
	{
		ring = ringbuffer_create(test_key, size, count);
		// ASSERT_* returns from the enclosing function without a value, so make() has to be void.
		ASSERT_NE(ring, nullptr);
	}
	// Runs after a failed ASSERT as well, so the key is free for the next test. ring may be
	// nullptr here, which ringbuffer_destroy() accepts.
	void TearDown() override { ringbuffer_destroy(ring); }

	ringbuffer_unit &slot(uint32_t i) { return ring->units()[i]; }

	// Publishes length bytes of fill; returns the region's offset.
	uint32_t push(uint32_t length, uint8_t fill = 0xab)
	{
		ringbuffer_buffer buffer{};
		// EXPECT and not ASSERT, because this method returns a value.
		EXPECT_EQ(ringbuffer_get_empty_buffer(ring, length, &buffer), 0);
		// The bytes go in before the push, since it is the push that lets readers find the unit.
		for (uint32_t i = 0; i < length; i++)
			buffer.addr[i] = fill;
		ringbuffer_push_unit(ring, &buffer);
		return buffer.offset;
	}

	// Finds the ring by its key, so make() must have run first. The caller detaches the reader: a
	// ring destroyed with readers attached stays allocated until the last of them detaches.
	ringbuffer_reader attach()
	{
		ringbuffer_reader reader{};
		EXPECT_EQ(ringbuffer_attach(test_key, &reader), 0);
		return reader;
	}
};

// The slot fields that the region search cases set by hand. A refcount above 0 means readers still
// hold the unit; filled 0 means its bytes are no longer offered to readers.
struct slot_state {
	uint16_t filled, refcount;
	uint32_t offset, length;
};

struct region_case {
	const char *name;
	uint32_t size;
	std::vector<slot_state> slots; // the ring's slots; the last one is the newest
	uint32_t length;
	int result;
	// Compared only when result is 0; the refused rows just carry a 0.
	uint32_t offset;
	// One entry per slot in slot order, checked for refused requests too.
	std::vector<uint16_t> filled_after;
};

using region_search = ring_fixture;

// The region search against hand-made slot states.
TEST_F(region_search, table_of_slot_states)
{
	// The search starts where the newest unit ends, goes back to 0 if the rest is too short, and
	// then moves past units that are both filled and held. In "steps over two held units" the
	// newest ends at 90 and 90 + 20 exceeds 100; from 0 the held units push the start to 30 and
	// then 60, where 60 + 20 fits. That region overlaps the unheld slot 2, which loses filled. In
	// "gap between held units too short" the bytes 40 to 44 and 85 to 99 are both shorter than 20.
	const region_case cases[] = {
		{"first region after creation at 0",
		 100,
		 {{0, 0, 0, 0}, {0, 0, 100, 0}},
		 10,
		 0,
		 0,
		 {0, 0}},
		{"whole area in one region",
		 100,
		 {{0, 0, 0, 0}, {0, 0, 100, 0}},
		 100,
		 0,
		 0,
		 {0, 0}},
		{"follows the newest unit",
		 100,
		 {{1, 0, 0, 30}, {1, 0, 30, 20}},
		 20,
		 0,
		 50,
		 {1, 1}},
		{"exact fit at the end", 100, {{1, 0, 0, 30}, {1, 0, 30, 30}}, 40, 0, 60, {1, 1}},
		{"wraps to 0 leaving the tail empty",
		 100,
		 {{1, 0, 0, 60}, {1, 0, 60, 30}},
		 20,
		 0,
		 0,
		 {0, 1}},
		{"held unit pushes the region past it",
		 100,
		 {{1, 1, 0, 40}, {1, 0, 40, 40}},
		 30,
		 0,
		 40,
		 {1, 0}},
		{"steps over two held units",
		 100,
		 {{1, 1, 0, 30}, {1, 2, 30, 30}, {1, 0, 60, 30}},
		 20,
		 0,
		 60,
		 {1, 1, 0}},
		{"held units leave no gap",
		 100,
		 {{1, 1, 0, 50}, {1, 1, 50, 50}},
		 10,
		 RINGBUFFER_ERR_NO_SPACE,
		 0,
		 {1, 1}},
		{"gap between held units too short",
		 100,
		 {{1, 1, 0, 40}, {1, 1, 45, 40}},
		 20,
		 RINGBUFFER_ERR_NO_SPACE,
		 0,
		 {1, 1}},
		{"tail after held units just long enough",
		 100,
		 {{1, 1, 0, 40}, {1, 1, 45, 40}},
		 15,
		 0,
		 85,
		 {1, 1}},
		{"held but already given away does not block",
		 100,
		 {{0, 1, 0, 50}, {1, 0, 50, 50}},
		 50,
		 0,
		 0,
		 {0, 1}},
		{"overlapping unheld units lose filled",
		 100,
		 {{1, 0, 0, 20}, {1, 0, 20, 20}, {1, 0, 40, 20}, {1, 0, 60, 40}},
		 30,
		 0,
		 0,
		 {0, 0, 1, 1}},
		{"longer than the area",
		 100,
		 {{0, 0, 100, 0}},
		 101,
		 RINGBUFFER_ERR_NO_SPACE,
		 0,
		 {0}},
		{"length 0", 100, {{0, 0, 100, 0}}, 0, RINGBUFFER_ERR_PARAM, 0, {0}},
	};
	for (const region_case &c : cases) {
		SCOPED_TRACE(c.name);
		make(c.size, static_cast<uint32_t>(c.slots.size()));
		// Written straight into the slots, because some of these states, such as the gap from 40
		// to 45, do not come from plain back-to-back pushes.
		for (size_t i = 0; i < c.slots.size(); i++) {
			slot(i).filled = c.slots[i].filled;
			slot(i).refcount = c.slots[i].refcount;
			slot(i).offset = c.slots[i].offset;
			slot(i).length = c.slots[i].length;
		}
		// The search takes its starting point from this slot: with units at 0 + 30 and 30 + 20,
		// the last one gives 50.
		ring->write_index = static_cast<uint16_t>(c.slots.size() - 1);

		ringbuffer_buffer buffer{};
		ASSERT_EQ(ringbuffer_get_empty_buffer(ring, c.length, &buffer), c.result);
		if (c.result == 0) {
			EXPECT_EQ(buffer.offset, c.offset);
			EXPECT_EQ(buffer.addr, ring->data + c.offset);
			EXPECT_EQ(buffer.length, c.length);
		}
		// A refused request must leave every flag as it was, otherwise readers would lose units
		// for a region nobody got.
		for (size_t i = 0; i < c.slots.size(); i++)
			EXPECT_EQ(slot(i).filled, c.filled_after[i]) << "slot " << i;
		// Frees the key for the next row; the nullptr keeps TearDown() from destroying the same
		// ring again.
		ringbuffer_destroy(ring);
		ring = nullptr;
	}
}

TEST_F(region_search, regions_follow_pushes_and_repeat_until_pushed)
{
	// Eight slots for four pushes, so no slot is reused and only the byte area decides the
	// offsets.
	make(100, 8);
	EXPECT_EQ(push(30), 0u);
	EXPECT_EQ(push(30), 30u);

	ringbuffer_buffer first{}, again{};
	ASSERT_EQ(ringbuffer_get_empty_buffer(ring, 30, &first), 0);
	// Asking for a region does not advance the ring. The newest unit still ends at 60, so both
	// requests get bytes 60 to 89, and only a push moves the next region on.
	ASSERT_EQ(ringbuffer_get_empty_buffer(ring, 30, &again), 0);
	EXPECT_EQ(first.offset, 60u);
	EXPECT_EQ(again.offset, 60u);
	ringbuffer_push_unit(ring, &first);
	EXPECT_EQ(push(30), 0u) << "no room for 30 before the end: back to 0";
}

// Held units through the public calls: the producer is refused while they
// block every gap and succeeds once they are returned; the overwritten unit
// is no longer given to readers.
TEST_F(region_search, held_units_block_until_returned)
{
	make(100, 4);
	ringbuffer_reader a = attach(), b = attach();
	ringbuffer_unit_info held_a{}, held_b{};
	// Two units of 50 fill the area of 100. With each held by a reader, even 10 bytes cannot be
	// placed.
	push(50, 1);
	ASSERT_EQ(ringbuffer_get_latest_unit(&a, &held_a), 0);
	push(50, 2);
	ASSERT_EQ(ringbuffer_get_latest_unit(&b, &held_b), 0);

	ringbuffer_buffer buffer{};
	EXPECT_EQ(ringbuffer_get_empty_buffer(ring, 10, &buffer), RINGBUFFER_ERR_NO_SPACE);
	// The last byte of one unit and the first of the other: the refused request must not have
	// touched either side of their border.
	EXPECT_EQ(held_a.addr[49], 1);
	EXPECT_EQ(held_b.addr[0], 2);

	// Frees bytes 0 to 49 only; the other reader keeps 50 to 99 through the request and the push
	// that follow.
	ASSERT_EQ(ringbuffer_put_unit(&a, &held_a), 0);
	ASSERT_EQ(ringbuffer_get_empty_buffer(ring, 10, &buffer), 0);
	EXPECT_EQ(buffer.offset, 0u);
	ringbuffer_unit_info info{};
	// Reader a still stands on slot 0. The request alone cleared that slot's filled flag, so the
	// unit is gone before the new one is even pushed.
	EXPECT_EQ(ringbuffer_get_current_unit(&a, &info), RINGBUFFER_ERR_UNAVAILABLE)
		<< "its bytes went to the new region";
	ringbuffer_push_unit(ring, &buffer);

	EXPECT_EQ(ringbuffer_put_unit(&b, &held_b), 0);
	ringbuffer_detach(&a);
	ringbuffer_detach(&b);
}

using ring_readers = ring_fixture;

TEST_F(ring_readers, latest_unit_on_new_ring_then_after_a_push)
{
	make(1000, 4);
	ringbuffer_reader reader = attach();
	ringbuffer_unit_info info{};
	// The newest slot of a new ring has never been filled, so there is nothing to hand out yet.
	EXPECT_EQ(ringbuffer_get_latest_unit(&reader, &info), RINGBUFFER_ERR_UNAVAILABLE);

	// Timestamps are whole seconds and the clock may tick during the push, so the value is checked
	// against a range and not for equality.
	time_t before = time(nullptr);
	uint32_t offset = push(40, 7);
	time_t after = time(nullptr);
	ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
	EXPECT_EQ(info.length, 40u);
	EXPECT_EQ(info.addr, ring->data + offset);
	EXPECT_EQ(info.addr[39], 7);
	EXPECT_GE(info.timestamp, before);
	EXPECT_LE(info.timestamp, after);
	// A new ring's write_index is its last slot, here 3, so the first push wraps round to slot 0.
	EXPECT_EQ(info.index, 0);
	EXPECT_EQ(reader.seq, 1u);
	// A delivered unit counts one reference until it is put back; while it does, the producer has
	// to work around its bytes.
	EXPECT_EQ(slot(0).refcount, 1);
	EXPECT_EQ(ringbuffer_put_unit(&reader, &info), 0);
	EXPECT_EQ(slot(0).refcount, 0);
	ringbuffer_detach(&reader);
}

// A reader that has not called ringbuffer_get_latest_unit() yet has no unit to continue from. With
// four slots its first ringbuffer_get_next_unit() misses the pushed unit; with one slot, the next
// slot is the very one that was pushed.
TEST_F(ring_readers, fresh_reader_starts_with_latest)
{
	struct {
		const char *name;
		uint32_t count;
		// Results of ringbuffer_get_next_unit() before and after the single push.
		int before_push, after_push;
	} cases[] = {
		{"several slots", 4, RINGBUFFER_ERR_NO_NEW_UNIT, RINGBUFFER_ERR_UNAVAILABLE},
		{"one slot", 1, RINGBUFFER_ERR_NO_NEW_UNIT, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		make(1000, c.count);
		ringbuffer_reader reader = attach();
		ringbuffer_unit_info info{};
		EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), c.before_push);
		push(10);
		EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), c.after_push);
		// A refused call hands out no reference, so there is nothing to return.
		if (c.after_push == 0)
			ringbuffer_put_unit(&reader, &info);
		ringbuffer_detach(&reader);
		ringbuffer_destroy(ring);
		ring = nullptr;
	}
}

TEST_F(ring_readers, up_to_date_reader_waits_for_the_next_push)
{
	make(1000, 4);
	ringbuffer_reader reader = attach();
	ringbuffer_unit_info info{};
	push(10);
	ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
	ringbuffer_put_unit(&reader, &info);
	EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), RINGBUFFER_ERR_NO_NEW_UNIT);
	// Asked twice to show that a refusal leaves the reader in place: it stays at seq 1, and the
	// next push is then delivered as seq 2 from slot 1.
	EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), RINGBUFFER_ERR_NO_NEW_UNIT);
	uint32_t offset = push(20);
	ASSERT_EQ(ringbuffer_get_next_unit(&reader, &info), 0);
	EXPECT_EQ(info.addr, ring->data + offset);
	EXPECT_EQ(info.length, 20u);
	EXPECT_EQ(reader.seq, 2u);
	EXPECT_EQ(reader.index, 1);
	ringbuffer_put_unit(&reader, &info);
	ringbuffer_detach(&reader);
}

// A reader at unit s finds s + 1 until its slot is pushed over again.
TEST_F(ring_readers, lapped_after_unit_count_plus_one_pushes)
{
	constexpr uint32_t count = 4;
	struct {
		uint32_t pushes_after;
		int result;
	} cases[] = {{1, 0},
		     {count, 0},
		     {count + 1, RINGBUFFER_ERR_UNAVAILABLE},
		     {count + 3, RINGBUFFER_ERR_UNAVAILABLE}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pushes_after);
		// At most 9 pushes of 10 bytes go into 10000, so units are lost through slot reuse and
		// never for lack of bytes.
		make(10000, count);
		ringbuffer_reader reader = attach();
		ringbuffer_unit_info info{};
		push(10);
		push(10);
		ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
		ringbuffer_put_unit(&reader, &info);
		// The fill is the push number, so a first byte of 0 identifies the unit right after the
		// reader's.
		for (uint32_t i = 0; i < c.pushes_after; i++)
			push(10, static_cast<uint8_t>(i));
		ASSERT_EQ(ringbuffer_get_next_unit(&reader, &info), c.result);
		if (c.result == 0) {
			EXPECT_EQ(reader.seq, 3u);
			EXPECT_EQ(info.addr[0], 0) << "the first unit pushed after s";
			ringbuffer_put_unit(&reader, &info);
		} else {
			EXPECT_EQ(reader.seq, 2u) << "nothing changes for a lapped reader";
			// Taking the latest unit is how a lapped reader catches up: after 5 pushes it jumps
			// from seq 2 to 7.
			ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
			EXPECT_EQ(reader.seq, 2 + c.pushes_after);
			ringbuffer_put_unit(&reader, &info);
		}
		ringbuffer_detach(&reader);
		ringbuffer_destroy(ring);
		ring = nullptr;
	}
}

TEST_F(ring_readers, one_slot_ring_delivers_only_the_single_next_push)
{
	make(100, 1);
	ringbuffer_reader reader = attach();
	ringbuffer_unit_info info{};
	push(30);
	ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
	ringbuffer_put_unit(&reader, &info);
	// The next slot is the slot just read, so only the sequence number can tell an old unit from a
	// new one.
	EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), RINGBUFFER_ERR_NO_NEW_UNIT);

	// The newest unit ends at 30 and is reused only as a slot; its bytes are not overwritten yet.
	EXPECT_EQ(push(30), 30u);
	ASSERT_EQ(ringbuffer_get_next_unit(&reader, &info), 0);
	EXPECT_EQ(info.index, 0);
	EXPECT_EQ(reader.seq, 2u);
	ringbuffer_put_unit(&reader, &info);

	// Units 3 and 4 go into the same slot. The reader is at 2 and needs 3, but finds 4.
	push(30);
	push(30);
	EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), RINGBUFFER_ERR_UNAVAILABLE);
	ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
	EXPECT_EQ(reader.seq, 4u);
	EXPECT_EQ(info.addr, ring->data + 0) << "30 + 30 + 30 left no room for the fourth";
	ringbuffer_put_unit(&reader, &info);
	ringbuffer_detach(&reader);
}

TEST_F(ring_readers, sequence_wraps_from_7ffffffe_to_0)
{
	make(1000, 3);
	ringbuffer_reader reader = attach();
	ringbuffer_unit_info info{};
	push(10);
	// Planted by hand, as reaching this value takes about two billion pushes. A push numbers its
	// unit from the one before, so the next is 0x7ffffffe and the one after that 0; 0x7fffffff is
	// not used.
	slot(ring->write_index).seq = 0x7ffffffd;
	ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &info), 0);
	ringbuffer_put_unit(&reader, &info);

	// Four pushes through three slots, so the wrap is crossed and slots are reused in the same
	// run.
	for (uint32_t expected : {0x7ffffffeu, 0u, 1u, 2u}) {
		// Checked in each round, including the one where the number waited for is 0, which must
		// not be taken for a unit that already exists.
		EXPECT_EQ(ringbuffer_get_next_unit(&reader, &info), RINGBUFFER_ERR_NO_NEW_UNIT);
		push(10);
		ASSERT_EQ(ringbuffer_get_next_unit(&reader, &info), 0) << expected;
		EXPECT_EQ(reader.seq, expected);
		EXPECT_EQ(slot(ring->write_index).seq, expected);
		ringbuffer_put_unit(&reader, &info);
	}
	ringbuffer_detach(&reader);
}

TEST_F(ring_readers, current_unit_again_and_reference_counting)
{
	make(1000, 4);
	ringbuffer_reader reader = attach();
	ringbuffer_unit_info first{}, again{};
	push(10);
	ASSERT_EQ(ringbuffer_get_latest_unit(&reader, &first), 0);
	// Returns the reader's unit once more and takes a second reference, without moving the reader.
	// Each of the two needs its own put.
	ASSERT_EQ(ringbuffer_get_current_unit(&reader, &again), 0);
	EXPECT_EQ(again.addr, first.addr);
	EXPECT_EQ(again.index, first.index);
	EXPECT_EQ(reader.seq, 1u);
	EXPECT_EQ(slot(first.index).refcount, 2);
	ringbuffer_put_unit(&reader, &first);
	ringbuffer_put_unit(&reader, &again);
	EXPECT_EQ(slot(first.index).refcount, 0);
	EXPECT_EQ(ringbuffer_put_unit(&reader, &first), 0);
	EXPECT_EQ(slot(first.index).refcount, 0) << "an unmatched put must not wrap to 65535";

	// A copy with only the index changed, so that nothing else can cause the refusal. Four slots
	// have indexes 0 to 3, which makes 4 the first bad one.
	ringbuffer_unit_info bad = first;
	bad.index = 4;
	EXPECT_EQ(ringbuffer_put_unit(&reader, &bad), RINGBUFFER_ERR_PARAM);
	reader.index = 4;
	EXPECT_EQ(ringbuffer_get_next_unit(&reader, &again), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_current_unit(&reader, &again), RINGBUFFER_ERR_PARAM);
	ringbuffer_detach(&reader);
}

TEST_F(ring_readers, null_arguments)
{
	make(100, 2);
	ringbuffer_reader reader = attach();
	// A valid pointer to a reader that was never attached to a ring: the unit calls refuse it just
	// as they refuse nullptr.
	ringbuffer_reader unattached{};
	ringbuffer_unit_info info{};
	ringbuffer_buffer buffer{};
	EXPECT_EQ(ringbuffer_get_latest_unit(nullptr, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_latest_unit(&reader, nullptr), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_next_unit(nullptr, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_next_unit(&reader, nullptr), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_current_unit(nullptr, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_current_unit(&reader, nullptr), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_put_unit(nullptr, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_put_unit(&reader, nullptr), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_latest_unit(&unattached, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_put_unit(&unattached, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_empty_buffer(nullptr, 10, &buffer), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_empty_buffer(ring, 10, nullptr), RINGBUFFER_ERR_PARAM);
	// Pushing to, detaching or destroying nothing counts as success, unlike the calls that must
	// deliver something. TearDown() relies on this for ringbuffer_destroy().
	EXPECT_EQ(ringbuffer_push_unit(nullptr, &buffer), 0);
	EXPECT_EQ(ringbuffer_attach(test_key, nullptr), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_detach(nullptr), 0);
	EXPECT_EQ(ringbuffer_detach(&unattached), 0);
	EXPECT_EQ(ringbuffer_destroy(nullptr), 0);
	ringbuffer_detach(&reader);
}

using ring_callbacks = ring_fixture;

// Callbacks are plain function pointers whose arg already carries a label, so they reach the
// test's log through this pointer. It must be set before anything triggers them.
std::vector<std::string> *callback_log;
// The prefix tells which function ran and the text after it which arg came along, so an entry
// identifies the whole registration.
void log_a(void *arg)
{
	callback_log->push_back(std::string("a:") + static_cast<const char *>(arg));
}
// A second function is needed because a list takes the same function only once.
void log_b(void *arg)
{
	callback_log->push_back(std::string("b:") + static_cast<const char *>(arg));
}

TEST_F(ring_callbacks, registration_rules_and_call_order)
{
	std::vector<std::string> log;
	callback_log = &log;
	// Push and latest callbacks are kept in separate lists with the same rules, so one body checks
	// both.
	struct {
		const char *name;
		int (*reg)(ringbuffer *, ringbuffer_cb_fn, void *);
		int (*unreg)(ringbuffer *, ringbuffer_cb_fn);
		void (*trigger)(ring_fixture *);
	} lists[] = {
		{"push", ringbuffer_register_push_cb, ringbuffer_unregister_push_cb,
		 [](ring_fixture *f) { f->push(10); }},
		{"latest", ringbuffer_register_latest_cb, ringbuffer_unregister_latest_cb,
		 [](ring_fixture *f) {
			 // Nothing has been pushed here, which shows that latest callbacks run even when the
			 // call finds no unit.
			 ringbuffer_reader reader = f->attach();
			 ringbuffer_unit_info info{};
			 EXPECT_EQ(ringbuffer_get_latest_unit(&reader, &info),
				   RINGBUFFER_ERR_UNAVAILABLE);
			 ringbuffer_detach(&reader);
		 }},
	};
	for (const auto &l : lists) {
		SCOPED_TRACE(l.name);
		make(1000, 4);
		log.clear();
		char one[] = "1", two[] = "2";
		EXPECT_EQ(l.reg(ring, log_a, one), 0);
		EXPECT_EQ(l.reg(ring, log_b, two), 0);
		// The function alone identifies a registration. The refused call must not replace the
		// first arg either, which is why the log below shows a:1 and not a:2.
		EXPECT_EQ(l.reg(ring, log_a, two), -1) << "same fn, other arg";
		EXPECT_EQ(l.reg(nullptr, log_a, one), -1);
		EXPECT_EQ(l.reg(ring, nullptr, one), -1);
		l.trigger(this);
		EXPECT_EQ(log, (std::vector<std::string>{"b:2", "a:1"}))
			<< "newest registration first";

		EXPECT_EQ(l.unreg(ring, log_a), 0);
		EXPECT_EQ(l.unreg(ring, log_a), -1);
		EXPECT_EQ(l.unreg(nullptr, log_b), -1);
		EXPECT_EQ(l.unreg(ring, nullptr), -1);
		log.clear();
		l.trigger(this);
		EXPECT_EQ(log, (std::vector<std::string>{"b:2"}));
		// Teardown frees the remaining registration (LSan would tell).
		ringbuffer_destroy(ring);
		ring = nullptr;
	}
}

ringbuffer *self_removing_ring;
int self_removing_calls;
// Unregisters itself while it is being called. Its own call count then shows whether the ring
// calls it again.
void remove_self(void *)
{
	self_removing_calls++;
	EXPECT_EQ(ringbuffer_unregister_latest_cb(self_removing_ring, remove_self), 0);
}

// Latest callbacks run without the ring's lock, so they may use the ring.
TEST_F(ring_callbacks, latest_callback_may_call_into_the_ring)
{
	make(100, 2);
	self_removing_ring = ring;
	self_removing_calls = 0;
	ASSERT_EQ(ringbuffer_register_latest_cb(ring, remove_self, nullptr), 0);
	ringbuffer_reader reader = attach();
	ringbuffer_unit_info info{};
	EXPECT_EQ(ringbuffer_get_latest_unit(&reader, &info), RINGBUFFER_ERR_UNAVAILABLE);
	// By now the callback has removed itself, so this call must leave the count at 1.
	EXPECT_EQ(ringbuffer_get_latest_unit(&reader, &info), RINGBUFFER_ERR_UNAVAILABLE);
	EXPECT_EQ(self_removing_calls, 1);
	ringbuffer_detach(&reader);
}

TEST(ring_lifecycle, create_refusals_and_key_reuse)
{
	// Both the slot count and the size must be above 0, and the count must not exceed 65535.
	EXPECT_EQ(ringbuffer_create(test_key, 100, 0), nullptr);
	EXPECT_EQ(ringbuffer_create(test_key, 0, 4), nullptr);
	EXPECT_EQ(ringbuffer_create(test_key, 100, 65536), nullptr);

	ringbuffer *widest = ringbuffer_create(test_key, 100, 65535);
	ASSERT_NE(widest, nullptr);
	// A new ring points at its last slot, whose offset equals the area size. Nothing fits after
	// 100, so the first region starts at 0, and the first push goes to slot 0.
	EXPECT_EQ(widest->write_index, 65534);
	EXPECT_EQ(widest->units()[65534].offset, 100u);
	EXPECT_EQ(ringbuffer_create(test_key, 100, 4), nullptr) << "key of a live ring";
	ringbuffer *other = ringbuffer_create(test_key + 1, 100, 4);
	EXPECT_NE(other, nullptr);
	ringbuffer_destroy(widest);

	ringbuffer *reused = ringbuffer_create(test_key, 100, 4);
	EXPECT_NE(reused, nullptr);
	ringbuffer_reader reader{};
	EXPECT_EQ(ringbuffer_attach(test_key + 2, &reader), -1);
	ASSERT_EQ(ringbuffer_attach(test_key, &reader), 0);
	// The key now leads to the new ring and not to the destroyed one.
	EXPECT_EQ(reader.ring, reused);
	ringbuffer_detach(&reader);
	ringbuffer_destroy(reused);
	ringbuffer_destroy(other);
}

// Destroyed with readers attached: the ring lives on (ASan flags any use
// after an early free) until the last detach frees it (LSan flags a leak).
TEST(ring_lifecycle, destroy_with_readers_attached_frees_at_last_detach)
{
	ringbuffer *ring = ringbuffer_create(test_key, 100, 4);
	ASSERT_NE(ring, nullptr);
	// Both lists get an entry, so that the delayed free has registrations to release too.
	ASSERT_EQ(ringbuffer_register_push_cb(
			  ring, [](void *) {}, nullptr),
		  0);
	ASSERT_EQ(ringbuffer_register_latest_cb(
			  ring, [](void *) {}, nullptr),
		  0);
	ringbuffer_reader first{}, second{};
	ASSERT_EQ(ringbuffer_attach(test_key, &first), 0);
	ASSERT_EQ(ringbuffer_attach(test_key, &second), 0);
	ringbuffer_buffer buffer{};
	ASSERT_EQ(ringbuffer_get_empty_buffer(ring, 10, &buffer), 0);
	ringbuffer_push_unit(ring, &buffer);
	ringbuffer_unit_info held{};
	// Held across the destroy, to show that the unit can still be returned afterwards.
	ASSERT_EQ(ringbuffer_get_latest_unit(&first, &held), 0);

	EXPECT_EQ(ringbuffer_destroy(ring), 0);
	ringbuffer_reader late{};
	EXPECT_EQ(ringbuffer_attach(test_key, &late), -1);
	// Two rings now exist for one key, but only the new one can be found by it; the old one is
	// reached through its readers alone.
	ringbuffer *successor = ringbuffer_create(test_key, 100, 4);
	EXPECT_NE(successor, nullptr) << "the key is free again";

	ringbuffer_unit_info info{};
	for (ringbuffer_reader *reader : {&first, &second}) {
		EXPECT_EQ(ringbuffer_get_latest_unit(reader, &info), RINGBUFFER_ERR_DESTROYED);
		EXPECT_EQ(ringbuffer_get_next_unit(reader, &info), RINGBUFFER_ERR_DESTROYED);
		EXPECT_EQ(ringbuffer_get_current_unit(reader, &info), RINGBUFFER_ERR_DESTROYED);
	}
	// Unlike the get calls, a put is still accepted on a destroyed ring, so readers can finish in
	// their usual order.
	EXPECT_EQ(ringbuffer_put_unit(&first, &held), 0);
	EXPECT_EQ(ringbuffer_detach(&first), 0);
	// One reader is left, so the ring must still be there to answer.
	EXPECT_EQ(ringbuffer_get_next_unit(&second, &info), RINGBUFFER_ERR_DESTROYED);
	EXPECT_EQ(ringbuffer_detach(&second), 0);
	ringbuffer_destroy(successor);
}

// A reader detached twice counts once: the destroyed ring stays for the
// reader still holding a unit (ASan flags a read after an early free).
TEST(ring_lifecycle, second_detach_does_nothing)
{
	ringbuffer *ring = ringbuffer_create(test_key, 100, 4);
	ASSERT_NE(ring, nullptr);
	ringbuffer_reader twice{}, holder{};
	ASSERT_EQ(ringbuffer_attach(test_key, &twice), 0);
	ASSERT_EQ(ringbuffer_attach(test_key, &holder), 0);
	ringbuffer_buffer buffer{};
	ASSERT_EQ(ringbuffer_get_empty_buffer(ring, 10, &buffer), 0);
	memset(buffer.addr, 0x5a, 10);
	ringbuffer_push_unit(ring, &buffer);
	ringbuffer_unit_info held{};
	ASSERT_EQ(ringbuffer_get_latest_unit(&holder, &held), 0);
	ringbuffer_destroy(ring);

	EXPECT_EQ(ringbuffer_detach(&twice), 0);
	EXPECT_EQ(twice.ring, nullptr);
	EXPECT_EQ(ringbuffer_detach(&twice), 0);
	ringbuffer_unit_info info{};
	EXPECT_EQ(ringbuffer_get_latest_unit(&twice, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_next_unit(&twice, &info), RINGBUFFER_ERR_PARAM);
	EXPECT_EQ(ringbuffer_get_current_unit(&twice, &info), RINGBUFFER_ERR_PARAM);

	const std::vector<uint8_t> expected(10, 0x5a);
	EXPECT_EQ(std::vector<uint8_t>(held.addr, held.addr + held.length), expected);
	EXPECT_EQ(ringbuffer_get_current_unit(&holder, &info), RINGBUFFER_ERR_DESTROYED);
	EXPECT_EQ(ringbuffer_put_unit(&holder, &held), 0);
	EXPECT_EQ(ringbuffer_detach(&holder), 0);
}

} // namespace
