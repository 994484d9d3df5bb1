// IPmsOctets: the small byte buffer through which SNMP values hand out and take in text and
// raw data. The bytes are always followed by a zero byte, so text can be read as a C string.
#pragma once

#include <cstdint>
#include <string_view>

class IPmsOctets {
  public:
    virtual void destroy() = 0;
    virtual int length() const = 0;
    // Null when the buffer is empty.
    virtual const uint8_t* data() const = 0;
    // A length of 0 empties the buffer; -2 for a negative length or null data with a length.
    virtual int assign(const void* bytes, int length) = 0;
    virtual int assign(const char* text) = 0;
    virtual int append(const void* bytes, int length) = 0;
    virtual int append(const char* text) = 0;
    virtual int append(const IPmsOctets* other) = 0;
    virtual int clone(IPmsOctets** out) const = 0;
    virtual bool equals(const void* bytes, int length) const = 0;
    virtual bool equals(const char* text) const = 0;
    virtual bool equals(const IPmsOctets* other) const = 0;

  protected:
    virtual ~IPmsOctets() = default;
};

// A new empty buffer; null and *err = -3 when memory runs out.
IPmsOctets* pms_create_octets(int* err);

// The bytes of a buffer as a view (empty for null).
inline std::string_view pms_view(const IPmsOctets* octets) {
    if (octets == nullptr || octets->length() == 0) return {};
    return {reinterpret_cast<const char*>(octets->data()), static_cast<size_t>(octets->length())};
}
