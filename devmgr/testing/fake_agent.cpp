// The scripted SNMP peer.
#include "devmgr/testing/fake_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qztest {
namespace {

// Returns a UDP socket bound to the address, or -1 with nothing left open. Port 0 lets the system
// pick a free port.
int open_bound(bool ipv6, const char* address, uint16_t port = 0) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage sa{};
    socklen_t len;
    if (ipv6) {
        auto& s6 = reinterpret_cast<sockaddr_in6&>(sa);
        s6.sin6_family = AF_INET6;
        s6.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &s6.sin6_addr);
        len = sizeof s6;
    } else {
        auto& s4 = reinterpret_cast<sockaddr_in&>(sa);
        s4.sin_family = AF_INET;
        s4.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &s4.sin_addr);
        len = sizeof s4;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FakeAgent::FakeAgent(bool ipv6) : ipv6_(ipv6) {
    const char* loop = ipv6 ? "::1" : "127.0.0.1";
    fd_ = open_bound(ipv6, loop);
    other_port_fd_ = open_bound(ipv6, loop);
    // Only these two sockets are required. If the second address cannot be bound later, its
    // descriptor stays -1 and has_other_address() reports false.
    if (fd_ < 0 || other_port_fd_ < 0) throw std::runtime_error("fake agent: no socket");
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    // The socket was bound to port 0, so the real port is known only by asking for the bound
    // address.
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(sa).sin6_port
                       : reinterpret_cast<sockaddr_in&>(sa).sin_port);
    // The second address uses the agent's own port, so that only the address tells its
    // answers apart.
    if (!ipv6) other_address_fd_ = open_bound(false, "127.0.0.2", port_);
    // Started last, because run() uses the sockets opened above.
    thread_ = std::thread([this] { run(); });
}

FakeAgent::~FakeAgent() {
    // The thread must have ended before the sockets are closed, since it still polls and sends on
    // them. Joining can take one poll timeout plus any reply delays still to be slept through.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : {fd_, other_port_fd_, other_address_fd_})
        if (fd >= 0) ::close(fd);
}

void FakeAgent::set_script(Script script) {
    std::lock_guard lock(lock_);
    script_ = std::move(script);
}

std::vector<AgentRequest> FakeAgent::requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

void FakeAgent::send_reply(const AgentReply& reply, const void* to, unsigned to_len) {
    int fd = fd_;
    if (reply.from == AgentReply::From::OtherPort) fd = other_port_fd_;
    // Without a second address the reply goes out from the agent's own socket.
    if (reply.from == AgentReply::From::OtherAddress && other_address_fd_ >= 0)
        fd = other_address_fd_;
    ::sendto(fd, reply.bytes.data(), reply.bytes.size(), 0, static_cast<const sockaddr*>(to),
             to_len);
}

void FakeAgent::run() {
    // Larger than any ordinary UDP payload, so datagrams are not cut short.
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms timeout lets the loop notice stop_ when no datagram arrives.
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) continue;
        AgentRequest request;
        request.bytes.assign(buffer.begin(), buffer.begin() + n);
        request.message = wire::parse(request.bytes);
        Script script;
        {
            std::lock_guard lock(lock_);
            // Taken before the push, so the first request gets 0. Recording comes before
            // answering, so a test that has its answer also finds the request in requests().
            request.index = static_cast<int>(requests_.size());
            requests_.push_back(request);
            script = script_;
        }
        if (!script) continue;
        // Runs on a copy and outside the lock, so a script may itself call requests() or
        // set_script() without deadlock. A script set meanwhile applies from the next datagram.
        for (const AgentReply& reply : script(request)) {
            // Delays add up within one script result: replies with 50 and 100 ms leave after about
            // 50 and 150 ms. Datagrams arriving meanwhile wait in the socket.
            if (reply.delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
            send_reply(reply, &from, from_len);
        }
    }
}

}  // namespace qztest
