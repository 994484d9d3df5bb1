// The test devices of the device management library: snmpd configurations of a device of the
// supported printer family and of a foreign device (devmgr/testing/devices/), started on a
// loopback port, and the port setting that points the library at them.
#pragma once

#include <cstdint>
#include <string>

#include "devmgr/testing/snmpd_runner.h"

namespace qztest {

enum class TestDevice { PrinterFamily, OtherFamily };

// The configuration text of a device (read from the source tree).
std::string test_device_config(TestDevice device);
// Starts snmpd as that device, with its host-resources modules off so that only the
// configured values are served, plus `extra` lines. False with the reason when it cannot.
bool start_test_device(SnmpdRunner& runner, TestDevice device, std::string* why,
                       const std::string& extra = "");
// The same arguments for a device started by other means (namespaces).
std::vector<std::string> test_device_arguments();

// Sets the library's SNMP port for IPv4 and IPv6 for its lifetime.
class ScopedSnmpPort {
  public:
    explicit ScopedSnmpPort(uint16_t port);
    ~ScopedSnmpPort();
    ScopedSnmpPort(const ScopedSnmpPort&) = delete;
    ScopedSnmpPort& operator=(const ScopedSnmpPort&) = delete;
};

// A UDP port on 127.0.0.1 that is open but never answers: requests to it wait for their
// time-out (a closed port is reported at once by the port-unreachable answer instead).
class SilentUdpPort {
  public:
    SilentUdpPort();
    ~SilentUdpPort();
    SilentUdpPort(const SilentUdpPort&) = delete;
    SilentUdpPort& operator=(const SilentUdpPort&) = delete;
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace qztest
