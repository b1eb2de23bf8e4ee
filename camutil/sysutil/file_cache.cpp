// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

int sync_file_cache(int fd)
{
	return fdatasync(fd);
}

int drop_file_cache_range(int fd, off_t offset, off_t length, int sync_first)
{
	if (length <= 0 || fd < 0)
		return 0;
	// Dirty pages are not dropped, so flushing first makes the advice stick.
	if (sync_first && sync_file_cache(fd) < 0)
		return -1;
	return posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED) != 0 ? -1 : 0;
}

int drop_file_cache(int fd, int sync_first)
{
	if (fd < 0)
		return -1;
	struct stat status {};
	if (fstat(fd, &status) != 0)
		return -1;
	return drop_file_cache_range(fd, 0, status.st_size, sync_first);
}

} // extern "C"
