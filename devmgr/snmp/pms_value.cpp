// The numeric, NULL and exception kinds, the value factories and the shared text helpers.
#include <charconv>
#include <cstring>
#include <new>

#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_value_impl.h"

using namespace pms_detail;

IPmsValue* pms_create_octet_value(int kind, int* err);  // pms_octet_value.cpp
IPmsOid* pms_create_oid_value(int* err);                // pms_oid.cpp

namespace pms_detail {

// Reads leading white space, an optional sign and then digits up to the first other character, so
// " 42abc" gives 42. False means null text, no digit in first place, a forbidden minus or a number
// that is too large; *out is then left alone.
bool parse_decimal(const char* text, int64_t* out, bool allow_sign) {
    if (text == nullptr) return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        // Only the minus depends on allow_sign; a leading plus is accepted for unsigned kinds too.
        if (*text == '-' && !allow_sign) return false;
        negative = *text == '-';
        ++text;
    }
    if (*text < '0' || *text > '9') return false;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        // Checked after each digit, so value is at most 8589934590 before the next multiplication
        // and cannot overflow 64 bits. The limit is wider than 32 bits, so callers must still
        // check their own range: 4294967296 passes here.
        if (value > 0xFFFFFFFFull * 2) return false;  // beyond every 32-bit range
    }
    *out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

// Splits dotted decimal text into numbers: "1.3.6" gives 1, 3, 6, and empty text gives an empty
// list with success. On false, *out may hold the components read before the bad one, so callers
// must not use it.
bool split_components(std::string_view text, std::vector<uint32_t>* out) {
    out->clear();
    if (text.empty()) return true;
    size_t pos = 0;
    while (true) {
        size_t dot = text.find('.', pos);
        std::string_view part = text.substr(pos, dot == std::string_view::npos ? dot : dot - pos);
        // An empty part comes from a leading, trailing or doubled dot. Leading zeros are refused
        // as well, so each number has one spelling: "0" passes, "01" does not.
        if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
        uint32_t value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars reports a number above 4294967295 through ec, and the end check refuses
        // trailing characters such as in "12a".
        if (ec != std::errc() || end != part.data() + part.size()) return false;
        out->push_back(value);
        if (dot == std::string_view::npos) return true;
        pos = dot + 1;
    }
}

// The length is passed along with the pointer, so the split does not depend on a terminating zero.
bool oid_components(const IPmsOid* oid, std::vector<uint32_t>* out) {
    return split_components(std::string_view(oid->text(), static_cast<size_t>(oid->text_length())),
                            out);
}

}  // namespace pms_detail

