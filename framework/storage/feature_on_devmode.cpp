/*
 * Converts one feature's value between text and its typed bytes in a settings block. The text
 * methods of CFeatureOnDevmode_any choose a conversion by data type, while those of
 * CFeatureOnDevmode_pickOne map between option names and numbers. Both reach the block mostly
 * through the typed accessors, which check type and count and end in WriteRaw or ReadRaw, where
 * the block's bounds are checked. The BYTE array branch of GetValueText reads the block directly
 * and checks for itself. None of these methods changes the entry state.
 */
#include "framework/storage/feature_on_devmode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/util/hex_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

struct TypeRow {
    const char* name;
    DWORD code;
    DWORD size;
};
// A size is in bytes per element: STR counts UTF-16 units of 2 bytes, and BIT has size 0, so a BIT
// record whose element size comes from here spans no bytes.
constexpr TypeRow kTypes[] = {
    {"CHAR", kTypeChar, 1},   {"SHORT", kTypeShort, 2},   {"LONG", kTypeLong, 4},
    {"FLOAT", kTypeFloat, 4}, {"DOUBLE", kTypeDouble, 8}, {"BOOL", kTypeBool, 1},
    {"BIT", kTypeBit, 0},     {"BYTE", kTypeByte, 1},     {"WORD", kTypeWord, 2},
    {"DWORD", kTypeDword, 4}, {"STR", kTypeStr, 2},
};

bool IsIntType(DWORD t) {
    return t == kTypeChar || t == kTypeShort || t == kTypeLong;
}
bool IsUnsignedType(DWORD t) {
    return t == kTypeBool || t == kTypeByte || t == kTypeWord || t == kTypeDword;
}

// printf-style formatting into a string sized for the result, so that no
// value (a DOUBLE of 1e308 prints over 300 digits) can overflow a buffer.
template <class... Args>
std::string Format(const char* format, Args... args) {
    // The first call only measures. The count it returns leaves out the terminator, so the buffer
    // gets one more byte for the second call and is then cut back.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::optional<DataTypeInfo> LookupDataType(std::string_view name) {
    for (const auto& row : kTypes)
        if (name == row.name) return DataTypeInfo{row.code, row.size};
    return std::nullopt;
}

std::optional<DWORD> ElementSizeOf(DWORD code) {
    for (const auto& row : kTypes)
        if (row.code == code) return row.size;
    return std::nullopt;
}

// ---- raw and typed access -----------------------------------------------------

bool CFeatureOnDevmode::WriteRaw(Block block, const BYTE* bytes, size_t length) {
    if (!block.data() || !bytes || length == 0 || !Fits(block.size())) return false;
    BYTE* at = block.data() + record_.offset;
    const size_t size = record_.ByteSize();
    // Clearing first keeps the tail of a longer old value from surviving: writing "ab" with its
    // terminator over "abcdef" in a CHAR field of 6 leaves four zero bytes.
    std::memset(at, 0, size);
    std::memcpy(at, bytes, std::min(size, length));
    return true;
}

bool CFeatureOnDevmode::ReadRaw(ConstBlock block, BYTE* out, size_t length) {
    if (!block.data() || !out || length == 0 || !Fits(block.size())) return false;
    std::memset(out, 0, length);
    std::memcpy(out, block.data() + record_.offset, std::min<size_t>(record_.ByteSize(), length));
    return true;
}

bool CFeatureOnDevmode::SetInt(Block block, LONG value) {
    if (!IsIntType(record_.dataType) || record_.elementCount != 1) return false;
    BYTE b[4];
    std::memcpy(b, &value, 4);
    // All four bytes are passed and WriteRaw keeps the first ByteSize() of them. On little-endian
    // Windows these are the low ones: 5 is 05 00 00 00, and a SHORT stores 05 00.
    return WriteRaw(block, b, 4);
}

bool CFeatureOnDevmode::GetInt(ConstBlock block, LONG& value) {
    if (!IsIntType(record_.dataType) || record_.elementCount != 1) return false;
    BYTE b[4];
    if (!ReadRaw(block, b, 4)) return false;
    switch (record_.dataType) {
        case kTypeChar:
            value = static_cast<int8_t>(b[0]);
            break;
        case kTypeShort:
            // The cast restores the sign: bytes FE FF combine to 0xFFFE, which becomes -2.
            value = static_cast<int16_t>(b[0] | (b[1] << 8));
            break;
        default:
            std::memcpy(&value, b, 4);
            break;
    }
    return true;
}

bool CFeatureOnDevmode::SetDword(Block block, DWORD value) {
    if (!IsUnsignedType(record_.dataType) || record_.elementCount != 1) return false;
    BYTE b[4];
    std::memcpy(b, &value, 4);
    return WriteRaw(block, b, 4);
}

