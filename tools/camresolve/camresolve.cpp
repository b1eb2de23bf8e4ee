// SPDX-License-Identifier: MIT
// camresolve [--server ADDR]... [--fallback A,B] NAME...
// Resolves each name with the library's asynchronous resolver on a running
// event loop and prints every address it caches, or the failure's code and
// what it means.
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <camutil/dns.h>
#include <camutil/inet.h>
#include <camutil/version.h>

#include "../cli.h"
#include "dns/resolver.h"

namespace {

// Resolves the names one after another on the main thread while a detached thread runs the
// library's event loop. Options or /etc/resolv.conf fill the server table, which must be done
// before the provider is registered and the loop starts. For each name, the callbacks append
// outcomes to a shared list under a mutex and wake the main thread, which prints one line per
// name. The exit status is 0 if all names resolved, otherwise 1, or 2 for bad usage.
const char kUsage[] = "usage: camresolve [--server ADDR]... [--fallback A,B] NAME...\n"
		      "Resolves each NAME to IPv4 addresses and prints them, or the failure.\n"
		      "options:\n"
		      "  --server ADDR   DNS server to ask (up to three; default: the nameserver\n"
		      "                  lines of /etc/resolv.conf)\n"
		      "  --fallback A,B  replace the two fallback resolvers asked after the\n"
		      "                  servers (either may be empty for none)\n"
		      "  -h, --help      print this help and exit\n"
		      "  --version       print the version and exit\n"
		      "exit status:\n"
		      "  0  every name resolved\n"
		      "  1  a name failed (its line names the failure)\n"
		      "  2  bad usage\n";

enum { kOptServer = CLI_LONG, kOptFallback, kOptHelp, kOptVersion };

// The row with the null name ends the table; getopt_long and cli_option_error both walk it until
// they meet that row.
const option kOptions[] = {
	{"server", required_argument, nullptr, kOptServer},
	{"fallback", required_argument, nullptr, kOptFallback},
	{"help", no_argument, nullptr, kOptHelp},
	{"version", no_argument, nullptr, kOptVersion},
	{nullptr, 0, nullptr, 0},
};

// IPv4 addresses in network byte order, filled from index 0 without gaps. Slots nobody fills stay
// 0.
uint32_t servers[3];

int provider(uint32_t *a, uint32_t *b, uint32_t *c)
{
	*a = servers[0];
	*b = servers[1];
	*c = servers[2];
	return 0;
}

struct Outcome {
	bool success;
	uint32_t addr;
	int code;
	// The thread the callback ran on. resolve compares it with its own to tell an answer given
	// inside dns_query_start from one delivered by the loop thread.
	std::thread::id thread;
};

std::mutex mutex;
std::condition_variable arrived;
std::vector<Outcome> results;

// May run on the loop thread or inside dns_query_start on the caller's thread, so the caller must
// not hold the mutex around that call: it is not recursive.
void on_success(uint32_t addr, uint32_t)
{
	std::lock_guard<std::mutex> lock(mutex);
	results.push_back({true, addr, 0, std::this_thread::get_id()});
	arrived.notify_all();
}

void on_failure(uint32_t, int code)
{
	std::lock_guard<std::mutex> lock(mutex);
	results.push_back({false, 0, code, std::this_thread::get_id()});
	arrived.notify_all();
}

// "DNS_ERR_TIMEOUT (1006): no address arrived within five seconds".
std::string describe_failure(int code)
{
	static const struct {
		int code;
		const char *name, *meaning;
	} codes[] = {
		{DNS_ERR_NO_MEMORY, "DNS_ERR_NO_MEMORY", "the resolver ran out of memory"},
		{DNS_ERR_NO_SERVER, "DNS_ERR_NO_SERVER", "there is no DNS server to ask"},
		{DNS_ERR_PARAM, "DNS_ERR_PARAM", "the name is 128 characters or longer"},
		{DNS_ERR_RECV, "DNS_ERR_RECV", "reading a reply from the network failed"},
		{DNS_ERR_BAD_REPLY, "DNS_ERR_BAD_REPLY",
		 "the server answered with an error or a malformed reply"},
		{DNS_ERR_NO_ADDRESS, "DNS_ERR_NO_ADDRESS", "the reply holds no IPv4 address"},
		{DNS_ERR_TIMEOUT, "DNS_ERR_TIMEOUT", "no address arrived within five seconds"},
		{DNS_ERR_NO_SOCKET, "DNS_ERR_NO_SOCKET",
		 "no socket, or not one datagram could be sent in five seconds"},
		{DNS_ERR_ADD_SOCKET, "DNS_ERR_ADD_SOCKET",
		 "the socket could not be watched by the event loop"},
		{DNS_ERR_ADD_TIMER, "DNS_ERR_ADD_TIMER",
		 "the retry timer could not be set on the event loop"},
	};
	for (const auto &c : codes)
		if (c.code == code)
			return std::string(c.name) + " (" + std::to_string(code) +
			       "): " + c.meaning;
	// A code outside the table is still reported, by its number alone.
	return "failure " + std::to_string(code);
}

// Leaves the output untouched when the text is not a dotted IPv4 address, so a refused value never
// lands in the server table.
bool parse_addr(const std::string &text, uint32_t *out)
{
	in_addr a{};
	if (inet_pton(AF_INET, text.c_str(), &a) != 1)
		return false;
	*out = a.s_addr;
	return true;
}

int servers_from_resolv_conf()
{
	std::ifstream in("/etc/resolv.conf");
	std::string line;
	int n = 0;
	while (n < 3 && std::getline(in, line)) {
		std::istringstream words(line);
		std::string key, value;
		// The count moves on only after a successful parse, so an IPv6 nameserver line is skipped
		// and the next IPv4 one takes its slot. A file that cannot be opened gives 0.
		if (words >> key >> value && key == "nameserver" && parse_addr(value, &servers[n]))
			++n;
	}
	return n;
}

std::string dotted(uint32_t addr)
{
	char text[INET_ADDRSTRLEN];
	in_addr a{};
	a.s_addr = addr;
	inet_ntop(AF_INET, &a, text, sizeof text);
	return text;
}

// Resolves one name; prints its line and returns whether it resolved.
bool resolve(const char *name)
{
	std::unique_lock<std::mutex> lock(mutex);
	results.clear();
	lock.unlock();
	dns_query_start(name, on_success, on_failure, 0);
	lock.lock();
	// The predicate is checked before sleeping, so an answer that came before this wait, even
	// inside dns_query_start, is not missed.
	arrived.wait_for(lock, std::chrono::seconds(15), [] { return !results.empty(); });
	if (results.empty()) {
		std::printf("%s no answer\n", name);
		return false;
	}
	// Copied while the lock is held, since a later push_back may move the vector's elements.
	Outcome first = results[0];
	lock.unlock();
	if (!first.success) {
		std::printf("%s %s\n", name, describe_failure(first.code).c_str());
		dns_query_free(name, on_success, on_failure, 0);
		return false;
	}
	std::string line = std::string(name) + " " + dotted(first.addr);
	// The rest of the cache is handed out inside each call, as many calls as
	// it still holds: one more would start a fresh query.
	bool answered_at_once = first.thread == std::this_thread::get_id();
	int left =
		answered_at_once ? 0 : camutil::dns::cached_left(name, on_success, on_failure, 0);
	for (; left > 0; --left) {
		std::size_t before;
		{
			std::lock_guard<std::mutex> guard(mutex);
			// The size before the call is the index its answer will get: with one result so far,
			// the next lands in results[1]. If the size has not grown on return, nothing was
			// delivered inside the call and the loop ends.
			before = results.size();
		}
		dns_query_start(name, on_success, on_failure, 0);
		std::lock_guard<std::mutex> guard(mutex);
		if (results.size() == before || !results[before].success)
			break;
		line += " " + dotted(results[before].addr);
	}
	dns_query_free(name, on_success, on_failure, 0);
	std::printf("%s\n", line.c_str());
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	int given = 0, c;
	opterr = 0;
	while ((c = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
		if (c == 'h' || c == kOptHelp) {
			std::fputs(kUsage, stdout);
			return 0;
		}
		if (c == kOptVersion) {
			std::printf("camresolve (camutil) %s\n", CAMUTIL_VERSION_STRING);
			return 0;
		}
		if (c == kOptServer) {
			// Checked before the write below, so a fourth --server never indexes past the three
			// slots.
			if (given == 3)
				return cli_usage_error("camresolve", "at most three --server");
			if (!parse_addr(optarg, &servers[given]))
				return cli_usage_error(
					"camresolve",
					"--server: invalid value '%s' (an IPv4 address)", optarg);
			++given;
		} else if (c == kOptFallback) {
			std::string pair = optarg;
			std::size_t comma = pair.find(',');
			std::string a = pair.substr(0, comma);
			// "A," gives an empty second part and "," two empty ones, each passed as null. Without
			// a comma the whole value is refused before the library is called.
			std::string b = comma == std::string::npos ? "" : pair.substr(comma + 1);
			if (comma == std::string::npos ||
			    dns_set_fallback_servers(a.empty() ? nullptr : a.c_str(),
						     b.empty() ? nullptr : b.c_str()) != 0)
				return cli_usage_error("camresolve",
						       "--fallback: invalid value '%s' (A,B: IPv4 "
						       "addresses, either may be empty)",
						       pair.c_str());
		} else {
			return cli_option_error("camresolve", c, argv, kOptions);
		}
	}
	std::vector<const char *> names(argv + optind, argv + argc);
	if (names.empty())
		return cli_usage_error("camresolve", "no NAME to resolve");
	// Not fatal: the names are still tried, and each prints its own result.
	if (given == 0 && servers_from_resolv_conf() == 0)
		std::fprintf(stderr, "camresolve: no IPv4 nameserver in /etc/resolv.conf\n");

	inet_init();
	dns_list_init();
	register_get_dns_server_handle(provider);
	// Detached because the loop is never joined; destroying a joinable std::thread would terminate
	// the program.
	std::thread([] { inet_start_loop(); }).detach();

	bool all = true;
	for (const char *name : names)
		all = resolve(name) && all;
	std::fflush(stdout);
	return all ? 0 : 1;
}
