// The object identifier value. Its sub-identifiers are held either as dotted decimal text or,
// for an OID the decoder made, as a number array with room for typical lengths inside the
// object; the text is written from the numbers only when an operation needs it.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_value_impl.h"

using namespace pms_detail;

namespace {

bool valid_oid_text(std::string_view text) {
    if (text.empty()) return true;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            size_t len = i - start;
            if (len == 0 || (len > 1 && text[start] == '0')) return false;
            start = i + 1;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// The position just after the n-th dot (0 for n = 0), or npos.
size_t component_start(const std::string& text, uint32_t n) {
    size_t pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        pos = text.find('.', pos);
        if (pos == std::string::npos) return pos;
        ++pos;
    }
    return pos;
}

// atol-like conversion of the digits at pos, saturated to 32 bits.
uint32_t component_at(const std::string& text, size_t pos) {
    uint64_t v = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        v = v * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(v);
}

// Writes v in decimal at out.
char* put_decimal(char* out, uint32_t v) {
    return std::to_chars(out, out + 10, v).ptr;
}

class PmsOid final : public PmsValueBase<IPmsOid>, public pms_detail::Pooled<PmsOid> {
  public:
    static constexpr int kInlineIds = 32;
    int accept(IPmsValueVisitor* visitor) override {
        return visitor == nullptr ? PMS_E_ARG : visitor->visit_oid(this);
    }
    void release() override { delete this; }
    IPmsValue* clone(int* err) const override { return clone_oid(err); }
    int assign(const IPmsValue* other) override {
        if (other == nullptr || other->get_kind() != PMS_OBJECT_ID) return PMS_E_ARG;
        const auto* oid = static_cast<const PmsOid*>(other);
        if (oid == this) return PMS_OK;
        return guarded([&] {
            encoded_valid_ = false;
            if (oid->ids_valid_) {
                const uint32_t* ids = oid->ids();
                std::copy(ids, ids + oid->id_count_, ids_);
                ids_pending_ = false;
                id_count_ = oid->id_count_;
                ids_valid_ = true;
                text_valid_ = false;
            } else {
                text_ = oid->text_;
                text_valid_ = true;
                ids_valid_ = false;
                ids_pending_ = false;
            }
            count_ = oid->count_;
            if (oid->encoded_valid_) set_encoded(oid->encoded_data(), oid->encoded_length_);
        });
    }
    void clear() override {
        text_.clear();
        text_valid_ = true;
        ids_valid_ = false;
        ids_pending_ = false;
        id_count_ = 0;
        encoded_valid_ = false;
        count_ = 0;
    }
    int get_kind() const override { return PMS_OBJECT_ID; }
    bool equals(const IPmsValue* other) const override {
        if (other == nullptr || other->get_kind() != PMS_OBJECT_ID) return false;
        const auto* oid = static_cast<const PmsOid*>(other);
        if (ids_valid_ && oid->ids_valid_) {
            if (id_count_ != oid->id_count_) return false;
            // Both still only decoded, from one byte a sub-identifier: equal bytes, equal OIDs.
            if (ids_pending_ && oid->ids_pending_) {
                return std::memcmp(encoded_inline_, oid->encoded_inline_,
                                   static_cast<size_t>(encoded_length_)) == 0;
            }
            const uint32_t* mine = ids();
            return std::equal(mine, mine + id_count_, oid->ids());
        }
        return oid->txt() == txt();
    }
    IPmsOid* as_oid() override { return this; }
    int query_interface(uint32_t id, void** out) override {
        if (out != nullptr &&
            (id == PMS_IID_OID_PLAIN || id == PMS_IID_KIND_BASE + PMS_OBJECT_ID)) {
            *out = static_cast<IPmsOid*>(this);
            return PMS_OK;
        }
        return PmsValueBase<IPmsOid>::query_interface(id, out);
    }
    bool is_valid() const override { return ids_valid_ || valid_oid_text(txt()); }
    uint32_t get_uint32(int* err) const override { return get_element(0, err); }
    const uint8_t* get_data(int* length, int* err) const override {
        if (length == nullptr) return refuse<const uint8_t*>(err, nullptr, PMS_E_ARG);
        const std::string& t = txt();
        *length = static_cast<int>(t.size());
        set_err(err, PMS_OK);
        return t.empty() ? nullptr : reinterpret_cast<const uint8_t*>(t.data());
    }
    int set_uint32(uint32_t value) override {
        char buffer[12];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        own_text();
        return guarded([&] {
            text_.assign(buffer, r.ptr);
            encoded_valid_ = false;
            count_ = 1;
        });
    }
    int count() const override {
        if (ids_valid_) return id_count_;
        if (count_ < 0) {
            count_ = text_.empty()
                         ? 0
                         : 1 + static_cast<int>(std::count(text_.begin(), text_.end(), '.'));
        }
        return count_;
    }
    int index_length(bool implied) const override { return count() + (implied ? 0 : 1); }
    uint32_t get_element(uint32_t index, int* err) const override {
        if (ids_valid_) {
            if (id_count_ == 0) return refuse<uint32_t>(err, 0xFFFFFFFFu, PMS_E_EMPTY);
            if (index >= static_cast<uint32_t>(id_count_)) {
                return refuse<uint32_t>(err, 0xFFFFFFFFu, PMS_E_PAST_END);
            }
            set_err(err, PMS_OK);
            return ids()[index];
        }
        const std::string& text_ = txt();
        if (text_.empty()) return refuse<uint32_t>(err, 0xFFFFFFFFu, PMS_E_EMPTY);
        size_t pos = component_start(text_, index);
        if (pos == std::string::npos) return refuse<uint32_t>(err, 0xFFFFFFFFu, PMS_E_PAST_END);
        set_err(err, PMS_OK);
        return component_at(text_, pos);
    }
    int append_to_oid(IPmsOid* oid, bool implied) const override {
        if (oid == nullptr) return PMS_E_ARG;
        std::string copy;
        if (int rc = guarded([&] { copy = txt(); }); rc != PMS_OK) return rc;
        if (!implied) {
            if (int rc = oid->append_sub_id(static_cast<uint32_t>(count())); rc != PMS_OK)
                return rc;
        }
        return oid->append_text(copy.c_str());
    }
    int from_oid(const IPmsOid* oid, bool implied, int n) override {
        clear();
        if (oid == nullptr) return PMS_E_ARG;
        std::vector<uint32_t> parts;
        if (!oid_components(oid, &parts)) return PMS_E_INDEX;
        size_t at = 0;
        size_t take = parts.size();
        if (!implied) {
            if (parts.empty() || parts[0] > parts.size() - 1) return PMS_E_INDEX;
            take = parts[0];
            at = 1;
        } else if (n >= 0 && static_cast<size_t>(n) < take) {
            take = static_cast<size_t>(n);
        }
        for (size_t i = 0; i < take; ++i) {
            if (int rc = append_sub_id(parts[at + i]); rc != PMS_OK) return rc;
        }
        return PMS_OK;
    }

