/*
 * Answers numeric function IDs from fields of a DEVMODE, or from values derived elsewhere. Each
 * adapter hands its table of IDs to the base class, and the field adapters then go through one
 * bounds check that yields the field's address, or null, which becomes E_FAIL. Without a caller's
 * DEVMODE they work on the owner's public one. The remaining adapters take their answer from the
 * version text, the printer, a global attribute or another ID. Several setters accept a write with
 * S_OK and change nothing, so success alone does not mean that a value was stored.
 */
#include "framework/adapters/devmode_field_adapters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/devmode/private_devmode.h"
#include "framework/util/number_parse.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

constexpr WORD kDeviceNameIds[] = {1};
constexpr WORD kSpecVersionIds[] = {2};
constexpr WORD kDriverVersionFieldIds[] = {3};
constexpr WORD kFieldsIds[] = {6};
// An adapter with two IDs picks its field by comparing the ID in its own methods, so an ID added
// here also needs a branch there.
constexpr WORD kPaperWidthLengthIds[] = {10, 9};
constexpr WORD kFormNameIds[] = {19};
constexpr WORD kResolutionIds[] = {20, 21};
constexpr WORD kPrintQualityIds[] = {14};
constexpr WORD kDriverVersionIds[] = {258};
// One adapter answers all three IDs alike, without looking at which was asked.
constexpr WORD kStructVersionIds[] = {257, 8204, 1793};
constexpr WORD kModelIdIds[] = {5137};
constexpr WORD kModelNameIds[] = {259};
constexpr WORD kStampNameIds[] = {298};
constexpr WORD kStampColorIds[] = {301};

// The IDs from here on are sources that other adapters read; they are not in the table of the
// adapter that reads them.
constexpr WORD kPackedVersionId = 258;
constexpr WORD kStampNameSourceId = 297;
constexpr WORD kStampColorSourceId = 1855;
// The longest driver name answered.
constexpr size_t kMaxModelNameLength = 42;

// Byte width of a text of `elements` wide characters.
constexpr DWORD TextWidth(DWORD elements) {
    // Widths are declared in bytes, so the 32 characters of a device name give 64.
    return elements * 2;
}

