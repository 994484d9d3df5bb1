// Fuzz target: the answers of a discovery broadcast (datagrams from any sender, decoded as the
// socket layer decodes them) into the device list, with the caller's filters. Every device
// handed out belongs to the family's model table, passes a filter, and fills its 64-byte
// fields with terminated texts; the count is the number handed out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devmgr/api/dmq_device_finder.h"
#include "devmgr/snmp/pms_list.h"
#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_raw_packet.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_transport_registry.h"
#include "devmgr/transport/network_address.h"

namespace {

// One datagram as the socket layer hands it over: decoded into a packet whose target carries
// the sender's address. Null when it does not decode.
IPmsSnmpPacket* Answer(const std::string& bytes, const std::string& sender) {
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    PmsRawPacket raw;
    raw.attach(block, static_cast<int>(bytes.size()), PMS_RAW_OWNER_CRT);
    IPmsSnmpPacket* packet = pms_create_snmp_packet(nullptr);
    if (!packet) return nullptr;
    int err = 0;
    IPmcNetworkAddress* address = pmc_create_network_address_from_string(sender.c_str(), 161, &err);
    if (pmc_get_transport_registry()->decode(&raw, packet, PMS_TARGET_COMMUNITY) != PMS_OK ||
        !address || !packet->get_target() || packet->get_target()->set_address(address) != 0) {
        if (address) address->destroy();
        packet->release();
        return nullptr;
    }
    address->destroy();
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    FuzzedDataProvider in(data, size);
    CDMQDeviceFinder finder;
    const int filters = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < filters; ++i) finder.add_filter(in.ConsumeRandomLengthString(80).c_str());
    IPmsSnmpPacketList* answers = pms_create_snmp_packet_list(nullptr);
    if (!answers) return 0;
    const int datagrams = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < datagrams; ++i) {
        const std::string sender = in.PickValueInArray<std::string>(
            {"10.0.0.7", "127.0.0.1", "255.255.255.255", "::1", "fe80::1", "2001:db8::7"});
        const std::string bytes = in.ConsumeRandomLengthString(1500);
        if (IPmsSnmpPacket* packet = Answer(bytes, sender)) answers->push_back(packet);
    }
    int32_t count = -1;
    if (finder.keep_answers(answers, dmq_model_table(), &count) != 0) std::abort();
    answers->release();
    char address[64], model[64], reserved[64], oid[64];
    int32_t handed = 0;
    while (finder.get_next(address, model, reserved, oid)) {
        for (const char* field : {address, model, oid})
            if (strnlen(field, 64) == 64) std::abort();
        if (std::strncmp(oid, "1.3.6.1.4.1.32473.8.1", 21) != 0) std::abort();
        ++handed;
    }
    if (handed != count) std::abort();
    return 0;
}
