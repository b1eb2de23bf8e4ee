// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using LaunchThreadsTest = ScratchDir;

void note_interrupt(int) {}

void (*interrupt_action())(int)
{
	struct sigaction action {};
	sigaction(SIGINT, nullptr, &action);
	return action.sa_handler;
}

// A shell loop that waits (at most about 60 s) for a file to appear.
std::string wait_for(const std::string &file)
{
	return "i=0; while [ ! -e " + file +
	       " ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done";
}

// Each call waits for its own child: when it returns, its command has run to
// the end, even though the other threads' children end earlier.
TEST_F(LaunchThreadsTest, EachCallWaitsForItsOwnChild)
{
	constexpr int threads = 6;
	std::vector<std::thread> workers;
	std::vector<int> results(threads, -2);
	std::vector<std::string> seen(threads);
	for (int i = 0; i < threads; ++i) {
		workers.emplace_back([&, i] {
			const std::string out = path("done" + std::to_string(i));
			// The first threads' commands take longest.
			const std::string line = "sleep 0." + std::to_string(threads - i) +
						 "; echo " + std::to_string(i) + " > " + out;
			results[i] = kelt_system(line.c_str());
			seen[i] = read(out);
		});
	}
	for (auto &worker : workers)
		worker.join();
	for (int i = 0; i < threads; ++i) {
		EXPECT_EQ(results[i], 0);
		EXPECT_EQ(seen[i], std::to_string(i) + "\n") << "call " << i << " returned early";
	}
}

// Overlapping calls: the first call out must not put the caller's actions back
// while another call still waits, and the last call out must put back the
// caller's actions rather than the ignored state it found when it began.
TEST_F(LaunchThreadsTest, ActionsComeBackWhenTheLastCallEnds)
{
	struct sigaction original {};
	sigaction(SIGINT, nullptr, &original);
	struct sigaction handler {};
	handler.sa_handler = note_interrupt;
	sigemptyset(&handler.sa_mask);
	ASSERT_EQ(sigaction(SIGINT, &handler, nullptr), 0);

	const std::string first_running = path("first"), second_running = path("second"),
			  release = path("release");
	// The first call begins, then the second; the first ends while the
	// second still runs, which ends only when the test says so.
	int first_result = -2, second_result = -2;
	std::thread first([&] {
		const std::string line = "touch " + first_running + "; " + wait_for(second_running);
		first_result = kelt_system(line.c_str());
	});
	std::thread second([&] {
		for (int i = 0; i < 6000 && access(first_running.c_str(), F_OK) != 0; ++i)
			usleep(10000);
		const std::string line = "touch " + second_running + "; " + wait_for(release);
		second_result = kelt_system(line.c_str());
	});
	first.join();
	EXPECT_EQ(interrupt_action(), SIG_IGN) << "restored while a call still waits";

	ASSERT_TRUE(std::ofstream(release).good());
	second.join();
	EXPECT_EQ(first_result, 0);
	EXPECT_EQ(second_result, 0);
	EXPECT_EQ(interrupt_action(), &note_interrupt);
	sigaction(SIGINT, &original, nullptr);
}

} // namespace
