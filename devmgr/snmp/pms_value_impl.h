// Shared implementation pieces of the SNMP value classes: the base that answers every
// operation a kind does not support, and the text and index helpers the kinds share.
// Internal to the library.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_value.h"

namespace pms_detail {

// Parses "digits" (optionally signed, leading blanks skipped, stops at the first other
// character, as atol does) into a 64-bit number; false when no digit is found or it overflows.
bool parse_decimal(const char* text, int64_t* out, bool allow_sign);

// Splits a dotted OID text into its components; false for a text that is not a valid OID or a
// component above 2^32 - 1.
bool split_components(std::string_view text, std::vector<uint32_t>* out);

// Components of an OID value, for the index decoders; false as split_components.
bool oid_components(const IPmsOid* oid, std::vector<uint32_t>* out);

template <class I>
class PmsValueBase : public I {
  public:
    IPmsOid* as_oid() override { return nullptr; }
    bool is_valid() const override { return true; }
    int32_t get_int32(int* err) const override { return refuse<int32_t>(err, -1); }
    uint32_t get_uint32(int* err) const override { return refuse<uint32_t>(err, 0xFFFFFFFFu); }
    const uint8_t* get_data(int* length, int* err) const override {
        if (length == nullptr) return refuse<const uint8_t*>(err, nullptr, PMS_E_ARG);
        *length = 0;
        return refuse<const uint8_t*>(err, nullptr);
    }
    uint16_t get_uint16(int* err) const override { return refuse<uint16_t>(err, 0xFFFF); }
    uint32_t get_high(int* err) const override { return refuse<uint32_t>(err, 0xFFFFFFFFu); }
    uint32_t get_low(int* err) const override { return refuse<uint32_t>(err, 0xFFFFFFFFu); }
    int set_int32(int32_t) override { return PMS_E_NOT_AVAILABLE; }
    int set_uint32(uint32_t) override { return PMS_E_NOT_AVAILABLE; }
    int set_uint16(uint32_t) override { return PMS_E_NOT_AVAILABLE; }
    int set_high(uint32_t) override { return PMS_E_NOT_AVAILABLE; }
    int set_low(uint32_t) override { return PMS_E_NOT_AVAILABLE; }
    uint32_t get_element(uint32_t, int* err) const override {
        return refuse<uint32_t>(err, 0xFFFFFFFFu);
    }
    int append_to_oid(IPmsOid*, bool) const override { return PMS_E_NOT_AVAILABLE; }
    int from_oid(const IPmsOid*, bool, int) override { return PMS_E_NOT_AVAILABLE; }

    IPmsOctets* to_string(int* err) const final {
        return into_new([this](IPmsOctets& out) { return text_into(out); }, err);
    }
    int to_string(IPmsOctets* out) const final {
        return out == nullptr ? PMS_E_ARG : text_into(*out);
    }
    IPmsOctets* to_data(int* err) const final {
        return into_new([this](IPmsOctets& out) { return data_into(out); }, err);
    }
    int to_data(IPmsOctets* out) const final {
        return out == nullptr ? PMS_E_ARG : data_into(*out);
    }
    int from_string(const char* text) final { return parse_text(text); }
    int from_string(const IPmsOctets* text) final {
        if (text == nullptr) return PMS_E_ARG;
        const uint8_t* bytes = text->data();
        return parse_text(bytes == nullptr ? "" : reinterpret_cast<const char*>(bytes));
    }
    int set_data(const void* bytes, int length) final {
        if (length < 0 || (bytes == nullptr && length > 0)) return PMS_E_ARG;
        return store_data(static_cast<const uint8_t*>(bytes), length);
    }
    int set_data(const IPmsOctets* bytes) final {
        if (bytes == nullptr) return PMS_E_ARG;
        return store_data(bytes->data(), bytes->length());
    }
    int to_oid(IPmsOid* oid, bool implied) const final {
        if (oid == nullptr) return PMS_E_ARG;
        oid->clear();
        return this->append_to_oid(oid, implied);
    }
    int query_interface(uint32_t id, void** out) override {
        if (out == nullptr) return PMS_E_ARG;
        *out = nullptr;
        if (id == PMS_IID_BASE || id == PMS_IID_VALUE || answers_kind_iid(id)) {
            *out = static_cast<IPmsValue*>(this);
        }
        return *out != nullptr ? PMS_OK : PMS_E_ARG;
    }

  protected:
    template <class T>
    static T refuse(int* err, T value, int code = PMS_E_NOT_AVAILABLE) {
        set_err(err, code);
        return value;
    }
    virtual int text_into(IPmsOctets&) const { return PMS_E_NOT_AVAILABLE; }
    virtual int data_into(IPmsOctets&) const { return PMS_E_NOT_AVAILABLE; }
    virtual int parse_text(const char*) { return PMS_E_NOT_AVAILABLE; }
    virtual int store_data(const uint8_t*, int) { return PMS_E_NOT_AVAILABLE; }
    virtual bool answers_kind_iid(uint32_t id) const {
        return id == PMS_IID_KIND_BASE + static_cast<uint32_t>(this->get_kind());
    }

  private:
    template <class F>
    static IPmsOctets* into_new(F fill, int* err) {
        int rc = 0;
        IPmsOctets* out = pms_create_octets(&rc);
        if (out != nullptr && (rc = fill(*out)) != PMS_OK) {
            out->destroy();
            out = nullptr;
        }
        set_err(err, rc);
        return out;
    }
};

}  // namespace pms_detail
