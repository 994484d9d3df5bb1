/*
 * Stores capability answers in the registry, per user and in the printer's data, and decides
 * whether a stored one may still be used. An entry is a result value plus optional record bytes.
 * Short-term entries are judged by age and DEVMODE fingerprint, a user's long-term copy by having
 * the same stamp as the printer's entry, and paper lists also by the change time of the system's
 * forms. The checks leave the times they read in the object for the stamping methods, so a check
 * has to run before the matching stamp on the same object.
 */
#include "config/printtime/devcaps_cache.h"

#include <cstring>
#include <limits>

#include "framework/storage/current_user_reg.h"
#include "framework/util/printer_data.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

constexpr char16_t kData[] = u"Data";
constexpr char16_t kResult[] = u"Result";
// Short-term entries hold a SYSTEMTIME (16 bytes) under this name, long-term ones a FILETIME (8
// bytes); the readers reject a value of the wrong size.
constexpr char16_t kUpdateTime[] = u"UpdateTime";
constexpr char16_t kDevmode[] = u"DevmodeFingerprint";
constexpr char16_t kFormDBTime[] = u"FormDBTime";

// A zero time stands for "none read" in the stamps the object keeps.
bool IsZero(const FILETIME& t) {
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

// An empty first part adds no backslash, so the result does not start with one.
std::u16string Join(std::u16string_view a, std::u16string_view b) {
    std::u16string out(a);
    if (!out.empty()) out += u'\\';
    out += b;
    return out;
}

// The exact bytes of `count` records, without overflow.
bool RecordBytes(DWORD recordSize, DWORD count, DWORD& bytes) {
    // Multiplied in 64 bits: 128 * 3 gives 384, while 48 * 100000000 exceeds a DWORD and is
    // refused instead of wrapping to a small size.
    const uint64_t total = uint64_t{recordSize} * count;
    if (total > std::numeric_limits<DWORD>::max()) return false;
    bytes = static_cast<DWORD>(total);
    return true;
}

bool ReadFileTime(CCurrentUserRegAccess& key, std::u16string_view name, FILETIME& time) {
    DWORD size = 0;
    // The size is asked first, so a value of another length is not read into the 8-byte time.
    if (!key.ReadBinary(name, nullptr, size) || size != sizeof(FILETIME)) return false;
    return key.ReadBinary(name, reinterpret_cast<BYTE*>(&time), size) && size == sizeof time;
}

bool ReadPrinterFileTime(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         FILETIME& time) {
    DWORD size = sizeof time;
    return GetPrinterDataBinary(printer, subKey, name, &size, reinterpret_cast<BYTE*>(&time)) &&
           size == sizeof time;
}

}  // namespace

// Hashes the public part and the driver's extra bytes, so dmSize and dmDriverExtra must describe
// readable memory. 0 is kept for "no DEVMODE"; a hash that comes out as 0 becomes 1.
uint64_t DevmodeFingerprint(const DEVMODEW* devmode) {
    if (!devmode) return 0;
    const auto* bytes = reinterpret_cast<const BYTE*>(devmode);
    const size_t size = size_t{devmode->dmSize} + devmode->dmDriverExtra;
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash == 0 ? 1 : hash;
}

// The time is taken once, so the printer entries stamped through one object share the same stamp.
CDevCapsCache::CDevCapsCache(HANDLE printer, bool stamp) : printer_(printer), stamp_(stamp) {
    GetSystemTimeAsFileTime(&created_);
}

// Fails when the user's key for this printer does not exist, so the user writes below do not
// create it. The path is left empty on failure.
bool CDevCapsCache::GetUserPrinterPath(std::u16string& path) {
    path.clear();
    std::u16string candidate;
    if (!GetPrinterUserRegistryPath(printer_, candidate)) return false;
    if (!CCurrentUserRegAccess(candidate).KeyExists()) return false;
    path = candidate;
    return true;
}

std::u16string CDevCapsCache::GetUserEntryPath(const std::u16string& userPrinterPath,
                                               const std::string& name) {
    return Join(Join(userPrinterPath, kCapabilitiesPath), Utf8ToWide(name));
}

std::u16string CDevCapsCache::GetPrinterEntryPath(const std::string& name) {
    return Join(kCapabilitiesPath, Utf8ToWide(name));
}

// The stamp comes last, so a write that fails part way adds no new one. Null data leaves earlier
// record bytes in place beside the new result; ReadUserEntry catches a mismatch by size.
bool CDevCapsCache::WriteUserEntry(const std::string& name, const BYTE* data, DWORD size,
                                   DWORD result, bool stamp, uint64_t devmode) {
    std::u16string path;
    if (!GetUserPrinterPath(path)) return false;
    CCurrentUserRegAccess entry(GetUserEntryPath(path, name));
    if (data && !entry.WriteBinary(kData, data, size)) return false;
    if (!entry.WriteDword(kResult, result)) return false;
    if (stamp) StampUserShortTerm(name, devmode);
    return true;
}

