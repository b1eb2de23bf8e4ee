// SPDX-License-Identifier: MIT
/* The loaded library says the version its header was made with. */
#include <camutil/version.h>
#include <stdio.h>
#include <string.h>

int main(void)
{
	const char *loaded = camutil_version();

	if (!loaded || strcmp(loaded, CAMUTIL_VERSION_STRING) != 0) {
		printf("camutil_version() is \"%s\", the header says \"%s\"\n",
		       loaded ? loaded : "(null)", CAMUTIL_VERSION_STRING);
		return 1;
	}
	printf("camutil %s\n", loaded);
	return 0;
}