// Copying the bytes avoids a typed access through a pointer into a byte buffer, which might be
// misaligned. T has to be a plain, trivially copyable type.
template <class T>
T Load(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Store(BYTE* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Stops at the first zero or after the given number of characters, whichever comes first. A field
// filled to the end without a terminator is thus read whole and not beyond.
std::u16string LoadName(const BYTE* at, size_t elements) {
    std::u16string text;
    for (size_t i = 0; i < elements; ++i) {
        const char16_t c = Load<char16_t>(at + i * 2);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

// The bounds check behind every field access in these adapters. The pointer leads straight into
// the DEVMODE, so a setter writes in place, and it stays usable only as long as that DEVMODE does.
BYTE* CDdmAdpt_DevmodeField::Field(DEVMODEW* devmode, DWORD size, size_t offset, size_t length) {
    const size_t end = offset + length;
    if (devmode == nullptr) {
        DEVMODEW* pub = Owner() != nullptr ? Owner()->GetPublicDevmode() : nullptr;
        // The caller's size says nothing about the owner's DEVMODE, so its own dmSize is the only
        // limit here.
        if (pub == nullptr || pub->dmSize < end) return nullptr;
        return reinterpret_cast<BYTE*>(pub) + offset;
    }
    auto* bytes = reinterpret_cast<BYTE*>(devmode);
    // dmSize may be read only if the buffer reaches past it. It lies at offset 68, so a buffer
    // under 70 bytes is refused before the structure is looked at.
    constexpr size_t kSizeEnd = offsetof(DEVMODEW, dmSize) + sizeof(WORD);
    if (size < kSizeEnd || size < end) return nullptr;
    // A large buffer is not enough, because private driver data can follow the public part.
    // dmFields, for example, ends at byte 76, so both the size and dmSize must be at least 76.
    if (Load<WORD>(bytes + offsetof(DEVMODEW, dmSize)) < end) return nullptr;
    return bytes + offset;
}

CDdmAdpt_DeviceName::CDdmAdpt_DeviceName(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kDeviceNameIds, kDdmTypeText, TextWidth(CCHDEVICENAME)) {}

HRESULT CDdmAdpt_DeviceName::GetString(DEVMODEW* devmode, DWORD size, WORD, std::u16string& text) {
    const BYTE* at =
        Field(devmode, size, offsetof(DEVMODEW, dmDeviceName), sizeof(DEVMODEW::dmDeviceName));
    if (at == nullptr) return E_FAIL;
    text = LoadName(at, CCHDEVICENAME);
    return S_OK;
}

// The name is read-only: a write reports success and leaves the DEVMODE alone.
HRESULT CDdmAdpt_DeviceName::SetString(DEVMODEW*, DWORD, WORD, const std::u16string&) {
    return S_OK;
}

CDdmAdpt_SpecVersion::CDdmAdpt_SpecVersion(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kSpecVersionIds, kDdmTypeNumber) {}

// Read as unsigned, so the result lies between 0 and 65535, unlike the SHORT fields further down.
HRESULT CDdmAdpt_SpecVersion::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    const BYTE* at = Field(devmode, size, offsetof(DEVMODEW, dmSpecVersion), sizeof(WORD));
    if (at == nullptr || value == nullptr) return E_FAIL;
    *value = Load<WORD>(at);
    return S_OK;
}

HRESULT CDdmAdpt_SpecVersion::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

CDdmAdpt_DMDriverVersion::CDdmAdpt_DMDriverVersion(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kDriverVersionFieldIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_DMDriverVersion::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    const BYTE* at = Field(devmode, size, offsetof(DEVMODEW, dmDriverVersion), sizeof(WORD));
    if (at == nullptr || value == nullptr) return E_FAIL;
    *value = Load<WORD>(at);
    return S_OK;
}

// Accepted and ignored, so ID 3 keeps reporting what the DEVMODE holds.
HRESULT CDdmAdpt_DMDriverVersion::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

CDdmAdpt_DMFields::CDdmAdpt_DMFields(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kFieldsIds, kDdmTypeNumber) {}

// The 32 flag bits are passed on unchanged. With the top bit set the LONG is negative, and the
// setter's cast back to DWORD restores the same bits.
HRESULT CDdmAdpt_DMFields::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    const BYTE* at = Field(devmode, size, offsetof(DEVMODEW, dmFields), sizeof(DWORD));
    if (at == nullptr || value == nullptr) return E_FAIL;
    *value = static_cast<LONG>(Load<DWORD>(at));
    return S_OK;
}

// Replaces the whole flag word. A caller that wants to add one flag must read the value first and
// write it back combined.
HRESULT CDdmAdpt_DMFields::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    BYTE* at = Field(devmode, size, offsetof(DEVMODEW, dmFields), sizeof(DWORD));
    if (at == nullptr) return E_FAIL;
    Store(at, static_cast<DWORD>(value));
    return S_OK;
}

namespace {

// A SHORT field read sign-extended and written from the low 16 bits.
HRESULT GetShort(BYTE* at, LONG* value) {
    // A null field address is taken here as failure, so callers can pass the result of Field
    // without testing it.
    if (at == nullptr || value == nullptr) return E_FAIL;
    *value = Load<SHORT>(at);
    return S_OK;
}

HRESULT SetShort(BYTE* at, LONG value) {
    if (at == nullptr) return E_FAIL;
    // Values outside the SHORT range wrap instead of failing: 40000 is stored as -25536, and 70000
    // as 4464.
    Store(at, static_cast<SHORT>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF)));
    return S_OK;
}

}  // namespace

CDdmAdpt_PaperWidthLength::CDdmAdpt_PaperWidthLength(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kPaperWidthLengthIds, kDdmTypeNumber) {}

// The field is chosen by ID, and any other ID fails before a field is touched. The setter has to
// keep the same pairing.
HRESULT CDdmAdpt_PaperWidthLength::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (id == 10) return GetShort(Field(devmode, size, offsetof(DEVMODEW, dmPaperWidth), 2), value);
    if (id == 9) return GetShort(Field(devmode, size, offsetof(DEVMODEW, dmPaperLength), 2), value);
    return E_FAIL;
}

HRESULT CDdmAdpt_PaperWidthLength::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (id == 10) return SetShort(Field(devmode, size, offsetof(DEVMODEW, dmPaperWidth), 2), value);
    if (id == 9) return SetShort(Field(devmode, size, offsetof(DEVMODEW, dmPaperLength), 2), value);
    return E_FAIL;
}

CDdmAdpt_FormName::CDdmAdpt_FormName(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kFormNameIds, kDdmTypeText, TextWidth(CCHFORMNAME)) {}

// Needs the DEVMODE to cover the whole name field, even if the name in it is short.
HRESULT CDdmAdpt_FormName::GetString(DEVMODEW* devmode, DWORD size, WORD, std::u16string& text) {
    const BYTE* at =
        Field(devmode, size, offsetof(DEVMODEW, dmFormName), sizeof(DEVMODEW::dmFormName));
    if (at == nullptr) return E_FAIL;
    text = LoadName(at, CCHFORMNAME);
    return S_OK;
}

