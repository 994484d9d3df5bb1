// Runs a real net-snmp snmpd for a test: its own generated configuration in a temporary folder
// (no system files are read, nothing is persisted outside it), listening on 127.0.0.1 and ::1
// at one free port, stopped by its process id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace qztest {

inline constexpr const char* kSnmpdPath = "/usr/sbin/snmpd";

class SnmpdRunner {
  public:
    SnmpdRunner() = default;
    ~SnmpdRunner() { stop(); }
    SnmpdRunner(const SnmpdRunner&) = delete;
    SnmpdRunner& operator=(const SnmpdRunner&) = delete;

    // Starts snmpd with communities "public" (read) and "private" (read-write) for the loopback
    // addresses, sysName "qz-test-device", the settable sysContact and sysLocation, and the
    // `extra` configuration lines. False, with the reason, when it cannot run.
    bool start(const std::string& extra, std::string* why);
    // Starts snmpd inside the network namespace `netns` (through "ip netns exec") on port 161
    // of every address there, with the communities open to every source and `extra` lines.
    // Does not wait for it to answer (the namespace is not reachable from here).
    bool start_in_namespace(const std::string& netns, const std::string& extra, std::string* why);
    void stop();
    // Arguments given to snmpd before its listening addresses (for example "-I" with modules
    // to switch off); set before start.
    void set_extra_arguments(std::vector<std::string> arguments) {
        extra_arguments_ = std::move(arguments);
    }
    uint16_t port() const { return port_; }
    std::filesystem::path log_path() const { return dir_.path() / "snmpd.log"; }

  private:
    TempDir dir_;
    std::vector<std::string> extra_arguments_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// A sysObjectID under the documentation enterprise, used by the test configurations.
inline constexpr const char* kTestSysObjectId = "1.3.6.1.4.1.32473.1.1";

}  // namespace qztest
