// A slow network path to an agent for tests and benchmarks: a UDP port on a loopback address
// (127.0.0.N) whose datagrams reach the agent only after a delay, while the agent's answers
// come back at once from that same address and port. Every exchange of a request and its
// answer through it takes the delay; several peers may use it at the same time, each one's
// answers going back to it alone.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace qztest {

// The requests on their way through one or more links at the same moment: one is counted from
// its arrival at a link until an answer goes back from that link to its sender.
struct LinkTraffic {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    void arrived() {
        const int n = ++now;
        int seen = most;
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void answered() { --now; }
};

class SlowLink {
  public:
    // Listens on `address`:`port` (port 0: one the system chooses) and passes each datagram on
    // to 127.0.0.1:`agent_port` after `delay_ms`. port() is 0 when the address or port could
    // not be had.
    // `traffic`, when given, counts this link's requests with those of the links that share it.
    SlowLink(const std::string& address, uint16_t port, uint16_t agent_port, int delay_ms,
             LinkTraffic* traffic = nullptr);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    uint16_t port() const { return port_; }
    // Requests passed on to the agent so far.
    int forwarded() const { return forwarded_; }

  private:
    struct Peer {
        sockaddr_in address;
        int fd;  // the socket that talks to the agent for this peer
    };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        int fd;
        std::vector<uint8_t> bytes;
    };
    void run();
    int peer_socket(const sockaddr_in& from);

    int front_ = -1;
    uint16_t port_ = 0;
    uint16_t agent_port_;
    std::chrono::milliseconds delay_;
    LinkTraffic* traffic_;
    std::vector<Peer> peers_;
    std::deque<Pending> pending_;
    std::atomic<bool> stop_{false};
    std::atomic<int> forwarded_{0};
    std::thread thread_;
};

}  // namespace qztest
