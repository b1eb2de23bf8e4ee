/* vm_exit CODE: ends the test VM through qemu's isa-debug-exit port, which
 * makes qemu exit with (CODE << 1) | 1. */
#include <stdlib.h>
#include <sys/io.h>

int main(int argc, char **argv)
{
	if (ioperm(0xf4, 4, 1) != 0)
		return 2;
	outb(argc > 1 ? atoi(argv[1]) : 0, 0xf4);
	return 1;
}
