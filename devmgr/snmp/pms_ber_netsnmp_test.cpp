// Cross-check of the golden messages against net-snmp: the same PDUs built with net-snmp's own
// encoder must give the same bytes. The library is loaded at run time, so the test binary does
// not link it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmgr/snmp/ber_test_vectors.h"
#include "devmgr/testing/net_snmp_content.h"

namespace {

struct NetSnmp {
    void* handle = nullptr;
    decltype(&::snmp_sess_init) sess_init = nullptr;
    decltype(&::snmp_pdu_create) pdu_create = nullptr;
    decltype(&::snmp_pdu_add_variable) add_variable = nullptr;
    decltype(&::snmp_build) build = nullptr;
    decltype(&::snmp_free_pdu) free_pdu = nullptr;
    decltype(&::netsnmp_ds_set_boolean) ds_set_boolean = nullptr;

    NetSnmp() {
        for (const char* name : {"libnetsnmp.so", "libnetsnmp.so.40"}) {
            if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        }
        if (handle == nullptr) return;
        bind(sess_init, "snmp_sess_init");
        bind(pdu_create, "snmp_pdu_create");
        bind(add_variable, "snmp_pdu_add_variable");
        bind(build, "snmp_build");
        bind(free_pdu, "snmp_free_pdu");
        bind(ds_set_boolean, "netsnmp_ds_set_boolean");
        // No configuration files of the user or the system may change what is built.
        if (ds_set_boolean != nullptr) {
            ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        }
    }
    // The library stays loaded: its global state (kept by net-snmp for the whole process) must
    // stay reachable.
    template <class F>
    void bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle, name));
    }
    bool ready() const {
        return sess_init && pdu_create && add_variable && build && free_pdu && ds_set_boolean;
    }
};

std::vector<oid> oid_of(const char* text) {
    const net_snmp_content::OidParts parts(text);
    return {parts.parts, parts.parts + parts.length};
}

// Adds one binding of a row to a net-snmp PDU, taking the value from our own value object.
void add_binding(NetSnmp& lib, netsnmp_pdu* pdu, const ber_vectors::Binding& b) {
    const net_snmp_content::OidParts name(b.oid);
    IPmsValue* value = ber_vectors::make_value(b);
    const net_snmp_content::Content content(b.kind, *value);
    ASSERT_NE(lib.add_variable(pdu, name.parts, name.length, static_cast<u_char>(b.kind),
                               content.data, content.size),
              nullptr);
    value->release();
}

std::string build_with_net_snmp(NetSnmp& lib, const ber_vectors::Row& row) {
    netsnmp_session session;
    lib.sess_init(&session);
    session.version = row.version;
    // net-snmp builds a Report only in SNMPv3 messages: a v1/v2c Report is built as a Response
    // and its PDU tag put back afterwards.
    bool report = row.pdu_kind == PMS_PDU_REPORT;
    netsnmp_pdu* pdu = lib.pdu_create(0xA0 + (report ? PMS_PDU_RESPONSE : row.pdu_kind));
    pdu->version = row.version;
    pdu->reqid = row.request_id;
    pdu->errstat = row.error_status;
    pdu->errindex = row.error_index;
    pdu->community = static_cast<u_char*>(malloc(std::strlen(row.community) + 1));
    std::memcpy(pdu->community, row.community, std::strlen(row.community) + 1);
    pdu->community_len = std::strlen(row.community);
    if (row.trap_oid != nullptr) {
        // net-snmp describes a v1 trap by enterprise, generic and specific numbers.
        std::vector<oid> trap = oid_of(row.trap_oid);
        uint32_t last = static_cast<uint32_t>(trap.back());
        trap.resize(trap.size() - 2);
        static const oid kSnmpTraps[] = {1, 3, 6, 1, 6, 3, 1, 1, 5};
        bool generic = trap.size() == 9 && std::equal(trap.begin(), trap.end(), kSnmpTraps);
        pdu->trap_type = generic ? static_cast<long>(last) - 1 : 6;
        pdu->specific_type = generic ? 0 : last;
        pdu->enterprise = static_cast<oid*>(malloc(trap.size() * sizeof(oid)));
        std::memcpy(pdu->enterprise, trap.data(), trap.size() * sizeof(oid));
        pdu->enterprise_length = trap.size();
        pdu->time = row.time_stamp;
    }
    for (const ber_vectors::Binding& b : row.bindings) add_binding(lib, pdu, b);
    size_t capacity = 4096;
    auto* buffer = static_cast<u_char*>(malloc(capacity));
    size_t offset = 0;
    int rc = lib.build(&buffer, &capacity, &offset, &session, pdu);
    // net-snmp builds backwards too: the message ends at the end of its buffer.
    u_char* message = buffer + capacity - offset;
    if (rc == 0 && report) {
        // Outer header, version (3 bytes), community header and text, then the PDU tag.
        size_t at = (message[1] < 0x80 ? 2 : 2 + (message[1] & 0x7F)) + 3 + 2 + pdu->community_len;
        if (at < offset && message[at] == 0xA2) message[at] = 0xA8;
    }
    std::string hex = rc == 0 ? ber_vectors::to_hex(message, offset) : "";
    free(buffer);
    lib.free_pdu(pdu);
    return hex;
}

TEST(BerNetSnmpCrossCheck, GoldenMessagesAreWhatNetSnmpBuilds) {
    NetSnmp lib;
    ASSERT_TRUE(lib.ready()) << "libnetsnmp (package libsnmp-dev) is needed: " << dlerror();
    for (const ber_vectors::Row& row : ber_vectors::golden_rows()) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> golden = ber_vectors::from_hex(row.hex);
        EXPECT_EQ(build_with_net_snmp(lib, row), ber_vectors::to_hex(golden.data(), golden.size()));
    }
}

}  // namespace
