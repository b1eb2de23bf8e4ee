// SPDX-License-Identifier: MIT
#include "harness.h"

#include <fcntl.h>

#include <cstring>

#include "support/ptzstep/head_preset.h"
#include "support/ptzstep/phase_rows.h"

namespace ptztest {

// The preset, with the tilt motor wound and counted as the pan motor is and
// as fast, so that a test reads both axes the same way.
const std::string kHead = std::string(ptzstep_preset_head) +
			  " CONFIG_Y_MOTOR_MAX_SPEED=900 CONFIG_Y_MOTOR_DIRECTION=1"
			  " CONFIG_Y_MOTOR_FORWARD_DIRECTION=1";

// Walks the whole write log once, in order, through a single PhaseLines decoder, which carries
// what it has seen from one write to the next. An event is added only when take() returns true,
// and it bears the time of the write that completed it.
std::vector<LineEvent> line_events(unsigned base, bool opp)
{
	std::vector<LineEvent> out;
	const ksim_gpio_write *w = ksim_gpio_writes();
	size_t n = ksim_gpio_write_count();
	PhaseLines lines;
	for (size_t i = 0; i < n; i++) {
		if (w[i].gpio < base || w[i].gpio >= base + 4)
			continue;
		if (lines.take(int(w[i].gpio - base), w[i].value, opp))
			out.push_back(
				LineEvent{w[i].time_ns, lines.pattern, phase_row(lines.pattern)});
	}
	return out;
}

std::vector<LineEvent> steps_of(unsigned base, bool opp)
{
	std::vector<LineEvent> out;
	for (const LineEvent &e : line_events(base, opp))
		if (e.row >= 0)
			out.push_back(e);
	return out;
}

std::vector<int64_t> periods(const std::vector<LineEvent> &steps)
{
	std::vector<int64_t> out;
	// Starting at 1 gives one interval fewer than there are steps: times of 2, 5 and 6 ms yield 3
	// and 1 ms, and an empty or single-step list yields nothing.
	for (size_t i = 1; i < steps.size(); i++)
		out.push_back(steps[i].time_ns - steps[i - 1].time_ns);
	return out;
}

std::vector<LogEntry> log_lines()
{
	std::vector<LogEntry> out;
	for (size_t i = 0; i < ksim_log_count(); i++) {
		ksim_log_line l;
		ksim_log_get(i, &l);
		out.push_back(LogEntry{l.level, l.text});
	}
	return out;
}

int log_find(const std::string &text)
{
	auto lines = log_lines();
	for (size_t i = 0; i < lines.size(); i++)
		if (lines[i].text == text)
			return int(i);
	return -1;
}

void PtzTest::SetUp()
{
	ksim_boot();
}

void PtzTest::TearDown()
{
	// Files go first, because rmmod fails with -EBUSY while one is open. The module may already be
	// gone if the test unloaded it itself.
	for (int fd : fds_)
		ksim_close(fd);
	if (ksim_module_loaded()) {
		EXPECT_EQ(ksim_rmmod(), 0);
	}
	ksim_shutdown();
}

int PtzTest::load(const std::string &extra)
{
	return ksim_insmod((kHead + " " + extra).c_str());
}

void PtzTest::start(const std::string &extra)
{
	// A failed assertion leaves only start(), not the test that called it.
	ASSERT_EQ(load(extra), 0);
	x_ = open_ro();
	ksim_gpio_clear_writes();
	ksim_log_clear();
}

void PtzTest::unload()
{
	for (int fd : fds_)
		ksim_close(fd);
	// Emptied so that TearDown() does not close the same descriptors again.
	fds_.clear();
	ASSERT_EQ(ksim_rmmod(), 0);
}

int PtzTest::open_ro(const char *path)
{
	int fd = ksim_open(path, O_RDONLY);
	EXPECT_GE(fd, 0) << path;
	if (fd >= 0)
		fds_.push_back(fd);
	return fd;
}

long PtzTest::action(int fd, int type, int flags, unsigned speed, int value)
{
	motor_action a;
	std::memset(&a, 0, sizeof(a));
	a.type = type;
	a.flags = flags;
	a.speed = static_cast<__u16>(speed);
	// Narrowed to 16 bits: 40000 would reach the driver as -25536.
	a.value = static_cast<__s16>(value);
	return ksim_ioctl(fd, MOTOR_IOC_ACTION, &a);
}

motor_status PtzTest::status(int fd)
{
	motor_status s;
	std::memset(&s, 0, sizeof(s));
	EXPECT_EQ(ksim_ioctl(fd, MOTOR_IOC_GET_STATUS, &s), 0);
	return s;
}

motor_info PtzTest::info(int fd)
{
	motor_info i;
	std::memset(&i, 0, sizeof(i));
	EXPECT_EQ(ksim_ioctl(fd, MOTOR_IOC_GET_INFO, &i), 0);
	return i;
}

std::vector<std::string> PtzTest::dump(int fd)
{
	// The log's length before the request marks where the dump begins, so older lines stay out of
	// the result.
	size_t first = ksim_log_count();
	EXPECT_EQ(ksim_ioctl(fd, MOTOR_IOC_DUMP, nullptr), 0);
	std::vector<std::string> out;
	for (size_t i = first; i < ksim_log_count(); i++) {
		ksim_log_line l;
		ksim_log_get(i, &l);
		out.push_back(l.text);
	}
	return out;
}

} // namespace ptztest
