/*
 * Keeps per-user data under HKEY_CURRENT_USER, either at a path the caller gives or below the
 * driver key and the printer's identifier. The accessor class works through QueryValue, SetValue
 * and EnumNames, which open a key, act and close it, so no handle outlives a call. Printer-level
 * readers and the value deleter go through WithPrinterKey; writers go through WithNewPrinterKey,
 * which first has the printer's key made. Making that key also sweeps out stale ones, judged by
 * installed printers' identifiers and by the 4 attribute bytes that EnsurePrinterUserKey stores as
 * each key's default value. Writer and sweep must agree on that format.
 */
#include "framework/storage/current_user_reg.h"

#include <algorithm>
#include <cstring>

#include "framework/description/user_registry_path.h"
#include "framework/util/hex_text.h"
#include "framework/util/printer_id.h"
#include "framework/util/spooler_info.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// Name buffers in units, NUL included: a key name of 254 units fits in the first, while one of 255
// ends the listing.
constexpr DWORD kSubKeyNameUnits = 255;
constexpr DWORD kValueNameUnits = 260;
// Data buffer of EnumValues. A larger value makes RegEnumValueW fail, which ends that enumeration.
constexpr DWORD kEnumDataBytes = 33160;
constexpr char16_t kDontShowAgainKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// An open registry key closed at the end of its scope.
class RegKey {
  public:
    RegKey() = default;
    ~RegKey() {
        if (key_) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Open or Create is called once per object: a second success would overwrite key_ and leak the
    // first handle. The path is copied because a string_view need not end in a NUL.
    bool Open(HKEY root, std::u16string_view path, REGSAM access) {
        const std::u16string p(path);
        return RegOpenKeyExW(root, p.c_str(), 0, access, &key_) == ERROR_SUCCESS;
    }
    // Opens the key if it exists; otherwise makes it along with any missing parent keys.
    bool Create(HKEY root, std::u16string_view path) {
        const std::u16string p(path);
        return RegCreateKeyExW(root, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// An empty second part adds no backslash, so an empty sub-key means the first key itself.
std::u16string Join(std::u16string_view a, std::u16string_view b) {
    std::u16string out(a);
    if (!b.empty()) {
        out += u'\\';
        out += b;
    }
    return out;
}

// Type and bytes of one value; false when the key or value is missing.
bool QueryValue(std::u16string_view path, std::u16string_view name, DWORD& type,
                std::vector<BYTE>& data) {
    // Asks for the size first, then for the bytes. A value that grows between the two calls fails
    // the second one and reads as missing.
    RegKey key;
    if (!key.Open(HKEY_CURRENT_USER, path, KEY_READ)) return false;
    const std::u16string n(name);
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(size, 0);
    // A value without data is still a value: success with an empty vector, and the callers decide
    // whether that is acceptable.
    if (size == 0) return true;
    if (RegQueryValueExW(key.get(), n.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    // The value may have shrunk since its size was asked, so the unused tail is cut off.
    data.resize(size);
    return true;
}

// Creates the key at the path if needed, so a writer can have made an empty key even when storing
// the value then fails. The size is in bytes, not units.
bool SetValue(std::u16string_view path, std::u16string_view name, DWORD type, const BYTE* data,
              DWORD size) {
    RegKey key;
    if (!key.Create(HKEY_CURRENT_USER, path)) return false;
    const std::u16string n(name);
    return RegSetValueExW(key.get(), n.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

// UTF-16 units of `data` up to the first NUL or the end (an odd last byte is dropped).
std::u16string UnitsOf(const std::vector<BYTE>& data, size_t begin = 0) {
    std::u16string out;
    // The bound needs a whole pair: with 5 bytes, i takes 0 and 2, and at 4 the test 5 < 5 ends
    // the loop.
    for (size_t i = begin; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        out += c;
    }
    return out;
}

// False only when the key cannot be opened; an error during the listing just ends it, and the
// names found so far still count.
template <class Each>
bool EnumNames(std::u16string_view path, DWORD units, bool keys, Each each) {
    RegKey key;
    if (!key.Open(HKEY_CURRENT_USER, path, KEY_READ)) return false;
    std::vector<char16_t> buffer(units);
    for (DWORD i = 0;; ++i) {
        // The call overwrites the length with that of the name found, so the full buffer size must
        // be set again on each pass.
        DWORD len = units;
        const LSTATUS rc = keys ? RegEnumKeyExW(key.get(), i, buffer.data(), &len, nullptr, nullptr,
                                                nullptr, nullptr)
                                : RegEnumValueW(key.get(), i, buffer.data(), &len, nullptr, nullptr,
                                                nullptr, nullptr);
        // Reached at the end of the list and also at a name too long for the buffer.
        if (rc != ERROR_SUCCESS) break;
        each(std::u16string(buffer.data(), std::min(len, units)));
    }
    return true;
}

std::u16string DriverKey(HANDLE printer) {
    // GetUserRegistryPath may throw. The fixed fallback means callers get a usable path and need
    // no error case of their own.
    try {
        return GetUserRegistryPath(printer);
    } catch (...) {
        return u"Software\\Undefined\\Print Driver Data";
    }
}

// "PRNID" of a printer as stored, without making one. Distinguishes a printer
// that has none (`known` true, empty text) from one that could not be asked.
bool ReadStoredPrinterId(HANDLE printer, std::u16string& id, bool& known) {
    // Called without a buffer to learn the size, so ERROR_MORE_DATA is the normal answer for a
    // stored identifier.
    DWORD type = 0, needed = 0;
    DWORD rc =
        GetPrinterDataExW(printer, u"PrinterDriverData", u"PRNID", &type, nullptr, 0, &needed);
    known = true;
    id.clear();
    // The printer did answer and has no identifier, so `known` stays true. The clean-up depends on
    // this: a printer without an identifier owns no key, whereas one that cannot be asked stops
    // it.
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) {
        known = false;
        return false;
    }
    std::vector<BYTE> data(needed);
    if (needed != 0 && GetPrinterDataExW(printer, u"PrinterDriverData", u"PRNID", &type,
                                         data.data(), needed, &needed) != ERROR_SUCCESS) {
        known = false;
        return false;
    }
    // A value of another type counts as no identifier, not as a failed question.
    if (type != REG_SZ) return false;
    id = UnitsOf(data);
    return !id.empty();
}

}  // namespace

// ---- CCurrentUserRegAccess -------------------------------------------------

bool CCurrentUserRegAccess::WriteMultiString(std::u16string_view name,
                                             const std::list<std::u16string>& texts) {
    // {"a", "bc"} becomes a, NUL, b, c, NUL, NUL: 6 units, 12 bytes. An empty list is stored as
    // one NUL and reads back as an empty list. An empty text inside the list would end it there
    // when read.
    std::u16string all;
    for (const auto& t : texts) {
        all += t;
        all += u'\0';
    }
    all += u'\0';
    return SetValue(path_, name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(all.data()),
                    static_cast<DWORD>(all.size() * 2));
}

bool CCurrentUserRegAccess::WriteDword(std::u16string_view name, DWORD value) {
    BYTE b[4];
    std::memcpy(b, &value, 4);
    return SetValue(path_, name, REG_DWORD, b, 4);
}

bool CCurrentUserRegAccess::WriteBinary(std::u16string_view name, const BYTE* bytes, DWORD count) {
    // A null pointer is accepted only with a count of 0, which stores an empty value.
    if (!bytes && count) return false;
    return SetValue(path_, name, REG_BINARY, bytes, count);
}

// ReadString copes with the missing terminator because UnitsOf also stops at the end of the data.
// Text with a NUL inside is stored whole but read back only up to that NUL.
bool CCurrentUserRegAccess::WriteString(std::u16string_view name, std::u16string_view text) {
    return SetValue(path_, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                    static_cast<DWORD>(text.size() * 2));
}

bool CCurrentUserRegAccess::ReadMultiString(std::u16string_view name,
                                            std::list<std::u16string>& texts) {
    texts.clear();
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(path_, name, type, data) || type != REG_MULTI_SZ || data.size() < 2)
        return false;
    size_t pos = 0;
    while (pos + 1 < data.size()) {
        std::u16string t = UnitsOf(data, pos);
        if (t.empty()) break;
        // Steps over the text and its NUL, in bytes. For "a", "bc" the position goes 0, 4, 10,
        // where the final NUL gives an empty text and ends the loop.
        pos += (t.size() + 1) * 2;
        texts.push_back(std::move(t));
    }
    return true;
}

bool CCurrentUserRegAccess::ReadDword(std::u16string_view name, DWORD& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(path_, name, type, data) || data.size() > 4) return false;
    // Starting from zero is what extends short values: the bytes 07 01 give 0x107. `value` is
    // assigned only on success, so a caller's default survives a failed read.
    DWORD v = 0;
    if (!data.empty()) std::memcpy(&v, data.data(), data.size());
    value = v;
    return true;
}

bool CCurrentUserRegAccess::ReadBinary(std::u16string_view name, BYTE* bytes, DWORD& count) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(path_, name, type, data) || type != REG_BINARY) return false;
    if (!bytes) {
        count = static_cast<DWORD>(data.size());
        return true;
    }
    // Too small a buffer leaves both the buffer and `count` as they were; the needed size comes
    // only from a call without a buffer.
    if (data.size() > count) return false;
    if (!data.empty()) std::memcpy(bytes, data.data(), data.size());
    count = static_cast<DWORD>(data.size());
    return true;
}

bool CCurrentUserRegAccess::ReadString(std::u16string_view name, std::u16string& text) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(path_, name, type, data) || type != REG_SZ) return false;
    text = UnitsOf(data);
    return true;
}

