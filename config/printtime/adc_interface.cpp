/*
 * Reads device values, texts and tray records from two kinds of source and answers each request
 * with a status. One source loads a DLL in Bind and looks each export up by name at the time of
 * the call, so a request made before Bind, or for an export the DLL lacks, comes back as failure
 * (0 from OpenDevice). The other takes its answers from the printer's PrinterDriverData values,
 * where an unexpected length counts as failure. Both deliver trays as the same InputTrayRecord, so
 * the mapping code need not know which source it holds.
 */
#include "config/printtime/adc_interface.h"

#include <cstring>

#include "framework/util/text_convert.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// The entry points of the device-configuration DLL.
using OpenDeviceFn = ULONG_PTR (*)(const char*, const char*, DWORD);
using CloseDeviceFn = DWORD (*)(ULONG_PTR);
// The owner window crosses as a plain pointer.
using SelectDeviceFn = DWORD (*)(ULONG_PTR, void*, const char*, const char*, const char*);
using SetAttributeFn = DWORD (*)(ULONG_PTR, const char*, const void*);
using GetBooleanFn = DWORD (*)(ULONG_PTR, const char*, DWORD, WORD*);
using GetIntegerFn = DWORD (*)(ULONG_PTR, const char*, DWORD, LONG*);
using GetUIntegerFn = DWORD (*)(ULONG_PTR, const char*, DWORD, DWORD*);
using GetStringFn = DWORD (*)(ULONG_PTR, const char*, DWORD, char*);
using GetCountFn = DWORD (*)(ULONG_PTR, DWORD*);
using GetTrayFn = DWORD (*)(ULONG_PTR, DWORD, BYTE*);

// The DLL is told no size for a text: it gets far more room than any device
// value needs, and only the caller's size of it is taken.
constexpr size_t kStringScratch = 64 * 1024;

// Builds the number byte by byte, so the address needs no alignment. Each byte is widened before
// its shift, because a promoted int shifted by 24 could reach the sign bit. The bytes 10 27 00 00
// (hex) give 10000.
DWORD Le32(const BYTE* at) {
    return DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 | DWORD{at[3]} << 24;
}

// The length stops at the first zero byte or at the field's end, so a name that fills its field
// without a terminator does not run into the next one.
std::string Field(const BYTE* at, size_t size) {
    const char* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, size));
}

struct MediaCode {
    LONG code;
    const char* name;
};
// These names go through the same paper type lookup as the names the DLL reports, so changing a
// spelling here changes the option a tray gets.
constexpr MediaCode kMediaCodes[] = {
    {0, "Anything"},
    {1, "stationery"},
    {17, "stationery(reverse)"},
    {8, "fineQuality"},
    {24, "fineQuality(reverse)"},
    {6, "recycled"},
    {22, "recycled(reverse)"},
    {4, "heavyWeight"},
    {20, "heavyWeight(reverse)"},
    {10, "heavyWeight2"},
    {26, "heavyWeight2(reverse)"},
    {7, "coated"},
    {23, "coated(reverse)"},
    {11, "coated2"},
    {27, "coated2(reverse)"},
    {12, "coated3"},
    {28, "coated3(reverse)"},
    {2, "transparency"},
    {3, "labels"},
    {15, "envelope"},
    {14, "postcard"},
    {30, "postcard(reverse)"},
    {5, "stationery(letterhead)"},
    {25, "stationery(color)"},
    {29, "special"},
    {9, "pre-punched"},
    {31, "preprinted"},
    {32, "stationery(color reverse)"},
    {13, "customPaper1"},
    {18, "customPaper2"},
    {19, "customPaper3"},
    {16, "customPaper4"},
    {21, "customPaper5"},
};

}  // namespace

InputTrayRecord ReadTrayRecord(std::span<const BYTE> bytes) {
    InputTrayRecord record;
    // Too few bytes give a record of zeros and empty names, not a partly filled one.
    if (bytes.size() < kTrayRecordSize) return record;
    record.id = Le32(bytes.data());
    record.width = Le32(bytes.data() + 8);
    record.length = Le32(bytes.data() + 12);
    // The names lie back to back: 424 + 64 = 488 and 488 + 64 = 552, the end of the basic record.
    // The size code takes the four bytes after that, up to 556, and stays 0 when they are absent.
    record.mediaType = Field(bytes.data() + 424, kTrayNameField);
    record.mediaColour = Field(bytes.data() + 488, kTrayNameField);
    if (bytes.size() >= kTrayRecordSizeEx) record.mediumSize = Le32(bytes.data() + 552);
    return record;
}

const char* LocalMediaName(LONG code) {
    for (const MediaCode& m : kMediaCodes)
        if (m.code == code) return m.name;
    return "Anything";
}

// ---- the network source -------------------------------------------------------------------

CADCIFNet::~CADCIFNet() {
    if (module_) FreeLibrary(module_);
}

