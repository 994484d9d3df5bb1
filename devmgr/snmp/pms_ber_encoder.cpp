// The BER encoder. Everything is written backwards from the end of one block of the target's
// maximum message size, so each length is known when it is written and nothing is measured or
// copied twice. A write that does not fit sets the overflow flag; the message then gives -211.
#include <cstring>
#include <new>
#include <vector>

#include "devmgr/snmp/log.h"
#include "devmgr/snmp/pms_ber.h"
#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_status.h"

namespace {

// Fills a block from its end towards index 0. cursor_ is both the index of the first byte in use
// and the number of bytes still free, so room checks compare against it alone. Overflow is sticky:
// a write that does not fit is dropped whole and the cursor stays, so a later, shorter write may
// still land. After an overflow the block's content means nothing, and only reset() clears the
// flag.
class PmsBerWriter {
  public:
    void reset(uint8_t* block, int size) {
        block_ = block;
        cursor_ = size;
        overflow_ = false;
    }
    bool overflow() const { return overflow_; }
    int cursor() const { return cursor_; }
    const uint8_t* at_cursor() const { return block_ + cursor_; }

    void put_byte(uint8_t b) {
        if (cursor_ == 0) {
            overflow_ = true;
            return;
        }
        block_[--cursor_] = b;
    }
    void put_bytes(const uint8_t* data, int n) {
        // n must not be negative. With n == 0 data is never read, so it may be null.
        if (n > cursor_) {
            overflow_ = true;
            return;
        }
        cursor_ -= n;
        uint8_t* out = block_ + cursor_;
        // Names and most values are a few bytes: copied here rather than through a call.
        if (n > 32) {
            std::memcpy(out, data, static_cast<size_t>(n));
        } else if (n > 0) {
            pms_detail::copy_short(out, data, static_cast<size_t>(n));
        }
    }
    // Lengths below 128 take one byte. Longer ones are written low byte first, then the count
    // byte: 300 (0x012C) puts 2C, 01, 82 and reads 82 01 2C on the wire. The result counts the
    // bytes of the form, even if some did not fit.
    int put_length(uint32_t n) {
        if (n < 128) {
            put_byte(static_cast<uint8_t>(n));
            return 1;
        }
        int count = 0;
        do {
            put_byte(static_cast<uint8_t>(n));
            n >>= 8;
            ++count;
        } while (n != 0);
        put_byte(static_cast<uint8_t>(0x80 | count));
        return count + 1;
    }
    void put_sub_identifier(uint32_t v) {
        // Shortcut for the common one-byte case. With no room left it falls through to put_byte,
        // which sets the overflow flag.
        if (v < 0x80 && cursor_ > 0) {
            block_[--cursor_] = static_cast<uint8_t>(v);
            return;
        }
        // Base 128, lowest seven bits first. The last byte on the wire has a clear top bit and
        // those before it have it set: 300 puts 2C, then 82, and reads 82 2C.
        put_byte(static_cast<uint8_t>(v & 0x7F));
        for (v >>= 7; v != 0; v >>= 7) put_byte(static_cast<uint8_t>(0x80 | (v & 0x7F)));
    }
    // Closes an element whose content started (backwards) at `end`: length, then tag.
    void close(int end, uint8_t tag) {
        // The content length is the distance the cursor has moved since `end` was taken, so `end`
        // must be read before the first content byte is written. With end 100 and cursor 97 the
        // length 3 goes to index 96 and the tag to 95.
        put_length(static_cast<uint32_t>(end - cursor_));
        put_byte(tag);
    }
    void put_unsigned(uint64_t v, uint8_t tag) {
        int end = cursor_;
        uint8_t last;
        // The loop body runs at least once, so zero still gets one content byte.
        do {
            last = static_cast<uint8_t>(v);
            put_byte(last);
            v >>= 8;
        } while (v != 0);
        // `last` is now the most significant byte. If its top bit is set the content would read as
        // negative, so a zero byte goes in front: 200 becomes 00 C8. A 64-bit value can therefore
        // take nine bytes.
        if ((last & 0x80) != 0) put_byte(0);
        close(end, tag);
    }
    void put_signed(int32_t value, uint8_t tag) {
        int end = cursor_;
        int64_t v = value;
        while (true) {
            auto b = static_cast<uint8_t>(v & 0xFF);
            put_byte(b);
            v >>= 8;  // arithmetic shift keeps the sign
            // Stops once the remaining bits are pure sign and the byte just written shows the same
            // sign. 128 writes 80, then still needs 00; -129 writes 7F, then still needs FF; -1
            // ends after a single FF.
            if ((v == 0 && (b & 0x80) == 0) || (v == -1 && (b & 0x80) != 0)) break;
        }
        close(end, tag);
    }