bool CDevCapsCache::ReadUserEntry(const std::string& name, BYTE* buffer, DWORD recordSize,
                                  DWORD* result) {
    std::u16string path;
    if (!GetUserPrinterPath(path)) return false;
    CCurrentUserRegAccess entry(GetUserEntryPath(path, name));
    DWORD count = 0;
    if (!entry.ReadDword(kResult, count)) return false;
    // The stored bytes must match the count exactly: 6 records of 2 bytes need 12, so a leftover
    // list of 10 bytes is refused. Without a buffer just the count is read, and the caller's
    // result is set on success alone.
    if (buffer) {
        DWORD expected = 0, size = 0;
        if (!RecordBytes(recordSize, count, expected)) return false;
        if (!entry.ReadBinary(kData, nullptr, size) || size != expected) return false;
        if (!entry.ReadBinary(kData, buffer, size) || size != expected) return false;
    }
    if (result) *result = count;
    return true;
}

bool CDevCapsCache::WritePrinterEntry(const std::string& name, const BYTE* data, DWORD size,
                                      DWORD result, bool stamp) {
    const std::u16string path = GetPrinterEntryPath(name);
    if (data && !SetPrinterDataBytes(printer_, path, kData, data, size)) return false;
    if (!SetPrinterDataDword(printer_, path, kResult, result)) return false;
    if (stamp) StampPrinterEntry(name);
    return true;
}

bool CDevCapsCache::ReadPrinterEntry(const std::string& name, BYTE* buffer, DWORD recordSize,
                                     DWORD* result) {
    const std::u16string path = GetPrinterEntryPath(name);
    DWORD count = 0;
    if (!GetPrinterDataDword(printer_, path, kResult, count)) return false;
    if (buffer) {
        DWORD expected = 0;
        if (!RecordBytes(recordSize, count, expected)) return false;
        // With a record size or count of 0 no data value is needed here, whereas ReadUserEntry
        // still expects an empty one when given a buffer.
        if (expected != 0) {
            DWORD size = expected;
            if (!GetPrinterDataBinary(printer_, path, kData, &size, buffer) || size != expected)
                return false;
        }
    }
    if (result) *result = count;
    return true;
}

void CDevCapsCache::StampUserShortTerm(const std::string& name, uint64_t devmode) {
    std::u16string path;
    if (!GetUserPrinterPath(path)) return;
    CCurrentUserRegAccess entry(GetUserEntryPath(path, name));
    // Stored in UTC, as IsShortTermFresh compares it, so time zone and daylight changes do not
    // matter.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    entry.WriteBinary(kUpdateTime, reinterpret_cast<const BYTE*>(&now), sizeof now);
    entry.WriteBinary(kDevmode, reinterpret_cast<const BYTE*>(&devmode), sizeof devmode);
}

bool CDevCapsCache::IsShortTermFresh(const std::string& name, uint64_t devmode) {
    std::u16string path;
    if (!GetUserPrinterPath(path)) return false;
    CCurrentUserRegAccess entry(GetUserEntryPath(path, name));
    SYSTEMTIME stored{};
    DWORD size = sizeof stored;
    if (!entry.ReadBinary(kUpdateTime, reinterpret_cast<BYTE*>(&stored), size) ||
        size != sizeof stored)
        return false;
    uint64_t storedDevmode = 0;
    size = sizeof storedDevmode;
    if (!entry.ReadBinary(kDevmode, reinterpret_cast<BYTE*>(&storedDevmode), size) ||
        size != sizeof storedDevmode || storedDevmode != devmode)
        return false;
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // Date and hour must be equal, which leaves just minutes and seconds to subtract. An entry
    // from 10:59:58 is therefore stale at 11:00:01.
    if (now.wYear != stored.wYear || now.wMonth != stored.wMonth || now.wDay != stored.wDay ||
        now.wHour != stored.wHour)
        return false;
    // From 10:15:50 to 10:16:05 this is 1 * 60 - 45 = 15 seconds. If the clock was set back, the
    // negative difference becomes a huge unsigned number and the entry is stale.
    const unsigned elapsed =
        static_cast<unsigned>((now.wMinute - stored.wMinute) * 60 + (now.wSecond - stored.wSecond));
    return elapsed <= kShortTermSeconds;
}