bool CCurrentUserRegAccess::DeleteSubKey(std::u16string_view name) {
    RegKey key;
    // Opened, not created: deleting below a missing key fails and leaves no new key behind.
    if (!key.Open(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS)) return false;
    const std::u16string n(name);
    return RegDeleteKeyW(key.get(), n.c_str()) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::DeleteValue(std::u16string_view name) {
    RegKey key;
    if (!key.Open(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS)) return false;
    const std::u16string n(name);
    return RegDeleteValueW(key.get(), n.c_str()) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::EnumSubKeys(std::list<std::u16string>& names) {
    names.clear();
    return EnumNames(path_, kSubKeyNameUnits, true,
                     [&](std::u16string n) { names.push_back(std::move(n)); });
}

bool CCurrentUserRegAccess::EnumValueNames(std::list<std::u16string>& names) {
    names.clear();
    return EnumNames(path_, kValueNameUnits, false,
                     [&](std::u16string n) { names.push_back(std::move(n)); });
}

bool CCurrentUserRegAccess::EnumValues(std::map<std::u16string, std::u16string>& values) {
    values.clear();
    RegKey key;
    if (!key.Open(HKEY_CURRENT_USER, path_, KEY_READ)) return false;
    std::vector<char16_t> name(kValueNameUnits);
    std::vector<BYTE> data(kEnumDataBytes);
    for (DWORD i = 0;; ++i) {
        // Both lengths are input and output, so they are reset for each value.
        DWORD nameLen = kValueNameUnits, dataLen = kEnumDataBytes, type = 0;
        if (RegEnumValueW(key.get(), i, name.data(), &nameLen, nullptr, &type, data.data(),
                          &dataLen) != ERROR_SUCCESS)
            break;
        if (nameLen == 0) continue;
        // The buffer still holds the tail of earlier, longer values; only this value's own bytes
        // may be turned into text.
        std::vector<BYTE> bytes(data.begin(), data.begin() + std::min(dataLen, kEnumDataBytes));
        // The type is not looked at: a REG_DWORD of 0x41 has the bytes 41 00 00 00 and comes out
        // as "A".
        values.emplace(std::u16string(name.data(), nameLen), UnitsOf(bytes));
    }
    return true;
}

bool CCurrentUserRegAccess::KeyExists() {
    RegKey key;
    return key.Open(HKEY_CURRENT_USER, path_, KEY_READ);
}

bool WriteUserRegistryDword(std::u16string_view path, std::u16string_view name, DWORD value) {
    return CCurrentUserRegAccess(std::u16string(path)).WriteDword(name, value);
}

bool ReadUserRegistryDword(std::u16string_view path, std::u16string_view name, DWORD& value) {
    return CCurrentUserRegAccess(std::u16string(path)).ReadDword(name, value);
}

// ---- per-user printer key ---------------------------------------------------

bool GetPrinterUserRegistryPath(HANDLE printer, std::u16string& path) {
    // Only composes the path; the key itself need not exist. A printer without an identifier may
    // be given one here, so even a read can change the printer's data, though it does not create
    // the registry key.
    std::u16string id;
    if (!GetOrCreatePrinterId(printer, id)) return false;
    path = Join(DriverKey(printer), id);
    return true;
}

namespace {

// Runs `op` on the accessor of the sub-key and returns its result. Nothing is created here, so
// reads and deletions on a missing key simply fail.
template <class Op>
bool WithPrinterKey(HANDLE printer, std::u16string_view subKey, Op op) {
    std::u16string path;
    if (!GetPrinterUserRegistryPath(printer, path)) return false;
    CCurrentUserRegAccess access(Join(path, subKey));
    return op(access);
}

template <class Op>
bool WithNewPrinterKey(HANDLE printer, std::u16string_view subKey, Op op) {
    std::u16string path;
    if (!GetPrinterUserRegistryPath(printer, path)) return false;
    // Must come before the write and takes the printer's key, not the sub-key. Otherwise the write
    // would make the printer's key as a mere parent without its attributes, and the clean-up would
    // never remove it.
    if (!EnsurePrinterUserKey(path, printer)) return false;
    CCurrentUserRegAccess access(Join(path, subKey));
    return op(access);
}

}  // namespace

bool ReadPrinterUserRegString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              std::u16string& text) {
    return WithPrinterKey(printer, subKey, [&](auto& a) { return a.ReadString(name, text); });
}

bool ReadPrinterUserRegDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                             DWORD& value) {
    return WithPrinterKey(printer, subKey, [&](auto& a) { return a.ReadDword(name, value); });
}

