/* SPDX-License-Identifier: MIT */
// Two network namespaces of the test's own joined by a veth pair: the only
// network the ARP tests send on. Side a is 192.0.2.1/24 on "nctest-side-a15"
// (15 characters, the longest name an interface can have), side b is
// 192.0.2.2/24 on "nctest-side-b".
#ifndef CAMUTIL_TESTS_NETNS_PAIR_H
#define CAMUTIL_TESTS_NETNS_PAIR_H

#include <stdint.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace nctest {

using Mac = std::array<uint8_t, 6>;

struct Output {
	int status = -1;  // exit status, or -1 if the program did not exit normally
	std::string text; // standard output and error together
};

class NetnsPair {
public:
	static constexpr const char *ifname_a = "nctest-side-a15";
	static constexpr const char *ifname_b = "nctest-side-b";
	static constexpr const char *addr_a = "192.0.2.1";
	static constexpr const char *addr_b = "192.0.2.2";

	NetnsPair() = default;
	NetnsPair(const NetnsPair &) = delete;
	NetnsPair &operator=(const NetnsPair &) = delete;
	~NetnsPair();

	// Builds everything; false with the reason if this machine cannot.
	bool create(std::string &why);

	// Runs argv (found on PATH) inside side a or b and waits for it.
	Output run_a(const std::vector<std::string> &argv) const { return run(ns_a_, argv); }
	Output run_b(const std::vector<std::string> &argv) const { return run(ns_b_, argv); }
	// Runs body on a thread of its own inside side a or b.
	void on_a(const std::function<void()> &body) const { on(ns_a_, body); }
	void on_b(const std::function<void()> &body) const { on(ns_b_, body); }
	int ns_b() const { return ns_b_; }

	Mac mac_a, mac_b; // as "ip link" reports them

private:
	// ns -1: where the test itself runs.
	static Output run(int ns, const std::vector<std::string> &argv);
	static void on(int ns, const std::function<void()> &body);
	bool make_private(std::string &why);
	bool make_named(std::string &why);
	bool read_mac(int ns, const char *ifname, Mac &mac, std::string &why) const;

	int ns_a_ = -1, ns_b_ = -1;
	std::vector<std::string> named_; // "ip netns" names to delete at the end
};

// Puts an unprivileged process into a user namespace of its own, where it
// may make network namespaces; call first in main, before any thread starts.
void enter_user_namespace_if_unprivileged();

uint32_t ip(const char *dotted);

} // namespace nctest

#endif
