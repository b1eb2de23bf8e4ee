// SPDX-License-Identifier: MIT
// The stand-in kernel services themselves: virtual time, timers, interrupt
// masking, the work queue, signals and hard-interrupt rules, on which every
// driver test relies.
#include <gtest/gtest.h>
#include <ksim/ksim.h>

#include <string>
#include <vector>

#include "ksim/include/ksim_kernel.h"

namespace {

class KsimTest : public ::testing::Test {
protected:
	void SetUp() override { ksim_boot(); }
	void TearDown() override { ksim_shutdown(); }
};

TEST_F(KsimTest, ForwardSkipsWholePeriodsPastNow)
{
	struct Row {
		int64_t expires, now, interval;
		uint64_t overruns;
		int64_t next;
	};
	const Row rows[] = {
		{100, 100, 30, 1, 130}, // on time: one period on
		{100, 159, 30, 2, 160}, // late: the missed step is dropped
		{100, 160, 30, 3, 190}, // exactly on a later expiry: strictly after now
		{100, 99, 30, 0, 100},  // not due yet: unchanged
	};
	for (const Row &r : rows) {
		hrtimer t{};
		t.expires = r.expires;
		EXPECT_EQ(ksim_hrtimer_forward(&t, r.now, r.interval), r.overruns) << r.now;
		EXPECT_EQ(t.expires, r.next) << r.now;
	}
}

std::vector<std::string> order;
int ticks;

enum hrtimer_restart record_tick(struct hrtimer *t)
{
	order.push_back("tick@" + std::to_string(ksim_now_ns() / 1000000));
	ksim_hrtimer_forward(t, ksim_now_ns(), 4000000);
	return ++ticks < 4 ? HRTIMER_RESTART : HRTIMER_NORESTART;
}

TEST_F(KsimTest, TimeMovesOnlyWhenEveryThreadIsBlocked)
{
	order.clear();
	ticks = 0;
	ksim_thread *t = ksim_thread_start(
		"sleeper",
		[](void *) {
			ksim_msleep(5);
			order.push_back("sleeper@" + std::to_string(ksim_now_ns() / 1000000));
		},
		nullptr);
	// However long this thread computes, the clock stands still.
	volatile unsigned spin = 0;
	for (int i = 0; i < 1000000; i++)
		spin = spin + 1;
	EXPECT_EQ(ksim_now_ns(), 0);

	hrtimer timer;
	ksim_hrtimer_init(&timer, 1, 1);
	timer.function = record_tick;
	ksim_hrtimer_start(&timer, 2000000, 1);
	ksim_msleep(20);
	ksim_thread_join(t);
	EXPECT_EQ(order, (std::vector<std::string>{"tick@2", "sleeper@5", "tick@6", "tick@10",
						   "tick@14"}));
	EXPECT_EQ(ksim_now_ns(), 20000000);
}

int fired;

enum hrtimer_restart count_tick(struct hrtimer *)
{
	fired++;
	return HRTIMER_NORESTART;
}

TEST_F(KsimTest, InterruptsOffHoldBackADueTimer)
{
	fired = 0;
	hrtimer timer;
	ksim_hrtimer_init(&timer, 1, 1);
	timer.function = count_tick;
	unsigned long flags = ksim_irq_save();
	ksim_hrtimer_start(&timer, 0, 1);
	EXPECT_EQ(fired, 0);
	ksim_irq_restore(flags);
	EXPECT_EQ(fired, 1);

	ksim_hrtimer_start(&timer, 1000000, 1); // a cancelled timer never fires
	EXPECT_EQ(ksim_hrtimer_cancel(&timer), 1);
	ksim_msleep(5);
	EXPECT_EQ(fired, 1);
}

struct work_struct inner_work, outer_work;
std::vector<std::string> work_log;

TEST_F(KsimTest, WorkMayWaitForAnotherWork)
{
	work_log.clear();
	inner_work = work_struct{};
	outer_work = work_struct{};
	inner_work.func = [](struct work_struct *) {
		ksim_msleep(3);
		work_log.push_back("inner done");
	};
	outer_work.func = [](struct work_struct *) {
		ksim_queue_work(&inner_work);
		ksim_flush_work(&inner_work);
		work_log.push_back("outer done");
	};
	EXPECT_TRUE(ksim_queue_work(&outer_work));
	EXPECT_FALSE(ksim_queue_work(&outer_work)); // already pending
	EXPECT_TRUE(ksim_flush_work(&outer_work));
	EXPECT_EQ(work_log, (std::vector<std::string>{"inner done", "outer done"}));
	EXPECT_EQ(ksim_now_ns(), 3000000);
	EXPECT_FALSE(ksim_flush_work(&outer_work)); // nothing left to wait for
}

TEST_F(KsimTest, WorkBusyTellsQueuedFromRunning)
{
	static struct work_struct sleepy;
	static unsigned seen_inside;
	sleepy = work_struct{};
	sleepy.func = [](struct work_struct *w) {
		seen_inside = ksim_work_busy(w);
		ksim_msleep(2);
	};
	EXPECT_EQ(ksim_work_busy(&sleepy), 0u);
	ksim_queue_work(&sleepy);
	EXPECT_EQ(ksim_work_busy(&sleepy), unsigned(WORK_BUSY_PENDING));
	ksim_msleep(1);
	EXPECT_EQ(seen_inside, unsigned(WORK_BUSY_RUNNING));
	ksim_queue_work(&sleepy); // queued again while it runs
	EXPECT_EQ(ksim_work_busy(&sleepy), unsigned(WORK_BUSY_PENDING | WORK_BUSY_RUNNING));
	ksim_flush_work(&sleepy);
	EXPECT_EQ(ksim_work_busy(&sleepy), 0u);
}

// Only writes to a line nobody holds count; a line another owner holds
// counts as foreign as well.
TEST_F(KsimTest, WritesToLinesNobodyHoldsAreCounted)
{
	void *line = ksim_gpio_to_desc(5);
	ASSERT_EQ(ksim_gpio_request_one(5, 0, "mine"), 0);
	ksim_gpiod_set_raw_value(line, 1);
	EXPECT_EQ(ksim_gpio_unheld_writes(), 0u);
	ksim_gpio_free(5);
	ksim_gpiod_set_raw_value(line, 0);
	EXPECT_EQ(ksim_gpio_unheld_writes(), 1u);
	EXPECT_FALSE(ksim_gpio_claimed(6));
	ksim_gpio_claim(6);
	EXPECT_TRUE(ksim_gpio_claimed(6));
	ksim_gpiod_set_raw_value(ksim_gpio_to_desc(6), 1);
	EXPECT_EQ(ksim_gpio_unheld_writes(), 2u);
	EXPECT_EQ(ksim_gpio_foreign_writes(), 1u);
}

TEST_F(KsimTest, MutexWaitersBlockAndAreServedInOrder)
{
	static struct mutex m;
	static std::vector<std::string> got;
	got.clear();
	ksim_mutex_init(&m, "m");
	ksim_mutex_lock(&m);
	auto taker = [](void *name) {
		ksim_mutex_lock(&m);
		got.push_back(static_cast<const char *>(name));
		ksim_mutex_unlock(&m);
	};
	ksim_thread *a = ksim_thread_start("a", taker, const_cast<char *>("a"));
	ksim_thread *b = ksim_thread_start("b", taker, const_cast<char *>("b"));
	ksim_msleep(7); // both are blocked on the mutex meanwhile
	EXPECT_TRUE(got.empty());
	ksim_mutex_unlock(&m);
	ksim_thread_join(a);
	ksim_thread_join(b);
	EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(ksim_now_ns(), 7000000);
}

struct wait_queue_head sig_wq;
int sig_cond;

// A wait as wait_event_*() makes it: the condition, then a signal, then sleep.
int wait_in_state(int state)
{
	while (!sig_cond) {
		if (ksim_signal_pending_state(state))
			return -512;
		ksim_wait_on(&sig_wq, "sig_cond", state);
	}
	return 0;
}

TEST_F(KsimTest, SignalsEndOnlyTheWaitsTheyMayEnd)
{
	struct Row {
		int state;
		bool fatal;
		int result; // 1: still waiting after the signal
	};
	const Row rows[] = {
		{KSIM_WAIT_INTERRUPTIBLE, false, -512}, {KSIM_WAIT_INTERRUPTIBLE, true, -512},
		{KSIM_WAIT_KILLABLE, false, 1},         {KSIM_WAIT_KILLABLE, true, -512},
		{KSIM_WAIT_UNINTERRUPTIBLE, true, 1},
	};
	ksim_init_waitqueue_head(&sig_wq);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.state * 2 + r.fatal);
		static int state, result;
		state = r.state;
		result = 1;
		sig_cond = 0;
		ksim_thread *t = ksim_thread_start(
			"waiter", [](void *) { result = wait_in_state(state); }, nullptr);
		ksim_msleep(1);
		ksim_thread_signal(t, r.fatal);
		ksim_msleep(1);
		EXPECT_EQ(result, r.result);
		sig_cond = 1; // a wake-up ends the rest
		ksim_wake_up(&sig_wq);
		ksim_thread_join(t);
		EXPECT_EQ(result, r.result == 1 ? 0 : r.result);
	}
}

