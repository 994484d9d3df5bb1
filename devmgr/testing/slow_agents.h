// Several test devices of the printer family, each a real snmpd with SNMPv3 users behind a
// slow link of its own: agent N (from 1) answers at 127.0.0.N on one common port, every
// request reaching it only after the link's delay. The library reaches them all through the
// one SNMP port it is given (ScopedSnmpPort(port())).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devmgr/testing/slow_link.h"
#include "devmgr/testing/snmpd_runner.h"

namespace qztest {

// The users every agent knows: qzmd5 (MD5, DES) and qzsha (SHA, AES), both readers with
// privacy only.
inline constexpr const char* kSlowAgentUsers =
    "createUser qzmd5 MD5 \"md5-auth-phrase\" DES \"md5-priv-phrase\"\n"
    "createUser qzsha SHA \"sha-auth-phrase\" AES \"sha-priv-phrase\"\n"
    "rouser qzmd5 priv\n"
    "rouser qzsha priv\n";

class SlowAgents {
  public:
    SlowAgents() = default;
    // Starts `count` agents (at most 8) with sysName "agent-N" and sysObjectID
    // 1.3.6.1.4.1.32473.8.1.447N (a device of the family) behind links of `delay_ms`. False
    // with the reason when they cannot run here.
    bool start(int count, int delay_ms, std::string* why);
    uint16_t port() const { return port_; }
    // "127.0.0.N".
    static std::string address(int n);
    // Requests that reached agent `n` so far.
    int forwarded(int n) const { return links_.at(n - 1)->forwarded(); }
    // The most requests that were on their way to the agents at one moment since the start or
    // the last count_afresh().
    int most_at_once() const { return traffic_.most; }
    void count_afresh() { traffic_.most = traffic_.now.load(); }
    // sysObjectID of agent `n`.
    static std::string object_id(int n);

  private:
    std::vector<std::unique_ptr<SnmpdRunner>> agents_;
    std::vector<std::unique_ptr<SlowLink>> links_;
    LinkTraffic traffic_;
    uint16_t port_ = 0;
};

}  // namespace qztest
