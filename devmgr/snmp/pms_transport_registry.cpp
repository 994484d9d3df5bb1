/*
 * Turns packets into message bytes and back through whichever stream type is current. A call that
 * gets a PDU and a target wraps them in a temporary packet and hands it to the packet overload,
 * which asks the current stream type for a new encoder or decoder, sets it up, runs it once and
 * releases it. The list of stream types and the current one belong to the single registry of the
 * process, so selecting or registering a type changes the format used by later calls from all
 * sessions. A static initializer registers the BER type at load.
 */
#include "devmgr/snmp/pms_transport_registry.h"

#include <cstring>
#include <memory>

#include "devmgr/snmp/pms_status.h"

namespace {

class BerTransStream final : public IPmsTransStream {
  public:
    const char* name() const override { return PMS_BER_STREAM_NAME; }
    IPmsBerEncoder* create_encoder(int* err) override { return pms_create_ber_encoder(err); }
    IPmsBerDecoder* create_decoder(int* err) override { return pms_create_ber_decoder(err); }
};

// Lets unique_ptr end a packet with release() instead of delete, on the early returns too.
// unique_ptr does not call its deleter for null, so no null check is needed here.
struct PacketDeleter {
    void operator()(IPmsSnmpPacket* packet) const { packet->release(); }
};
using PacketPtr = std::unique_ptr<IPmsSnmpPacket, PacketDeleter>;

class PmsTransportRegistry final : public IPmsTransportRegistry {
  public:
    PmsTransportRegistry() : streams_(pms_create_list(nullptr, nullptr)) {}
    ~PmsTransportRegistry() {
        // Stream types are static objects: the list never releases them.
        if (streams_ != nullptr) streams_->release();
    }

    int select_stream(const char* name) override {
        if (name == nullptr || streams_ == nullptr) return PMS_E_ARG;
        IPmsListIterator* it = streams_->create_iterator(nullptr);
        if (it == nullptr) return PMS_E_MEMORY;
        int rc = PMS_E_ARG;
        for (void* item; (item = streams_->current(it)) != nullptr; streams_->next(it)) {
            auto* stream = static_cast<IPmsTransStream*>(item);
            if (std::strcmp(stream->name(), name) == 0) {
                // An unknown name never gets here, so it leaves the current stream type as it was.
                current_ = stream;
                rc = PMS_OK;
                break;
            }
        }
        // The loop breaks instead of returning on a match so that the iterator is released on both
        // outcomes.
        streams_->release_iterator(it);
        return rc;
    }
    const char* current_stream_name() const override {
        return current_ == nullptr ? nullptr : current_->name();
    }
    int encode(IPmsPdu* pdu, IPmsSnmpTarget* target, PmsRawPacket* raw, int* fitted) override {
        PacketPtr packet(pms_create_snmp_packet(nullptr));
        if (!packet) return PMS_E_MEMORY;
        packet->set_pdu(pdu);
        packet->set_target(target);
        int rc = encode(packet.get(), raw, fitted);
        // The packet only borrows the caller's PDU and target. Both are taken out again, after a
        // failed encode as well, before PacketPtr releases the packet at return; otherwise they
        // would go with it.
        packet->take_pdu();
        packet->take_target();
        return rc;
    }
    int encode(IPmsSnmpPacket* packet, PmsRawPacket* raw, int* fitted) override {
        if (current_ == nullptr) return PMS_E_EMPTY;
        if (packet == nullptr || raw == nullptr) return PMS_E_ARG;
        int rc = 0;
        IPmsBerEncoder* encoder = current_->create_encoder(&rc);
        if (encoder == nullptr) return rc;
        encoder->set_raw_packet(raw);
        rc = encoder->code_packet(packet);
        // Read whatever rc is, and before the encoder is released, so the caller learns the count
        // after a failed encode too. The earlier returns leave *fitted untouched.
        if (fitted != nullptr) *fitted = encoder->written_var_binds();
        encoder->release();
        return rc;
    }
    int decode(PmsRawPacket* raw, IPmsPdu* pdu, IPmsSnmpTarget* target, int target_kind) override {
        if (pdu == nullptr) return PMS_E_ARG;
        PacketPtr packet(pms_create_snmp_packet(nullptr));
        if (!packet) return PMS_E_MEMORY;
        packet->set_pdu(pdu);
        packet->set_target(target);
        int rc = decode(raw, packet.get(), target_kind);
        packet->take_pdu();
        if (target != nullptr) packet->take_target();  // a target made here goes with the packet
        return rc;
    }
    int decode(PmsRawPacket* raw, IPmsSnmpPacket* packet, int target_kind) override {
        return run_decoder(raw, packet, target_kind, false);
    }
    int peek_header(PmsRawPacket* raw, int* error_status, int* request_id,
                    int target_kind) override {
        if (current_ == nullptr) return PMS_E_EMPTY;
        if (raw == nullptr || error_status == nullptr || request_id == nullptr) return PMS_E_ARG;
        PacketPtr packet(pms_create_snmp_packet(nullptr));
        if (!packet) return PMS_E_MEMORY;
        // The header is decoded into a packet of this call's own, which is released at return, so
        // the two numbers are copied out first. On failure both outputs keep their old values.
        int rc = run_decoder(raw, packet.get(), target_kind, true);
        if (rc == PMS_OK) {
            *error_status = packet->get_pdu()->get_error_status();
            *request_id = packet->get_pdu()->get_request_id();
        }
        return rc;
    }
    int register_stream(IPmsTransStream* stream) override {
        if (stream == nullptr) return PMS_E_ARG;
        if (streams_ == nullptr) return PMS_E_MEMORY;
        // The stream becomes current only once the list has taken it, so a failure keeps the
        // previous choice. Only the pointer is kept: the stream must live as long as the registry
        // may use it.
        if (int rc = streams_->push_front(stream); rc != PMS_OK) return rc;
        current_ = stream;
        return PMS_OK;
    }

  private:
    // Common path of decode and peek_header. The decoder is made for one call, so no raw packet,
    // target kind or header flag carries over to the next message; all three are set before
    // code_packet runs.
    int run_decoder(PmsRawPacket* raw, IPmsSnmpPacket* packet, int target_kind, bool header_only) {
        if (current_ == nullptr) return PMS_E_EMPTY;
        if (raw == nullptr || packet == nullptr) return PMS_E_ARG;
        int rc = 0;
        IPmsBerDecoder* decoder = current_->create_decoder(&rc);
        if (decoder == nullptr) return rc;
        decoder->set_raw_packet(raw);
        decoder->set_target_kind(target_kind);
        decoder->set_header_only(header_only);
        rc = decoder->code_packet(packet);
        decoder->release();
        return rc;
    }

    IPmsList* streams_;
    IPmsTransStream* current_ = nullptr;
};

// Must stand before g_ber_registered: objects of one source file are initialized from top to
// bottom, and that initializer hands this object to the registry.
BerTransStream g_ber_stream;

// The BER stream type registers itself while the library loads, so it is always current.
[[maybe_unused]] const bool g_ber_registered =
    pmc_get_transport_registry()->register_stream(&g_ber_stream) == PMS_OK;

}  // namespace

// A function-local static is built on the first call, so registration during static initialization
// finds a finished registry, whatever the order of the source files.
IPmsTransportRegistry* pmc_get_transport_registry() {
    static PmsTransportRegistry registry;
    return &registry;
}
