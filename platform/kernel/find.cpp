#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/kernel/file_status.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;
using qz::AttributesOf;
using qz::ErrorFromErrno;
using qz::Fail;
using qz::Writable;

class FindObject : public qz::KernelObject {
  public:
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

bool FillFindData(const fs::path& p, std::u16string_view name, WIN32_FIND_DATAW& fd) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    if (name.size() >= MAX_PATH) return false;  // cannot be reported whole
    std::memset(&fd, 0, sizeof fd);
    fd.dwFileAttributes = AttributesOf(st);
    qz::FileTimes t = qz::TimesOf(p, st);
    fd.ftCreationTime = t.creation;
    fd.ftLastAccessTime = t.access;
    fd.ftLastWriteTime = t.write;
    if (!S_ISDIR(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::copy(name.begin(), name.end(), fd.cFileName);
    return true;
}

bool HasWildcards(std::u16string_view s) {
    return s.find_first_of(u"*?") != std::u16string_view::npos;
}

// Windows' matching without case; "*.*" and "*." match names without a dot too.
bool Match(std::u16string_view pat, std::u16string_view name) {
    if (pat == u"*.*") pat = u"*";
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() &&
                   (pat[p] == u'?' || qz::ToUpper(pat[p]) == qz::ToUpper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && (pat[p] == u'*' || (pat[p] == u'.' && p + 1 == pat.size()))) ++p;
    return p == pat.size();
}

size_t LastSep(std::u16string_view s) {
    return s.find_last_of(u"\\/");
}

}  // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!lpFileName || !*lpFileName || !lpFindFileData)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const std::u16string_view spec = qz::WView(lpFileName);
    if (spec.back() == u'\\' || spec.back() == u'/')
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    const size_t sep = LastSep(spec);
    std::u16string dirPart =
        sep == std::u16string_view::npos ? u"" : std::u16string(spec.substr(0, sep + 1));
    std::u16string_view pattern = sep == std::u16string_view::npos ? spec : spec.substr(sep + 1);
    if (dirPart.size() == 2 && dirPart[1] == u':') dirPart += u'\\';
    auto obj = std::make_shared<FindObject>();
    if (!HasWildcards(pattern)) {
        const fs::path p = qz::NativePath(spec);
        WIN32_FIND_DATAW fd;
        const std::u16string onDisk = qz::ToUtf16(p.filename().string());
        if (!FillFindData(p, onDisk, fd)) {
            struct stat st {};
            return Fail(
                ::stat(p.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(ENOENT, p),
                INVALID_HANDLE_VALUE);
        }
        obj->entries.push_back(fd);
    } else {
        const fs::path dir = qz::NativePath(dirPart.empty() ? u"." : std::u16string_view(dirPart));
        DIR* d = ::opendir(dir.c_str());
        if (!d) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
        std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
        const bool isDriveRoot = dir.lexically_normal().parent_path() == qz::MachineRoot() &&
                                 dir.lexically_normal().filename().string().size() == 1;
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if ((name == "." || name == "..") && isDriveRoot) continue;
            std::u16string wname = qz::ToUtf16(name);
            if (!Match(pattern, wname)) continue;
            WIN32_FIND_DATAW fd;
            if (FillFindData(dir / name, wname, fd)) found.emplace_back(qz::ToUpper(wname), fd);
        }
        ::closedir(d);
        if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& f : found) obj->entries.push_back(f.second);
    }
    *lpFindFileData = obj->entries[0];
    obj->next = 1;
    SetLastError(ERROR_SUCCESS);
    return qz::RegisterHandle(obj);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto f = qz::LookupHandleAs<FindObject>(hFindFile);
    if (!f) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!lpFindFileData) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *lpFindFileData = f->entries[f->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    if (!qz::LookupHandleAs<FindObject>(hFindFile)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    qz::ReleaseHandle(hFindFile);
    return TRUE;
}