bool ReadPrinterUserRegBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              std::vector<BYTE>& bytes) {
    return WithPrinterKey(printer, subKey, [&](CCurrentUserRegAccess& a) {
        DWORD size = 0;
        if (!a.ReadBinary(name, nullptr, size) || size == 0) return false;
        std::vector<BYTE> data(size);
        // The value can change between the calls: a larger one fails here, a smaller one updates
        // `size` and the vector is trimmed to it. `bytes` is replaced only after everything
        // succeeded.
        if (!a.ReadBinary(name, data.data(), size) || size == 0) return false;
        data.resize(size);
        bytes = std::move(data);
        return true;
    });
}

std::unique_ptr<BYTE[]> ReadPrinterUserRegBinaryAlloc(HANDLE printer, std::u16string_view subKey,
                                                      std::u16string_view name, DWORD& size) {
    std::vector<BYTE> bytes;
    // Set before anything can fail, so a null result comes with size 0.
    size = 0;
    if (!ReadPrinterUserRegBinary(printer, subKey, name, bytes)) return nullptr;
    auto out = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(out.get(), bytes.data(), bytes.size());
    size = static_cast<DWORD>(bytes.size());
    return out;
}

bool ReadPrinterUserRegMultiString(HANDLE printer, std::u16string_view subKey,
                                   std::u16string_view name, std::list<std::u16string>& texts) {
    return WithPrinterKey(printer, subKey, [&](auto& a) { return a.ReadMultiString(name, texts); });
}

