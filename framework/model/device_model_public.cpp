/*
 * Reads and writes fields of a DEVMODEW as named features with text values. One constant table
 * ties a feature name to a byte offset, a width and a kind; the get and set calls look the name up
 * there, check that the field lies inside the usable bytes, and then convert by kind. Calls that
 * pass no DEVMODE work on the pointer held by the object, so it must be set by the constructor or
 * SetPublicDevmode first. Texts built for an answer are stored in the object, because callers
 * receive bare pointers to them.
 */
#include "framework/model/device_model_public.h"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "framework/model/favorite_options.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

// The kind selects the conversion between bytes and text, not the number of bytes. A kChoice field
// may be 16 or 32 bits wide, so number access goes by PseudoFeature::width instead.
enum class FieldKind {
    kInteger,  // signed 16-bit number
    kFlags,    // 32-bit number
    kText,     // UTF-16 text of 32 units, terminator included
    kChoice,   // named values
};

// One table row. The three option members are null, null and 0 unless the kind is kChoice; for a
// choice, optionNames[i] and optionValues[i] belong together and optionCount bounds both.
struct PseudoFeature {
    PCSTR name;
    size_t offset;
    size_t width;  // bytes
    FieldKind kind;
    PCSTR defaultOption;
    const PCSTR* optionNames;
    const LONG* optionValues;
    DWORD optionCount;
};

// The name and value arrays below are parallel, so an entry must be added, removed or moved in
// both. The names are also the exact texts that GetOption answers and SetOption compares with.
constexpr PCSTR kColorNames[] = {"Mono", "Color"};
constexpr LONG kColorValues[] = {1, 2};
constexpr PCSTR kTTOptionNames[] = {"Bitmap", "SubDev", "Download", "DownloadOutline"};
// The values follow the order of the names, not numeric order: "SubDev" is stored as 3 and
// "Download" as 2.
constexpr LONG kTTOptionValues[] = {1, 3, 2, 4};
constexpr PCSTR kICMMethodNames[] = {"None", "System", "Driver", "Device"};
constexpr LONG kICMMethodValues[] = {1, 2, 3, 4};
constexpr PCSTR kICMIntentNames[] = {"Saturate", "Contrast", "ColorIMetric", "AbsColorIMetric"};
constexpr LONG kICMIntentValues[] = {1, 2, 3, 4};
constexpr PCSTR kOrientationNames[] = {"Portrait", "Landscape"};
constexpr LONG kOrientationValues[] = {1, 2};
constexpr PCSTR kDuplexNames[] = {"None", "DuplexLongEdge", "DuplexShortEdge"};
constexpr LONG kDuplexValues[] = {1, 2, 3};
constexpr PCSTR kCollateNames[] = {"On", "Off"};
constexpr LONG kCollateValues[] = {1, 0};

// Takes offset and width from the same member, so the two cannot disagree.
#define QZ_FIELD(field) offsetof(DEVMODEW, field), sizeof(DEVMODEW::field)
// The count comes from the names alone. A shorter value array would be read past its end by the
// option loops.
#define QZ_CHOICE(names, values) names, values, static_cast<DWORD>(std::size(names))

