// Slow SNMPv3 test devices.
#include "devmgr/testing/slow_agents.h"

#include "devmgr/testing/test_devices.h"

namespace qztest {

std::string SlowAgents::address(int n) {
    return "127.0.0." + std::to_string(n);
}

std::string SlowAgents::object_id(int n) {
    return "1.3.6.1.4.1.32473.8.1.447" + std::to_string(n);
}

bool SlowAgents::start(int count, int delay_ms, std::string* why) {
    // Checked before anything starts, so a refused count leaves no agent running.
    if (count < 1 || count > 8) {
        if (why) *why = "1 to 8 agents";
        return false;
    }
    for (int n = 1; n <= count; ++n) {
        auto agent = std::make_unique<SnmpdRunner>();
        const std::string extra = std::string(kSlowAgentUsers) + "sysName agent-" +
                                  std::to_string(n) + "\nsysObjectID ." + object_id(n) + "\n";
        if (!start_test_device(*agent, TestDevice::PrinterFamily, why, extra)) return false;
        agents_.push_back(std::move(agent));
    }
    // One port free on every address: the first link's, tried again when another address
    // has it taken.
    for (int attempt = 0; attempt < 20 && links_.size() < agents_.size(); ++attempt) {
        // Destroys the links of a failed round and so gives their ports back. The first link then
        // asks for port 0 again, which lets the system choose another.
        links_.clear();
        for (int n = 1; n <= count; ++n) {
            // All links count into the same traffic_, so its peak covers requests to different
            // agents at one moment.
            auto link = std::make_unique<SlowLink>(address(n), n == 1 ? 0 : port_,
                                                   agents_[n - 1]->port(), delay_ms, &traffic_);
            // Port 0 means the link could not bind. Leaving links_ short is what makes the outer
            // loop try again, up to 20 rounds.
            if (link->port() == 0) break;
            if (n == 1) port_ = link->port();
            links_.push_back(std::move(link));
        }
    }
    if (links_.size() < agents_.size()) {
        if (why) *why = "no port free on 127.0.0.1 to 127.0.0." + std::to_string(count);
        return false;
    }
    return true;
}

}  // namespace qztest
