/*
 * Decides whether a document settings path lies inside the driver's own folder under local
 * application data. IsAllowedDocumentSettingsPath builds that folder anew, compares the prefix,
 * vets the remaining components as text, and last asks the file system about links. It touches no
 * file contents.
 */
#include "framework/storage/document_settings_file.h"

#include <algorithm>

#include "platform/kernel/fileapi.h"

namespace Qzpf {
namespace {

char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool IsLink(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A path whose attributes cannot be read counts as no link, so a file not yet created can
    // pass.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

std::u16string GetDocumentSettingsFolder() {
    WCHAR buffer[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, buffer) != S_OK) return {};
    std::u16string folder(buffer);
    if (folder.empty()) return {};
    if (folder.back() != u'\\') folder += u'\\';
    return folder + u"QZ Print Driver\\DocProp\\";
}

bool IsAllowedDocumentSettingsPath(std::u16string_view path) {
    const std::u16string folder = GetDocumentSettingsFolder();
    if (folder.empty() || path.size() <= folder.size()) return false;
    if (!std::equal(folder.begin(), folder.end(), path.begin(),
                    [](char16_t a, char16_t b) { return LowerAscii(a) == LowerAscii(b); }))
        return false;
    std::u16string_view rest = path.substr(folder.size());
    if (rest.find_first_of(u"/:") != std::u16string_view::npos) return false;
    size_t start = 0;
    // `<=` gives a trailing backslash one more round, whose empty part is refused.
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find(u'\\', start), rest.size());
        const std::u16string_view part = rest.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    // No link on the way may lead out: neither the driver's folders nor any
    // part of the name below them.
    const size_t driverFolderEnd = folder.size() - std::u16string_view(u"DocProp\\").size() - 1;
    // Starts at the backslash after "QZ Print Driver", so that folder, DocProp and each subfolder
    // are tested in turn.
    for (size_t at = driverFolderEnd; at != std::u16string_view::npos;
         at = path.find(u'\\', at + 1))
        if (IsLink(std::u16string(path.substr(0, at)))) return false;
    return !IsLink(std::u16string(path));
}

}  // namespace Qzpf