// The "DefaultOption" texts are answers to attribute queries only. Those of
// "PaperLength" and "PaperWidth" are crossed and that of "dmPaperSize" is not
// a number; callers know them as they are, so they stay.
constexpr PseudoFeature kFeatures[] = {
    {"DMFields", QZ_FIELD(dmFields), FieldKind::kFlags, "0", nullptr, nullptr, 0},
    {"dmPaperSize", QZ_FIELD(dmPaperSize), FieldKind::kInteger, "A4", nullptr, nullptr, 0},
    {"PaperLength", QZ_FIELD(dmPaperLength), FieldKind::kInteger, "210", nullptr, nullptr, 0},
    {"PaperWidth", QZ_FIELD(dmPaperWidth), FieldKind::kInteger, "297", nullptr, nullptr, 0},
    {"dmFormName", QZ_FIELD(dmFormName), FieldKind::kText, "A4", nullptr, nullptr, 0},
    {"InputBin", QZ_FIELD(dmDefaultSource), FieldKind::kInteger, "Auto", nullptr, nullptr, 0},
    {"AppZoomValue", QZ_FIELD(dmScale), FieldKind::kInteger, "100", nullptr, nullptr, 0},
    {"Copies", QZ_FIELD(dmCopies), FieldKind::kInteger, "1", nullptr, nullptr, 0},
    {"ColorMode", QZ_FIELD(dmColor), FieldKind::kChoice, "Color",
     QZ_CHOICE(kColorNames, kColorValues)},
    {"TTOption", QZ_FIELD(dmTTOption), FieldKind::kChoice, "SubDev",
     QZ_CHOICE(kTTOptionNames, kTTOptionValues)},
    {"ICMMethod", QZ_FIELD(dmICMMethod), FieldKind::kChoice, "None",
     QZ_CHOICE(kICMMethodNames, kICMMethodValues)},
    {"ICMIntent", QZ_FIELD(dmICMIntent), FieldKind::kChoice, "Contrast",
     QZ_CHOICE(kICMIntentNames, kICMIntentValues)},
    {"Orientation", QZ_FIELD(dmOrientation), FieldKind::kChoice, "Portrait",
     QZ_CHOICE(kOrientationNames, kOrientationValues)},
    {"Duplex", QZ_FIELD(dmDuplex), FieldKind::kChoice, "None",
     QZ_CHOICE(kDuplexNames, kDuplexValues)},
    {"Collate", QZ_FIELD(dmCollate), FieldKind::kChoice, "On",
     QZ_CHOICE(kCollateNames, kCollateValues)},
    // The low 16 bits of the 32-bit dmMediaType, as callers have always seen it.
    {"PaperType", offsetof(DEVMODEW, dmMediaType), 2, FieldKind::kInteger, "None", nullptr, nullptr,
     0},
    {"PrintQuality", QZ_FIELD(dmPrintQuality), FieldKind::kInteger, "600", nullptr, nullptr, 0},
    {"YResolution", QZ_FIELD(dmYResolution), FieldKind::kInteger, "600", nullptr, nullptr, 0},
};

#undef QZ_FIELD
#undef QZ_CHOICE

constexpr size_t kFeatureCount = std::size(kFeatures);
// Adding or removing a row stops the build until this count is changed too.
static_assert(kFeatureCount == 18);

// Copies the names out of the table at compile time. EnumFeatures must hand out a plain array of
// string pointers, which the rows of the table cannot serve as; deriving it keeps both in the same
// order.
constexpr auto MakeNames() {
    std::array<PCSTR, kFeatureCount> names{};
    for (size_t i = 0; i < kFeatureCount; ++i) names[i] = kFeatures[i].name;
    return names;
}
constexpr std::array<PCSTR, kFeatureCount> kFeatureNames = MakeNames();

constexpr size_t kFormNameUnits = CCHFORMNAME;
// The smallest size that still contains dmSize itself. Below it, the DEVMODE's own size cannot be
// read.
constexpr size_t kDmSizeEnd = offsetof(DEVMODEW, dmSize) + sizeof(WORD);

