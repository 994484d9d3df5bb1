// The device family and the SNMP ports.
#include "devmgr/api/dmq_family.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "devmgr/api/dmq_seams.h"
#include "devmgr/snmp/pms_address.h"

// Supplies the finder's model table, a subtree test for dotted OIDs and the port for a protocol
// number. The functions are independent and keep no changing state: the table is static, so its
// pointer stays valid, and the port is worked out from the environment at each call.
const DMQModelEntry* dmq_model_table() {
    static const DMQModelEntry table[] = {
        {DMQ_FAMILY_OID_PREFIX, DMQ_FAMILY_MODEL_NAME},
        {nullptr, nullptr},
    };
    return table;
}

bool dmq_oid_in_subtree(std::string_view oid, std::string_view prefix) {
    if (oid.substr(0, prefix.size()) != prefix || oid.size() < prefix.size()) return false;
    // The dot keeps numbers whole: under a prefix ending in 8.1, 8.1.5 matches but 8.10 does not.
    return oid.size() == prefix.size() || oid[prefix.size()] == '.';
}

uint16_t dmq_snmp_port(int protocol) {
    if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return 36879;
    if (protocol != IPmcNetworkAddress::PROTOCOL_IPV4 &&
        protocol != IPmcNetworkAddress::PROTOCOL_IPV6)
        return 0;
    if (const char* text = std::getenv(DMQ_SNMP_PORT_VARIABLE)) {
        unsigned port = 0;
        const char* end = text + std::strlen(text);
        auto [p, ec] = std::from_chars(text, end, port);
        // The whole text must be a number from 1 to 65535; "161x", "0" and "65536" fall through to
        // 161.
        if (ec == std::errc() && p == end && port > 0 && port <= 65535)
            return static_cast<uint16_t>(port);
    }
    return 161;
}
