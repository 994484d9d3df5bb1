/*
 * Translates function IDs into features through the mapping table and moves values between the
 * caller's form and the stored one. Numbers and text travel as option strings in the given
 * DEVMODE, while fonts are stored as raw bytes through the manager's feature value calls and take
 * no DEVMODE. Each operation first asks the mappings for the feature and, where it matters, the
 * input kind and byte size, then refuses a kind it cannot handle. The mappings pointer may be
 * null, in which case no ID is served. Narrow font calls convert the record and go through the
 * wide ones.
 */
#include "framework/adapters/ddm_simple_map.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

// One body serves both directions, since these fields have the same types in the two records.
// lfFaceName is left to the callers because its character type differs.
template <class From, class To>
void CopyNumericFields(const From& from, To& to) {
    to.lfHeight = from.lfHeight;
    to.lfWidth = from.lfWidth;
    to.lfEscapement = from.lfEscapement;
    to.lfOrientation = from.lfOrientation;
    to.lfWeight = from.lfWeight;
    to.lfItalic = from.lfItalic;
    to.lfUnderline = from.lfUnderline;
    to.lfStrikeOut = from.lfStrikeOut;
    to.lfCharSet = from.lfCharSet;
    to.lfOutPrecision = from.lfOutPrecision;
    to.lfClipPrecision = from.lfClipPrecision;
    to.lfQuality = from.lfQuality;
    to.lfPitchAndFamily = from.lfPitchAndFamily;
}

