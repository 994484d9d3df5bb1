// Fuzz target of the BER decoder: any datagram is decoded (header peek, full decode, decode into
// the objects of an earlier answer); whatever decodes must encode again and decode to the same
// packet.
#include <cstdlib>
#include <cstring>

#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_transport_registry.h"

namespace {

// The datagram in a block of exactly its size, as the socket layer hands it over.
void attach_copy(PmsRawPacket& raw, const uint8_t* data, size_t size) {
    auto* block = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (size > 0) std::memcpy(block, data, size);
    raw.attach(block, static_cast<int>(size), PMS_RAW_OWNER_CRT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    PmsRawPacket raw;
    attach_copy(raw, data, size);

    int status = 0;
    int id = 0;
    registry->peek_header(&raw, &status, &id, PMS_TARGET_COMMUNITY);

    IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
    int rc = registry->decode(&raw, packet, PMS_TARGET_COMMUNITY);
    // Again into the same objects: the reuse path.
    registry->decode(&raw, packet, PMS_TARGET_COMMUNITY);
    if (rc == PMS_OK) {
        packet->get_target()->set_max_message_size(PMS_BER_MAX_MESSAGE_SIZE);
        PmsRawPacket encoded;
        if (registry->encode(packet, &encoded, nullptr) == PMS_OK) {
            IPmsSnmpPacket* again = pms_create_snmp_packet(nullptr);
            if (registry->decode(&encoded, again, PMS_TARGET_COMMUNITY) != PMS_OK ||
                !again->equals(packet)) {
                __builtin_trap();
            }
            again->release();
        }
    }
    packet->release();
    return 0;
}