bool CFeatureOnDevmode::GetDword(ConstBlock block, DWORD& value) {
    if (!IsUnsignedType(record_.dataType) || record_.elementCount != 1) return false;
    BYTE b[4];
    if (!ReadRaw(block, b, 4)) return false;
    // ReadRaw zeroed the bytes beyond the element's size, so a BYTE or WORD widens to DWORD with
    // zeros above it.
    std::memcpy(&value, b, 4);
    return true;
}

bool CFeatureOnDevmode::SetReal(Block block, double value) {
    if (record_.elementCount != 1) return false;
    if (record_.dataType == kTypeFloat) {
        const float f = static_cast<float>(value);
        BYTE b[4];
        std::memcpy(b, &f, 4);
        return WriteRaw(block, b, 4);
    }
    if (record_.dataType != kTypeDouble) return false;
    BYTE b[8];
    std::memcpy(b, &value, 8);
    return WriteRaw(block, b, 8);
}

bool CFeatureOnDevmode::GetReal(ConstBlock block, double& value) {
    if (record_.elementCount != 1) return false;
    if (record_.dataType == kTypeFloat) {
        BYTE b[4];
        if (!ReadRaw(block, b, 4)) return false;
        float f;
        std::memcpy(&f, b, 4);
        value = f;
        return true;
    }
    if (record_.dataType != kTypeDouble) return false;
    BYTE b[8];
    if (!ReadRaw(block, b, 8)) return false;
    std::memcpy(&value, b, 8);
    return true;
}

bool CFeatureOnDevmode::SetString(Block block, const char16_t* text, size_t byteLength) {
    if (record_.dataType != kTypeStr) return false;
    return WriteRaw(block, reinterpret_cast<const BYTE*>(text), byteLength);
}

bool CFeatureOnDevmode::GetString(ConstBlock block, char16_t* out, size_t byteLength) {
    if (record_.dataType != kTypeStr) return false;
    return ReadRaw(block, reinterpret_cast<BYTE*>(out), byteLength);
}

bool CFeatureOnDevmode::GetDefaultText(std::string& text) {
    // The node's text is looked up once and kept, so a later call returns the same text unless
    // SetDefaultText replaces it. Node 0 means the record has no default, and on failure `text` is
    // left as it was.
    if (!defaultText_) {
        if (!description_ || record_.defaultNode == 0) return false;
        const char* v = description_->GetValueByIndex(record_.defaultNode);
        if (!v) return false;
        defaultText_ = v;
    }
    text = *defaultText_;
    return true;
}

// ---- typed values ---------------------------------------------------------------

bool CFeatureOnDevmode_any::SetValueText(Block block, std::string_view text) {
    const std::string t(text);
    switch (record_.dataType) {
        case kTypeChar: {
            // The terminator is stored only if it fits: with 3 elements "ab" takes it along, while
            // "abc" fills the field without one. GetValueText allows for that with a spare zero
            // byte.
            const size_t n = std::min<size_t>(t.size() + 1, record_.elementCount);
            return WriteRaw(block, reinterpret_cast<const BYTE*>(t.c_str()), n);
        }
        case kTypeShort:
        case kTypeLong: {
            LONG v = 0;
            if (!ParseSignedDecimal(t.c_str(), &v)) return false;
            return SetInt(block, v);
        }
        case kTypeFloat:
        case kTypeDouble: {
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(t.c_str(), &end);
            if (end == t.c_str()) return false;
            return SetReal(block, v);
        }
        case kTypeBool:
            // Only the exact text "False" stores 0; any other text, "false" included, stores 1.
            return SetDword(block, t == "False" ? 0 : 1);
        case kTypeByte:
            if (record_.elementCount > 1) {
                std::vector<BYTE> bytes(record_.ByteSize(), 0);
                DWORD size = static_cast<DWORD>(bytes.size());
                if (HexPairsToBytes(t.c_str(), bytes.data(), &size) != S_OK) return false;
                return WriteRaw(block, bytes.data(), bytes.size());
            }
            [[fallthrough]];
        case kTypeWord:
        case kTypeDword: {
            DWORD v = 0;
            if (!ParseUnsignedDecimal(t.c_str(), &v)) return false;
            return SetDword(block, v);
        }
        case kTypeStr: {
            // Without this the DWORD subtraction below would wrap to 0xFFFFFFFF and no text would
            // be cut.
            if (record_.elementCount == 0) return false;
            std::u16string w = Utf8ToWide(t);
            // One element is kept for the terminator: with a count of 4, "hello" becomes "hel" and
            // 8 bytes are written.
            if (w.size() > record_.elementCount - 1) w.resize(record_.elementCount - 1);
            return SetString(block, w.c_str(), (w.size() + 1) * 2);
        }
        default:
            return false;  // BIT and unknown codes
    }
}

