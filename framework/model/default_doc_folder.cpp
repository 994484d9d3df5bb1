/*
 * Builds the path of a default folder from the shell's common documents folder and up to two names
 * read through the description's strings. BuildPath asks for the pieces in order and puts a
 * backslash only before a name that came back non-empty. A failure in any of these lookups arrives
 * as an empty string, so the path gets shorter instead of an error being raised.
 */
#include "framework/model/default_doc_folder.h"

#include "framework/description/description_plugin.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf {

namespace {

std::u16string ShellFolder(int csidl) {
    WCHAR buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    // The string is built up to the first zero, so a zero in the last element keeps that read
    // inside the buffer.
    buffer[MAX_PATH - 1] = 0;
    return std::u16string(buffer);
}

std::u16string FolderOf(CDeviceDescription_PlugIn* description) {
    // The constructor accepts a null description; the base class then gets an empty directory.
    return description != nullptr ? description->GetDirectory() : std::u16string();
}

}  // namespace

std::u16string GetCommonDocumentsPath() {
    return ShellFolder(CSIDL_COMMON_DOCUMENTS);
}

std::u16string GetPersonalFolderPath() {
    return ShellFolder(CSIDL_PERSONAL);
}

DefaultDocFolder::DefaultDocFolder(CDeviceDescription_PlugIn* description, UINT lastSegmentId)
    : CResourceHandler(FolderOf(description)),
      description_(description),
      lastSegmentId_(lastSegmentId) {}

std::u16string DefaultDocFolder::GetBaseSegment() {
    std::u16string text;
    if (description_ == nullptr || !LoadDefaultString(description_, kBaseSegmentId, text))
        return {};
    return text;
}

std::u16string DefaultDocFolder::GetLastSegment() {
    std::u16string text;
    // Id 0 and a null description are ruled out before the string lookup is tried.
    if (lastSegmentId_ == 0 || description_ == nullptr ||
        !LoadDefaultString(description_, lastSegmentId_, text))
        return {};
    return text;
}

std::u16string DefaultDocFolder::BuildPath() {
    std::u16string path = GetCommonDocumentsPath();
    if (const std::u16string base = GetBaseSegment(); !base.empty()) path += u"\\" + base;
    if (const std::u16string last = GetLastSegment(); !last.empty()) path += u"\\" + last;
    return path;
}

}  // namespace Qzpf