bool DeletePrinterUserRegValue(HANDLE printer, std::u16string_view subKey,
                               std::u16string_view name) {
    return WithPrinterKey(printer, subKey, [&](auto& a) { return a.DeleteValue(name); });
}

bool WritePrinterUserRegString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               std::u16string_view text) {
    return WithNewPrinterKey(printer, subKey, [&](auto& a) { return a.WriteString(name, text); });
}

bool WritePrinterUserRegDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              DWORD value) {
    return WithNewPrinterKey(printer, subKey, [&](auto& a) { return a.WriteDword(name, value); });
}

bool WritePrinterUserRegBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               const BYTE* bytes, DWORD count) {
    return WithNewPrinterKey(printer, subKey,
                             [&](auto& a) { return a.WriteBinary(name, bytes, count); });
}

bool WritePrinterUserRegBinaryBytes(HANDLE printer, std::u16string_view subKey,
                                    std::u16string_view name, const std::vector<BYTE>& bytes) {
    // An empty vector stores an empty value, which ReadPrinterUserRegBinary reports as absent.
    return WritePrinterUserRegBinary(printer, subKey, name, bytes.data(),
                                     static_cast<DWORD>(bytes.size()));
}

bool WritePrinterUserRegMultiString(HANDLE printer, std::u16string_view subKey,
                                    std::u16string_view name,
                                    const std::list<std::u16string>& texts) {
    return WithNewPrinterKey(printer, subKey,
                             [&](auto& a) { return a.WriteMultiString(name, texts); });
}

