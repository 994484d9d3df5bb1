// Our OIDs and values in the form net-snmp's snmp_pdu_add_variable takes them, for the test and
// the benchmark that build the same PDUs with net-snmp. Header-only because the benchmarks do
// not link the test support of this component.
#pragma once

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstddef>
#include <cstdlib>

#include "devmgr/snmp/pms_value.h"

namespace net_snmp_content {

// A dotted OID text as net-snmp sub-identifiers, in place so that building a PDU costs no
// allocation of ours. Parts beyond MAX_OID_LEN are dropped.
struct OidParts {
    oid parts[MAX_OID_LEN] = {};
    size_t length = 0;

    explicit OidParts(const char* text) {
        for (const char* p = text; *p != '\0' && length < MAX_OID_LEN;) {
            parts[length++] = std::strtoul(p, const_cast<char**>(&p), 10);
            if (*p == '.') ++p;
        }
    }
};

// The content of one of our values as snmp_pdu_add_variable wants it: `data` and `size` point
// into this object or into the value, so both must outlive the call. NULL and the exceptions
// have no content.
struct Content {
    long number = 0;
    u_long unsigned_number = 0;
    struct counter64 c64 = {};
    OidParts oid_value{""};
    const void* data = nullptr;
    size_t size = 0;

    Content(int kind, IPmsValue& value) {
        int length = 0;
        switch (kind) {
            case PMS_INTEGER:
                number = value.get_int32(nullptr);
                data = &number;
                size = sizeof number;
                break;
            case PMS_COUNTER32:
            case PMS_GAUGE32:
            case PMS_TIME_TICKS:
                unsigned_number = value.get_uint32(nullptr);
                data = &unsigned_number;
                size = sizeof unsigned_number;
                break;
            case PMS_COUNTER64:
                c64.high = value.get_high(nullptr);
                c64.low = value.get_low(nullptr);
                data = &c64;
                size = sizeof c64;
                break;
            case PMS_OBJECT_ID:
                oid_value = OidParts(value.as_oid()->text());
                data = oid_value.parts;
                size = oid_value.length * sizeof(oid);
                break;
            case PMS_OCTET_STRING:
            case PMS_OPAQUE:
            case PMS_IP_ADDRESS:
                data = value.get_data(&length, nullptr);
                size = static_cast<size_t>(length);
                break;
            default:
                break;
        }
    }
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
};

}  // namespace net_snmp_content