HRESULT CDdmAdpt_FormName::SetString(DEVMODEW* devmode, DWORD size, WORD,
                                     const std::u16string& text) {
    BYTE* at = Field(devmode, size, offsetof(DEVMODEW, dmFormName), sizeof(DEVMODEW::dmFormName));
    if (at == nullptr) return E_FAIL;
    // Clearing first removes the rest of a longer old name and supplies the terminating zero,
    // which the copy below does not write.
    std::memset(at, 0, sizeof(DEVMODEW::dmFormName));
    // The comparison is strict to leave room for that zero: with 32 characters in the field, 31
    // are copied, while 32 leave the field empty and the call still returns S_OK.
    if (text.size() < static_cast<size_t>(CCHFORMNAME))
        std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
    return S_OK;
}

CDdmAdpt_ResolutionPQYR::CDdmAdpt_ResolutionPQYR(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kResolutionIds, kDdmTypeChoice) {}

// Gives the two fields separately; ID 14 reads the same pair packed into one number.
HRESULT CDdmAdpt_ResolutionPQYR::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (id == 20)
        return GetShort(Field(devmode, size, offsetof(DEVMODEW, dmPrintQuality), 2), value);
    if (id == 21)
        return GetShort(Field(devmode, size, offsetof(DEVMODEW, dmYResolution), 2), value);
    return E_FAIL;
}

HRESULT CDdmAdpt_ResolutionPQYR::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (id == 20)
        return SetShort(Field(devmode, size, offsetof(DEVMODEW, dmPrintQuality), 2), value);
    if (id == 21)
        return SetShort(Field(devmode, size, offsetof(DEVMODEW, dmYResolution), 2), value);
    return E_FAIL;
}

CDdmAdpt_PrintQuality::CDdmAdpt_PrintQuality(CDeviceModelMgr* owner)
    : CDdmAdpt_DevmodeField(owner, kPrintQualityIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_PrintQuality::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    const BYTE* quality = Field(devmode, size, offsetof(DEVMODEW, dmPrintQuality), 2);
    // Both fields must be inside the DEVMODE. dmYResolution lies behind dmPrintQuality, so a short
    // structure can fail here although ID 20 would still answer.
    const BYTE* resolution = Field(devmode, size, offsetof(DEVMODEW, dmYResolution), 2);
    if (quality == nullptr || resolution == nullptr || value == nullptr) return E_FAIL;
    // Quality × 65536 plus the signed resolution, in 32-bit two's complement.
    const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(Load<SHORT>(quality))) << 16;
    // Unsigned arithmetic keeps negative qualities well defined. Quality 600 with resolution 600
    // gives 39322200, and quality -4 with 600 gives -261544. A negative resolution borrows from
    // the upper half: 600 with -1 gives 39321599, whose upper half is 599.
    const uint32_t low = static_cast<uint32_t>(static_cast<int32_t>(Load<SHORT>(resolution)));
    *value = static_cast<LONG>(high + low);
    return S_OK;
}

// Takes the upper half alone, so 39322200 stores the quality 600. The lower half is dropped and
// dmYResolution keeps its value; ID 21 is the way to write it.
HRESULT CDdmAdpt_PrintQuality::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    BYTE* quality = Field(devmode, size, offsetof(DEVMODEW, dmPrintQuality), 2);
    if (quality == nullptr) return E_FAIL;
    Store(quality, static_cast<SHORT>(value >> 16));
    return S_OK;
}