  private:
    uint8_t* block_ = nullptr;
    int cursor_ = 0;
    bool overflow_ = false;
};

// The components of a dotted OID text; false when the text is not a valid OID or a component
// does not fit 32 bits.
bool parse_oid_text(const char* p, int length, std::vector<uint32_t>* out) {
    // An empty text gives true with no components, so the caller has to check the count.
    out->clear();
    const char* end = p + length;
    while (p < end) {
        if (*p < '0' || *p > '9') return false;
        // A zero may only stand alone: "0" and "0.5" pass, "05" does not.
        if (*p == '0' && p + 1 < end && p[1] != '.') return false;
        uint64_t v = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + static_cast<uint64_t>(*p - '0');
            // Checked after each digit, so v cannot wrap however long the digit run is.
            if (v > 0xFFFFFFFFu) return false;
        }
        out->push_back(static_cast<uint32_t>(v));
        if (p < end) {
            // Only a dot may follow the digits, and a dot may not end the text. An empty
            // component, as in "1..3", fails on the next round's digit check.
            if (*p != '.' || p + 1 == end) return false;
            ++p;
        }
    }
    return true;
}

// Reads the decimal component in [begin, end): digits only, no leading zero, at most 2^32 - 1.
bool component_value(const char* begin, const char* end, uint32_t* out) {
    size_t n = static_cast<size_t>(end - begin);
    // Ten digits at most keep v far below the 64-bit limit, so one range check after the loop is
    // enough.
    if (n == 0 || n > 10 || (n > 1 && *begin == '0')) return false;
    uint64_t v = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Each part is coded in reverse of its wire order: bindings before the PDU header, the PDU before
// community and version, a value before its name. Swapping two calls swaps the fields in the
// message. The put and visit helpers return PMS_OK even when a write did not fit; the code_
// methods that close an element turn the flag into PMS_E_TOO_BIG.
class PmsBerEncoder final : public IPmsBerEncoder, public pms_detail::Pooled<PmsBerEncoder> {
  public:
    void destroy() override { delete this; }
    void release() override { delete this; }
    void set_raw_packet(PmsRawPacket* raw) override { raw_ = raw; }
    int written_var_binds() const override { return written_; }

    int code_packet(IPmsSnmpPacket* packet) override {
        if (packet == nullptr || raw_ == nullptr || packet->get_target() == nullptr ||
            packet->get_pdu() == nullptr) {
            return PMS_E_ARG;
        }
        IPmsSnmpTarget* target = packet->get_target();
        // Read before the PDU is coded, because code_pdu picks the trap header by version,
        // although the version field itself is written last.
        version_ = target->get_version();
        int size = target->get_max_message_size();
        if (size < 0 || size > PMS_BER_MAX_MESSAGE_SIZE) return PMS_E_ARG;
        if (!raw_->allocate(size)) return PMS_E_MEMORY;
        writer_.reset(raw_->block(), size);
        int end = writer_.cursor();
        if (int rc = code_pdu(packet->get_pdu()); rc != PMS_OK) return rc;
        if (int rc = target->accept(this); rc != PMS_OK) return rc;
        writer_.close(end, 0x30);
        // The community and version are written without an overflow check of their own, so this
        // one covers them. The mark, the index where the message starts, is set only for a
        // complete message.
        if (writer_.overflow()) return PMS_E_TOO_BIG;
        raw_->set_mark(writer_.cursor());
        return PMS_OK;
    }

    int code_pdu(IPmsPdu* pdu) override {
        int kind = pdu->get_kind();
        // The kind is added to 0xA0 to form the tag, so it must lie in the tag range. 7 would give
        // 0xA7, the SNMPv2-Trap tag, which is refused here; the decoder reports that tag as
        // PMS_PDU_TRAP.
        if (kind < PMS_PDU_GET || kind > PMS_PDU_REPORT || kind == 7) return PMS_E_ARG;
        // A PDU without a list is given an empty one, which it keeps after encoding; on the wire
        // that is 30 00.
        if (pdu->get_var_bind_list() == nullptr) {
            int rc = 0;
            IPmsVarBindList* list = pms_create_var_bind_list(&rc);
            if (list == nullptr) return rc;
            pdu->set_var_bind_list(list);
        }
        int end = writer_.cursor();
        if (int rc = code_var_bind_list(pdu->get_var_bind_list()); rc != PMS_OK) return rc;
        int rc;
        if (kind != PMS_PDU_TRAP) {
            rc = code_pdu_header(pdu);
        } else if (version_ == PMS_SNMP_V1) {
            rc = code_v1_trap_header(pdu);
        } else {
            rc = code_v2_trap_header(pdu);
        }
        if (rc != PMS_OK) return rc;
        writer_.close(end, static_cast<uint8_t>(0xA0 + kind));
        return writer_.overflow() ? PMS_E_TOO_BIG : PMS_OK;
    }

    int code_var_bind_list(IPmsVarBindList* list) override {
        int end = writer_.cursor();
        for (int i = list->count() - 1; i >= 0; --i) {
            if (int rc = code_var_bind(list->get(i)); rc != PMS_OK) return rc;
            // Reached only when the binding fitted. The count can equal the whole list and the
            // message still be too big, when the list or PDU header or the community no longer
            // fits.
            ++written_;
        }
        writer_.close(end, 0x30);
        return writer_.overflow() ? PMS_E_TOO_BIG : PMS_OK;
    }

    int code_var_bind(IPmsVarBind* binding) override {
        IPmsOid* name = binding == nullptr ? nullptr : binding->get_oid();
        if (name == nullptr) return PMS_E_ARG;
        int end = writer_.cursor();
        IPmsValue* value = binding->get_value();
        // A binding without a value is sent as NULL (05 00); visit_null ignores its argument, so
        // null may be passed.
        int rc = value == nullptr ? visit_null(nullptr) : value->accept(this);
        if (rc != PMS_OK) return rc;
        if ((rc = put_oid(name)) != PMS_OK) return rc;
        writer_.close(end, 0x30);
        return writer_.overflow() ? PMS_E_TOO_BIG : PMS_OK;
    }

    int code_pdu_header(IPmsPdu* pdu) override {
        // On the wire this reads request-id, error-status, error-index.
        writer_.put_signed(pdu->get_error_index(), 0x02);
        writer_.put_signed(pdu->get_error_status(), 0x02);
        writer_.put_signed(pdu->get_request_id(), 0x02);
        return PMS_OK;
    }

    int code_v1_trap_header(IPmsPdu* pdu) override {
        IPmsOid* trap = pdu->get_trap_oid();
        IPmsValue* stamp = pdu->get_time_stamp();
        if (trap == nullptr || stamp == nullptr) return PMS_E_ARG;
        // The trap OID must have the form P.0.n. For an enterprise trap P.0.5 the header carries
        // enterprise P, generic 6 and specific 5, from which the decoder's code_v1_trap_header
        // rebuilds P.0.5.
        if (!parse_oid_text(trap->text(), trap->text_length(), &components_) ||
            components_.size() < 2 || components_[components_.size() - 2] != 0) {
            return PMS_E_ARG;
        }
        uint32_t n = components_.back();
        components_.resize(components_.size() - 2);  // the enterprise P
        int32_t generic = 6;
        int32_t specific = 0;
        if (is_snmp_traps_prefix(components_)) {
            // The generic traps are numbered from 1 in the trap OID.
            if (n < 1 || n > 6) return PMS_E_ARG;
            generic = static_cast<int32_t>(n - 1);
        } else {
            // specific-trap is a signed 32-bit INTEGER; a larger n would turn negative, which the
            // decoder rejects.
            if (n > 0x7FFFFFFFu) return PMS_E_ARG;
            specific = static_cast<int32_t>(n);
        }
        // Last field first: the wire order is enterprise, agent address, generic, specific, time
        // stamp. The tag is TimeTicks whatever kind the stamp object has.
        writer_.put_unsigned(stamp->get_uint32(nullptr), PMS_TIME_TICKS);
        writer_.put_signed(specific, 0x02);
        writer_.put_signed(generic, 0x02);
        static constexpr uint8_t kNoAgentAddress[4] = {0, 0, 0, 0};
        int end = writer_.cursor();
        writer_.put_bytes(kNoAgentAddress, 4);
        writer_.close(end, PMS_IP_ADDRESS);
        return put_components();
    }

    int code_v2_trap_header(IPmsPdu*) override { return PMS_E_NOT_AVAILABLE; }

    // IPmsTargetVisitor: the community, then the version, so the version comes first on the wire.
    int visit_community_target(IPmsCommunityTarget* target) override {
        // Checked only now, after the PDU has been written, so an unsupported version fails late,
        // but before the mark is set.
        if (version_ != PMS_SNMP_V1 && version_ != PMS_SNMP_V2C) return PMS_E_ARG;
        const char* community = target->get_community();
        int end = writer_.cursor();
        // No community text gives an empty OCTET STRING rather than an error.
        if (community != nullptr) {
            writer_.put_bytes(reinterpret_cast<const uint8_t*>(community),
                              static_cast<int>(std::strlen(community)));
        }
        writer_.close(end, PMS_OCTET_STRING);
        writer_.put_signed(version_, 0x02);
        return PMS_OK;
    }
    int visit_usm_target(IPmsUsmTarget*) override { return PMS_E_NOT_AVAILABLE; }

    // IPmsValueVisitor
    int visit_oid(IPmsOid* value) override { return put_oid(value); }
    int visit_octet_string(IPmsValue* value) override { return put_raw(value); }
    int visit_integer(IPmsValue* value) override {
        writer_.put_signed(value->get_int32(nullptr), PMS_INTEGER);
        return PMS_OK;
    }
    int visit_null(IPmsValue*) override { return put_empty(PMS_NULL); }
    int visit_counter32(IPmsValue* value) override { return put_unsigned32(value); }
    int visit_gauge32(IPmsValue* value) override { return put_unsigned32(value); }
    int visit_time_ticks(IPmsValue* value) override { return put_unsigned32(value); }
    int visit_counter64(IPmsValue* value) override {
        // The high half is widened before the shift; shifting it as a 32-bit value by 32 would be
        // undefined. put_unsigned then drops leading zero bytes, so high 0 and low 5 take one
        // content byte.
        uint64_t v = (uint64_t{value->get_high(nullptr)} << 32) | value->get_low(nullptr);
        writer_.put_unsigned(v, PMS_COUNTER64);
        return PMS_OK;
    }
    int visit_ip_address(IPmsValue* value) override { return put_raw(value); }
    int visit_ipv6_address(IPmsValue* value) override { return put_raw(value); }
    int visit_udp_address(IPmsValue*) override { return PMS_E_NOT_AVAILABLE; }
    int visit_ipx_address(IPmsValue*) override { return PMS_E_NOT_AVAILABLE; }
    int visit_exception(IPmsValue* value) override {
        // An exception's kind is its tag (0x80 to 0x82), and it has no content.
        return put_empty(static_cast<uint8_t>(value->get_kind()));
    }

  private:
    static bool is_snmp_traps_prefix(const std::vector<uint32_t>& p) {
        static constexpr uint32_t kPrefix[] = {1, 3, 6, 1, 6, 3, 1, 1, 5};
        // The size test comes first, so memcmp never reads past the nine components.
        return p.size() == 9 && std::memcmp(p.data(), kPrefix, sizeof kPrefix) == 0;
    }
    int put_unsigned32(IPmsValue* value) {
        writer_.put_unsigned(value->get_uint32(nullptr), static_cast<uint8_t>(value->get_kind()));
        return PMS_OK;
    }
    int put_empty(uint8_t tag) {
        // Length zero first, then the tag, as everything is written backwards.
        writer_.put_byte(0);
        writer_.put_byte(tag);
        return PMS_OK;
    }
    int put_raw(IPmsValue* value) {
        int length = 0;
        const uint8_t* data = value->get_data(&length, nullptr);
        int end = writer_.cursor();
        writer_.put_bytes(data, length);
        writer_.close(end, static_cast<uint8_t>(value->get_kind()));
        return PMS_OK;
    }
    // Writes an OID straight from its text, scanning it backwards: the components from the
    // last down to the third, then the first two as one sub-identifier.
    int put_oid(IPmsOid* oid) {
        int cached_length = 0;
        // The cached bytes are the content alone, without tag and length, so the element is still
        // closed here.
        if (const uint8_t* cached = oid->encoded(&cached_length); cached != nullptr) {
            int end = writer_.cursor();
            writer_.put_bytes(cached, cached_length);
            writer_.close(end, PMS_OBJECT_ID);
            return PMS_OK;
        }
        const char* begin = oid->text();
        const char* end = begin + oid->text_length();
        int content_end = writer_.cursor();
        if (begin != end) {
            const char* first_dot = begin;
            while (first_dot < end && *first_dot != '.') ++first_dot;
            // A single component cannot be encoded, since the first sub-identifier needs two. An
            // empty text skips this block and gives an element of length 0.
            if (first_dot == end) {
                pmc_snmp_log().log(PMC_LOG_ERROR, "encode error:oid size is 1.");
                return PMS_E_ARG;
            }
            // `stop` ends up at the second dot, or at `end` when there are just two components;
            // the loop below then does not run.
            const char* stop = first_dot + 1;
            while (stop < end && *stop != '.') ++stop;
            // Components after the second dot, last first. Each scan ends at a dot: the one at
            // `stop` at the latest.
            for (const char* p = end; p > stop;) {
                uint64_t v = 0;
                uint64_t scale = 1;
                const char* q = p;
                // Adds digits from the right: "12" gives 2, then 2 + 1 * 10. After ten digits
                // scale is 10^10, so an eleventh is refused before v could wrap.
                for (char c; (c = *--q) != '.'; scale *= 10) {
                    if (c < '0' || c > '9' || scale > 1000000000) return PMS_E_ARG;
                    v += static_cast<uint64_t>(c - '0') * scale;
                }
                // Refuses an empty component (two dots in a row or a trailing dot), a leading zero
                // in a component of two or more digits, and a value above 32 bits.
                if (q + 1 == p || (p - q > 2 && q[1] == '0') || v > 0xFFFFFFFFu) return PMS_E_ARG;
                writer_.put_sub_identifier(static_cast<uint32_t>(v));
                p = q;
            }
            uint32_t first = 0;
            uint32_t second = 0;
            if (!component_value(begin, first_dot, &first) ||
                !component_value(first_dot + 1, stop, &second)) {
                return PMS_E_ARG;
            }
            // The first two components share one sub-identifier, so they are checked: anything
            // else would encode a different OID.
            if (first > 2 || (first < 2 && second > 39) || second > 0xFFFFFFFFu - 80) {
                return PMS_E_ARG;
            }
            writer_.put_sub_identifier(first * 40 + second);
            // After an overflow the bytes at the cursor may be incomplete, and storing them would
            // spoil later encodings of this OID. It is done before close(), so that only the
            // content is stored.
            if (!writer_.overflow()) {
                oid->set_encoded(writer_.at_cursor(), content_end - writer_.cursor());
            }
        }
        writer_.close(content_end, PMS_OBJECT_ID);
        return PMS_OK;
    }
    // Writes components_ as an OBJECT IDENTIFIER. The first two components share one
    // sub-identifier, so they are checked: anything else would encode a different OID.
    int put_components() {
        const std::vector<uint32_t>& c = components_;
        // Refusing one component also makes c[1] valid below and keeps the unsigned loop index
        // from wrapping: with two components it starts at 1 and the loop ends at once.
        if (c.size() == 1) {
            pmc_snmp_log().log(PMC_LOG_ERROR, "encode error:oid size is 1.");
            return PMS_E_ARG;
        }
        int end = writer_.cursor();
        if (!c.empty()) {
            if (c[0] > 2 || (c[0] < 2 && c[1] > 39) || c[1] > 0xFFFFFFFFu - 80) return PMS_E_ARG;
            for (size_t i = c.size() - 1; i >= 2; --i) writer_.put_sub_identifier(c[i]);
            writer_.put_sub_identifier(c[0] * 40 + c[1]);
        }
        writer_.close(end, PMS_OBJECT_ID);
        return PMS_OK;
    }

    PmsRawPacket* raw_ = nullptr;
    PmsBerWriter writer_;
    int version_ = PMS_VERSION_UNSET;
    // Starts at 0 with the object and is not reset by code_packet, so a second message on the same
    // encoder would add to it.
    int written_ = 0;
    // Filled by code_v1_trap_header, which cuts it down to the enterprise OID before
    // put_components writes it.
    std::vector<uint32_t> components_;
};

}  // namespace

IPmsBerEncoder* pms_create_ber_encoder(int* err) {
    // The nothrow form gives null instead of an exception, reported as PMS_E_MEMORY; err may be
    // null. The caller ends the encoder with destroy() or release().
    IPmsBerEncoder* encoder = new (std::nothrow) PmsBerEncoder;
    if (err != nullptr) *err = encoder == nullptr ? PMS_E_MEMORY : PMS_OK;
    return encoder;
}