bool CDevCapsCache::ReadFormsTime(FILETIME& time) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // The key's last write time serves as the change time of the forms.
    const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, &time);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A change time that is not earlier than the clock is refused as unusable, like one that could
    // not be read.
    return CompareFileTime(&now, &time) > 0;
}

bool CDevCapsCache::IsUserCopyCurrent(const std::u16string& userPrinterPath,
                                      const std::string& longName, bool paper) {
    printerStamp_ = {};
    CCurrentUserRegAccess userEntry(GetUserEntryPath(userPrinterPath, longName));
    FILETIME userTime{}, printerTime{};
    const bool userRead = ReadFileTime(userEntry, kUpdateTime, userTime);
    const bool printerRead =
        ReadPrinterFileTime(printer_, GetPrinterEntryPath(longName), kUpdateTime, printerTime);
    // Kept even when the comparison below fails, because that is when a new copy gets written and
    // StampUserEntryFromPrinter needs this time.
    if (printerRead) printerStamp_ = printerTime;
    if (!userRead || !printerRead || CompareFileTime(&userTime, &printerTime) != 0) return false;
    if (!paper) return true;
    // Assumed unreliable until the forms time has been read. A copy that already failed the stamp
    // test returned above and left both forms fields as they were.
    formsTimeUnreliable_ = true;
    formsTimeToRecord_ = {};
    CCurrentUserRegAccess capabilities(Join(userPrinterPath, kCapabilitiesPath));
    FILETIME recorded{};
    const bool recordedRead = ReadFileTime(capabilities, kFormDBTime, recorded);
    FILETIME forms{};
    if (!ReadFormsTime(forms)) return false;
    formsTimeUnreliable_ = false;
    if (recordedRead && CompareFileTime(&recorded, &forms) == 0) return true;
    // The list was made for other forms; the time seen now is kept for StampUserForms to record
    // once the list is rebuilt.
    formsTimeToRecord_ = forms;
    return false;
}

bool CDevCapsCache::IsPrinterFormsStampCurrent() {
    FILETIME recorded{};
    // A missing record counts as not current and leaves the unreliable mark unchanged.
    if (!ReadPrinterFileTime(printer_, kCapabilitiesPath, kFormDBTime, recorded)) return false;
    formsTimeUnreliable_ = true;
    FILETIME forms{};
    if (!ReadFormsTime(forms)) return false;
    formsTimeUnreliable_ = false;
    return CompareFileTime(&recorded, &forms) == 0;
}

bool CDevCapsCache::StampPrinterEntry(const std::string& name) {
    // An object made without stamping reports success and writes nothing.
    if (!stamp_) return true;
    return SetPrinterDataBytes(printer_, GetPrinterEntryPath(name), kUpdateTime,
                               reinterpret_cast<const BYTE*>(&created_), sizeof created_);
}

// Equal stamps make the copy current until the printer's entry gets a new one. Without a stamp
// from IsUserCopyCurrent nothing is written.
void CDevCapsCache::StampUserEntryFromPrinter(const std::string& name) {
    if (IsZero(printerStamp_)) return;
    std::u16string path;
    if (!GetUserPrinterPath(path)) return;
    CCurrentUserRegAccess(GetUserEntryPath(path, name))
        .WriteBinary(kUpdateTime, reinterpret_cast<const BYTE*>(&printerStamp_),
                     sizeof printerStamp_);
}

// Unlike ReadFormsTime this does not compare the time with the clock. It also ignores stamp_.
bool CDevCapsCache::StampPrinterForms() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    FILETIME forms{};
    const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, &forms);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    return SetPrinterDataBytes(printer_, kCapabilitiesPath, kFormDBTime,
                               reinterpret_cast<const BYTE*>(&forms), sizeof forms);
}

// Records the time seen by the check, not the present one, so a form changed in between still
// shows as a difference at the next check.
void CDevCapsCache::StampUserForms() {
    if (IsZero(formsTimeToRecord_)) return;
    std::u16string path;
    if (!GetUserPrinterPath(path)) return;
    CCurrentUserRegAccess(Join(path, kCapabilitiesPath))
        .WriteBinary(kFormDBTime, reinterpret_cast<const BYTE*>(&formsTimeToRecord_),
                     sizeof formsTimeToRecord_);
}

// Printer information that cannot be read counts as not local.
bool CDevCapsCache::IsLocalPrinter() {
    CPrinterInfoBuffer info(printer_, 4);
    return info.Refresh() && info.GetInfo4() &&
           (info.GetInfo4()->Attributes & PRINTER_ATTRIBUTE_LOCAL) != 0;
}

bool CDevCapsCache::IsFormsTimeUnreliable() {
    return formsTimeUnreliable_;
}

}  // namespace Qzpf
