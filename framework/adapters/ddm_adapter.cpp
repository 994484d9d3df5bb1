/*
 * Gives adapters their common base: value sizes worked out from the type, refusing defaults for
 * the accessors, and helpers that reach options and other IDs through the owner. The narrow-text
 * and pointer calls are built on GetString and SetString, so an adapter that supplies those two
 * gets the other text forms as well. They first ask GetDataType for type and width, and fail for
 * anything but text. The helpers that use the owner check it for null first.
 */
#include "framework/adapters/ddm_adapter.h"

#include <algorithm>
#include <cstring>

#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

// Text widths come in bytes and are counted in 16-bit units: 64 bytes give 32 elements, and an odd
// 65 also gives 32. An unknown type has no elements.
DWORD ElementCount(DWORD valueType, DWORD byteWidth) {
    switch (valueType) {
        case kDdmTypeChoice:
        case kDdmTypeNumber:
            return kDdmIntegerElements;
        case kDdmTypeText:
            return byteWidth / 2;
        case kDdmTypeFont:
            return kDdmFontElements;
        default:
            return 0;
    }
}

// Unlike the element count, an unknown type does not stand out here: it is reported as an integer.
DWORD ValueKind(DWORD valueType) {
    switch (valueType) {
        case kDdmTypeText:
            return kDdmKindText;
        case kDdmTypeFont:
            return kDdmKindFont;
        default:
            return kDdmKindInteger;
    }
}

}  // namespace

CDdmAdapter::CDdmAdapter(CDeviceModelMgr* owner, DWORD valueType, DWORD byteWidth)
    : owner_(owner),
      valueType_(valueType),
      elementCount_(ElementCount(valueType, byteWidth)),
      valueKind_(ValueKind(valueType)) {}

CDdmAdapter::~CDdmAdapter() = default;

// Collects the full ID list on every call, so the answer follows GetFunctionIds with nothing
// cached.
bool CDdmAdapter::ServesFunctionID(WORD id) {
    std::vector<WORD> ids;
    GetFunctionIds(ids);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Refuses by default, so an adapter that handles one direction need not write the other.
HRESULT CDdmAdapter::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return E_FAIL;
}
HRESULT CDdmAdapter::GetValue(DEVMODEW*, DWORD, WORD, LONG*) {
    return E_FAIL;
}

HRESULT CDdmAdapter::SetStringA(DEVMODEW* devmode, DWORD size, WORD id, PCSTR text, DWORD length) {
    std::string feature;
    DWORD type = 0;
    DWORD bytes = 0;
    if (!GetDataType(id, feature, &type, &bytes) || type != kDdmTypeText) return E_FAIL;
    // The limit is in characters: a 64-byte field takes a length of up to 32. The given length is
    // what counts, even if a NUL ends the text sooner.
    if (text == nullptr || bytes / 2 < length) return E_FAIL;
    // The caller's length bounds the read; a NUL ends the text earlier.
    const std::string_view narrow(text, strnlen(text, length));
    return SetString(devmode, size, id, AnsiToWide(narrow));
}

// Returns a pointer the caller does not own. The text is kept in the adapter's pool, where equal
// texts share one entry, so the pointer outlives this call but must not be used after the adapter
// is gone.
HRESULT CDdmAdapter::GetStringPtr(DEVMODEW* devmode, DWORD size, WORD id, PCWSTR* text) {
    std::string feature;
    DWORD type = 0;
    DWORD bytes = 0;
    if (text == nullptr) return E_FAIL;
    if (!GetDataType(id, feature, &type, &bytes) || type != kDdmTypeText) return E_FAIL;
    std::u16string value;
    const HRESULT hr = GetString(devmode, size, id, value);
    // Passes on the adapter's own error and leaves the caller's pointer untouched.
    if (FAILED(hr)) return hr;
    auto pooled = stringPool_.insert(std::move(value)).first;
    *text = pooled->c_str();
    return hr;
}