// Exact, case-sensitive lookup. A null or unknown name gives null, which callers turn into their
// own error code.
const PseudoFeature* FindFeature(PCSTR name) {
    if (name == nullptr) return nullptr;
    for (const PseudoFeature& f : kFeatures)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

// The bytes of `devmode` that may be touched: its dmSize, bounded by the
// caller's size when one is given (0 means none).
size_t Extent(const DEVMODEW* devmode, DWORD givenSize) {
    // With an extent of 0 no field fits, so a buffer too short to hold dmSize is refused without
    // being read.
    if (givenSize != 0 && givenSize < kDmSizeEnd) return 0;
    WORD dmSize = 0;
    // Copied bytewise, so the DEVMODE need not be aligned. With no given size, the caller must
    // still guarantee that the bytes up to the end of dmSize are readable.
    std::memcpy(&dmSize, reinterpret_cast<const BYTE*>(devmode) + offsetof(DEVMODEW, dmSize),
                sizeof dmSize);
    size_t extent = dmSize;
    if (givenSize != 0 && givenSize < extent) extent = givenSize;
    return extent;
}

// The whole field must lie inside. With dmSize 220 and a given size of 100, the extent is 100:
// dmTTOption at bytes 98 to 99 fits, dmCollate at 100 to 101 does not. Call this before
// FieldBytes, ReadNumber or WriteNumber, which check nothing themselves.
bool FieldFits(const PseudoFeature& f, size_t extent) {
    return f.offset + f.width <= extent;
}

BYTE* FieldBytes(DEVMODEW* devmode, const PseudoFeature& f) {
    return reinterpret_cast<BYTE*>(devmode) + f.offset;
}

// The field as a number: 16-bit fields signed, 32-bit fields as their bits.
int64_t ReadNumber(DEVMODEW* devmode, const PseudoFeature& f) {
    if (f.width == sizeof(int16_t)) {
        int16_t v = 0;
        std::memcpy(&v, FieldBytes(devmode, f), sizeof v);
        return v;
    }
    // Being unsigned, 0xFFFFFFFF comes back as 4294967295 here, not as -1.
    uint32_t v = 0;
    std::memcpy(&v, FieldBytes(devmode, f), sizeof v);
    return v;
}

// Writes exactly the field's width, so "PaperType" changes two bytes of dmMediaType and leaves the
// other two alone. The casts narrow without a check: values must come from ParseFieldNumber or an
// option table.
void WriteNumber(DEVMODEW* devmode, const PseudoFeature& f, int64_t value) {
    if (f.width == sizeof(int16_t)) {
        const auto v = static_cast<int16_t>(value);
        std::memcpy(FieldBytes(devmode, f), &v, sizeof v);
    } else {
        const auto v = static_cast<uint32_t>(value);
        std::memcpy(FieldBytes(devmode, f), &v, sizeof v);
    }
}

// A whole decimal number (optional sign, then digits only) within the
// field's range. The 32-bit field takes its bits either signed or unsigned.
std::optional<int64_t> ParseFieldNumber(std::string_view text, const PseudoFeature& f) {
    // std::from_chars accepts a minus but no plus, so a plus is removed here. The second test
    // stops "+-5" from then passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Text left over after the digits, as in "12x", is refused, and so are a lone sign, leading
    // spaces and numbers too large for 64 bits.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // A 16-bit field takes -32768 to 32767. A 32-bit field takes -2147483648 to 4294967295, so
    // "-1" and "4294967295" both pass and store the same bits.
    const int64_t low = f.width == sizeof(int16_t) ? INT16_MIN : INT32_MIN;
    const int64_t high = f.width == sizeof(int16_t) ? INT16_MAX : UINT32_MAX;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Sets `*data`, `*type` and `*size` to a kept UTF-16 text.
void AnswerWide(const std::u16string& text, DWORD* type, const BYTE** data, DWORD* size) {
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *type = kADT_UNICODE;
    *size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
}

}  // namespace

std::span<const PCSTR> PublicPseudoFeatureNames() {
    return kFeatureNames;
}

// Compares whole names, case included. `name` need not be NUL-terminated.
bool IsPublicPseudoFeature(std::string_view name) {
    for (PCSTR n : kFeatureNames)
        if (name == n) return true;
    return false;
}

CDeviceModel_public::~CDeviceModel_public() = default;

// A std::list does not move its elements when it grows, so pointers handed out earlier stay valid.
// In a vector, short texts held inside the string objects would move.
const std::u16string& CDeviceModel_public::KeepText(std::u16string text) {
    return texts_.emplace_back(std::move(text));
}

// The list is static data: callers may keep the pointer and must not free it.
HRESULT CDeviceModel_public::EnumFeatures(const PCSTR** names, DWORD* count) {
    if (names == nullptr || count == nullptr) return E_INVALIDARG;
    *names = kFeatureNames.data();
    *count = static_cast<DWORD>(kFeatureNames.size());
    return S_OK;
}

HRESULT CDeviceModel_public::EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count) {
    if (names == nullptr || count == nullptr) return E_INVALIDARG;
    // A null or unknown feature ends the same way as one without named options: both outputs are
    // cleared before the error is returned.
    const PseudoFeature* f = FindFeature(feature);
    if (f == nullptr || f->kind != FieldKind::kChoice) {
        *names = nullptr;
        *count = 0;
        return E_FAIL;
    }
    *names = f->optionNames;
    *count = f->optionCount;
    return S_OK;
}

// The null DEVMODE selects the stored one, whose extent is then its dmSize alone.
HRESULT CDeviceModel_public::GetOption(PCSTR feature, PCSTR* option) {
    return GetOptionFromDevmode(nullptr, 0, feature, option);
}