bool CADCIFNet::Bind(const std::u16string& dllPath) {
    // An empty path fails even with a DLL already loaded. Any other repeated call keeps the first
    // module and ignores the new path, so there is one handle for the destructor to free.
    if (dllPath.empty()) return false;
    if (module_) return true;
    // Given a full path, this flag makes Windows search the DLL's own folder for the libraries it
    // depends on, instead of the program's folder.
    module_ = LoadLibraryExW(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module_ != nullptr;
}

void* CADCIFNet::Entry(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
}

ULONG_PTR CADCIFNet::OpenDevice(const std::string& first, const std::string& second) {
    auto fn = reinterpret_cast<OpenDeviceFn>(Entry("QZZADC_OpenDevice"));
    // The result is a handle and not a status, so failure is 0 here and not kAdcFailed.
    return fn ? fn(first.c_str(), second.c_str(), 0) : 0;
}

DWORD CADCIFNet::CloseDevice(ULONG_PTR device) {
    auto fn = reinterpret_cast<CloseDeviceFn>(Entry("QZZADC_CloseDevice"));
    return fn ? fn(device) : kAdcFailed;
}

DWORD CADCIFNet::SelectDevice(ULONG_PTR device, HWND owner, const std::string& port,
                              const std::string& driver, const std::string& objectId) {
    auto fn = reinterpret_cast<SelectDeviceFn>(Entry("QZZADC_SelectDevice"));
    return fn ? fn(device, static_cast<void*>(owner), port.c_str(), driver.c_str(),
                   objectId.c_str())
              : kAdcFailed;
}

DWORD CADCIFNet::SetAttribute(ULONG_PTR device, const char* name, const void* value) {
    auto fn = reinterpret_cast<SetAttributeFn>(Entry("QZZADC_SetAttribute"));
    return fn ? fn(device, name, value) : kAdcFailed;
}

DWORD CADCIFNet::GetValueBoolean(ULONG_PTR device, const char* name, WORD& value) {
    auto fn = reinterpret_cast<GetBooleanFn>(Entry("QZZADC_GetValueBoolean"));
    return fn ? fn(device, name, 0, &value) : kAdcFailed;
}

DWORD CADCIFNet::GetValueInteger(ULONG_PTR device, const char* name, LONG& value) {
    auto fn = reinterpret_cast<GetIntegerFn>(Entry("QZZADC_GetValueInteger"));
    return fn ? fn(device, name, 0, &value) : kAdcFailed;
}

DWORD CADCIFNet::GetValueUInteger(ULONG_PTR device, const char* name, DWORD& value) {
    auto fn = reinterpret_cast<GetUIntegerFn>(Entry("QZZADC_GetValueUInteger"));
    return fn ? fn(device, name, 0, &value) : kAdcFailed;
}

DWORD CADCIFNet::GetValueString(ULONG_PTR device, const char* name, std::string& value,
                                size_t size) {
    auto fn = reinterpret_cast<GetStringFn>(Entry("QZZADC_GetValueString"));
    // Size 0 has to be refused before the text is cut, because size - 1 would wrap to a huge
    // length.
    if (!fn || size == 0) return kAdcFailed;
    std::vector<char> scratch(kStringScratch, 0);
    const DWORD status = fn(device, name, 0, scratch.data());
    // The forced zero ends a text that fills the whole scratch. The value is assigned whatever the
    // status says, so callers must test the status first. A size of 32 keeps at most 31
    // characters.
    scratch.back() = 0;
    value.assign(scratch.data(), strnlen(scratch.data(), size - 1));
    return status;
}

DWORD CADCIFNet::GetNumberOfInputTrayInfo(ULONG_PTR device, DWORD& count) {
    auto fn = reinterpret_cast<GetCountFn>(Entry("QZZADC_GetNumberOfInputTrayInfo"));
    return fn ? fn(device, &count) : kAdcFailed;
}

DWORD CADCIFNet::GetNumberOfInputTrayInfoEx(ULONG_PTR device, DWORD& count) {
    auto fn = reinterpret_cast<GetCountFn>(Entry("QZZADC_GetNumberOfInputTrayInfoEx"));
    return fn ? fn(device, &count) : kAdcFailed;
}

DWORD CADCIFNet::GetInputTrayInfo(ULONG_PTR device, DWORD index, InputTrayRecord& record) {
    auto fn = reinterpret_cast<GetTrayFn>(Entry("QZZADC_GetInputTrayInfo"));
    if (!fn) return kAdcFailed;
    std::vector<BYTE> bytes(kTrayRecordSize, 0);
    const DWORD status = fn(device, index, bytes.data());
    // Decoded even after a failure; bytes the DLL left alone are still zero and read as 0 or as
    // empty names.
    record = ReadTrayRecord(bytes);
    return status;
}

DWORD CADCIFNet::GetInputTrayInfoEx(ULONG_PTR device, DWORD index, InputTrayRecord& record) {
    auto fn = reinterpret_cast<GetTrayFn>(Entry("QZZADC_GetInputTrayInfoEx"));
    if (!fn) return kAdcFailed;
    // The larger buffer also makes ReadTrayRecord pick up mediumSize, which it leaves at 0 for a
    // basic record.
    std::vector<BYTE> bytes(kTrayRecordSizeEx, 0);
    const DWORD status = fn(device, index, bytes.data());
    record = ReadTrayRecord(bytes);
    return status;
}

// ---- the local source ---------------------------------------------------------------------

bool CADCIFLocal::ReadExactly(const char* name, void* value, DWORD size) {
    const std::u16string valueName = u"LM_" + Utf8ToWide(name);
    // The spare byte lets a value one byte too long be fetched and then rejected by the length
    // test; longer ones already fail in the call. Copying comes last, so a failure leaves the
    // caller's variable unchanged.
    std::vector<BYTE> buffer(size + 1);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataExW(printer_, u"PrinterDriverData", valueName.c_str(), &type, buffer.data(),
                          static_cast<DWORD>(buffer.size()), &needed) != ERROR_SUCCESS ||
        needed != size)
        return false;
    std::memcpy(value, buffer.data(), size);
    return true;
}