bool CFeatureOnDevmode_any::GetValueText(ConstBlock block, std::string& text) {
    switch (record_.dataType) {
        case kTypeChar: {
            std::vector<BYTE> bytes(record_.elementCount + 1, 0);
            if (!ReadRaw(block, bytes.data(), record_.elementCount)) return false;
            text.assign(reinterpret_cast<const char*>(bytes.data()));
            return true;
        }
        case kTypeShort:
        case kTypeLong: {
            LONG v = 0;
            if (!GetInt(block, v)) return false;
            text = Format("%ld", static_cast<long>(v));
            return true;
        }
        case kTypeFloat:
        case kTypeDouble: {
            double v = 0;
            if (!GetReal(block, v)) return false;
            text = Format("%lf", v);
            return true;
        }
        case kTypeBool: {
            DWORD v = 0;
            const bool ok = GetDword(block, v);
            // `text` becomes "False" even when the read fails, so only the return value tells the
            // two cases apart.
            text = ok && v != 0 ? "True" : "False";
            return ok;
        }
        case kTypeByte:
            if (record_.elementCount > 1) {
                // This branch bypasses ReadRaw, so it has to test the block itself before taking a
                // pointer into it.
                if (!block.data() || !Fits(block.size())) return false;
                text = BytesToHexString(block.data() + record_.offset, record_.ByteSize());
                return true;
            }
            [[fallthrough]];
        case kTypeWord:
        case kTypeDword: {
            DWORD v = 0;
            if (!GetDword(block, v)) return false;
            text = Format("%lu", static_cast<unsigned long>(v));
            return true;
        }
        case kTypeStr: {
            // The spare unit past the field stays zero, so the length search below stops even if
            // the stored text has no terminator.
            std::u16string w(record_.elementCount + 1, u'\0');
            if (record_.elementCount == 0 ||
                !GetString(block, w.data(), static_cast<size_t>(record_.elementCount) * 2))
                return false;
            w.resize(std::char_traits<char16_t>::length(w.c_str()));
            text = WideToUtf8(w);
            return true;
        }
        default:
            return false;
    }
}

// ---- option numbers -------------------------------------------------------------

const std::map<LONG, std::string>& CFeatureOnDevmode_pickOne::Options() {
    // Built on first use and kept. An empty map counts as built, so a feature without options is
    // not searched again.
    if (!options_) {
        options_.emplace();
        if (description_ && record_.feature) {
            DqdNodeRef feature{0, record_.feature};
            std::vector<DqdNodeRef> options;
            description_->FindAllByKeyword(&feature, options, "*Option:");
            LONG running = 1;
            for (const auto& option : options) {
                const char* name = description_->GetNodeValue(&option);
                if (!name) continue;
                DqdNodeRef value;
                if (description_->FindNthChild(&option, &value, "*Value:", 0) == S_OK) {
                    const char* v = description_->GetNodeValue(&value);
                    // A "*Value:" restarts the count from its number: three options of which only
                    // the second has one, 5, get 1, 5 and 6.
                    if (v) running = static_cast<LONG>(std::strtol(v, nullptr, 10));
                }
                // emplace keeps the first name when a number repeats; the later option gets no
                // entry.
                options_->emplace(running, name);
                ++running;
            }
        }
    }
    return *options_;
}

bool CFeatureOnDevmode_pickOne::SetValueText(Block block, std::string_view text) {
    if (!block.data()) return false;
    for (const auto& [number, name] : Options()) {
        // The map is ordered by number, so if two options share a name the lower number is stored.
        // The match is case-sensitive.
        if (name != text) continue;
        if (IsIntType(record_.dataType)) return SetInt(block, number);
        if (IsUnsignedType(record_.dataType)) return SetDword(block, static_cast<DWORD>(number));
        return false;
    }
    return false;
}

bool CFeatureOnDevmode_pickOne::GetValueText(ConstBlock block, std::string& text) {
    LONG number = 0;
    if (IsIntType(record_.dataType)) {
        if (!GetInt(block, number)) return false;
    } else if (IsUnsignedType(record_.dataType)) {
        DWORD v = 0;
        if (!GetDword(block, v)) return false;
        // Undoes the cast to DWORD in SetValueText: option -1 is stored in a DWORD as 0xFFFFFFFF
        // and comes back as -1.
        number = static_cast<LONG>(v);
    } else {
        return false;
    }
    const auto& options = Options();
    auto it = options.find(number);
    // A stored number that belongs to no option fails and leaves `text` unchanged.
    if (it == options.end()) return false;
    text = it->second;
    return true;
}

}  // namespace Qzpf