HRESULT CDeviceModel_public::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                                  PCSTR* option) {
    if (devmode == nullptr) {
        devmode = devmode_;
        // The given size described the caller's buffer, so it must not limit the stored DEVMODE.
        size = 0;
    }
    if (devmode == nullptr || feature == nullptr || option == nullptr) return E_INVALIDARG;
    const PseudoFeature* f = FindFeature(feature);
    if (f == nullptr) return E_FAIL;
    if (!FieldFits(*f, Extent(devmode, size))) return E_FAIL;

    std::string text;
    switch (f->kind) {
        case FieldKind::kChoice: {
            // The answer points into the static option table, so unlike number and text answers it
            // is not replaced by a later read.
            const int64_t value = ReadNumber(devmode, *f);
            for (DWORD i = 0; i < f->optionCount; ++i) {
                if (f->optionValues[i] == value) {
                    *option = f->optionNames[i];
                    break;
                }
            }
            return S_OK;
        }
        case FieldKind::kInteger:
        case FieldKind::kFlags: {
            char buffer[16];
            // The cast prints 32-bit fields as signed: 0xFFFFFFFF becomes "-1", which
            // ParseFieldNumber accepts back for the same bits. The longest result, "-2147483648",
            // needs 12 bytes with its terminator.
            std::snprintf(buffer, sizeof buffer, "%" PRId32,
                          static_cast<int32_t>(ReadNumber(devmode, *f)));
            text = buffer;
            break;
        }
        case FieldKind::kText: {
            char16_t units[kFormNameUnits];
            std::memcpy(units, FieldBytes(devmode, *f), sizeof units);
            std::u16string_view wide(units, kFormNameUnits);
            // A field filled without a terminator makes find return npos, and substr then keeps
            // all 32 units instead of reading beyond them.
            wide = wide.substr(0, wide.find(u'\0'));
            bool ok = false;
            text = qz::ToCodePage(wide, CP_UTF8, &ok);
            if (!ok) return E_FAIL;
            break;
        }
    }
    // One entry per feature name, whichever DEVMODE was read. Map entries stay in place, so
    // reading another feature leaves this answer valid. The pointer is taken after the move,
    // because moving a short string can change where its characters live.
    std::string& kept = lastRead_[f->name];
    kept = std::move(text);
    *option = kept.c_str();
    return S_OK;
}

HRESULT CDeviceModel_public::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    return SetOptionInDevmode(nullptr, 0, pair, result);
}

// All checks and conversions come before the write, so a failing call leaves both the DEVMODE and
// `*result` as they were. Only the named field changes; the dmFields bits are written through the
// "DMFields" feature.
HRESULT CDeviceModel_public::SetOptionInDevmode(DEVMODEW* devmode, DWORD size,
                                                const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    if (devmode == nullptr) {
        devmode = devmode_;
        size = 0;
    }
    if (devmode == nullptr || pair == nullptr || pair->pszFeature == nullptr ||
        pair->pszOption == nullptr)
        return E_INVALIDARG;
    const PseudoFeature* f = FindFeature(pair->pszFeature);
    if (f == nullptr) return E_FAIL;
    if (!FieldFits(*f, Extent(devmode, size))) return E_FAIL;

    switch (f->kind) {
        case FieldKind::kChoice:
            for (DWORD i = 0; i < f->optionCount; ++i) {
                if (std::strcmp(f->optionNames[i], pair->pszOption) == 0) {
                    WriteNumber(devmode, *f, f->optionValues[i]);
                    break;
                }
            }
            break;
        case FieldKind::kInteger:
        case FieldKind::kFlags: {
            const std::optional<int64_t> value = ParseFieldNumber(pair->pszOption, *f);
            if (!value) return E_FAIL;
            WriteNumber(devmode, *f, *value);
            break;
        }
        case FieldKind::kText: {
            bool ok = false;
            std::u16string wide = qz::FromCodePage(pair->pszOption, CP_UTF8, &ok);
            if (!ok) return E_FAIL;
            // Keep the terminator inside the field; never split a surrogate pair.
            if (wide.size() > kFormNameUnits - 1) {
                // Example: 30 letters and one character made of a surrogate pair are 32 units.
                // Cutting to 31 leaves the first half of the pair at the end, so it is dropped too
                // and 30 units remain.
                wide.resize(kFormNameUnits - 1);
                if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
            }
            // The zeroed array supplies the terminator, and writing it whole clears what a longer
            // earlier name left in the field.
            char16_t units[kFormNameUnits] = {};
            std::memcpy(units, wide.data(), wide.size() * sizeof(char16_t));
            std::memcpy(FieldBytes(devmode, *f), units, sizeof units);
            break;
        }
    }
    if (result) *result = 0;
    return S_OK;
}

