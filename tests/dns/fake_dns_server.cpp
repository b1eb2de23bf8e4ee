// SPDX-License-Identifier: MIT
#include "tests/dns/fake_dns_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dnstest {

namespace {

// Answers DNS queries on port 53 of one address as a test's responder dictates. The constructor
// binds the socket and starts a thread in serve(), which records each query, wakes wait_for() and
// passes the query to the responder; the answers leave through send_answer(), at once or from a
// list of delayed ones. The query list and the responder are shared with the test's threads under
// mutex_. A byte in the stop pipe ends the thread, and the destructor joins it before closing the
// descriptors.
int bind_udp(uint32_t addr, uint16_t port)
{
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
	sockaddr_in sa{};
	sa.sin_family = AF_INET;
	sa.sin_port = htons(port);
	sa.sin_addr.s_addr = addr;
	if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

std::string decode_qname(const Bytes &raw)
{
	std::string name;
	std::size_t pos = 12;
	while (pos < raw.size() && raw[pos] != 0) {
		std::size_t len = raw[pos];
		if (!name.empty())
			name += '.';
		// The label's end is clamped to the datagram, since its length octet may claim more than
		// was sent.
		name.append(raw.begin() + static_cast<long>(pos + 1),
			    raw.begin() + static_cast<long>(std::min(raw.size(), pos + 1 + len)));
		pos += len + 1;
	}
	return name;
}

} // namespace

FakeDnsServer::FakeDnsServer(const char *addr) : addr_(ip(addr))
{
	fd_ = bind_udp(addr_, 53);
	if (fd_ < 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0)
		return;
	thread_ = std::thread([this] { serve(); });
}

FakeDnsServer::~FakeDnsServer()
{
	// There is no thread to stop when the constructor gave up early.
	if (thread_.joinable()) {
		char c = 'x';
		(void)!write(stop_pipe_[1], &c, 1);
		thread_.join();
	}
	for (int fd : {fd_, stop_pipe_[0], stop_pipe_[1]})
		if (fd >= 0)
			close(fd);
}

void FakeDnsServer::set_responder(Responder r)
{
	std::lock_guard<std::mutex> lock(mutex_);
	responder_ = std::move(r);
}

std::vector<Query> FakeDnsServer::queries()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return queries_;
}

void FakeDnsServer::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	queries_.clear();
}

bool FakeDnsServer::wait_for(std::size_t n, std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// Counts the queries recorded since the last clear(), not since this call.
	return arrived_.wait_for(lock, timeout, [&] { return queries_.size() >= n; });
}

Bytes FakeDnsServer::reply_with(const Query &q, std::initializer_list<const char *> addrs,
				unsigned flags)
{
	Reply r(q.id, q.name, flags);
	for (const char *a : addrs)
		r.a(a);
	return r.bytes;
}

void FakeDnsServer::send_answer(const Query &q, const Answer &a)
{
	int fd = fd_;
	int own = -1;
	// A forged source address or port needs a socket bound to it; if the bind fails, the answer is
	// dropped.
	if (a.from_addr != nullptr || a.from_port != 53) {
		own = bind_udp(a.from_addr != nullptr ? ip(a.from_addr) : addr_, a.from_port);
		if (own < 0)
			return;
		fd = own;
	}
	sockaddr_in to{};
	to.sin_family = AF_INET;
	// Already in network order, as recvfrom() delivered it.
	to.sin_port = q.client_port;
	to.sin_addr.s_addr = q.client_addr;
	sendto(fd, a.bytes.data(), a.bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
	if (own >= 0)
		close(own);
}

void FakeDnsServer::serve()
{
	// Touched by the serving thread alone, so it needs no lock.
	std::vector<std::pair<std::chrono::steady_clock::time_point, std::pair<Query, Answer>>>
		later;
	for (;;) {
		int wait_ms = 100;
		pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
		// With nothing pending the wait is unlimited; otherwise it ends after 100 ms, so a delayed
		// answer can leave up to about that much late.
		if (poll(fds, 2, later.empty() ? -1 : wait_ms) < 0)
			continue;
		if (fds[1].revents != 0)
			return;
		auto now = std::chrono::steady_clock::now();
		for (std::size_t i = 0; i < later.size();) {
			if (later[i].first <= now) {
				send_answer(later[i].second.first, later[i].second.second);
				// The next element moves into slot i, so i stays where it is.
				later.erase(later.begin() + static_cast<long>(i));
			} else {
				++i;
			}
		}
		if ((fds[0].revents & POLLIN) == 0)
			continue;
		Bytes buf(2048);
		sockaddr_in from{};
		socklen_t len = sizeof from;
		ssize_t got = recvfrom(fd_, buf.data(), buf.size(), 0,
				       reinterpret_cast<sockaddr *>(&from), &len);
		// Covers a failed receive (-1) as well as datagrams shorter than a header.
		if (got < 12)
			continue;
		buf.resize(static_cast<std::size_t>(got));
		Query q{addr_,
			from.sin_addr.s_addr,
			from.sin_port,
			static_cast<uint16_t>((buf[0] << 8) | buf[1]),
			decode_qname(buf),
			buf};
		Responder responder;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			queries_.push_back(q);
			// A copy, so that the responder runs without the lock and may itself call queries() or
			// set_responder().
			responder = responder_;
		}
		arrived_.notify_all();
		if (!responder)
			continue;
		for (const Answer &a : responder(q)) {
			if (a.delay_ms <= 0)
				send_answer(q, a);
			else
				later.push_back(
					{now + std::chrono::milliseconds(a.delay_ms), {q, a}});
		}
	}
}

} // namespace dnstest
