// SPDX-License-Identifier: MIT
/* LeakSanitizer cannot stop the world under qemu-user; the emulated ASan
 * build keeps every other check. The runtime asks for this by name. */
__attribute__((visibility("default"))) const char *__asan_default_options(void);

const char *__asan_default_options(void)
{
	return "detect_leaks=0";
}
