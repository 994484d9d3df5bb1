// Small builders of requests for the session tests: a PDU with OIDs and NULL values, and a
// community target for a loopback peer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_target.h"

namespace qztest {

struct PduRelease {
    void operator()(IPmsPdu* p) const {
        if (p) p->release();
    }
};
struct TargetRelease {
    void operator()(IPmsSnmpTarget* t) const {
        if (t) t->release();
    }
};
using PduHandle = std::unique_ptr<IPmsPdu, PduRelease>;
using TargetHandle = std::unique_ptr<IPmsSnmpTarget, TargetRelease>;

inline constexpr int kGetRequest = 0;
inline constexpr int kGetNextRequest = 1;
inline constexpr int kResponse = 2;
inline constexpr int kSetRequest = 3;

PduHandle make_pdu(int kind, const std::vector<std::string>& oids);
// A SET of OCTET STRING values.
PduHandle make_set_pdu(const std::vector<std::pair<std::string, std::string>>& values);
TargetHandle make_target(const char* host, uint16_t port, int timeout_ms, int retries,
                         const char* community = "public", int max_size = 1400, int version = 1);

// The OIDs and value texts of a PDU's bindings, in order.
std::vector<std::string> binding_oids(const IPmsPdu* pdu);
std::vector<std::string> binding_texts(const IPmsPdu* pdu);

}  // namespace qztest
