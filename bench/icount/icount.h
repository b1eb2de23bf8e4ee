/* SPDX-License-Identifier: MIT */
// Measured regions for scripts/bench-icount.py. Under callgrind a region's
// costs are zeroed at its start and dumped under its id at its end, whatever
// thread runs the work, so set-up is left out; under strace each end is a
// write to descriptor -1 naming the region, and the script counts the system
// calls between the two. The driver prints one line per region:
//   icount <id> <operation> <implementation> <count> <unit> <base id or ->
// A region may span several begin-end pairs, whose costs add up. A region
// with a base is charged its own cost minus the base's (the same loop passes
// without the operation), each divided by its count.
#ifndef BENCH_ICOUNT_ICOUNT_H
#define BENCH_ICOUNT_ICOUNT_H

#include <valgrind/callgrind.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace icount {

inline void mark(const std::string &what)
{
	ssize_t r = write(-1, what.data(), what.size());
	(void)r;
}

struct Region {
	const char *id;
	const char *operation;
	const char *implementation;
	const char *unit;
	const char *base = "-";
};

inline void begin(const Region &r)
{
	mark(std::string("icount-begin ") + r.id);
	CALLGRIND_ZERO_STATS;
}

inline void end(const Region &r)
{
	CALLGRIND_DUMP_STATS_AT(r.id);
	mark(std::string("icount-end ") + r.id);
}

// After the region's last end: count operations in all its begin-end spans.
inline void report(const Region &r, long count)
{
	std::printf("icount\t%s\t%s\t%s\t%ld\t%s\t%s\n", r.id, r.operation, r.implementation, count,
		    r.unit, r.base);
	std::fflush(stdout);
}

} // namespace icount

#endif
