// The slow network path.
#include "devmgr/testing/slow_link.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qztest {
namespace {

// Returns a UDP socket bound to the address, or -1 with nothing left open. With port 0 the system
// chooses a free port.
int bound_socket(const char* address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SlowLink::SlowLink(const std::string& address, uint16_t port, uint16_t agent_port, int delay_ms,
                   LinkTraffic* traffic)
    : agent_port_(agent_port), delay_(delay_ms), traffic_(traffic) {
    front_ = bound_socket(address.c_str(), port);
    // Without a socket port_ stays 0, which tells the caller of the failure, and no thread is
    // started, so the destructor has nothing to join.
    if (front_ < 0) return;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(front_, reinterpret_cast<sockaddr*>(&a), &len);
    // Asked back from the socket because the requested port may have been 0.
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

SlowLink::~SlowLink() {
    stop_ = true;
    // The thread must end before the sockets are closed, since it polls them and sends through
    // them. It notices stop_ after at most one poll wait of 20 ms.
    if (thread_.joinable()) thread_.join();
    for (const Peer& p : peers_) ::close(p.fd);
    if (front_ >= 0) ::close(front_);
}

// Gives each sender, told apart by address and port, its own socket to the agent. The socket an
// answer arrives on then tells which sender it belongs to.
int SlowLink::peer_socket(const sockaddr_in& from) {
    for (const Peer& p : peers_)
        if (p.address.sin_port == from.sin_port &&
            p.address.sin_addr.s_addr == from.sin_addr.s_addr)
            return p.fd;
    const int fd = bound_socket("127.0.0.1", 0);
    if (fd < 0) return -1;
    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_port = htons(agent_port_);
    agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting a UDP socket fixes its destination for send and lets in only datagrams from the
    // agent's port.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&agent), sizeof agent) != 0) {
        ::close(fd);
        return -1;
    }
    peers_.push_back({from, fd});
    return fd;
}

void SlowLink::run() {
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
        const auto now = std::chrono::steady_clock::now();
        // Every datagram gets the same delay on arrival, so the queue is already in order of due
        // time and looking at the front is enough.
        while (!pending_.empty() && pending_.front().due <= now) {
            const Pending& p = pending_.front();
            ::send(p.fd, p.bytes.data(), p.bytes.size(), 0);
            ++forwarded_;
            pending_.pop_front();
        }
        // Wake for the next datagram due, and at least every 20 ms to see the stop.
        int wait_ms = 20;
        if (!pending_.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(pending_.front().due - now);
            // The added 1 makes up for the rounding down: 7.4 ms left gives 7 and waits 8, where a
            // wait cut to 0 would spin until the datagram is due.
            wait_ms = std::clamp(static_cast<int>(left.count()) + 1, 0, 20);
        }
        // Entry 0 is the front socket and entry i belongs to peers_[i - 1]; the answer loop below
        // relies on this order.
        std::vector<pollfd> fds{{front_, POLLIN, 0}};
        for (const Peer& p : peers_) fds.push_back({p.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), wait_ms) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(front_, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            const int fd = n > 0 ? peer_socket(from) : -1;
            if (fd >= 0 && traffic_) traffic_->arrived();
            // The bytes are copied because the buffer is used again for the next datagram.
            if (fd >= 0)
                pending_.push_back({std::chrono::steady_clock::now() + delay_, fd,
                                    std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
        }
        // A peer added just above is not in `fds` yet and gets its turn in the next round. Peers
        // are only appended, so the earlier indexes still match.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) continue;  // the agent's port refused: the peer hears nothing
            const sockaddr_in& to = peers_[i - 1].address;
            // Counted down before the answer leaves, so a client that replies at once with its
            // next request is not counted twice.
            if (traffic_) traffic_->answered();
            ::sendto(front_, buffer.data(), static_cast<size_t>(n), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
}

}  // namespace qztest