namespace {

// Formats into a local buffer and hands the text over in one assign. The longest case needs 21
// characters, a sign and the 20 digits of the largest 64-bit number; to_chars adds no terminating
// zero, so the length comes from result.ptr.
int append_decimal(IPmsOctets& out, uint64_t value, bool negative = false) {
    char buffer[24];
    char* p = buffer;
    if (negative) *p++ = '-';
    auto result = std::to_chars(p, buffer + sizeof buffer, value);
    return out.assign(buffer, static_cast<int>(result.ptr - buffer));
}

// Index decoding of the single-number kinds: component 0.
int first_component(const IPmsOid* oid, uint32_t* value) {
    if (oid == nullptr) return PMS_E_ARG;
    std::vector<uint32_t> parts;
    // Text that does not split and an OID without components both count as index errors.
    // Components after the first are not looked at.
    if (!oid_components(oid, &parts) || parts.empty()) return PMS_E_INDEX;
    *value = parts[0];
    return PMS_OK;
}

// INTEGER as a signed 32-bit number. The setters and parsers store a value only after the checks
// have passed, and those that read an OID or text start by resetting it to 0, so a failed read
// leaves 0 and not the old number.
class PmsInteger final : public PmsValueBase<IPmsValue>, public pms_detail::Pooled<PmsInteger> {
  public:
    int accept(IPmsValueVisitor* visitor) override {
        return visitor == nullptr ? PMS_E_ARG : visitor->visit_integer(this);
    }
    // There is no reference count: the object is gone after this call, and each clone needs a
    // release of its own.
    void release() override { delete this; }
    IPmsValue* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsInteger(*this);
        set_err(err, copy == nullptr ? PMS_E_MEMORY : PMS_OK);
        return copy;
    }
    int assign(const IPmsValue* other) override {
        // The kind is checked before the number is read, which is why the error output of
        // get_int32 can be ignored.
        if (other == nullptr || other->get_kind() != PMS_INTEGER) return PMS_E_ARG;
        value_ = other->get_int32(nullptr);
        return PMS_OK;
    }
    void clear() override { value_ = 0; }
    int get_kind() const override { return PMS_INTEGER; }
    bool equals(const IPmsValue* other) const override {
        return other != nullptr && other->get_kind() == PMS_INTEGER &&
               other->get_int32(nullptr) == value_;
    }
    int32_t get_int32(int* err) const override {
        set_err(err, PMS_OK);
        return value_;
    }
    int set_int32(int32_t value) override {
        value_ = value;
        return PMS_OK;
    }
    int count() const override { return 1; }
    int index_length(bool) const override { return 1; }
    int append_to_oid(IPmsOid* oid, bool) const override {
        // A negative number goes into the OID as its unsigned 32-bit pattern: -1 becomes
        // 4294967295. from_oid casts back, so the round trip keeps the value.
        return oid == nullptr ? PMS_E_ARG : oid->append_sub_id(static_cast<uint32_t>(value_));
    }
    int from_oid(const IPmsOid* oid, bool, int) override {
        value_ = 0;
        uint32_t v = 0;
        int rc = first_component(oid, &v);
        if (rc == PMS_OK) value_ = static_cast<int32_t>(v);
        return rc;
    }

  protected:
    int text_into(IPmsOctets& out) const override {
        // Widened to 64 bits before the sign is changed, because the negation of -2147483648 does
        // not fit in 32 bits. The magnitude and the sign are then passed separately.
        int64_t v = value_;
        return append_decimal(out, static_cast<uint64_t>(v < 0 ? -v : v), v < 0);
    }
    int parse_text(const char* text) override {
        value_ = 0;
        int64_t v = 0;
        if (text == nullptr) return PMS_E_ARG;
        if (!parse_decimal(text, &v, true)) {
            // atol gives 0 for text without digits; only out-of-range numbers are refused.
            return std::strpbrk(text, "0123456789") == nullptr ? PMS_OK : PMS_E_ARG;
        }
        // parse_decimal lets through numbers beyond this range, such as 3000000000, so the range
        // is checked before the cast.
        if (v < INT32_MIN || v > INT32_MAX) return PMS_E_ARG;
        value_ = static_cast<int32_t>(v);
        return PMS_OK;
    }

  private:
    int32_t value_ = 0;
};

