// SPDX-License-Identifier: MIT
/* A daemon's view of the installed library: headers, linking, a call. */
#include <camutil/inet.h>
#include <camutil/list.h>
#include <camutil/version.h>
#include <stdio.h>

int main(void)
{
	struct list_head head, a;

	INIT_LIST_HEAD(&head);
	list_add(&a, &head);
	if (list_empty(&head) || !list_is_singular(&head))
		return 1;
	if (sock_fd_add(3, -1, &(fd_set){0}) != 3)
		return 1;
	printf("client linked against camutil %s (%d.%d.%d), running %s, monotonic clock at %llu us\n",
	       CAMUTIL_VERSION_STRING, CAMUTIL_VERSION_MAJOR, CAMUTIL_VERSION_MINOR,
	       CAMUTIL_VERSION_PATCH, camutil_version(), (unsigned long long)kelt_get_us());
	return 0;
}
