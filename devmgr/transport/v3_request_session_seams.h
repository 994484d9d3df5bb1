// Test seams of the SNMPv3 session: which senders engine discovery takes for a probed address,
// and the conversions of net-snmp's answers (outside input) into the library's objects.
#pragma once

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstddef>
#include <vector>

#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_target.h"
#include "devmgr/snmp/pms_value.h"

// Whether an answer to an engine probe sent to `probed` (an IPv4 or IPv6 address text) from
// `sender` stands for an engine that may get the authenticated request.
bool pms_v3_probe_accepts(const char* probed, bool ipv6, const char* sender);

// One variable of a net-snmp answer as a library value (-10 for a type the library does not
// know).
int pms_v3_convert_value(const netsnmp_variable_list* v, IPmsValue** out);
// A net-snmp answer into the library's PDU (bindings, kind, request id, error fields) and
// user-based target (level, user, context, engine).
int pms_v3_convert_answer(const netsnmp_pdu* answer, IPmsPdu* pdu, IPmsSnmpTarget* target);

// One call of net-snmp's callback during an engine discovery.
struct PmsV3DiscoveryEvent {
    int operation;  // NETSNMP_CALLBACK_OP_*
    int request_id;
    netsnmp_pdu* answer;
};
// The engines an engine discovery of a probe sent to `probed` with `request_id` takes from
// the callback's events, in their order.
size_t pms_v3_engines_heard(const char* probed, bool ipv6, int request_id,
                            const std::vector<PmsV3DiscoveryEvent>& events);