// Gauge32, and Counter32 and TimeTicks built on it.
class PmsUnsigned final : public PmsValueBase<IPmsValue>, public pms_detail::Pooled<PmsUnsigned> {
  public:
    explicit PmsUnsigned(int kind) : kind_(kind) {}
    int accept(IPmsValueVisitor* visitor) override {
        if (visitor == nullptr) return PMS_E_ARG;
        // The kind chooses the visitor method; what is neither Counter32 nor TimeTicks is visited
        // as a gauge. pms_create_value passes only these three kinds to the constructor.
        if (kind_ == PMS_COUNTER32) return visitor->visit_counter32(this);
        if (kind_ == PMS_TIME_TICKS) return visitor->visit_time_ticks(this);
        return visitor->visit_gauge32(this);
    }
    void release() override { delete this; }
    IPmsValue* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsUnsigned(*this);
        set_err(err, copy == nullptr ? PMS_E_MEMORY : PMS_OK);
        return copy;
    }
    int assign(const IPmsValue* other) override {
        // The kinds must match exactly: a Counter32 does not take the number of a Gauge32, though
        // both are stored alike.
        if (other == nullptr || other->get_kind() != kind_) return PMS_E_ARG;
        value_ = other->get_uint32(nullptr);
        return PMS_OK;
    }
    void clear() override { value_ = 0; }
    int get_kind() const override { return kind_; }
    bool equals(const IPmsValue* other) const override {
        return other != nullptr && other->get_kind() == kind_ &&
               other->get_uint32(nullptr) == value_;
    }
    uint32_t get_uint32(int* err) const override {
        set_err(err, PMS_OK);
        return value_;
    }
    int set_uint32(uint32_t value) override {
        value_ = value;
        return PMS_OK;
    }
    int count() const override { return 1; }
    int index_length(bool) const override { return 1; }
    int append_to_oid(IPmsOid* oid, bool) const override {
        return oid == nullptr ? PMS_E_ARG : oid->append_sub_id(value_);
    }
    int from_oid(const IPmsOid* oid, bool, int) override {
        value_ = 0;
        // first_component writes its output only on success, so the 0 set above remains after an
        // error.
        return first_component(oid, &value_);
    }

  protected:
    int text_into(IPmsOctets& out) const override { return append_decimal(out, value_); }
    int parse_text(const char* text) override {
        value_ = 0;
        int64_t v = 0;
        if (text == nullptr) return PMS_E_ARG;
        if (!parse_decimal(text, &v, false)) {
            // Text with neither a digit nor a minus, such as "abc" or the empty text, counts as 0
            // and succeeds. A minus anywhere makes the failure an error, so "-5" is refused and
            // not read as 0.
            return std::strpbrk(text, "0123456789") == nullptr && std::strchr(text, '-') == nullptr
                       ? PMS_OK
                       : PMS_E_ARG;
        }
        // Needed because parse_decimal accepts up to 8589934590: 4294967296 would otherwise be cut
        // to 0 by the cast.
        if (v > UINT32_MAX) return PMS_E_ARG;
        value_ = static_cast<uint32_t>(v);
        return PMS_OK;
    }
    bool answers_kind_iid(uint32_t id) const override {
        // Counter32 and TimeTicks answer to the Gauge32 id besides their own, so a caller that
        // asks for a gauge interface gets them too. get_kind still tells them apart.
        return id == PMS_IID_KIND_BASE + static_cast<uint32_t>(kind_) ||
               id == PMS_IID_KIND_BASE + PMS_GAUGE32;
    }

  private:
    int kind_;
    uint32_t value_ = 0;
};