    // IPmsOid
    IPmsOid* clone_oid(int* err) const override {
        auto* copy = new (std::nothrow) PmsOid;
        int rc = copy == nullptr ? PMS_E_MEMORY : copy->assign(this);
        return finish_make(copy, rc, err);
    }
    int compare(const char* text, int* err) const override {
        if (text == nullptr) return refuse<int>(err, -1, PMS_E_ARG);
        set_err(err, PMS_OK);
        const char* a = txt().c_str();
        const char* b = text;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') return PMS_OID_EQUAL;
        if (*a == '\0') return *b == '.' ? PMS_OID_TEXT_UNDER : PMS_OID_BEFORE;
        if (*b == '\0') return *a == '.' ? PMS_OID_THIS_UNDER : PMS_OID_AFTER;
        return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? PMS_OID_BEFORE
                                                                               : PMS_OID_AFTER;
    }
    int compare(const IPmsOid* other, int* err) const override {
        return other == nullptr ? refuse<int>(err, -1, PMS_E_ARG) : compare(other->text(), err);
    }
    int strip_prefix(const char* text) override {
        own_text();
        int err = 0;
        int order = compare(text, &err);
        if (err != PMS_OK) return err;
        if (order == PMS_OID_EQUAL) {
            clear();
        } else if (order == PMS_OID_THIS_UNDER) {
            text_.erase(0, std::strlen(text) + 1);
            encoded_valid_ = false;
            count_ = -1;
        } else {
            return PMS_E_ARG;
        }
        return PMS_OK;
    }
    int strip_prefix(const IPmsOid* other) override {
        if (other == nullptr) return PMS_E_ARG;
        std::string copy(other->text());
        return strip_prefix(copy.c_str());
    }
    int append_text(const char* text) override {
        if (text == nullptr || *text == '\0') return PMS_OK;
        own_text();
        return guarded([&] {
            if (!text_.empty()) text_ += '.';
            text_ += text;
            encoded_valid_ = false;
            count_ = -1;
        });
    }
    int append_sub_id(uint32_t sub_id) override {
        char buffer[12];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, sub_id);
        own_text();
        int known = count_;
        return guarded([&] {
            if (!text_.empty()) text_ += '.';
            text_.append(buffer, r.ptr);
            encoded_valid_ = false;
            count_ = known < 0 ? -1 : known + 1;
        });
    }
    int append_oid(const IPmsOid* other) override {
        if (other == nullptr) return PMS_E_ARG;
        std::string copy(other->text());
        return append_text(copy.c_str());
    }
    int append_value_text(const char* text, int kind, bool implied) override {
        int err = 0;
        IPmsValue* value = pms_create_value_from_string(text, kind, &err);
        if (value == nullptr) return err;
        int rc = value->append_to_oid(this, implied);
        value->release();
        return rc;
    }
    int append_value(const IPmsValue* value, bool implied) override {
        return value == nullptr ? PMS_E_ARG : value->append_to_oid(this, implied);
    }
    IPmsOid* take_prefix(uint32_t n, int* err) override {
        auto* out = new (std::nothrow) PmsOid;
        int rc = out == nullptr ? PMS_E_MEMORY : take_prefix(out, n);
        return finish_make(out, rc, err);
    }
    int take_prefix(IPmsValue* out, uint32_t n) override {
        if (out == nullptr) return PMS_E_ARG;
        own_text();
        std::string prefix;
        if (int rc = guarded([&] { prefix = prefix_text(n); }); rc != PMS_OK) return rc;
        if (int rc = out->from_string(prefix.c_str()); rc != PMS_OK) return rc;
        return text_.empty() || n == 0 ? PMS_OK : erase(0, n);
    }
    uint32_t pop_front(int* err) override {
        own_text();
        uint32_t first = get_element(0, err);
        if (!text_.empty()) erase(0, 1);
        return first;
    }
    IPmsOctets* take_prefix_data(uint32_t n, int* err) override {
        int rc = 0;
        IPmsOctets* out = pms_create_octets(&rc);
        if (out != nullptr && (rc = take_prefix_data(out, n)) != PMS_OK) {
            out->destroy();
            out = nullptr;
        }
        set_err(err, rc);
        return out;
    }
    int take_prefix_data(IPmsOctets* out, uint32_t n) override {
        if (out == nullptr) return PMS_E_ARG;
        own_text();
        std::string prefix;
        if (int rc = guarded([&] { prefix = prefix_text(n); }); rc != PMS_OK) return rc;
        if (int rc = out->assign(prefix.data(), static_cast<int>(prefix.size())); rc != PMS_OK) {
            return rc;
        }
        return text_.empty() || n == 0 ? PMS_OK : erase(0, n);
    }
    IPmsValue* pop_value(int kind, bool implied, int n, int* err) override {
        IPmsValue* value = pms_create_value(kind, err);
        if (value == nullptr) return nullptr;
        if (int rc = pop_value_into(value, implied, n); rc != PMS_OK) {
            value->release();
            set_err(err, rc);
            return nullptr;
        }
        return value;
    }
    int pop_value_into(IPmsValue* value, bool implied, int n) override {
        if (value == nullptr) return PMS_E_ARG;
        own_text();
        if (int rc = value->from_oid(this, implied, n); rc != PMS_OK) return rc;
        int used = value->index_length(implied);
        if (text_.empty() || used == 0) return PMS_OK;
        return erase(0, static_cast<uint32_t>(used));
    }
    int erase(uint32_t start, uint32_t n) override {
        own_text();
        size_t from = text_.empty() ? std::string::npos : component_start(text_, start);
        if (from == std::string::npos) return PMS_E_ARG;
        if (n == 0) return PMS_OK;
        size_t to = n == 0xFFFFFFFFu ? std::string::npos : component_start(text_, start + n);
        if (to == std::string::npos || start + n < start) {
            // To the end, together with the dot before the removed part.
            text_.erase(from == 0 ? 0 : from - 1);
            encoded_valid_ = false;
        } else {
            text_.erase(from, to - from);  // the dot after the removed part goes with it
            encoded_valid_ = false;
        }
        count_ = -1;
        return PMS_OK;
    }
    IPmsValue* peek_value(int kind, bool implied, int* err) const override {
        IPmsValue* value = pms_create_value(kind, err);
        if (value == nullptr) return nullptr;
        if (int rc = value->from_oid(this, implied, -1); rc != PMS_OK) {
            value->release();
            set_err(err, rc);
            return nullptr;
        }
        return value;
    }
    int peek_value_into(IPmsValue* value, bool implied) const override {
        return value == nullptr ? PMS_E_ARG : value->from_oid(this, implied, -1);
    }
    int assign_to(const IPmsValue* value, bool implied) override {
        return value == nullptr ? PMS_E_ARG : value->to_oid(this, implied);
    }
    const char* text() const override { return txt().c_str(); }
    const uint8_t* encoded(int* length) const override {
        *length = encoded_valid_ ? encoded_length_ : 0;
        return encoded_valid_ ? encoded_data() : nullptr;
    }
    void set_encoded(const uint8_t* content, int length) override {
        ids();                   // numbers still in the encoding are read before it changes
        encoded_valid_ = false;  // only a cache: when it cannot be kept nothing is lost
        if (length < 0 || (content == nullptr && length > 0)) return;
        if (length > kInlineEncoded) {
            try {
                encoded_long_.assign(reinterpret_cast<const char*>(content),
                                     static_cast<size_t>(length));
            } catch (const std::bad_alloc&) {
                return;
            }
        } else if (length > 0) {
            std::memcpy(encoded_inline_, content, static_cast<size_t>(length));
        }
        encoded_length_ = length;
        encoded_valid_ = true;
    }
    int text_length() const override { return static_cast<int>(txt().size()); }
    int decode_ber(const uint8_t* content, int length) override {
        if (length < 0 || (content == nullptr && length > 0)) return PMS_E_ARG;
        // The same bytes as the OID's own encoding (the names of an answer decoded into the
        // request's bindings): the OID already holds them.
        if (encoded_valid_ && encoded_length_ == length && length > 0 &&
            std::memcmp(encoded_data(), content, static_cast<size_t>(length)) == 0) {
            return PMS_OK;
        }
        if (length > 0 && length < kInlineIds &&
            single_bytes(content, static_cast<size_t>(length))) {
            // One byte a sub-identifier (most names): nothing can be wrong with it. Only the
            // content is kept; the numbers are read from it when first asked for (ids()).
            copy_short(encoded_inline_, content, static_cast<size_t>(length));
            encoded_length_ = length;
            encoded_valid_ = true;
            id_count_ = length + 1;
            count_ = length + 1;
            ids_valid_ = true;
            ids_pending_ = true;
            text_valid_ = false;
            return PMS_OK;
        }
        clear();
        if (length == 0) return PMS_OK;
        // Each sub-identifier takes at least one byte and the first gives two components, so
        // content of up to kInlineIds - 1 bytes is read straight into the inline numbers.
        int count;
        if (length < kInlineIds) {
            count = parse_ber(content, static_cast<size_t>(length), ids_);
            if (count < 0) return PMS_E_DECODE;
            id_count_ = count;
            ids_valid_ = true;
            text_valid_ = false;
        } else {
            std::vector<uint32_t> ids;
            if (int rc = guarded([&] { ids.resize(static_cast<size_t>(length) + 1); });
                rc != PMS_OK) {
                return rc;
            }
            count = parse_ber(content, static_cast<size_t>(length), ids.data());
            if (count < 0) return PMS_E_DECODE;
            if (int rc = set_sub_ids(ids.data(), count); rc != PMS_OK) return rc;
        }
        count_ = count;
        set_encoded(content, length);
        return PMS_OK;
    }