// Copies the text out in narrow form, always NUL-terminated on success. `length` is the buffer's
// capacity on entry; it is changed when too small, and does not report the copied length.
HRESULT CDdmAdapter::GetBytes(DEVMODEW* devmode, DWORD size, WORD id, BYTE* buffer, DWORD* length) {
    std::string feature;
    DWORD type = 0;
    DWORD bytes = 0;
    if (length == nullptr) return E_FAIL;
    if (!GetDataType(id, feature, &type, &bytes) || type != kDdmTypeText) return E_FAIL;
    const DWORD needed = bytes / 2;
    // Comes before the buffer check, so a caller can pass a null buffer with length 0 to learn the
    // size: a 64-byte field sets it to 32.
    if (*length < needed) {
        *length = needed;
        return E_FAIL;
    }
    // A field of zero width gets past the size check with length 0, and the subtraction below
    // would then wrap around.
    if (buffer == nullptr || *length == 0) return E_FAIL;
    std::u16string value;
    const HRESULT hr = GetString(devmode, size, id, value);
    if (FAILED(hr)) return hr;
    const std::string narrow = WideToAnsi(value);
    // One byte is kept for the NUL: 40 narrow bytes into a buffer of 32 copy 31.
    const size_t copied = std::min<size_t>(narrow.size(), *length - 1);
    std::memcpy(buffer, narrow.data(), copied);
    buffer[copied] = 0;
    // A cut copy is still an answer when something of the text is in it.
    if (copied < narrow.size() && copied == 0) return E_FAIL;
    return S_OK;
}

HRESULT CDdmAdapter::SetLogFontW(WORD, LOGFONTW) {
    return E_FAIL;
}
HRESULT CDdmAdapter::SetLogFontA(WORD, LOGFONTA) {
    return E_FAIL;
}
HRESULT CDdmAdapter::GetLogFontW(WORD, LOGFONTW*) {
    return E_FAIL;
}
HRESULT CDdmAdapter::GetLogFontA(WORD, LOGFONTA*) {
    return E_FAIL;
}

// Counts elements, whereas GetDataType reports text in bytes.
DWORD CDdmAdapter::GetSize(WORD, DWORD* valueKind) {
    if (valueKind != nullptr) *valueKind = valueKind_;
    return elementCount_;
}

bool CDdmAdapter::EnumValues(WORD, std::vector<LONG>&) {
    return false;
}

HRESULT CDdmAdapter::GetString(DEVMODEW*, DWORD, WORD, std::u16string&) {
    return E_FAIL;
}
HRESULT CDdmAdapter::SetString(DEVMODEW*, DWORD, WORD, const std::u16string&) {
    return E_FAIL;
}

// The feature name is left empty, and either output pointer may be null. Text width is rebuilt
// from whole units, so a width of 65 bytes comes back as 64.
bool CDdmAdapter::GetDataType(WORD, std::string& feature, DWORD* valueType, DWORD* byteSize) {
    feature.clear();
    if (valueType != nullptr) *valueType = valueType_;
    if (byteSize != nullptr)
        *byteSize = valueType_ == kDdmTypeText   ? elementCount_ * 2
                    : valueType_ == kDdmTypeFont ? kDdmFontElements
                                                 : kDdmIntegerElements;
    return true;
}

// Needs an exact, case-sensitive match; a missing owner or a failed query counts as not allowed.
bool CDdmAdapter::IsOptionAllowed(const std::string& feature, const std::string& option) {
    std::vector<std::string> options;
    if (owner_ == nullptr || owner_->GetOptionNames(feature, options, 0) != S_OK) return false;
    return std::find(options.begin(), options.end(), option) != options.end();
}

// Copies the text, so the result does not depend on how long the owner keeps its string. On
// failure `option` is left as it was.
HRESULT CDdmAdapter::ReadOption(DEVMODEW* devmode, DWORD size, const char* feature,
                                std::string& option) {
    if (owner_ == nullptr) return E_FAIL;
    PCSTR text = nullptr;
    const HRESULT hr = owner_->GetOptionFromDevmode(devmode, size, feature, &text);
    if (FAILED(hr)) return hr;
    if (text == nullptr) return E_FAIL;
    option = text;
    return S_OK;
}

HRESULT CDdmAdapter::WriteOption(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char* option) {
    if (owner_ == nullptr) return E_FAIL;
    return owner_->SetOptionInDevmode(devmode, size, feature, option);
}

// Asks the owner for its current setting instead of reading a DEVMODE. Any result other than S_OK,
// even another success code, counts as no answer.
bool CDdmAdapter::CurrentOption(const char* feature, std::string& option) {
    return owner_ != nullptr && owner_->GetOption(feature, option) == S_OK;
}

// Goes through the owner by ID, not through this object's GetValue, so one adapter can read a
// value that another one serves.
HRESULT CDdmAdapter::ReadId(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (owner_ == nullptr) return E_FAIL;
    return owner_->DdmGetValue(devmode, size, id, value);
}

HRESULT CDdmAdapter::WriteId(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (owner_ == nullptr) return E_FAIL;
    return owner_->DdmSetValue(devmode, size, id, value);
}

}  // namespace Qzpf