// A 64-bit counter kept as two 32-bit halves that can be read and set separately. The whole number
// is put together only for text.
class PmsCounter64 final : public PmsValueBase<IPmsValue>, public pms_detail::Pooled<PmsCounter64> {
  public:
    int accept(IPmsValueVisitor* visitor) override {
        return visitor == nullptr ? PMS_E_ARG : visitor->visit_counter64(this);
    }
    void release() override { delete this; }
    IPmsValue* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsCounter64(*this);
        set_err(err, copy == nullptr ? PMS_E_MEMORY : PMS_OK);
        return copy;
    }
    int assign(const IPmsValue* other) override {
        if (other == nullptr || other->get_kind() != PMS_COUNTER64) return PMS_E_ARG;
        high_ = other->get_high(nullptr);
        low_ = other->get_low(nullptr);
        return PMS_OK;
    }
    void clear() override { high_ = low_ = 0; }
    int get_kind() const override { return PMS_COUNTER64; }
    bool equals(const IPmsValue* other) const override {
        return other != nullptr && other->get_kind() == PMS_COUNTER64 &&
               other->get_high(nullptr) == high_ && other->get_low(nullptr) == low_;
    }
    uint32_t get_high(int* err) const override {
        set_err(err, PMS_OK);
        return high_;
    }
    uint32_t get_low(int* err) const override {
        set_err(err, PMS_OK);
        return low_;
    }
    // Sets the whole counter, so the upper half is cleared. set_high and set_low each leave the
    // other half alone, so a caller replacing the full number has to call both.
    int set_uint32(uint32_t value) override {
        high_ = 0;
        low_ = value;
        return PMS_OK;
    }
    int set_high(uint32_t value) override {
        high_ = value;
        return PMS_OK;
    }
    int set_low(uint32_t value) override {
        low_ = value;
        return PMS_OK;
    }
    int count() const override { return 1; }
    int index_length(bool) const override { return 1; }

  protected:
    int text_into(IPmsOctets& out) const override {
        // The upper half is widened before the shift, since shifting a 32-bit number by 32 is
        // undefined. With high 1 and low 2 the text is 4294967298.
        return append_decimal(out, (static_cast<uint64_t>(high_) << 32) | low_);
    }
    // Stricter than the 32-bit kinds: the whole text must be digits, so leading blanks, a plus
    // sign or trailing characters are errors. Empty text gives 0 with success. The counter is
    // cleared first, so it is 0 after an error.
    int parse_text(const char* text) override {
        clear();
        if (text == nullptr) return PMS_E_ARG;
        size_t n = std::strlen(text);
        uint64_t value = 0;
        if (n > 0) {
            auto [end, ec] = std::from_chars(text, text + n, value);
            if (ec != std::errc() || end != text + n || text[0] == '-') return PMS_E_ARG;
        }
        // Splits the number into its halves: 4294967298 gives high 1 and low 2. The second cast
        // keeps just the low 32 bits.
        high_ = static_cast<uint32_t>(value >> 32);
        low_ = static_cast<uint32_t>(value);
        return PMS_OK;
    }

  private:
    uint32_t high_ = 0;
    uint32_t low_ = 0;
};

// NULL and the three exception values: a kind and nothing else.
class PmsEmptyValue final : public PmsValueBase<IPmsValue>,
                            public pms_detail::Pooled<PmsEmptyValue> {
  public:
    explicit PmsEmptyValue(int kind) : kind_(kind) {}
    int accept(IPmsValueVisitor* visitor) override {
        if (visitor == nullptr) return PMS_E_ARG;
        return kind_ == PMS_NULL ? visitor->visit_null(this) : visitor->visit_exception(this);
    }
    void release() override { delete this; }
    IPmsValue* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsEmptyValue(kind_);
        set_err(err, copy == nullptr ? PMS_E_MEMORY : PMS_OK);
        return copy;
    }
    int assign(const IPmsValue* other) override {
        // There is no content to copy, so this only reports whether the kinds agree; the kind of
        // an existing object does not change.
        return other != nullptr && other->get_kind() == kind_ ? PMS_OK : PMS_E_ARG;
    }
    void clear() override {}
    int get_kind() const override { return kind_; }
    bool equals(const IPmsValue* other) const override {
        return other != nullptr && other->get_kind() == kind_;
    }
    // Zero, unlike the numeric kinds, because there is no content to go through; the index length
    // below is zero for the same reason.
    int count() const override { return 0; }
    int index_length(bool) const override { return 0; }

  protected:
    bool answers_kind_iid(uint32_t id) const override {
        // The three exception kinds also answer to one shared id, so a caller can ask for an
        // exception without knowing which. NULL is kept out of that and answers only to its own
        // kind id.
        return id == PMS_IID_KIND_BASE + static_cast<uint32_t>(kind_) ||
               (kind_ != PMS_NULL && id == PMS_IID_EXCEPTION);
    }

  private:
    int kind_;
};

}  // namespace

// Lists the same kinds as the switch in pms_create_value. A new kind has to be added to both, or a
// kind accepted here could not be created there.
bool pms_is_known_kind(int kind) {
    switch (kind) {
        case PMS_INTEGER:
        case PMS_OCTET_STRING:
        case PMS_NULL:
        case PMS_OBJECT_ID:
        case PMS_IP_ADDRESS:
        case PMS_COUNTER32:
        case PMS_GAUGE32:
        case PMS_TIME_TICKS:
        case PMS_OPAQUE:
        case PMS_COUNTER64:
        case PMS_IPV6_ADDRESS:
        case PMS_NO_SUCH_OBJECT:
        case PMS_NO_SUCH_INSTANCE:
        case PMS_END_OF_MIB_VIEW:
        case PMS_UDP_ADDRESS:
        case PMS_IPX_ADDRESS:
            return true;
        default:
            return false;
    }
}