  protected:
    int text_into(IPmsOctets& out) const override {
        const std::string& t = txt();
        return out.assign(t.data(), static_cast<int>(t.size()));
    }
    int data_into(IPmsOctets& out) const override { return text_into(out); }
    int parse_text(const char* text) override {
        clear();
        if (text == nullptr) return PMS_E_ARG;
        return guarded([&] {
            text_ = text;
            encoded_valid_ = false;
            count_ = -1;
        });
    }
    int store_data(const uint8_t* bytes, int length) override {
        clear();
        return guarded([&] {
            text_.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            encoded_valid_ = false;
            count_ = -1;
        });
    }

  private:
    // True when every byte is below 0x80: each one a whole sub-identifier.
    static bool single_bytes(const uint8_t* p, size_t length) {
        uint64_t high = 0;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            high |= word;
        }
        for (; i < length; ++i) high |= p[i];
        return (high & 0x8080808080808080ull) == 0;
    }
    // The numbers, read from the kept encoding when the decoder left them there.
    const uint32_t* ids() const {
        if (ids_pending_) {
            parse_ber(encoded_inline_, static_cast<size_t>(encoded_length_), ids_);
            ids_pending_ = false;
        }
        return ids_;
    }
    // Reads one sub-identifier at p; false when it is left open or does not fit 32 bits.
    static bool read_sub_id(const uint8_t*& p, const uint8_t* end, uint32_t* out) {
        uint32_t v = 0;
        while (true) {
            if (p == end || v > (0xFFFFFFFFu >> 7)) return false;
            const uint8_t b = *p++;
            v = (v << 7) | (b & 0x7Fu);
            if (b < 0x80) break;
        }
        *out = v;
        return true;
    }
    // Reads BER sub-identifiers into ids (room for length + 1 numbers): the count of
    // components, or -1 when a sub-identifier is left open or does not fit 32 bits.
    static int parse_ber(const uint8_t* p, size_t length, uint32_t* ids) {
        if (length == 0) return 0;
        const uint8_t* end = p + length;
        uint32_t* out = ids;
        uint32_t v = 0;
        if (!read_sub_id(p, end, &v)) return -1;
        // The first sub-identifier holds the first two components.
        const uint32_t top = v / 40 < 2 ? v / 40 : 2;
        *out++ = top;
        *out++ = v - 40 * top;
        while (p != end) {
            if (*p < 0x80) {  // most components are below 128: one byte
                *out++ = *p++;
            } else if (read_sub_id(p, end, &v)) {
                *out++ = v;
            } else {
                return -1;
            }
        }
        return static_cast<int>(out - ids);
    }
    // Sets the OID from numbers of a long content: up to kInlineIds stay numbers, more (rare
    // table indexes of long strings) become the text.
    int set_sub_ids(const uint32_t* ids, int count) {
        if (count > kInlineIds) {
            return guarded([&] {
                for (int i = 0; i < count; ++i) {
                    char buffer[12];
                    if (i > 0) text_ += '.';
                    text_.append(buffer, put_decimal(buffer, ids[i]));
                }
            });
        }
        std::copy(ids, ids + count, ids_);
        ids_pending_ = false;
        id_count_ = count;
        ids_valid_ = true;
        text_valid_ = false;
        return PMS_OK;
    }
    const uint8_t* encoded_data() const {
        return encoded_length_ > kInlineEncoded
                   ? reinterpret_cast<const uint8_t*>(encoded_long_.data())
                   : encoded_inline_;
    }
    template <class F>
    static int guarded(F f) {
        try {
            f();
        } catch (const std::bad_alloc&) {
            return PMS_E_MEMORY;
        }
        return PMS_OK;
    }
    // The dotted text, written from the numbers when they are what the OID holds. The OID
    // belongs to one thread at a time, so the cached text may be filled in a const call.
    const std::string& txt() const {
        if (!text_valid_) {
            char buffer[kInlineIds * 11];
            char* out = buffer;
            const uint32_t* numbers = ids();
            for (int i = 0; i < id_count_; ++i) {
                if (i > 0) *out++ = '.';
                out = put_decimal(out, numbers[i]);
            }
            try {
                text_.assign(buffer, out);
                text_valid_ = true;
            } catch (const std::bad_alloc&) {
                text_.clear();  // no memory for the text: it reads as empty, the numbers stay
            }
        }
        return text_;
    }
    // Makes the text what the OID holds, before an operation that edits it.
    void own_text() {
        txt();
        if (text_valid_) ids_valid_ = false;
    }
    std::string prefix_text(uint32_t n) const {
        size_t end = n == 0 ? 0 : component_start(text_, n);
        if (end == std::string::npos) return text_;
        return text_.substr(0, end == 0 ? 0 : end - 1);
    }

    // Either the text or the numbers (or both, agreeing) hold the OID.
    mutable std::string text_;
    mutable bool text_valid_ = true;
    bool ids_valid_ = false;
    // The numbers are valid but still to be read from encoded_inline_ (see ids()).
    mutable bool ids_pending_ = false;
    int id_count_ = 0;
    mutable uint32_t ids_[kInlineIds];
    mutable int count_ = 0;
    // The BER content of text_, kept by the codec while text_ does not change: an OID that is
    // encoded again (retries) or decoded from the same bytes (the names of an answer) is then
    // copied or compared instead of converted.
    // Content of typical OIDs stays inside the object; longer content goes to encoded_long_.
    static constexpr int kInlineEncoded = 40;
    bool encoded_valid_ = false;
    int encoded_length_ = 0;
    uint8_t encoded_inline_[kInlineEncoded];
    std::string encoded_long_;
};

}  // namespace

IPmsOid* pms_create_oid_value(int* err) {
    auto* oid = new (std::nothrow) PmsOid;
    set_err(err, oid == nullptr ? PMS_E_MEMORY : PMS_OK);
    return oid;
}