// A set name may contain a backslash, which would split a key path; hexadecimal digits cannot.
// Four digits per unit limit the name: 63 units give 252 digits, while 64 give 256, over the
// registry's 255 for a key name, so the write fails.
std::u16string MakeFavoriteSubKeyName(std::u16string_view setName) {
    return u"Favorite\\" + WideToHexString(setName);
}

// ---- upkeep -------------------------------------------------------------------

bool EnsurePrinterUserKey(std::u16string_view path, HANDLE printer) {
    {
        RegKey key;
        // An existing key is taken as it is, so the printer listing and the attribute write below
        // run only when a key has to be made.
        if (key.Open(HKEY_CURRENT_USER, path, KEY_WRITE)) return true;
    }
    CleanUpOrphanedPrinterKeys(printer);
    RegKey key;
    if (!key.Create(HKEY_CURRENT_USER, path)) return false;
    CPrinterInfoBuffer info(printer, 5);
    if (!info.Refresh() || !info.GetInfo5()) return false;
    const DWORD attributes = info.GetInfo5()->Attributes;
    BYTE b[4];
    std::memcpy(b, &attributes, 4);
    // The null name addresses the default value. DeleteStaleLocalPrinterKeys reads it back and
    // skips a key unless it holds exactly 4 bytes.
    return RegSetValueExW(key.get(), nullptr, 0, REG_BINARY, b, 4) == ERROR_SUCCESS;
}

void CleanUpOrphanedPrinterKeys(HANDLE printer) {
    DWORD needed = 0, returned = 0;
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return;  // the printers cannot be listed: every key might still be in use
    std::vector<std::u16string> ids;
    // One entry needs the structure plus its strings, so a smaller size means there are no local
    // printers. `ids` then stays empty and every sub-key becomes a candidate.
    if (needed > sizeof(PRINTER_INFO_4W)) {
        std::vector<BYTE> buffer(needed);
        if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed,
                           &returned))
            return;
        // Never walk past the structures the buffer can hold, whatever count was returned.
        returned = std::min<DWORD>(returned, needed / sizeof(PRINTER_INFO_4W));
        auto* infos = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            HANDLE h = nullptr;
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
            if (!infos[i].pPrinterName || !OpenPrinterW(infos[i].pPrinterName, &h, &defaults))
                return;  // an existing printer we cannot ask might own any key
            std::u16string id;
            bool known = true;
            if (ReadStoredPrinterId(h, id, known)) ids.push_back(id);
            // Closed before `known` is tested, so that giving up does not leak the handle.
            ClosePrinter(h);
            if (!known) return;
        }
    }
    const std::u16string driverKey = DriverKey(printer);
    std::list<std::u16string> names;
    // The larger buffer is used for key names here: it holds the longest one, 255 units plus NUL,
    // so no long name cuts the list short.
    EnumNames(driverKey, kValueNameUnits, true,
              [&](std::u16string n) { names.push_back(std::move(n)); });
    // Takes out the keys of printers that still exist. Registry key names ignore case, so letters
    // A to Z are lowered before comparing; a case-sensitive match could mistake a live printer's
    // key for a stale one.
    names.remove_if([&](const std::u16string& n) {
        return std::any_of(ids.begin(), ids.end(), [&](const std::u16string& id) {
            return id.size() == n.size() &&
                   std::equal(id.begin(), id.end(), n.begin(), [](char16_t a, char16_t b) {
                       auto lower = [](char16_t c) {
                           return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
                       };
                       return lower(a) == lower(b);
                   });
        });
    });
    // The list still contains the driver's own sub-keys, such as "WaterMark". They survive because
    // they lack the 4-byte default value that the deletion looks for.
    if (!names.empty()) DeleteStaleLocalPrinterKeys(names, printer);
}