WORD PackDdmDriverVersion(std::string_view dotted) {
    // Parts that the text does not have stay 0, so "6.7" packs like "6.7.0".
    uint32_t parts[3] = {0, 0, 0};
    size_t at = 0;
    for (uint32_t& part : parts) {
        const size_t dot = dotted.find('.', at);
        // The piece is copied into a string because the parser needs a zero-terminated text, which
        // a view into the middle of the version does not give. Without a further dot the piece
        // runs to the end.
        const std::string piece(dotted.substr(at, dot == std::string_view::npos ? dot : dot - at));
        part = static_cast<uint32_t>(ParseIntAutoBase(piece.c_str()));
        // The last number has been read. A fourth number is never reached, as the loop runs over
        // three parts.
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    // "6.7.3" gives 24576 + 448 + 3 = 25027, or 0x61C3. The second and third parts keep 6 bits and
    // the first keeps 4, so larger numbers wrap: a second part of 65 packs like 1.
    return static_cast<WORD>((parts[0] << 12) | ((parts[1] << 6) & 0xFFF) | (parts[2] & 0x3F));
}

CDdmAdpt_DriverVersion::CDdmAdpt_DriverVersion(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kDriverVersionIds, kDdmTypeNumber) {}

// Depends on neither the DEVMODE nor the owner, so a null output pointer is the one way to fail.
HRESULT CDdmAdpt_DriverVersion::GetValue(DEVMODEW*, DWORD, WORD, LONG* value) {
    if (value == nullptr) return E_FAIL;
    *value = PackDdmDriverVersion(kDriverVersionText);
    return S_OK;
}

HRESULT CDdmAdpt_DriverVersion::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

CDdmAdpt_DMStructVersion::CDdmAdpt_DMStructVersion(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kStructVersionIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_DMStructVersion::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    LONG packed = 0;
    // The null test comes first, so nothing is read when there is nowhere to put the result. The
    // packed version is then cut to 16 bits, which keeps the answer from being negative.
    if (value == nullptr || FAILED(ReadId(devmode, size, kPackedVersionId, &packed))) return E_FAIL;
    *value = static_cast<LONG>(static_cast<uint32_t>(packed) & 0xFFFF);
    return S_OK;
}

HRESULT CDdmAdpt_DMStructVersion::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

CDdmAdpt_ModelID::CDdmAdpt_ModelID(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kModelIdIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_ModelID::GetValue(DEVMODEW*, DWORD, WORD id, LONG* value) {
    std::string text;
    // The order of the tests matters: the owner is checked before it is asked for the attribute.
    // The output is written only after all of them pass.
    if (!Lists(id) || value == nullptr || Owner() == nullptr ||
        Owner()->GetGlobalAttributeString("*ModelID:", text) != S_OK)
        return E_FAIL;
    *value = ParseIntAutoBase(text.c_str());
    return S_OK;
}

HRESULT CDdmAdpt_ModelID::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

CDdmAdpt_ModelName::CDdmAdpt_ModelName(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kModelNameIds, kDdmTypeText, TextWidth(32)) {}

// Asks the spooler on each call, so nothing is remembered from an earlier answer.
HRESULT CDdmAdpt_ModelName::GetString(DEVMODEW*, DWORD, WORD, std::u16string& text) {
    if (Owner() == nullptr) return E_FAIL;
    CPrinterInfoBuffer info(Owner()->GetPrinterHandle(), 2);
    if (!info.Refresh()) return E_FAIL;
    const PRINTER_INFO_2W* printer = info.GetInfo2();
    if (printer == nullptr || printer->pDriverName == nullptr) return E_FAIL;
    // The name is copied into a string of its own before the length test, so the result does not
    // point into the printer information, which goes away on return.
    std::u16string name(printer->pDriverName);
    // A name of 42 characters is answered; one of 43 fails instead of being cut, and the caller's
    // text stays as it was.
    if (name.size() > kMaxModelNameLength) return E_FAIL;
    text = std::move(name);
    return S_OK;
}

HRESULT CDdmAdpt_ModelName::SetString(DEVMODEW*, DWORD, WORD, const std::u16string&) {
    return S_OK;
}

CDdmAdpt_StampNameList::CDdmAdpt_StampNameList(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kStampNameIds, kDdmTypeText, TextWidth(32)) {}

// Asks the owner for ID 297, so whichever adapter serves that ID supplies the text. If nothing
// serves it, that failure is passed on.
HRESULT CDdmAdpt_StampNameList::GetString(DEVMODEW* devmode, DWORD size, WORD,
                                          std::u16string& text) {
    if (Owner() == nullptr) return E_FAIL;
    PCWSTR source = nullptr;
    const HRESULT hr = Owner()->DdmGetStringPtr(devmode, size, kStampNameSourceId, &source);
    // Cleared before the result is looked at, so the caller's old text is gone even on failure. A
    // success with a null pointer counts as an empty text.
    text.clear();
    if (SUCCEEDED(hr) && source != nullptr) text = source;
    return hr;
}

HRESULT CDdmAdpt_StampNameList::SetString(DEVMODEW* devmode, DWORD size, WORD,
                                          const std::u16string& text) {
    if (Owner() == nullptr) return E_FAIL;
    // The owner's string setter takes narrow text, so the name is converted first; the length
    // passed on leaves out the terminating zero.
    const std::string narrow = WideToAnsi(text);
    return Owner()->DdmSetStringA(devmode, size, kStampNameSourceId, narrow.c_str(),
                                  static_cast<DWORD>(narrow.size()));
}

CDdmAdpt_StampColor::CDdmAdpt_StampColor(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kStampColorIds, kDdmTypeNumber) {}

// Keeps no color of its own: reads and writes go to the source ID, so the two IDs cannot drift
// apart, and the result of that call is returned unchanged.
HRESULT CDdmAdpt_StampColor::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    return ReadId(devmode, size, kStampColorSourceId, value);
}

HRESULT CDdmAdpt_StampColor::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    return WriteId(devmode, size, kStampColorSourceId, value);
}

}  // namespace Qzpf
