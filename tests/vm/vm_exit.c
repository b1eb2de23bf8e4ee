// SPDX-License-Identifier: MIT
/* vm_exit CODE: ends the test VM so that qemu exits with (CODE << 1) | 1.
 * On x86 through the isa-debug-exit port, which shifts by itself; on ARM
 * through semihosting SYS_EXIT_EXTENDED, which passes the status as given.
 * Either way a panic's reset (exit 0) cannot pass for success. */
#include <stdlib.h>

#if defined(__arm__)
#if defined(__thumb__)
#error "build with -marm: the semihosting trap below is the ARM-state one"
#endif

static void vm_exit(unsigned int code)
{
	/* ADP_Stopped_ApplicationExit and the exit status. */
	unsigned int block[2] = {0x20026, ((code << 1) | 1) & 0xff};
	register unsigned int r0 __asm__("r0") = 0x20;
	register unsigned int *r1 __asm__("r1") = block;

	__asm__ volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
}
#else
#include <sys/io.h>

static void vm_exit(unsigned int code)
{
	if (ioperm(0xf4, 4, 1) == 0)
		outb(code, 0xf4);
}
#endif

int main(int argc, char **argv)
{
	vm_exit(argc > 1 ? (unsigned int)atoi(argv[1]) : 0);
	/* Still running: this guest has no such way out. */
	return 2;
}
