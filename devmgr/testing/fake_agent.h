// A scripted SNMP peer for tests: a thread with a UDP socket on loopback that records every
// datagram it receives and answers with whatever the test's script returns (tooBig, malformed
// or over-long bytes, late answers, answers from another port or address, wrong request ids).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/testing/snmp_wire.h"

namespace qztest {

struct AgentRequest {
    wire::Bytes bytes;
    std::optional<wire::Message> message;  // nullopt when the bytes do not parse
    int index = 0;                         // 0 for the first datagram the agent received
};

struct AgentReply {
    enum class From { Agent, OtherPort, OtherAddress };
    wire::Bytes bytes;
    int delay_ms = 0;  // wait this long before sending (the request stays unanswered meanwhile)
    From from = From::Agent;
};

class FakeAgent {
  public:
    using Script = std::function<std::vector<AgentReply>(const AgentRequest&)>;

    // Listens on 127.0.0.1 (or ::1) at a port the system chooses.
    explicit FakeAgent(bool ipv6 = false);
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    const char* host() const { return ipv6_ ? "::1" : "127.0.0.1"; }
    uint16_t port() const { return port_; }
    // Whether answers can come from a second address (127.0.0.2 on the agent's port; IPv4
    // only).
    bool has_other_address() const { return other_address_fd_ >= 0; }
    void set_script(Script script);
    std::vector<AgentRequest> requests() const;

  private:
    void run();
    void send_reply(const AgentReply& reply, const void* to, unsigned to_len);

    bool ipv6_;
    int fd_ = -1;
    int other_port_fd_ = -1;
    int other_address_fd_ = -1;  // 127.0.0.2 (IPv4 only)
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    Script script_;
    std::vector<AgentRequest> requests_;
    std::thread thread_;
};

}  // namespace qztest
