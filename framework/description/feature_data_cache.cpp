/*
 * Ties cached printer data to an id by keeping that id in two REG_BINARY values, the mark and its
 * check. Reads go through ReadTyped, which accepts a value only when its type and size hold over
 * two calls. GetFeatureDataCacheValue hands out a record only while the mark matches the caller's
 * id, and SetFeatureDataCacheId moves both values to a new id. State lives in the printer's data,
 * not in this process, so each call reads it afresh.
 */
#include "framework/description/feature_data_cache.h"

#include <cstring>

#include "framework/model/core_kind.h"
#include "framework/util/printer_data.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

namespace {

constexpr char16_t kIdName[] = u"FeatureDataCache_ID";
constexpr char16_t kCheckName[] = u"FeatureDataCache_ID_Check";

std::u16string KeyFor(std::u16string_view subKey) {
    std::u16string key = u"PrinterDriverData";
    if (!subKey.empty()) {
        key += u'\\';
        key += subKey;
    }
    return key;
}

// Reads a value of `type`; false unless it exists, is not empty and was
// read completely.
bool ReadTyped(HANDLE printer, std::u16string_view subKey, std::u16string_view name, DWORD type,
               std::vector<BYTE>& bytes) {
    // Views need not end in a NUL, so both names are copied into strings for the C-style call.
    const std::u16string key = KeyFor(subKey);
    const std::u16string value(name);
    DWORD stored = 0;
    DWORD needed = 0;
    // The first call passes no buffer and only asks for type and size.
    DWORD rc = GetPrinterDataExW(printer, key.c_str(), value.c_str(), &stored, nullptr, 0, &needed);
    if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || needed == 0 || stored != type)
        return false;
    std::vector<BYTE> buffer(needed);
    DWORD got = 0;
    rc = GetPrinterDataExW(printer, key.c_str(), value.c_str(), &stored, buffer.data(), needed,
                           &got);
    // The value may change between the two calls, so type and size are checked again. On failure
    // `bytes` is left as it was, which is why the public readers clear it first.
    if (rc != ERROR_SUCCESS || stored != type || got != needed) return false;
    bytes = std::move(buffer);
    return true;
}

// The 4-byte mark; `present` false when the value is missing. A value too
// short for a u32 is present but has no id.
bool ReadMark(HANDLE printer, LPCWSTR name, bool& present, DWORD& id) {
    std::vector<BYTE> bytes;
    // A value of another type or without bytes also counts as not present, because ReadTyped
    // refuses it.
    present = ReadTyped(printer, u"", name, REG_BINARY, bytes);
    if (!present || bytes.size() < sizeof(DWORD)) return false;
    std::memcpy(&id, bytes.data(), sizeof id);
    return true;
}

}  // namespace

DWORD FeatureDataCacheIdFor(DWORD signature) {
    // XOR maps different signatures to different ids: 0x12345678 becomes 0x42675678.
    return GetProcessCoreKind() == kCoreKindUnidrv ? signature : signature ^ kOtherCoreCacheMark;
}

bool IsFeatureDataCacheCurrent(HANDLE printer, DWORD id) {
    bool present = false;
    DWORD stored = 0;
    const bool has = ReadMark(printer, kIdName, present, stored);
    if (!present) return id == 0;
    return has && stored == id;
}

std::unique_ptr<BYTE[]> GetFeatureDataCacheValue(HANDLE printer, LPCWSTR name, DWORD* size,
                                                 DWORD id) {
    // Cleared before the first exit, so every null result comes with size 0.
    if (size) *size = 0;
    if (!name || !IsFeatureDataCacheCurrent(printer, id)) return nullptr;
    std::vector<BYTE> bytes;
    if (!GetPrinterDataByteVector(printer, u"", name, bytes)) return nullptr;
    auto copy = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    if (size) *size = static_cast<DWORD>(bytes.size());
    return copy;
}

bool SetFeatureDataCacheId(HANDLE printer, DWORD id) {
    if (IsFeatureDataCacheCurrent(printer, id)) return true;
    const auto* data = reinterpret_cast<const BYTE*>(&id);
    // Going from 7 to 9, a stop after this write leaves check 9 beside mark 7, which
    // IsFeatureDataCacheConsistent reports.
    SetDriverDataBinary(printer, kCheckName, data, sizeof id);
    return SetDriverDataBinary(printer, kIdName, data, sizeof id);
}

bool IsFeatureDataCacheConsistent(HANDLE printer) {
    bool idPresent = false;
    DWORD id = 0;
    const bool idValid = ReadMark(printer, kIdName, idPresent, id);
    if (!idPresent) id = 0;
    bool checkPresent = false;
    DWORD check = 0;
    const bool checkValid = ReadMark(printer, kCheckName, checkPresent, check);
    // A short mark leaves `id` at 0, so the validity test keeps it from passing as a real 0.
    if (!checkPresent) return id == 0 && (!idPresent || idValid);
    // A short value of either mark cannot vouch for the cache.
    if (!checkValid || (idPresent && !idValid)) return false;
    return id == check;
}

bool WriteDriverDataBinary(HANDLE printer, LPCWSTR name, const BYTE* data, DWORD size) {
    return SetDriverDataBinary(printer, name, data, size);
}

bool GetPrinterDataByteVector(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              std::vector<BYTE>& bytes) {
    bytes.clear();
    return ReadTyped(printer, subKey, name, REG_BINARY, bytes);
}

bool GetPrinterDataMultiString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               std::list<std::u16string>& strings) {
    strings.clear();
    std::vector<BYTE> bytes;
    if (!ReadTyped(printer, subKey, name, REG_MULTI_SZ, bytes)) return false;
    // An odd last byte is dropped: 13 bytes give 6 units.
    const size_t units = bytes.size() / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * 2);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\0', pos);
        if (end == std::u16string::npos) end = text.size();
        // An empty entry ends the list. For "one\0two\0\0", `pos` goes 0, 4, 8, and at 8 `end`
        // equals `pos`.
        if (end == pos) break;
        strings.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return true;
}

}  // namespace Qzpf