bool DeleteStaleLocalPrinterKeys(const std::list<std::u16string>& names, HANDLE printer) {
    RegKey driverKey;
    // Without a driver key there is nothing to delete and nothing was kept, hence true.
    if (!driverKey.Open(HKEY_CURRENT_USER, DriverKey(printer), KEY_ALL_ACCESS)) return true;
    bool keptOne = false;
    for (const auto& name : names) {
        DWORD attributes = 0;
        {
            // The inner scope closes the sub-key before it is deleted below.
            RegKey sub;
            if (!sub.Open(driverKey.get(), name, KEY_QUERY_VALUE)) continue;
            // The size is both limit and check: a longer value fails the query, a shorter one
            // changes `size`, and either way the key is skipped.
            DWORD type = 0, size = 4;
            BYTE b[4] = {};
            if (RegQueryValueExW(sub.get(), nullptr, nullptr, &type, b, &size) != ERROR_SUCCESS ||
                size != 4)
                continue;
            std::memcpy(&attributes, b, 4);
        }
        if (attributes & PRINTER_ATTRIBUTE_LOCAL)
            SHDeleteKeyW(driverKey.get(), name.c_str());
        else
            keptOne = true;
    }
    return !keptOne;
}

bool ResetDontShowAgainChoices(HANDLE printer) {
    std::u16string stored;
    bool known = true;
    if (!ReadStoredPrinterId(printer, stored, known)) return false;
    std::u16string id;
    // `stored` is not empty here, since ReadStoredPrinterId returns true only for a non-empty
    // identifier. When the key was kept because its printer is not local, the answers are kept as
    // well.
    if (DeleteStaleLocalPrinterKeys({stored}, printer) && GetPrinterId(printer, id)) {
        CCurrentUserRegAccess shell(kDontShowAgainKey);
        for (const std::u16string& name : {id, id + u"IsInitialized"}) {
            std::u16string text;
            // Only REG_SZ answers are removed; a value of another type under the same name fails
            // the read and stays.
            if (shell.ReadString(name, text)) shell.DeleteValue(name);
        }
    }
    return true;
}

namespace {

// The sub-tree lies directly below the driver key, not below a printer's identifier, so every
// printer with the same driver key loses it. False also when the sub-key does not exist.
bool DeleteDriverSubTree(HANDLE printer, const char16_t* name) {
    RegKey driverKey;
    if (!driverKey.Open(HKEY_CURRENT_USER, DriverKey(printer), KEY_ALL_ACCESS)) return false;
    return SHDeleteKeyW(driverKey.get(), name) == ERROR_SUCCESS;
}

}  // namespace

bool DeleteUserWaterMarkKey(HANDLE printer) {
    return DeleteDriverSubTree(printer, u"WaterMark");
}

bool DeleteUserCustomFormsKey(HANDLE printer) {
    return DeleteDriverSubTree(printer, u"CustomForms");
}

bool PrepareProtectedModeDocumentProperties(HANDLE) {
    return true;
}

// ---- saved settings sets ------------------------------------------------------

std::u16string CFavoriteRegInfo::GetFavoritesKeyPath() const {
    std::u16string path;
    if (!GetPrinterUserRegistryPath(printer_, path)) return {};
    return path + u"\\Favorite";
}

bool CFavoriteRegInfo::ReadNames() {
    // Cleared first, so a failed read leaves an empty list and not the names of an earlier one.
    names_.clear();
    const std::u16string path = GetFavoritesKeyPath();
    // An empty path must stop here: opening it would give HKEY_CURRENT_USER itself, and its
    // sub-keys would be listed as sets.
    if (path.empty()) return false;
    // A key whose name is no favourite name (not wholly four hexadecimal
    // digits per unit) is no favourite: it is left out.
    return EnumNames(path, kSubKeyNameUnits, true, [&](const std::u16string& n) {
        std::u16string name;
        if (DecodeHexName(n, name)) names_.push_back(std::move(name));
    });
}

// Compares exactly, including case. The index is valid only until the next ReadNames or
// DeleteFavorite, and is left untouched when the name is not found.
bool CFavoriteRegInfo::FindIndex(std::u16string_view name, size_t& index) const {
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) return false;
    index = static_cast<size_t>(it - names_.begin());
    return true;
}

bool CFavoriteRegInfo::DeleteFavorite(std::u16string_view name) {
    const std::u16string path = GetFavoritesKeyPath();
    {
        RegKey key;
        if (path.empty() || !key.Open(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS)) return false;
        const std::u16string hex = WideToHexString(name);
        // The result is not checked, so deleting a set that is already gone also ends in true. The
        // list read afterwards shows what is really left.
        RegDeleteKeyW(key.get(), hex.c_str());
    }
    ReadNames();
    return true;
}

}  // namespace Qzpf
