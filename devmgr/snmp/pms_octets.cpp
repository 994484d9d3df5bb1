/*
 * Implements the byte buffer on top of a std::string, which supplies the growth and the
 * terminating zero and allows zero bytes inside the data. The text and buffer overloads pass
 * non-null input on to the pointer-and-length ones, which check the arguments and turn
 * std::bad_alloc into PMS_E_MEMORY. Buffers come from pms_create_octets and end with destroy(),
 * since the interface keeps its destructor protected.
 */
#include "devmgr/snmp/pms_octets.h"

#include <cstring>
#include <new>
#include <string>

#include "devmgr/snmp/pms_status.h"

namespace {

class PmsOctets final : public IPmsOctets {
  public:
    void destroy() override { delete this; }
    int length() const override { return static_cast<int>(bytes_.size()); }
    const uint8_t* data() const override {
        return bytes_.empty() ? nullptr : reinterpret_cast<const uint8_t*>(bytes_.data());
    }
    int assign(const void* bytes, int length) override {
        if (length < 0 || (bytes == nullptr && length > 0)) return PMS_E_ARG;
        try {
            if (length == 0) {
                // Swapping with a fresh string gives the old storage back at once, whereas clear()
                // would normally keep the capacity.
                std::string().swap(bytes_);
            } else {
                bytes_.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
            }
        } catch (const std::bad_alloc&) {
            return PMS_E_MEMORY;
        }
        return PMS_OK;
    }
    int assign(const char* text) override {
        // Null text empties the buffer, while append takes null text as nothing to add.
        if (text == nullptr) return assign(nullptr, 0);
        return assign(text, static_cast<int>(std::strlen(text)));
    }
    int append(const void* bytes, int length) override {
        if (length < 0 || (bytes == nullptr && length > 0)) return PMS_E_ARG;
        try {
            bytes_.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            return PMS_E_MEMORY;
        }
        return PMS_OK;
    }
    int append(const char* text) override {
        if (text == nullptr) return PMS_OK;
        return append(text, static_cast<int>(std::strlen(text)));
    }
    int append(const IPmsOctets* other) override {
        if (other == nullptr) return PMS_E_ARG;
        return append(other->data(), other->length());
    }
    // *out is written only on success; on failure the partly made copy is destroyed and the
    // caller's pointer stays as it was.
    int clone(IPmsOctets** out) const override {
        if (out == nullptr) return PMS_E_ARG;
        int err = 0;
        IPmsOctets* copy = pms_create_octets(&err);
        if (copy == nullptr) return err;
        if (int rc = copy->assign(data(), length()); rc != PMS_OK) {
            copy->destroy();
            return rc;
        }
        *out = copy;
        return PMS_OK;
    }
    bool equals(const void* bytes, int length) const override {
        if (length < 0 || static_cast<size_t>(length) != bytes_.size()) return false;
        if (length == 0) return true;
        // No bytes cannot equal a non-empty buffer, whatever length they claim.
        return bytes != nullptr && std::memcmp(bytes, bytes_.data(), bytes_.size()) == 0;
    }
    bool equals(const char* text) const override {
        // Null text counts as length 0 and so equals an empty buffer; a null IPmsOctets equals
        // nothing.
        return equals(text, text == nullptr ? 0 : static_cast<int>(std::strlen(text)));
    }
    bool equals(const IPmsOctets* other) const override {
        return other != nullptr && equals(other->data(), other->length());
    }

  private:
    std::string bytes_;  // std::string keeps the terminating zero byte
};

}  // namespace

// err may be null; the caller owns the returned buffer and ends it with destroy().
IPmsOctets* pms_create_octets(int* err) {
    IPmsOctets* octets = new (std::nothrow) PmsOctets;
    if (err != nullptr) *err = octets == nullptr ? PMS_E_MEMORY : PMS_OK;
    return octets;
}