struct irq_work wake_work;
struct spinlock tick_lock;

enum hrtimer_restart locking_tick(struct hrtimer *)
{
	ksim_spin_lock(&tick_lock);
	ksim_spin_unlock(&tick_lock);
	ksim_irq_work_queue(&wake_work);
	return HRTIMER_NORESTART;
}

// What the kernel's raw-lock nesting checks catch: in a timer's hard
// interrupt only raw spinlocks, and wake-ups only from an irq_work.
TEST_F(KsimTest, HardInterruptTakesOnlyRawLocks)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	ksim_init_waitqueue_head(&sig_wq);
	ksim_init_irq_work(&wake_work, [](struct irq_work *) {
		sig_cond = 1;
		ksim_wake_up(&sig_wq);
	});
	hrtimer timer;
	ksim_hrtimer_init(&timer, 1, 1 | KSIM_HRTIMER_MODE_HARD);
	timer.function = locking_tick;
	ksim_spin_lock_init(&tick_lock, 1);
	sig_cond = 0;
	ksim_hrtimer_start(&timer, 1000000, 1 | KSIM_HRTIMER_MODE_HARD);
	EXPECT_EQ(wait_in_state(KSIM_WAIT_UNINTERRUPTIBLE), 0);
	EXPECT_EQ(ksim_now_ns(), 1000000);

	EXPECT_DEATH(ksim_hrtimer_start(&timer, 0, 1), "another hard/soft mode");
	ksim_spin_lock_init(&tick_lock, 0);
	EXPECT_DEATH(
		{
			ksim_hrtimer_start(&timer, 0, 1 | KSIM_HRTIMER_MODE_HARD);
			ksim_msleep(1);
		},
		"spinlock_t taken in hard-interrupt context");
	timer.function = [](struct hrtimer *) {
		ksim_wake_up(&sig_wq);
		return HRTIMER_NORESTART;
	};
	EXPECT_DEATH(
		{
			ksim_hrtimer_start(&timer, 0, 1 | KSIM_HRTIMER_MODE_HARD);
			ksim_msleep(1);
		},
		"wake_up in hard-interrupt context");
}

} // namespace
