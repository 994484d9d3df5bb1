// The BER decoder. Every tag, length and content is checked against the bytes that remain in
// the enclosing element before it is read, so no input can make it read outside the message;
// malformed input gives -250.
#include <cstring>
#include <new>
#include <string>

#include "devmgr/snmp/log.h"
#include "devmgr/snmp/pms_ber.h"
#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_status.h"

namespace {

// Reads one message: the cursor never passes end_, which each enclosing element narrows.
class PmsBerReader {
  public:
    void reset(const uint8_t* data, size_t size) {
        data_ = data;
        pos_ = 0;
        end_ = size;
    }
    size_t pos() const { return pos_; }
    size_t end() const { return end_; }
    size_t left() const { return end_ - pos_; }
    void set_end(size_t end) { end_ = end; }
    bool at_end() const { return pos_ >= end_; }

    bool peek_tag(uint8_t* tag) const {
        if (pos_ >= end_) return false;
        *tag = data_[pos_];
        return true;
    }
    // A tag and a definite length of at most four bytes; with `bounded` the content must lie
    // within the readable part.
    bool read_header(uint8_t* tag, size_t* length, bool bounded = true) {
        if (left() < 2) return false;
        *tag = data_[pos_++];
        uint8_t first = data_[pos_++];
        if (first < 0x80) {
            *length = first;
        } else {
            size_t count = first & 0x7F;
            // 0x80 is the indefinite form, which SNMP does not allow; more than four length
            // bytes cannot describe a datagram.
            if (count == 0 || count > 4 || count > left()) return false;
            uint32_t n = 0;
            for (size_t i = 0; i < count; ++i) n = (n << 8) | data_[pos_++];
            *length = n;
        }
        return !bounded || *length <= left();
    }
    bool expect(uint8_t want, size_t* length) {
        uint8_t tag = 0;
        return read_header(&tag, length) && tag == want;
    }
    const uint8_t* take(size_t n) {
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

  private:
    const uint8_t* data_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
};

// Drops the redundant leading sign bytes of a two's-complement integer.
void strip_sign_bytes(const uint8_t*& p, size_t& n) {
    while (n > 1 &&
           ((p[0] == 0x00 && (p[1] & 0x80) == 0) || (p[0] == 0xFF && (p[1] & 0x80) != 0))) {
        ++p;
        --n;
    }
}

// Sign-extends up to eight content bytes.
uint64_t fold(const uint8_t* p, size_t n) {
    uint64_t v = n > 0 && (p[0] & 0x80) != 0 ? ~uint64_t{0} : 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

int kind_of_value_tag(uint8_t tag) {
    switch (tag) {
        case 0x02:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x44:
        case 0x46:
        case 0x80:
        case 0x81:
        case 0x82:
            return tag;
        default:
            return -1;
    }
}

int kind_of_pdu_tag(uint8_t tag) {
    switch (tag) {
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA3:
        case 0xA4:
        case 0xA5:
        case 0xA6:
        case 0xA8:
            return tag - 0xA0;
        case 0xA7:  // SNMPv2-Trap
            return PMS_PDU_TRAP;
        default:
            return PMS_PDU_UNSET;
    }
}

IPmcLogSession* log_session() {
    return pmc_snmp_log().session();
}

int fail(const char* text) {
    log_session()->log(PMC_LOG_ERROR, "%s", text);
    return PMS_E_DECODE;
}

class PmsBerDecoder final : public IPmsBerDecoder, public pms_detail::Pooled<PmsBerDecoder> {
  public:
    void destroy() override { delete this; }
    void release() override { delete this; }
    void set_raw_packet(PmsRawPacket* raw) override { raw_ = raw; }
    void set_target_kind(int kind) override { target_kind_ = kind; }
    void set_header_only(bool header_only) override { header_only_ = header_only; }

    int code_packet(IPmsSnmpPacket* packet) override {
        if (packet == nullptr || raw_ == nullptr) return PMS_E_ARG;
        std::span<const uint8_t> message = raw_->message();
        if (message.data() == nullptr) return PMS_E_DECODE;
        reader_.reset(message.data(), message.size());
        uint8_t tag = 0;
        size_t length = 0;
        if (!reader_.read_header(&tag, &length, false) || tag != 0x30) return PMS_E_DECODE;
        size_t total = reader_.pos() + length;
        if (length > reader_.left()) {
            return fail("decode error: lack of received packet. can't go on decoding any more.");
        }
        if (total < message.size()) {
            log_session()->log(PMC_LOG_INFO, "received packet is redundancy. be cut down.");
            reader_.set_end(total);
        }
        if (packet->get_target() == nullptr) {
            if (target_kind_ == -1) {
                log_session()->log(PMC_LOG_ERROR, "decode error: unknown translate type.");
                return PMS_E_ARG;
            }
            int rc = 0;
            IPmsSnmpTarget* target = pms_create_community_target_for_version(target_kind_, &rc);
            if (target == nullptr) return rc;
            packet->set_target(target);
        }
        if (packet->get_pdu() == nullptr) {
            int rc = 0;
            IPmsPdu* pdu = pms_create_pdu(&rc);
            if (pdu == nullptr) return rc;
            packet->set_pdu(pdu);
        }
        if (int rc = packet->get_target()->accept(this); rc != PMS_OK) return rc;
        return code_pdu(packet->get_pdu());
    }

    int code_pdu(IPmsPdu* pdu) override {
        uint8_t tag = 0;
        if (!reader_.peek_tag(&tag)) return fail("decode error: unknown pdu type.");
        int kind = kind_of_pdu_tag(tag);
        pdu->set_kind(kind);
        if (kind == PMS_PDU_UNSET) return fail("decode error: unknown pdu type.");
        size_t length = 0;
        if (!reader_.read_header(&tag, &length) || length != reader_.left()) {
            return fail("decode error: pdu length is wrong.");
        }
        int rc;
        if (kind != PMS_PDU_TRAP) {
            rc = code_pdu_header(pdu);
        } else if (version_ == PMS_SNMP_V1) {
            rc = code_v1_trap_header(pdu);
        } else {
            rc = code_v2_trap_header(pdu);
        }
        if (rc != PMS_OK || header_only_) return rc;
        if (pdu->get_var_bind_list() == nullptr) {
            IPmsVarBindList* list = pms_create_var_bind_list(&rc);
            if (list == nullptr) return rc;
            pdu->set_var_bind_list(list);
        }
        if ((rc = code_var_bind_list(pdu->get_var_bind_list())) != PMS_OK) return rc;
        if (kind != PMS_PDU_TRAP && pdu->get_error_status() != 0) {
            // An error answer: every binding carries a non-zero status, also when the error
            // index names none of them.
            pdu->get_var_bind_list()->mark_error(pdu->get_error_status(), pdu->get_error_index());
        } else if (!all_new_) {
            // New bindings start at status 0; bindings the list held may carry another.
            pdu->get_var_bind_list()->set_status_all(0);
        }
        return PMS_OK;
    }

    int code_var_bind_list(IPmsVarBindList* list) override {
        size_t length = 0;
        if (!reader_.expect(0x30, &length) || length != reader_.left()) {
            return fail("decode error: length of var bind list is wrong.");
        }
        int used = 0;
        // Bindings past those the list held are new: no need to ask the list for them.
        const int held = list->count();
        all_new_ = held == 0;
        while (!reader_.at_end()) {
            IPmsVarBind* binding = used < held ? list->get(used) : nullptr;
            bool released_before = false;
            if (binding == nullptr) {
                int rc = 0;
                binding = pms_detail::take_released_var_bind();
                released_before = binding != nullptr;
                if (binding == nullptr && (binding = pms_create_var_bind(&rc)) == nullptr) {
                    return rc;
                }
                if ((rc = list->push_back(binding)) != PMS_OK) return rc;
            }
            ++used;
            if (int rc = read_var_bind(binding, released_before); rc != PMS_OK) return rc;
        }
        while (list->count() > used) list->remove_at(list->count() - 1, nullptr);
        return PMS_OK;
    }

    int code_var_bind(IPmsVarBind* binding) override { return read_var_bind(binding, false); }

    // With `released_before` the binding's objects held another answer: they are read anew,
    // never taken as already holding what the message says.
    int read_var_bind(IPmsVarBind* binding, bool released_before) {
        size_t length = 0;
        if (!reader_.expect(0x30, &length))
            return fail("decode error: length of var bind is wrong.");
        size_t outer_end = reader_.end();
        size_t end = reader_.pos() + length;
        reader_.set_end(end);
        int rc = decode_binding(binding, released_before);
        reader_.set_end(outer_end);
        if (rc != PMS_OK) return rc;
        if (reader_.pos() != end) return fail("decode error: length of var bind is wrong.");
        return PMS_OK;
    }

    int code_pdu_header(IPmsPdu* pdu) override {
        int32_t value = 0;
        if (int rc = read_integer(&value); rc != PMS_OK) return rc;
        pdu->set_request_id(value);
        if (int rc = read_integer(&value); rc != PMS_OK) return rc;
        if (value < 0 || value > PMS_BER_MAX_ERROR_STATUS) {
            return fail("decode error: error_status's value is wrong.");
        }
        pdu->set_error_status(value);
        if (int rc = read_integer(&value); rc != PMS_OK) return rc;
        pdu->set_error_index(value);
        return PMS_OK;
    }

    int code_v1_trap_header(IPmsPdu* pdu) override {
        int rc = PMS_OK;
        IPmsOid* trap = pdu->get_trap_oid();
        if (trap == nullptr) {
            if ((trap = pms_create_oid(&rc)) == nullptr) return rc;
            pdu->set_trap_oid(trap);
        }
        if ((rc = read_oid(trap)) != PMS_OK) return rc;
        size_t length = 0;
        if (!reader_.expect(PMS_IP_ADDRESS, &length) || length != 4) return PMS_E_DECODE;
        reader_.take(length);  // agent-addr is not kept
        int32_t generic = 0;
        int32_t specific = 0;
        if ((rc = read_integer(&generic)) != PMS_OK || (rc = read_integer(&specific)) != PMS_OK) {
            return rc;
        }
        if (generic == 6) {
            // An enterprise-specific number is a sub-identifier of the trap OID.
            if (specific < 0) return PMS_E_DECODE;
            if ((rc = trap->append_sub_id(0)) == PMS_OK) {
                rc = trap->append_sub_id(static_cast<uint32_t>(specific));
            }
        } else if (generic >= 0 && generic < 6) {
            if ((rc = trap->from_string(PMS_SNMP_TRAPS_PREFIX)) == PMS_OK &&
                (rc = trap->append_sub_id(0)) == PMS_OK) {
                rc = trap->append_sub_id(static_cast<uint32_t>(generic + 1));
            }
        } else {
            return fail("decode error: generic trap No. > 6. ");
        }
        if (rc != PMS_OK) return rc;
        IPmsValue* stamp = pdu->get_time_stamp();
        if (stamp == nullptr) {
            if ((stamp = pms_create_value(PMS_TIME_TICKS, &rc)) == nullptr) return rc;
            pdu->set_time_stamp(stamp);
        }
        return stamp->accept(this);
    }

    int code_v2_trap_header(IPmsPdu*) override { return PMS_E_NOT_AVAILABLE; }

    int visit_community_target(IPmsCommunityTarget* target) override {
        int32_t version = 0;
        if (int rc = read_integer(&version); rc != PMS_OK) return rc;
        if (version != PMS_SNMP_V1 && version != PMS_SNMP_V2C) {
            return fail("decode error: unsupported snmp version.");
        }
        version_ = version;
        target->set_version(version);
        size_t length = 0;
        if (!reader_.expect(PMS_OCTET_STRING, &length)) return PMS_E_DECODE;
        const uint8_t* bytes = reader_.take(length);
        char* text = scratch_;
        if (length + 1 > sizeof scratch_) {
            try {
                large_.assign(reinterpret_cast<const char*>(bytes), length);
            } catch (const std::bad_alloc&) {
                return PMS_E_MEMORY;
            }
            return target->set_community(large_.c_str());
        }
        if (length > 0) std::memcpy(text, bytes, length);
        text[length] = '\0';
        return target->set_community(text);
    }
    int visit_usm_target(IPmsUsmTarget*) override { return PMS_E_NOT_AVAILABLE; }

    int visit_oid(IPmsOid* value) override { return read_oid(value); }
    int visit_octet_string(IPmsValue* value) override { return read_raw(value); }
    int visit_integer(IPmsValue* value) override {
        int32_t v = 0;
        int rc = read_integer(&v);
        return rc == PMS_OK ? value->set_int32(v) : rc;
    }
    int visit_null(IPmsValue* value) override { return read_empty(value); }
    int visit_counter32(IPmsValue* value) override { return read_unsigned32(value); }
    int visit_gauge32(IPmsValue* value) override { return read_unsigned32(value); }
    int visit_time_ticks(IPmsValue* value) override { return read_unsigned32(value); }
    int visit_counter64(IPmsValue* value) override {
        size_t length = 0;
        if (!reader_.expect(PMS_COUNTER64, &length)) {
            return fail("decode error: counter64 format is wrong.");
        }
        // Unsigned: the last four bytes are the low half, the bytes before them the high half;
        // no sign is extended. Leading zero bytes carry nothing; what remains must fit 64 bits.
        const uint8_t* p = reader_.take(length);
        while (length > 0 && p[0] == 0) {
            ++p;
            --length;
        }
        if (length > 8) return fail("decode error: counter64 format is wrong.");
        const size_t low_bytes = length < 4 ? length : 4;
        const size_t high_bytes = length - low_bytes;
        uint32_t high = 0;
        uint32_t low = 0;
        for (size_t i = 0; i < high_bytes; ++i) high = (high << 8) | p[i];
        for (size_t i = high_bytes; i < length; ++i) low = (low << 8) | p[i];
        value->set_high(high);
        value->set_low(low);
        return PMS_OK;
    }
    int visit_ip_address(IPmsValue* value) override { return read_raw(value); }
    int visit_ipv6_address(IPmsValue*) override { return PMS_E_DECODE; }
    int visit_udp_address(IPmsValue*) override { return PMS_E_DECODE; }
    int visit_ipx_address(IPmsValue*) override { return PMS_E_DECODE; }
    int visit_exception(IPmsValue* value) override { return read_empty(value); }

  private:
    int decode_binding(IPmsVarBind* binding, bool released_before) {
        int rc = PMS_OK;
        IPmsOid* name = binding->get_oid();
        if (name == nullptr) {
            if ((name = pms_create_oid(&rc)) == nullptr) return rc;
            binding->set_oid(name);
        } else if (released_before) {
            name->clear();
        }
        if ((rc = read_oid(name)) != PMS_OK) return rc;
        uint8_t tag = 0;
        int kind = reader_.peek_tag(&tag) ? kind_of_value_tag(tag) : -1;
        if (kind < 0) return fail("decode error: unknown asn type.");
        IPmsValue* value = binding->get_value();
        if (value == nullptr || value->get_kind() != kind) {
            if ((value = pms_create_value(kind, &rc)) == nullptr) return rc;
            binding->set_value(value);
        } else if (released_before && kind == PMS_OBJECT_ID) {
            value->as_oid()->clear();
        }
        return value->accept(this);
    }

    // INTEGER content of any length whose value fits 32 bits (redundant sign bytes allowed);
    // a five-byte content must begin with 0x00.
    int read_integer(int32_t* out) {
        size_t length = 0;
        if (!reader_.expect(PMS_INTEGER, &length)) return PMS_E_DECODE;
        uint32_t v = 0;
        if (!fold32(reader_.take(length), length, &v)) return PMS_E_DECODE;
        *out = static_cast<int32_t>(v);
        return PMS_OK;
    }
    // The unsigned types are read as INTEGER and keep their 32-bit pattern: a leading zero
    // byte makes 2^31 and above five bytes long, and a shorter content with its top bit set is
    // taken as agents send it.
    int read_unsigned32(IPmsValue* value) {
        size_t length = 0;
        if (!reader_.expect(static_cast<uint8_t>(value->get_kind()), &length)) {
            return PMS_E_DECODE;
        }
        uint32_t v = 0;
        if (!fold32(reader_.take(length), length, &v)) return PMS_E_DECODE;
        return value->set_uint32(v);
    }
    // The 32-bit pattern of a two's-complement content; false for a five-byte content that does
    // not begin with 0x00 and for a value outside 32 bits.
    static bool fold32(const uint8_t* p, size_t n, uint32_t* out) {
        if (n == 5 && p[0] != 0x00) return false;
        strip_sign_bytes(p, n);
        if (n == 5 && p[0] == 0x00) {
            ++p;
            --n;
        }
        if (n > 4) return false;
        *out = static_cast<uint32_t>(fold(p, n));
        return true;
    }
    int read_raw(IPmsValue* value) {
        size_t length = 0;
        if (!reader_.expect(static_cast<uint8_t>(value->get_kind()), &length)) {
            return PMS_E_DECODE;
        }
        return value->set_data(reader_.take(length), static_cast<int>(length));
    }
    int read_empty(IPmsValue* value) {
        size_t length = 0;
        if (!reader_.expect(static_cast<uint8_t>(value->get_kind()), &length) || length != 0) {
            return PMS_E_DECODE;
        }
        return PMS_OK;
    }
    int read_oid(IPmsOid* oid) {
        size_t length = 0;
        if (!reader_.expect(PMS_OBJECT_ID, &length)) {
            oid->clear();
            return PMS_E_DECODE;
        }
        int rc = oid->decode_ber(reader_.take(length), static_cast<int>(length));
        return rc == PMS_E_DECODE ? fail("decode error. oid format is wrong.") : rc;
    }

    PmsRawPacket* raw_ = nullptr;
    PmsBerReader reader_;
    int version_ = PMS_VERSION_UNSET;
    int target_kind_ = -1;
    bool header_only_ = false;
    // Every binding of the list decoded last was made or taken new (status 0).
    bool all_new_ = false;
    // Text of an OID or a community; longer ones go to large_. Small enough that a decoder, made
    // for every message, comes from the allocator's fast bins.
    char scratch_[384];
    std::string large_;
};

}  // namespace

IPmsBerDecoder* pms_create_ber_decoder(int* err) {
    IPmsBerDecoder* decoder = new (std::nothrow) PmsBerDecoder;
    if (err != nullptr) *err = decoder == nullptr ? PMS_E_MEMORY : PMS_OK;
    return decoder;
}
