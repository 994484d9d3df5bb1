/*
 * Keeps one registry key per temporary file, so that a file whose job ended early can be found and
 * removed later. A path becomes a key name by swapping its separators, the time of registration
 * becomes the key's default value, and the cleanup turns the names back into paths. The keys hang
 * off one process-wide base guarded by a mutex, so a record is found again only while the base is
 * the one it was written under.
 */
#include "render/host/temp_file_records.h"

#include <cstdio>
#include <mutex>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/registry/registry.h"
#include "render/host/spool_output.h"

namespace {

constexpr char16_t kDefaultBase[] = u"Software\\Velmora\\QZ ZLT Printer Driver\\";
constexpr char16_t kRecords[] = u"TempFile\\";
constexpr DWORD kNameChars = 261;

// Not recursive: RecordsKey takes this lock through GetTempFileRegistryBase, so neither may be
// called while it is held.
std::mutex& BaseLock() {
    static std::mutex lock;
    return lock;
}

std::u16string& Base() {
    static std::u16string base = kDefaultBase;
    return base;
}

std::u16string RecordsKey() {
    return GetTempFileRegistryBase() + kRecords;
}

// The record's key name: the path with every "\" as "/".
std::u16string RecordName(const WCHAR* path) {
    // A backslash would split the name into nested keys; C:\Temp\a.tmp becomes the single key
    // C:/Temp/a.tmp instead.
    std::u16string name(qz::WView(path));
    SlashPathSeparators(name.data());
    return name;
}

}  // namespace

std::u16string GetTempFileRegistryBase() {
    std::lock_guard lock(BaseLock());
    return Base();
}

int SetTempFileRegistryBase(const WCHAR* text) {
    if (!text || qz::WStrLen(text) >= kTempFileBaseChars) return -1;
    std::lock_guard lock(BaseLock());
    // "TempFile\" is joined to the base as it stands, so the text has to bring its own closing
    // backslash.
    Base() = qz::WView(text);
    return 0;
}

void SlashPathSeparators(WCHAR* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text == u'\\') *text = u'/';
}

std::u16string FormatTempFileStamp(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "[%04d,%02d/%02d,%02d:%02d:%02d]", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return qz::ToUtf16(text);
}

int RegisterTempFileRecord(const WCHAR* path) {
    if (!path) return -1;
    const std::u16string key = RecordsKey() + RecordName(path);
    HKEY handle = nullptr;
    // An existing key is simply opened, so registering a path twice only renews its stamp.
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, key.c_str(), &handle) != ERROR_SUCCESS) return -1;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::u16string stamp = FormatTempFileStamp(now);
    const LSTATUS set = RegSetValueW(handle, nullptr, REG_SZ, stamp.c_str(),
                                     static_cast<DWORD>(stamp.size() * sizeof(WCHAR)));
    RegCloseKey(handle);
    return set == ERROR_SUCCESS ? 0 : -1;
}

int UnregisterTempFileRecord(const WCHAR* path) {
    if (!path) return -1;
    const std::u16string key = RecordsKey() + RecordName(path);
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()) == ERROR_SUCCESS ? 0 : -1;
}

int CleanupStaleTempFiles() {
    HKEY records = nullptr;
    const std::u16string key = RecordsKey();
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &records) !=
        ERROR_SUCCESS)
        return -1;
    int result = 0;
    for (DWORD index = 0;;) {
        WCHAR name[kNameChars] = {};
        const LSTATUS s = RegEnumKeyW(records, index, name, kNameChars);
        if (s == ERROR_NO_MORE_ITEMS) break;
        if (s != ERROR_SUCCESS) {
            result = -1;
            break;
        }
        std::u16string path(qz::WView(name));
        for (char16_t& c : path)
            if (c == u'/') c = u'\\';
        // Stays true for a file that is missing, held open or outside the folder, so that its
        // record is dropped below.
        bool stale = true;
        // Only the driver's own temporary files are ever deleted: a record
        // naming a file elsewhere loses its record and nothing else.
        if (IsInTempFileFolder(path.c_str())) {
            // Opened with no sharing at all: a file some job still holds
            // open (whatever sharing it allowed) cannot be opened, keeps its
            // file and loses only its record; its job deletes it itself.
            HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe != INVALID_HANDLE_VALUE && probe) {
                // The probe shares nothing, not even deletion, so the file cannot be deleted until
                // it is closed.
                CloseHandle(probe);
                // A failed deletion keeps the record, so a later cleanup can try again.
                stale = DeleteFileW(path.c_str()) != FALSE;
            }
        }
        if (!stale) {
            ++index;
            continue;
        }
        if (RegDeleteKeyW(records, name) != ERROR_SUCCESS) {
            result = -1;
            break;
        }
        // Deleting a key shifts the ones behind it, so a higher index could skip a record. Each
        // restart follows the removal of one, which lets the walk end.
        index = 0;
    }
    RegCloseKey(records);
    return result;
}
