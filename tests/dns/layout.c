// SPDX-License-Identifier: MIT
/* The resolver's header as a C11 daemon uses it: failure codes, callback
 * types, and the calls that need no network. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <camutil/dns.h>

// Compiles the public resolver header as C, pins the failure codes at compile time, and runs the
// few calls that finish without a server, with a nonzero exit status on a mismatch.
_Static_assert(DNS_ERR_NO_MEMORY == 1000, "code");
_Static_assert(DNS_ERR_NO_SERVER == 1001, "code");
_Static_assert(DNS_ERR_PARAM == 1002, "code");
_Static_assert(DNS_ERR_RECV == 1003, "code");
_Static_assert(DNS_ERR_BAD_REPLY == 1004, "code");
_Static_assert(DNS_ERR_NO_ADDRESS == 1005, "code");
_Static_assert(DNS_ERR_TIMEOUT == 1006, "code");
_Static_assert(DNS_ERR_NO_SOCKET == 1007, "code");
_Static_assert(DNS_ERR_ADD_SOCKET == 1008, "code");
_Static_assert(DNS_ERR_ADD_TIMER == 1009, "code");

static uint32_t answered;
static int failed;

static void on_success(uint32_t addr, uint32_t user_data)
{
	// The tests pass 0 as user_data, so the sum is the bare address; a swapped argument order
	// would still show.
	answered = addr + user_data;
}
static void on_failure(uint32_t user_data, int code)
{
	failed = code + (int)user_data;
}

int main(void)
{
	const unsigned char want[4] = {10, 1, 2, 3};
	uint32_t addr;
	get_dns_server_fn provider = 0;
	dns_success_cb ok = on_success;
	dns_failure_cb fail = on_failure;

	// Copying octets gives network order on either endianness.
	memcpy(&addr, want, sizeof addr);
	// Evaluated left to right: each dns_query_start() must have run its callback before returning,
	// because the next operand reads the result.
	if (dns_query_field_length("www.example.com") != 21 ||
	    dns_set_fallback_servers("127.0.0.1", NULL) != 0 ||
	    dns_set_fallback_servers("not an address", NULL) != -1 ||
	    register_get_dns_server_handle(provider) != 0 ||
	    dns_query_start("10.1.2.3", ok, fail, 0) != 0 || answered != addr ||
	    dns_query_start(NULL, ok, fail, 0) != 0 || failed != DNS_ERR_PARAM) {
		fprintf(stderr, "dns header from C: unexpected result\n");
		return 1;
	}
	return 0;
}
