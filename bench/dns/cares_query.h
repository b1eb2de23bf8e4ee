/* SPDX-License-Identifier: MIT */
// c-ares as the DNS benchmarks run it: one channel to one server with no
// search list and one try, each query driven to its end on the caller's
// thread with select.
#ifndef BENCH_DNS_CARES_QUERY_H
#define BENCH_DNS_CARES_QUERY_H

#include <ares.h>
#include <arpa/nameser.h>
#include <sys/select.h>

namespace dnsbench {

inline bool cares_open(ares_channel *channel, const char *server)
{
	ares_library_init(ARES_LIB_INIT_ALL);
	ares_options opts{};
	opts.flags = ARES_FLAG_NOSEARCH;
	opts.tries = 1;
	if (ares_init_options(channel, &opts, ARES_OPT_FLAGS | ARES_OPT_TRIES) != ARES_SUCCESS)
		return false;
	return ares_set_servers_csv(*channel, server) == ARES_SUCCESS;
}

// One A/IN query of name; done gets a pointer to an int that starts at 0
// and must set it non-zero. Returns that value.
inline int cares_query(ares_channel channel, const char *name, ares_callback done)
{
	int status = 0;
	ares_query(channel, name, ns_c_in, ns_t_a, done, &status);
	while (status == 0) {
		fd_set r, w;
		FD_ZERO(&r);
		FD_ZERO(&w);
		int nfds = ares_fds(channel, &r, &w);
		timeval tv{1, 0};
		select(nfds, &r, &w, nullptr, &tv);
		ares_process(channel, &r, &w);
	}
	return status;
}

} // namespace dnsbench

#endif
