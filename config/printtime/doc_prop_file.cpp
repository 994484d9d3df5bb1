#include "config/printtime/doc_prop_file.h"

#include <iterator>
#include <list>
#include <map>
#include <stdexcept>

#include "config/printtime/doc_prop_file_seams.h"
#include "framework/description/user_registry_path.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char16_t kFilePrefix[] = u"qz";
// Upper FILETIME units (2^32 x 100 ns, about 429.5 s) a file of a gone
// window may stay unwritten: about 4.97 days.
constexpr DWORD kStaleUnits = 1000;

// The files are made in the driver's own per-user folder, the only place
// the settings stores read and write a document-properties file (a file in
// the temporary folder would make every later save of the document fail).
std::u16string TempFolder() {
    const std::u16string folder = GetDocumentSettingsFolder();
    if (folder.empty() || folder.size() >= MAX_PATH) return {};
    return folder;
}

bool NoCaseStartsWith(std::u16string_view text, std::u16string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        char16_t a = text[i], b = start[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b) return false;
    }
    return true;
}

DWORD Le32(const BYTE* at) {
    return DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 | DWORD{at[3]} << 24;
}

struct Record {
    DWORD window;
    DWORD instance;
};

}  // namespace

bool docprop::ParseRecord(std::span<const BYTE> value, DWORD& window, DWORD& instance) {
    if (value.size() != 8) return false;
    window = Le32(value.data());
    instance = Le32(value.data() + 4);
    return true;
}

// Only files this class makes may be deleted for a record: a name directly
// in the driver's per-user folder that begins with the prefix. A record is
// the user's registry, which anything the user runs can write.
bool docprop::IsOwnFileName(const std::u16string& name, const std::u16string& folder) {
    if (folder.empty() || !NoCaseStartsWith(name, folder)) return false;
    const std::u16string_view rest = std::u16string_view(name).substr(folder.size());
    if (rest.find_first_of(u"\\/") != std::u16string_view::npos) return false;
    if (rest.find(u"..") != std::u16string_view::npos) return false;
    return NoCaseStartsWith(rest, kFilePrefix);
}

bool docprop::IsOldEnough(const FILETIME& now, const FILETIME& lastWrite) {
    return now.dwHighDateTime > lastWrite.dwHighDateTime &&
           now.dwHighDateTime - lastWrite.dwHighDateTime > kStaleUnits;
}

CDocPropFile::CDocPropFile(HANDLE printer) {
    try {
        recordKey_ = GetUserRegistryPath(printer) + u"\\TempFile";
    } catch (const std::invalid_argument&) {
        recordKey_.clear();  // no description: nothing can be recorded
    }
}

CDocPropFile::~CDocPropFile() = default;

std::u16string CDocPropFile::CreateTempFile(HANDLE, HWND owner) {
    if (recordKey_.empty()) return {};
    const std::u16string folder = TempFolder();
    if (folder.empty()) return {};
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    WCHAR name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder.c_str(), kFilePrefix, 0, name) == 0) return {};
    const std::u16string file(name);
    if (!RecordOwner(file, owner)) {
        DeleteFileW(name);
        return {};
    }
    return file;
}

bool CDocPropFile::RecordOwner(const std::u16string& file, HWND owner) {
    HWND top = owner;
    while (HWND parent = top ? GetParent(top) : nullptr) top = parent;
    const DWORD window = static_cast<DWORD>(reinterpret_cast<uintptr_t>(top));
    const DWORD instance = top ? static_cast<DWORD>(GetWindowLongW(top, GWLP_HINSTANCE)) : 0;
    BYTE value[8];
    for (int i = 0; i < 4; ++i) {
        value[i] = static_cast<BYTE>(window >> (8 * i));
        value[4 + i] = static_cast<BYTE>(instance >> (8 * i));
    }
    return CCurrentUserRegAccess(recordKey_).WriteBinary(file, value, sizeof value);
}

void CDocPropFile::RemoveStaleFiles() {
    if (recordKey_.empty()) return;
    CCurrentUserRegAccess records(recordKey_);
    std::list<std::u16string> names;
    if (!records.EnumValueNames(names)) return;
    std::map<std::u16string, Record> kept;
    for (const std::u16string& file : names) {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(file.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            records.DeleteValue(file);
            continue;
        }
        FindClose(search);
        BYTE value[8];
        DWORD size = sizeof value;
        Record record{};
        if (!records.ReadBinary(file, value, size) ||
            !docprop::ParseRecord(std::span(value, size), record.window, record.instance))
            continue;
        kept.emplace(file, record);
    }
    const std::u16string folder = TempFolder();
    for (const auto& [file, record] : kept) {
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(record.window));
        if (window && IsWindow(window) &&
            static_cast<DWORD>(GetWindowLongW(window, GWLP_HINSTANCE)) == record.instance)
            continue;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(file.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        FindClose(search);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        if (!docprop::IsOldEnough(now, found.ftLastWriteTime)) continue;
        // A file of someone else's naming is never deleted; its record goes.
        if (docprop::IsOwnFileName(file, folder)) DeleteFileW(file.c_str());
        records.DeleteValue(file);
    }
}

}  // namespace Qzpf