// Decimal text of an integer option, kept within 32 bits.
LONG DecimalOption(const char* text) {
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    // strtoll already saturates at the 64-bit limits, and the clamp then keeps the cast from
    // wrapping: "3000000000" gives 2147483647. Text that does not start with a number gives 0.
    return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

LOGFONTW LogFontAToW(const LOGFONTA& font) {
    LOGFONTW wide;
    std::memset(&wide, 0, sizeof wide);
    CopyNumericFields(font, wide);
    // The bounded length matters because a face name may fill the whole array with no closing
    // zero.
    const std::u16string name =
        AnsiToWide(std::string_view(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
    // The strict comparison keeps the last zero from the memset as the terminator: 31 characters
    // are copied, 32 leave the name empty.
    if (name.size() < LF_FACESIZE) std::copy(name.begin(), name.end(), wide.lfFaceName);
    return wide;
}

LOGFONTA LogFontWToA(const LOGFONTW& font) {
    LOGFONTA narrow;
    std::memset(&narrow, 0, sizeof narrow);
    CopyNumericFields(font, narrow);
    size_t length = 0;
    while (length < LF_FACESIZE && font.lfFaceName[length] != 0) ++length;
    const std::string name = WideToAnsi(std::u16string_view(font.lfFaceName, length));
    // The size compared is that of the converted text, which can be longer than the source: under
    // a double-byte code page 20 wide characters may become 40 bytes, and the name is then left
    // empty.
    if (name.size() < LF_FACESIZE) std::copy(name.begin(), name.end(), narrow.lfFaceName);
    return narrow;
}

CDdmAdapter_SimpleMap::CDdmAdapter_SimpleMap(CDeviceModelMgr* owner, CDdmFeature* mappings)
    : CDdmAdapter(owner, kDdmTypePerId), mappings_(mappings) {}

void CDdmAdapter_SimpleMap::GetFunctionIds(std::vector<WORD>& ids) {
    if (mappings_ != nullptr) mappings_->GetFunctionIds(ids, kDdmInputAll);
}

bool CDdmAdapter_SimpleMap::GetDataType(WORD id, std::string& feature, DWORD* valueType,
                                        DWORD* byteSize) {
    return mappings_ != nullptr && mappings_->GetMapping(id, feature, valueType, byteSize);
}

// Returns a count of elements, not bytes, and reports through valueKind what the elements are. An
// unmapped ID gives 0 and leaves *valueKind as it was.
DWORD CDdmAdapter_SimpleMap::GetSize(WORD id, DWORD* valueKind) {
    std::string feature;
    DWORD type = 0;
    DWORD bytes = 0;
    if (!GetDataType(id, feature, &type, &bytes)) return 0;
    // Integer is the default, so a mapped type that is neither text nor font is sized as one.
    DWORD kind = kDdmKindInteger;
    DWORD count = kDdmIntegerElements;
    if (type == kDdmTypeText) {
        kind = kDdmKindText;
        // Text is counted in two-byte characters, so a declared size of 64 bytes gives 32.
        count = bytes / 2;
    } else if (type == kDdmTypeFont) {
        kind = kDdmKindFont;
        count = kDdmFontElements;
    }
    if (valueKind != nullptr) *valueKind = kind;
    return count;
}

HRESULT CDdmAdapter_SimpleMap::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    std::string feature;
    DWORD kind = 0;
    if (mappings_ == nullptr || !mappings_->GetMapping(id, feature, &kind, nullptr)) return E_FAIL;
    // A pick-one value is a code that must be listed in the mappings for this ID; an unlisted one
    // fails before anything is written.
    if (kind == kDdmInputPickOne) {
        std::string option;
        if (!mappings_->OptionForValue(id, value, option)) return E_FAIL;
        return WriteOption(devmode, size, feature.c_str(), option.c_str());
    }
    if (kind == kDdmInputInteger) {
        // Integers are stored as decimal text, the form GetValue parses back; -5 becomes "-5". No
        // range is checked here.
        const std::string text = std::to_string(value);
        return WriteOption(devmode, size, feature.c_str(), text.c_str());
    }
    return E_FAIL;
}

HRESULT CDdmAdapter_SimpleMap::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    std::string feature;
    DWORD kind = 0;
    DWORD bytes = 0;
    if (value == nullptr || mappings_ == nullptr ||
        !mappings_->GetMapping(id, feature, &kind, &bytes))
        return E_FAIL;
    // Only these two kinds can be returned as a number, and a declared size above 4 bytes would
    // not fit a LONG.
    if ((kind != kDdmInputPickOne && kind != kDdmInputInteger) || bytes > 4) return E_FAIL;
    PCSTR option = nullptr;
    const HRESULT hr = Owner()->GetOptionFromDevmode(devmode, size, feature.c_str(), &option);
    if (FAILED(hr)) return hr;
    if (option == nullptr) return S_OK;
    if (kind == kDdmInputInteger) {
        *value = DecimalOption(option);
        return S_OK;
    }
    return mappings_->ValueForOption(id, option, value) ? S_OK : E_FAIL;
}

HRESULT CDdmAdapter_SimpleMap::GetString(DEVMODEW* devmode, DWORD size, WORD id,
                                         std::u16string& text) {
    std::string feature;
    // The kind is not requested, so text access works for any mapped ID; a pick-one feature yields
    // its option name rather than its code.
    if (mappings_ == nullptr || !mappings_->GetMapping(id, feature, nullptr, nullptr))
        return E_FAIL;
    PCSTR option = nullptr;
    const HRESULT hr = Owner()->GetOptionFromDevmode(devmode, size, feature.c_str(), &option);
    // On failure the caller's text stays as it was; a feature without an option gives an empty
    // string.
    if (SUCCEEDED(hr)) text = option != nullptr ? Utf8ToWide(option) : std::u16string();
    return hr;
}

HRESULT CDdmAdapter_SimpleMap::SetString(DEVMODEW* devmode, DWORD size, WORD id,
                                         const std::u16string& text) {
    std::string feature;
    if (mappings_ == nullptr || !mappings_->GetMapping(id, feature, nullptr, nullptr))
        return E_FAIL;
    const std::string option = WideToUtf8(text);
    return WriteOption(devmode, size, feature.c_str(), option.c_str());
}

HRESULT CDdmAdapter_SimpleMap::SetLogFontW(WORD id, LOGFONTW font) {
    std::string feature;
    DWORD kind = 0;
    DWORD bytes = 0;
    if (mappings_ == nullptr || !mappings_->GetMapping(id, feature, &kind, &bytes) ||
        kind != kDdmInputLogfont || bytes == 0)
        return E_FAIL;
    // The stored value has the declared size: a shorter one takes the
    // record's first bytes, a longer one is padded with zeros.
    std::vector<BYTE> value(bytes, 0);
    // With a declared size of 60, the 28 bytes of numeric fields and the first 16 characters of
    // the face name are stored. With 100, the record is followed by zeros.
    std::memcpy(value.data(), &font, std::min<DWORD>(bytes, kLogFontWBytes));
    return Owner()->SetFeatureValue(feature, value.data(), bytes);
}

HRESULT CDdmAdapter_SimpleMap::GetLogFontW(WORD id, LOGFONTW* font) {
    std::string feature;
    DWORD kind = 0;
    DWORD bytes = 0;
    if (font == nullptr || mappings_ == nullptr ||
        !mappings_->GetMapping(id, feature, &kind, &bytes) || kind != kDdmInputLogfont ||
        bytes == 0)
        return E_FAIL;
    std::vector<BYTE> value(bytes, 0);
    // Passed by address, so the call can change it; the copy below therefore checks it against the
    // buffer size as well.
    DWORD read = bytes;
    const HRESULT hr = Owner()->GetFeatureValue(feature, value.data(), &read);
    if (FAILED(hr)) return hr;
    // No more than both the value and the record hold; the rest stays zero.
    LOGFONTW record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, value.data(), std::min({read, bytes, kLogFontWBytes}));
    *font = record;
    return hr;
}

// Going through the wide form gives the stored value one layout, whichever of the two calls wrote
// it.
HRESULT CDdmAdapter_SimpleMap::SetLogFontA(WORD id, LOGFONTA font) {
    return SetLogFontW(id, LogFontAToW(font));
}

HRESULT CDdmAdapter_SimpleMap::GetLogFontA(WORD id, LOGFONTA* font) {
    if (font == nullptr) return E_FAIL;
    LOGFONTW wide;
    // Every failure becomes E_FAIL here, while GetLogFontW passes on the manager's own code. *font
    // is written only on success.
    if (FAILED(GetLogFontW(id, &wide))) return E_FAIL;
    *font = LogFontWToA(wide);
    return S_OK;
}

bool CDdmAdapter_SimpleMap::EnumValues(WORD id, std::vector<LONG>& values) {
    return mappings_ != nullptr && mappings_->EnumValues(id, values);
}

}  // namespace Qzpf
