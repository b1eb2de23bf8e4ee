// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class FileCacheTest : public ScratchDir {
protected:
	void SetUp() override
	{
		ScratchDir::SetUp();
		// The size is asked for at run time because the file and all the counts below are in whole
		// pages.
		page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		fd_ = open(path("data").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(fd_, 0);
		// Writing the file leaves its pages in the cache and not yet on disk, the state that the
		// flushing calls have to deal with.
		const std::vector<char> chunk(page_ * pages_, 'x');
		ASSERT_EQ(write(fd_, chunk.data(), chunk.size()),
			  static_cast<ssize_t>(chunk.size()));
	}
	void TearDown() override
	{
		// SetUp may have failed before opening the file. The descriptor is closed before the base
		// class cleans up.
		if (fd_ >= 0)
			close(fd_);
		ScratchDir::TearDown();
	}

	// Cached pages of the file among [first, first + count), by mincore.
	size_t resident(size_t first, size_t count) const
	{
		// mincore reports on mapped memory, so the file is mapped for the count. Mapping alone
		// reads nothing in, and the pages are never touched, so counting does not change the
		// result.
		void *map = mmap(nullptr, page_ * pages_, PROT_READ, MAP_SHARED, fd_, 0);
		EXPECT_NE(map, MAP_FAILED);
		std::vector<unsigned char> in_core(pages_);
		EXPECT_EQ(mincore(map, page_ * pages_, in_core.data()), 0);
		munmap(map, page_ * pages_);
		size_t n = 0;
		// Only the lowest bit of each entry has a defined meaning.
		for (size_t i = first; i < first + count; ++i)
			n += in_core[i] & 1;
		return n;
	}
	// Whether the kernel drops these clean pages when advised to at all
	// (tmpfs never does; large folios may stay when only part is advised).
	bool drops_pages(size_t first, size_t count) const
	{
		// The advice does not drop pages that still wait to be written, so they are flushed first.
		fdatasync(fd_);
		posix_fadvise(fd_, static_cast<off_t>(first * page_),
			      static_cast<off_t>(count * page_), POSIX_FADV_DONTNEED);
		return resident(first, count) == 0;
	}
	void read_back() const
	{
		// Brings every page back into the cache, so that a missing page later was dropped by the
		// call under test.
		std::vector<char> buffer(page_ * pages_);
		ASSERT_EQ(pread(fd_, buffer.data(), buffer.size(), 0),
			  static_cast<ssize_t>(buffer.size()));
	}

	// 4 MiB, so that each half is a whole number of the largest folios.
	static constexpr size_t pages_ = 1024;
	size_t page_ = 4096;
	int fd_ = -1;
};

TEST_F(FileCacheTest, DropsTheWholeFileAfterFlushing)
{
	ASSERT_EQ(sync_file_cache(fd_), 0);
	ASSERT_EQ(drop_file_cache(fd_, 1), 0);
	// Counted before drops_pages, which empties the cache itself. The test is skipped only when
	// direct advice cannot remove the pages either; if it can, the leftover counts as a failure.
	const size_t left = resident(0, pages_);
	if (left != 0 && !drops_pages(0, pages_))
		GTEST_SKIP() << "this file system keeps clean pages when advised";
	EXPECT_EQ(left, 0u);
}

TEST_F(FileCacheTest, DropsOnlyTheGivenRange)
{
	// The range call below is told not to flush, so the pages have to be clean beforehand.
	ASSERT_EQ(sync_file_cache(fd_), 0);
	read_back();
	const size_t half = pages_ / 2;
	ASSERT_EQ(drop_file_cache_range(fd_, 0, static_cast<off_t>(half * page_), 0), 0);
	// Both halves are counted before drops_pages can change anything.
	const size_t first_half = resident(0, half), second_half = resident(half, half);
	if (first_half != 0 && !drops_pages(0, half))
		GTEST_SKIP() << "this file system keeps clean pages when advised";
	EXPECT_EQ(first_half, 0u);
	EXPECT_EQ(second_half, half);
}

TEST_F(FileCacheTest, Results)
{
	int pipe_ends[2];
	ASSERT_EQ(pipe(pipe_ends), 0);
	const int empty = open(path("empty").c_str(), O_RDWR | O_CREAT, 0600);
	ASSERT_GE(empty, 0);
	// Opened and closed at once to get a number that is no longer valid. Nothing else is opened
	// before it is used, so the number is not given out again.
	const int closed = open(path("closed").c_str(), O_RDWR | O_CREAT, 0600);
	close(closed);

	// A pipe can be neither flushed (EINVAL) nor advised (ESPIPE), so a 0
	// for it shows that neither was tried.
	const int p = pipe_ends[0];
	// The calls run while the table is being filled, from top to bottom; the loop below only
	// compares. A negative descriptor is nothing to do for the range call but an error for the
	// whole-file call.
	struct Case {
		const char *name;
		int result;
		int expected;
	} const cases[] = {
		{"range: length 0 does nothing", drop_file_cache_range(p, 0, 0, 1), 0},
		{"range: negative length does nothing", drop_file_cache_range(p, 0, -5, 1), 0},
		{"range: negative descriptor does nothing", drop_file_cache_range(-1, 0, 10, 1), 0},
		{"range: failed flush", drop_file_cache_range(p, 0, 10, 1), -1},
		{"range: refused advice", drop_file_cache_range(p, 0, 10, 0), -1},
		{"range: plain file", drop_file_cache_range(fd_, 4096, 10, 1), 0},
		{"whole: negative descriptor", drop_file_cache(-1, 0), -1},
		{"whole: closed descriptor", drop_file_cache(closed, 0), -1},
		{"whole: empty file", drop_file_cache(empty, 1), 0},
		{"whole: size 0 pipe", drop_file_cache(p, 1), 0},
		{"sync: plain file", sync_file_cache(fd_), 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.result, c.expected) << c.name;

	// Cleared first, so that the EINVAL can only come from this call.
	errno = 0;
	EXPECT_EQ(sync_file_cache(p), -1);
	EXPECT_EQ(errno, EINVAL);
	close(empty);
	close(pipe_ends[0]);
	close(pipe_ends[1]);
}

} // namespace
