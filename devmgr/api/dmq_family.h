// The supported device family (its sysObjectID prefix and model name) and the SNMP ports of
// the library's requests.
#pragma once

#include <cstdint>
#include <string_view>

// sysObjectIDs of the family lie under this prefix (the prefix itself included).
inline constexpr const char* DMQ_FAMILY_OID_PREFIX = "1.3.6.1.4.1.32473.8.1";
inline constexpr const char* DMQ_FAMILY_MODEL_NAME = "Ombrel K4470";

// A row of the finder's model table; the table ends with a row whose model is null.
struct DMQModelEntry {
    const char* oid_prefix;
    const char* model_name;
};
const DMQModelEntry* dmq_model_table();

// Whether `oid` begins with `prefix` and ends there or continues with a dot.
bool dmq_oid_in_subtree(std::string_view oid, std::string_view prefix);

// The SNMP port for a protocol: 161 for IPv4 and IPv6, 36879 for IPX, 0 for anything else.
// A lab or test can move the IP port with the environment variable named in dmq_seams.h.
uint16_t dmq_snmp_port(int protocol);
