// A small network of namespaces for broadcast tests, never touching the machine's own network:
// a "lab" namespace with a bridge (10.200.0.1/24, default route through it, so limited
// broadcast has a way out) and one namespace per device, each with a veth into the bridge
// (10.200.0.1N/24) and its own snmpd. Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devmgr/testing/snmpd_runner.h"

namespace qztest {

class NetnsLab {
  public:
    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    // Builds the lab and `devices` device namespaces, each running snmpd with sysName
    // "dev<N>" (N from 1). False with the reason when namespaces cannot be made here.
    bool build(int devices, std::string* why);
    // Extra configuration lines (after the default sysName and sysObjectID, so they win) and
    // snmpd arguments of device `n` (from 1); set before build.
    void set_device(int n, std::string extra, std::vector<std::string> arguments);
    const std::string& lab() const { return lab_; }
    // The bridge of the lab namespace ("ff02::1%<bridge>" reaches every device over IPv6).
    const char* bridge() const { return "br0"; }
    // Runs `argv` inside the lab namespace with `env` added; the exit status and output.
    int run_in_lab(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   std::string* output) const;

  private:
    bool ip(const std::vector<std::string>& args, std::string* why);
    std::string lab_;
    std::vector<std::string> devices_;
    std::vector<std::unique_ptr<SnmpdRunner>> agents_;
    std::vector<std::pair<std::string, std::vector<std::string>>> device_setup_;
};

// The environment variable that makes a test act as the client inside the lab.
inline constexpr const char* kNetnsRoleVariable = "QZ_NETNS_ROLE";

}  // namespace qztest