HRESULT CDeviceModel_public::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* pairsWritten, DWORD* result) {
    // Tested before the arguments, so with `resolveConflicts` a count of 0 answers E_FAIL rather
    // than E_INVALIDARG.
    if (resolveConflicts && count != 1) return E_FAIL;
    if (pairs == nullptr || count == 0) return E_INVALIDARG;
    const HRESULT hr = SetOptionInDevmode(devmode, size, &pairs[0], result);
    if (FAILED(hr)) return hr;
    if (result) *result = 0;
    // Set only on success. A caller with several pairs can see from the 1 that the others were not
    // handled.
    if (pairsWritten) *pairsWritten = 1;
    return hr;
}

// Answers stay owned by the model or by static data, and `*type` tells whether they are UTF-16 or
// single-byte text. `*size` is in bytes with the terminator, so the default "600" gives 4. An
// unknown feature is E_INVALIDARG, an unknown attribute E_FAIL.
HRESULT CDeviceModel_public::GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                                 const BYTE** data, DWORD* size) {
    if (attribute == nullptr || type == nullptr || data == nullptr || size == nullptr)
        return E_INVALIDARG;
    const PseudoFeature* f = FindFeature(feature);
    if (f == nullptr) return E_INVALIDARG;
    if (std::strcmp(attribute, "DisplayName") == 0) {
        AnswerWide(KeepText(Utf8ToWide(f->name)), type, data, size);
        return S_OK;
    }
    if (std::strcmp(attribute, "DefaultOption") == 0) {
        *data = reinterpret_cast<const BYTE*>(f->defaultOption);
        *type = kADT_ASCII;
        *size = static_cast<DWORD>(std::strlen(f->defaultOption) + 1);
        return S_OK;
    }
    if (std::strcmp(attribute, "OpenGroupType") == 0) {
        // An empty text answered with two bytes, as callers have always read it.
        static constexpr char kEmpty[2] = {};
        *data = reinterpret_cast<const BYTE*>(kEmpty);
        *type = kADT_ASCII;
        *size = sizeof kEmpty;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CDeviceModel_public::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute,
                                                DWORD* type, const BYTE** data, DWORD* size) {
    // The null tests must stay ahead of strcmp, which needs a valid `attribute`. Here an attribute
    // other than "DisplayName" is E_INVALIDARG, where GetFeatureAttribute answers E_FAIL.
    if (option == nullptr || attribute == nullptr || type == nullptr || data == nullptr ||
        size == nullptr || std::strcmp(attribute, "DisplayName") != 0)
        return E_INVALIDARG;
    const PseudoFeature* f = FindFeature(feature);
    if (f == nullptr || f->kind != FieldKind::kChoice) return E_INVALIDARG;
    for (DWORD i = 0; i < f->optionCount; ++i) {
        if (std::strcmp(f->optionNames[i], option) == 0) {
            // The display name is the option's own name, widened; no separate display texts exist
            // in the tables.
            AnswerWide(KeepText(Utf8ToWide(option)), type, data, size);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Stores the pointer without copying or taking ownership, so the DEVMODE must outlive its use
// here. After a null, calls that rely on the stored DEVMODE answer E_INVALIDARG.
void CDeviceModel_public::SetPublicDevmode(DEVMODEW* devmode) {
    devmode_ = devmode;
}

// Passes the complete name list, so a row added to the feature table is included here and in the
// load below without further change.
void CDeviceModel_public::SaveOptionsToFavorite(HANDLE printer, PCWSTR setName) {
    SaveModelOptionsToFavorite(
        *this, printer, setName,
        std::vector<std::string>(kFeatureNames.begin(), kFeatureNames.end()));
}

void CDeviceModel_public::LoadOptionsFromFavorite(HANDLE printer, PCWSTR setName) {
    LoadModelOptionsFromFavorite(
        *this, printer, setName,
        std::vector<std::string>(kFeatureNames.begin(), kFeatureNames.end()));
}

}  // namespace Qzpf
