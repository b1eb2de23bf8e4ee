// camresolve NAME... [--server ADDR]... [--fallback A,B]
// Resolves each name with the library's asynchronous resolver on a running
// event loop and prints every address it caches, or the failure's name.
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

#include "dns/resolver.h"

namespace {

const char kUsage[] =
	"usage: camresolve NAME... [--server ADDR]... [--fallback A,B]\n"
	"  Resolves each NAME to IPv4 addresses and prints them, or the failure.\n"
	"  --server ADDR   DNS server to ask (up to three; default: the nameserver\n"
	"                  lines of /etc/resolv.conf)\n"
	"  --fallback A,B  replace the two fallback resolvers asked after the\n"
	"                  servers (either may be empty for none)\n"
	"  Exit status: 0 if every name resolved, 1 if one failed, 2 on bad usage.\n";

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
	std::thread::id thread;
};

std::mutex mutex;
std::condition_variable arrived;
std::vector<Outcome> results;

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

const char *code_name(int code)
{
	static const char *const names[] = {
		"DNS_ERR_NO_MEMORY", "DNS_ERR_NO_SERVER", "DNS_ERR_PARAM", "DNS_ERR_RECV",
		"DNS_ERR_BAD_REPLY", "DNS_ERR_NO_ADDRESS", "DNS_ERR_TIMEOUT", "DNS_ERR_NO_SOCKET",
		"DNS_ERR_ADD_SOCKET", "DNS_ERR_ADD_TIMER"};
	return code >= 1000 && code <= 1009 ? names[code - 1000] : "unknown";
}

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
	arrived.wait_for(lock, std::chrono::seconds(15), [] { return !results.empty(); });
	if (results.empty()) {
		std::printf("%s no answer\n", name);
		return false;
	}
	Outcome first = results[0];
	lock.unlock();
	if (!first.success) {
		std::printf("%s %s (%d)\n", name, code_name(first.code), first.code);
		dns_query_free(name, on_success, on_failure, 0);
		return false;
	}
	std::string line = std::string(name) + " " + dotted(first.addr);
	// The rest of the cache is handed out inside each call, as many calls as
	// it still holds: one more would start a fresh query.
	bool answered_at_once = first.thread == std::this_thread::get_id();
	int left = answered_at_once ? 0 : camdns::cached_left(name, on_success, on_failure, 0);
	for (; left > 0; --left) {
		std::size_t before;
		{
			std::lock_guard<std::mutex> guard(mutex);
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

}  // namespace

int main(int argc, char **argv)
{
	std::vector<const char *> names;
	int given = 0;
	for (int i = 1; i < argc; ++i) {
		std::string arg = argv[i];
		if (arg == "-h" || arg == "--help") {
			std::fputs(kUsage, stdout);
			return 0;
		}
		if (arg == "--server" && i + 1 < argc) {
			if (given == 3 || !parse_addr(argv[++i], &servers[given])) {
				std::fprintf(stderr, "camresolve: bad or fourth --server: %s\n", argv[i]);
				return 2;
			}
			++given;
		} else if (arg == "--fallback" && i + 1 < argc) {
			std::string pair = argv[++i];
			std::size_t comma = pair.find(',');
			std::string a = pair.substr(0, comma);
			std::string b = comma == std::string::npos ? "" : pair.substr(comma + 1);
			if (comma == std::string::npos ||
			    dns_set_fallback_servers(a.empty() ? nullptr : a.c_str(),
						     b.empty() ? nullptr : b.c_str()) != 0) {
				std::fprintf(stderr, "camresolve: --fallback wants A,B: %s\n", pair.c_str());
				return 2;
			}
		} else if (arg.size() > 1 && arg[0] == '-') {
			std::fprintf(stderr, "camresolve: unknown option %s\n%s", arg.c_str(), kUsage);
			return 2;
		} else {
			names.push_back(argv[i]);
		}
	}
	if (names.empty()) {
		std::fputs(kUsage, stderr);
		return 2;
	}
	if (given == 0 && servers_from_resolv_conf() == 0)
		std::fprintf(stderr, "camresolve: no IPv4 nameserver in /etc/resolv.conf\n");

	inet_init();
	dns_list_init();
	register_get_dns_server_handle(provider);
	std::thread([] { inet_start_loop(); }).detach();

	bool all = true;
	for (const char *name : names)
		all = resolve(name) && all;
	std::fflush(stdout);
	return all ? 0 : 1;
}
