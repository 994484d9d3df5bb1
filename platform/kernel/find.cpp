/*
 * Runs Windows file searches against a native directory. The first call does the whole job: it
 * splits the spec into folder and pattern, reads the folder once, filters the names, fills a
 * record for each hit and sorts them into a list kept behind a handle. Later calls just step
 * through that list, so files made or removed meanwhile do not change a running search. A spec
 * without wildcards skips the directory scan and gives at most one record.
 */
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
    // Index of the entry to hand out next. It is set to 1 when the search starts, because entry 0
    // has already gone to the caller.
    size_t next = 0;
};

// On false, fd has not been written, so callers must drop it. That happens when the status cannot
// be read or the name does not fit cFileName with its NUL.
bool FillFindData(const fs::path& p, std::u16string_view name, WIN32_FIND_DATAW& fd) {
    struct stat st {};
    qz::FileTimes t{};
    if (!qz::StatWithTimes(p, st, t)) return false;
    if (name.size() >= MAX_PATH) return false;  // cannot be reported whole
    // The zeroing also supplies the NUL after the copied name and leaves a directory's size at 0.
    std::memset(&fd, 0, sizeof fd);
    fd.dwFileAttributes = AttributesOf(st);
    fd.ftCreationTime = t.creation;
    fd.ftLastAccessTime = t.access;
    fd.ftLastWriteTime = t.write;
    if (!S_ISDIR(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // A 5 GiB file, 0x140000000 bytes, gives a high half of 1 and a low half of 0x40000000.
        fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::copy(name.begin(), name.end(), fd.cFileName);
    return true;
}

bool HasWildcards(std::u16string_view s) {
    return s.find_first_of(u"*?") != std::u16string_view::npos;
}

// Windows' wildcards, without case. As Windows does before matching, '?' becomes a "DOS ?"
// that also matches nothing before a '.' or the end ("a?.txt" matches "a.txt"), a '*' before a
// '.' a "DOS *" that stops at the name's last '.', and a '.' before a wildcard or at the end a
// "DOS ." that also matches the end ("*." matches the names without a '.'); "*.*" is "*".
constexpr char16_t kDosStar = 1, kDosQm = 2, kDosDot = 3;

// Swaps units one for one, so the length never changes. The tests read pat rather than out, so an
// earlier swap cannot hide a neighbour: "*." becomes kDosStar, kDosDot.
std::u16string DosPattern(std::u16string_view pat) {
    if (pat == u"*.*") return u"*";
    std::u16string out(pat);
    for (size_t i = 0; i < pat.size(); ++i) {
        const bool nextIsDot = i + 1 < pat.size() && pat[i + 1] == u'.';
        const bool nextIsWild = i + 1 < pat.size() && (pat[i + 1] == u'*' || pat[i + 1] == u'?');
        if (pat[i] == u'?')
            out[i] = kDosQm;
        else if (pat[i] == u'*' && nextIsDot)
            out[i] = kDosStar;
        else if (pat[i] == u'.' && (nextIsWild || i + 1 == pat.size()))
            out[i] = kDosDot;
    }
    return out;
}

// Backtracks over pairs of pattern and name positions, remembering each answer so that a pattern
// with many stars does not retry the same tail again and again.
bool Match(std::u16string_view pattern, std::u16string_view name) {
    const std::u16string pat = DosPattern(pattern);
    const size_t lastDot = name.rfind(u'.');
    // known[p * (n + 1) + i]: 0 unknown, 1 no, 2 yes; pattern and name are short.
    std::vector<uint8_t> known((pat.size() + 1) * (name.size() + 1), 0);
    auto match = [&](auto& self, size_t p, size_t i) -> bool {
        // This reference must outlive the recursive calls below, so known must not be resized
        // while matching.
        uint8_t& memo = known[p * (name.size() + 1) + i];
        if (memo) return memo == 2;
        bool r = false;
        if (p == pat.size()) {
            r = i == name.size();
        } else if (pat[p] == u'*') {
            for (size_t k = i; k <= name.size() && !r; ++k) r = self(self, p + 1, k);
        } else if (pat[p] == kDosStar) {
            // Up to the last '.', never over it.
            const size_t limit =
                lastDot == std::u16string_view::npos || lastDot < i ? name.size() : lastDot;
            // "*." fails on "b.tar.gz": the star stops at index 5, the dot is used up there and
            // "gz" is left over.
            for (size_t k = i; k <= limit && !r; ++k) r = self(self, p + 1, k);
        } else if (pat[p] == kDosQm) {
            if (i == name.size() || name[i] == u'.') {
                size_t q = p;
                while (q < pat.size() && pat[q] == kDosQm) ++q;
                r = self(self, q, i);
            } else {
                r = self(self, p + 1, i + 1);
            }
        } else if (pat[p] == kDosDot) {
            r = i == name.size() ? self(self, p + 1, i)
                                 : name[i] == u'.' && self(self, p + 1, i + 1);
        } else {
            r = i < name.size() && qz::ToUpper(pat[p]) == qz::ToUpper(name[i]) &&
                self(self, p + 1, i + 1);
        }
        memo = r ? 2 : 1;
        return r;
    };
    return match(match, 0, 0);
}

size_t LastSep(std::u16string_view s) {
    return s.find_last_of(u"\\/");
}

}  // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!lpFileName || !*lpFileName || !lpFindFileData)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const std::u16string_view spec = qz::WView(lpFileName);
    // A trailing separator leaves no last component to look for.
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
        // The reported name comes from the native path, not from the spec, so the caller sees the
        // spelling on disk.
        const std::u16string onDisk = qz::ToUtf16(p.filename().string());
        if (!FillFindData(p, onDisk, fd)) {
            // If the file does exist, the record was refused for another reason, such as an
            // overlong name, and the answer is "file not found". Otherwise the error is worked out
            // from the path.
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
        // A drive root is a folder with a one-character name directly under MachineRoot. Its "."
        // and ".." are left out of the results.
        const bool isDriveRoot = dir.lexically_normal().parent_path() == qz::MachineRoot() &&
                                 dir.lexically_normal().filename().string().size() == 1;
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if ((name == "." || name == "..") && isDriveRoot) continue;
            std::u16string wname = qz::ToUtf16(name);
            if (!Match(pattern, wname)) continue;
            WIN32_FIND_DATAW fd;
            // An entry that vanishes between readdir and the status call is skipped. The
            // upper-case name is kept as the sort key.
            if (FillFindData(dir / name, wname, fd)) found.emplace_back(qz::ToUpper(wname), fd);
        }
        ::closedir(d);
        // This check also guarantees that entries[0] exists below.
        if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        // readdir promises no order. Upper-case keys put "a.txt" before "B.txt", which plain code
        // unit order would reverse.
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
    // next stays at the end, so further calls keep failing the same way.
    if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *lpFindFileData = f->entries[f->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    // The typed lookup comes first so that a handle to some other kind of object is not released
    // here.
    if (!qz::LookupHandleAs<FindObject>(hFindFile)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    qz::ReleaseHandle(hFindFile);
    return TRUE;
}
