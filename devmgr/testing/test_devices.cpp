// Test devices.
#include "devmgr/testing/test_devices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devmgr/api/dmq_seams.h"

namespace qztest {

// The file is looked up under QZ_SOURCE_DIR, so the source tree must still be there at run time. A
// file that cannot be opened gives an empty string, which start_test_device() reports as a missing
// configuration.
std::string test_device_config(TestDevice device) {
    const std::string dir = std::string(QZ_SOURCE_DIR) + "/devmgr/testing/devices/";
    std::ifstream in(
        dir + (device == TestDevice::PrinterFamily ? "printer_family.conf" : "other_family.conf"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> test_device_arguments() {
    // The leading minus makes snmpd start its modules except the listed ones. The adjacent
    // literals join into one comma-separated argument.
    return {"-I",
            "-hrh_storage,hrh_filesys,hrSWInstalledTable,hrSWRunTable,hr_system,hr_device,"
            "hr_other,hr_proc,hr_network,hr_print,hr_disk,hr_partition,swinst,swrun,"
            "hrSWRunPerfTable"};
}

bool start_test_device(SnmpdRunner& runner, TestDevice device, std::string* why,
                       const std::string& extra) {
    const std::string config = test_device_config(device);
    if (config.empty()) {
        if (why) *why = "test device configuration not found";
        return false;
    }
    // Replaces arguments set on the runner earlier, and must come before start(), which reads
    // them.
    runner.set_extra_arguments(test_device_arguments());
    return runner.start(config + "\n" + extra, why);
}

ScopedSnmpPort::ScopedSnmpPort(uint16_t port) {
    ::setenv(DMQ_SNMP_PORT_VARIABLE, std::to_string(port).c_str(), 1);
}

// Removes the variable instead of restoring an earlier value, so two of these must not overlap.
ScopedSnmpPort::~ScopedSnmpPort() {
    ::unsetenv(DMQ_SNMP_PORT_VARIABLE);
}

SilentUdpPort::SilentUdpPort() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // With port 0 the system chooses; getsockname reads the choice back. port_ stays 0 if either
    // call fails.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

SilentUdpPort::~SilentUdpPort() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qztest
