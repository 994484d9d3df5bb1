// Why an SNMPv3 device refused the tool, in net-snmp's own words. The device library reports
// every user-based security failure with one code; when it does, the tool asks the device once
// more itself, through net-snmp with the same settings, and shows what net-snmp makes of the
// answer ("Unknown user name", "authorizationError (access denied to that object)", ...).
#pragma once

#include <cstdint>
#include <string>

#include "devmgr/api/dmq_records.h"

namespace qzdevices {

struct V3Request {
    std::string address;  // numeric, IPv4 or IPv6
    bool ipv6 = false;
    uint16_t port = 161;
    DMQUsmInfo usm{};
    uint32_t timeout_ms = 1000;
    uint32_t retries = 1;
};

// net-snmp's text for what a GET of sysObjectID.0 meets: the error of the exchange (a report
// of the user-based security model, a time-out), or the error status of the answer. Empty when
// the answer carries no error.
std::string net_snmp_cause(const V3Request& request);

}  // namespace qzdevices