// Makes an empty or zero value of the given kind, which the caller must release. An unknown kind
// gives null with PMS_E_ARG, and failed memory gives null with PMS_E_MEMORY, so the two can be
// told apart through err.
IPmsValue* pms_create_value(int kind, int* err) {
    IPmsValue* value = nullptr;
    switch (kind) {
        case PMS_INTEGER:
            value = new (std::nothrow) PmsInteger;
            break;
        case PMS_COUNTER32:
        case PMS_GAUGE32:
        case PMS_TIME_TICKS:
            value = new (std::nothrow) PmsUnsigned(kind);
            break;
        case PMS_COUNTER64:
            value = new (std::nothrow) PmsCounter64;
            break;
        case PMS_NULL:
        case PMS_NO_SUCH_OBJECT:
        case PMS_NO_SUCH_INSTANCE:
        case PMS_END_OF_MIB_VIEW:
            value = new (std::nothrow) PmsEmptyValue(kind);
            break;
        case PMS_OBJECT_ID:
            // These factories get err themselves and return directly, passing over the common
            // set_err below, which would replace their own error code with PMS_E_MEMORY.
            return pms_create_oid_value(err);
        case PMS_OCTET_STRING:
        case PMS_OPAQUE:
        case PMS_IP_ADDRESS:
        case PMS_IPV6_ADDRESS:
        case PMS_UDP_ADDRESS:
        case PMS_IPX_ADDRESS:
            return pms_create_octet_value(kind, err);
        default:
            set_err(err, PMS_E_ARG);
            return nullptr;
    }
    set_err(err, value == nullptr ? PMS_E_MEMORY : PMS_OK);
    return value;
}

IPmsValue* pms_create_value_from_data(int32_t data, int kind, int* err) {
    IPmsValue* value = pms_create_value(kind, err);
    if (value == nullptr) return nullptr;
    // Whether a kind can take a plain number is left to its set_int32. If it refuses, the new
    // value is released and the caller gets null with that code, not a half-made object.
    if (int rc = value->set_int32(data); rc != PMS_OK) {
        value->release();
        set_err(err, rc);
        return nullptr;
    }
    return value;
}

IPmsValue* pms_create_value_from_string(const char* text, int kind, int* err) {
    if (text == nullptr) {
        set_err(err, PMS_E_ARG);
        return nullptr;
    }
    IPmsValue* value = pms_create_value(kind, err);
    if (value == nullptr) return nullptr;
    int rc = value->from_string(text);
    // A successful parse is not enough: the value must also call itself valid, and if not the
    // result is PMS_E_ARG. Only parse successes are tested, so an error code from from_string
    // reaches the caller unchanged.
    if (rc == PMS_OK && !value->is_valid()) rc = PMS_E_ARG;
    if (rc != PMS_OK) {
        // Released here because the caller gets null and has no other way to free it. err is set
        // again, as it still holds the result of the creation.
        value->release();
        set_err(err, rc);
        return nullptr;
    }
    return value;
}

IPmsOid* pms_create_oid(int* err) {
    return pms_create_oid_value(err);
}

// Follows the same steps as pms_create_value_from_string but returns the OID type, which saves the
// caller a cast. Null text is not checked here; it goes to from_string, whose result decides.
IPmsOid* pms_create_oid_from_string(const char* text, int* err) {
    IPmsOid* oid = pms_create_oid_value(err);
    if (oid == nullptr) return nullptr;
    int rc = oid->from_string(text);
    if (rc == PMS_OK && !oid->is_valid()) rc = PMS_E_ARG;
    if (rc != PMS_OK) {
        oid->release();
        set_err(err, rc);
        return nullptr;
    }
    return oid;
}