DWORD CADCIFLocal::GetValueBoolean(ULONG_PTR, const char* name, WORD& value) {
    return ReadExactly(name, &value, sizeof value) ? kAdcOk : kAdcFailed;
}

DWORD CADCIFLocal::GetValueInteger(ULONG_PTR, const char* name, LONG& value) {
    return ReadExactly(name, &value, sizeof value) ? kAdcOk : kAdcFailed;
}

DWORD CADCIFLocal::GetValueUInteger(ULONG_PTR, const char* name, DWORD& value) {
    return ReadExactly(name, &value, sizeof value) ? kAdcOk : kAdcFailed;
}

DWORD CADCIFLocal::GetValueString(ULONG_PTR, const char* name, std::string& value, size_t size) {
    // The stored value must be exactly `size` bytes long, whereas the network source treats `size`
    // as an upper limit.
    if (size == 0 || size > 0xFFFF) return kAdcFailed;
    std::vector<char> text(size, 0);
    if (!ReadExactly(name, text.data(), static_cast<DWORD>(size))) return kAdcFailed;
    value.assign(text.data(), strnlen(text.data(), size - 1));
    return kAdcOk;
}

bool CADCIFLocal::ReadTrays(std::vector<BYTE>& value, DWORD& count) {
    DWORD type = 0, needed = 0;
    // Without a buffer this call just asks for the length, so its error code is ignored. Under 4
    // bytes there is no room for the count; over 1 MiB is refused before anything is allocated.
    GetPrinterDataExW(printer_, u"PrinterDriverData", u"LM_InputTray", &type, nullptr, 0, &needed);
    if (needed < sizeof(DWORD) || needed > 0x100000) return false;
    value.assign(needed, 0);
    // The value may change between the two calls, so its length is compared again.
    if (GetPrinterDataExW(printer_, u"PrinterDriverData", u"LM_InputTray", &type, value.data(),
                          needed, &needed) != ERROR_SUCCESS ||
        needed != value.size())
        return false;
    count = Le32(value.data());
    return true;
}

DWORD CADCIFLocal::GetNumberOfInputTrayInfo(ULONG_PTR, DWORD& count) {
    std::vector<BYTE> value;
    return ReadTrays(value, count) ? kAdcOk : kAdcFailed;
}

DWORD CADCIFLocal::SelectDevice(ULONG_PTR device, HWND, const std::string&, const std::string&,
                                const std::string&) {
    // Selecting a local device comes down to checking that the tray value can be read and reports
    // at least one tray.
    DWORD count = 0;
    return GetNumberOfInputTrayInfo(device, count) == kAdcOk && count > 0 ? kAdcOk : kAdcFailed;
}

// The entry of tray i lies at byte 32 x i, inside the value and below its count.
DWORD CADCIFLocal::GetInputTrayInfo(ULONG_PTR, DWORD index, InputTrayRecord& record) {
    std::vector<BYTE> value;
    DWORD count = 0;
    if (!ReadTrays(value, count) || index >= count) return kAdcFailed;
    // Tray 2 starts at byte 64 and needs the value to reach byte 96. The count occupies the first
    // bytes of entry 0, and the fields used begin at byte 8.
    const size_t at = size_t{index} * kLocalTrayEntrySize;
    if (at + kLocalTrayEntrySize > value.size()) return kAdcFailed;
    const BYTE* entry = value.data() + at;
    // The colour stays empty and the size code 0, so PaperSizeFor matches such a tray by its
    // dimensions.
    record = InputTrayRecord{};
    record.id = Le32(entry + 8);
    record.mediaType = LocalMediaName(static_cast<LONG>(Le32(entry + 16)));
    // Scaled to the unit the mapping compares in: a stored 210 becomes 21000.
    record.width = Le32(entry + 24) * 100;
    record.length = Le32(entry + 28) * 100;
    return kAdcOk;
}

}  // namespace Qzpf
