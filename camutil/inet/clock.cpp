// SPDX-License-Identifier: MIT
#include <camutil/inet.h>

#include <sys/sysinfo.h>
#include <time.h>

extern "C" {

uint64_t kelt_get_us(void)
{
	timespec now{};

	// A failed read leaves the record zeroed, which yields 0.
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<uint64_t>(now.tv_sec) * 1000000u +
	       static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

int32_t get_sys_uptime(void)
{
	struct sysinfo info {};

	sysinfo(&info);
	return static_cast<int32_t>(info.uptime);
}

} // extern "C"
