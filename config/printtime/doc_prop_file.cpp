#include "config/printtime/doc_prop_file.h"

#include <cinttypes>
#include <cstdio>
#include <list>
#include <map>
#include <stdexcept>

#include "config/printtime/doc_prop_file_seams.h"
#include "framework/description/user_registry_path.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/text_convert.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char16_t kFilePrefix[] = u"qz";

std::u16string TempFolder() {
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return std::u16string(folder, length);
}

std::u16string WindowText(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(window));
    return Utf8ToWide(text);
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

bool FileExists(const std::u16string& name) {
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool docprop::ParseOwnerWindow(const std::u16string& text, HWND& window) {
    if (text.empty() || text.size() > 16) return false;
    uintptr_t value = 0;
    for (char16_t c : text) {
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uintptr_t>(digit);
    }
    window = reinterpret_cast<HWND>(value);
    return true;
}

// Only files this class makes may be deleted for a record: a name directly
// in the user's temporary folder that begins with the prefix. A record is
// the user's registry, which anything the user runs can write.
bool docprop::IsOwnFileName(const std::u16string& name, const std::u16string& folder) {
    if (folder.empty() || !NoCaseStartsWith(name, folder)) return false;
    const std::u16string_view rest = std::u16string_view(name).substr(folder.size());
    if (rest.find_first_of(u"\\/") != std::u16string_view::npos) return false;
    if (rest.find(u"..") != std::u16string_view::npos) return false;
    return NoCaseStartsWith(rest, kFilePrefix);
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
    WCHAR name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder.c_str(), kFilePrefix, 0, name) == 0) return {};
    const std::u16string file(name);
    CCurrentUserRegAccess records(recordKey_);
    if (!records.WriteString(file, WindowText(owner))) {
        DeleteFileW(name);
        return {};
    }
    return file;
}

void CDocPropFile::RemoveStaleFiles() {
    if (recordKey_.empty()) return;
    CCurrentUserRegAccess records(recordKey_);
    std::map<std::u16string, std::u16string> values;
    if (!records.EnumValues(values)) return;
    const std::u16string folder = TempFolder();
    for (const auto& [file, owner] : values) {
        HWND window = nullptr;
        const bool known = docprop::ParseOwnerWindow(owner, window);
        const bool exists = FileExists(file);
        const bool ownerAlive = known && window && IsWindow(window);
        if (exists && ownerAlive) continue;
        // A file of someone else's naming is never deleted; its record goes.
        if (exists && docprop::IsOwnFileName(file, folder) && !DeleteFileW(file.c_str())) continue;
        records.DeleteValue(file);
    }
}

}  // namespace Qzpf
