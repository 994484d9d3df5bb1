// Test and lab seam of the device management library: the environment variable that moves the
// SNMP port of IPv4 and IPv6 requests away from 161 (to reach an agent on a loopback port).
#pragma once

inline constexpr const char* DMQ_SNMP_PORT_VARIABLE = "QZ_DEVMGR_SNMP_PORT";
