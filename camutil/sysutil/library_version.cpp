// SPDX-License-Identifier: MIT
#include <camutil/version.h>

extern "C" {

// Compiled into the library, so it names the build that was loaded.
const char *camutil_version(void)
{
	return CAMUTIL_VERSION_STRING;
}
}
