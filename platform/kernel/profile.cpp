/*
 * Reads and changes INI files through the Windows profile calls. Readers turn the file name into a
 * native path, get a parsed file from Load, which shares a small cache, and copy the result out
 * under the Windows truncation rules. Writers check their arguments and hand a callback to Modify,
 * which holds a thread mutex and a per-file lock while it reloads, edits a copy and replaces the
 * file. The ANSI calls convert their arguments and forward to the wide ones, converting text
 * results back. The struct calls store bytes as hexadecimal text, and writing them goes through
 * the string call.
 */
#include "platform/kernel/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/inifile.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"

namespace {

namespace fs = std::filesystem;

// INI files bigger than this are refused rather than loaded.
constexpr size_t kMaxIniBytes = 64u << 20;

// Serialises Modify among the threads of this process, whatever file they change. Never deleted,
// so it outlives static destruction.
std::mutex& WriteMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// A bare file name lives in the Windows folder, as on Windows.
fs::path IniPath(LPCWSTR file) {
    // A null name means win.ini, which has no separator and so gets the Windows folder on the next
    // step.
    std::u16string name = file ? std::u16string(qz::WView(file)) : u"win.ini";
    if (name.find_first_of(u"\\/") == std::u16string::npos)
        name = qz::GetMachineSettings().windowsDirectory + u"\\" + name;
    return qz::NativePath(name);
}

// The lock every process of the machine takes to change one INI file. It lives in the machine's
// own folder rather than beside the file, where driver code listing a folder would see it.
fs::path LockFileOf(const fs::path& iniFile) {
    // Processes exclude each other only if they derive the same lock name from the same path, so
    // the hash and the name format must stay alike in all of them.
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the native path
    for (unsigned char c : iniFile.native()) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "ini-%016llx.lock", static_cast<unsigned long long>(hash));
    return qz::MachineRoot() / "locks" / name;
}

// Parsed files are kept while the file stays the same (same inode, size and
// time; atomic writes always bring a new inode), so reading many keys of one
// file parses it once. A file changed in the last two seconds is read again:
// file times are coarser than a rewrite in place by another program.
struct CachedIni {
    struct timespec mtime {};
    off_t size = 0;
    ino_t inode = 0;
    // The code page the file was parsed under; the same ANSI bytes read differently under another
    // one, so a change of page makes the entry stale.
    UINT acp = 0;
    // Shared and const: a reader keeps its copy alive after the entry is replaced or the cache is
    // emptied.
    std::shared_ptr<const qz::IniFile> ini;
};

// Taken only inside Load, briefly. Modify calls Load while holding WriteMutex, so code holding
// this mutex must not go on to take that one.
std::mutex& CacheMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::map<fs::path, CachedIni>& Cache() {
    static auto* c = new std::map<fs::path, CachedIni>;
    return *c;
}

// `fresh` reads the file whatever the cache holds (a change under the lock must start from the
// latest file).
std::shared_ptr<const qz::IniFile> Load(const fs::path& path, bool& missing, bool fresh = false) {
    missing = false;
    struct stat st {};
    // A file that cannot be found gives an empty IniFile with `missing` set; null is kept for a
    // file that is there but could not be loaded. Callers rely on the difference to choose between
    // a default and an error.
    if (::stat(path.c_str(), &st) != 0) {
        missing = true;
        return std::make_shared<const qz::IniFile>(qz::IniFile::Parse(""));
    }
    const UINT acp = GetACP();
    if (!fresh) {
        std::lock_guard lock(CacheMutex());
        auto it = Cache().find(path);
        // Identity, code page and age must all agree. A file changed at second 100 is parsed again
        // at 101 and served from here from 102 on; a time in the future gives a negative age and
        // also fails the test.
        if (it != Cache().end() && it->second.inode == st.st_ino && it->second.size == st.st_size &&
            it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec && it->second.acp == acp &&
            ::time(nullptr) - st.st_mtim.tv_sec >= 2)
            return it->second.ini;
    }
    auto bytes = qz::ReadWholeFile(path, kMaxIniBytes);
    if (!bytes) return nullptr;
    auto ini = std::make_shared<const qz::IniFile>(qz::IniFile::Parse(*bytes));
    std::lock_guard lock(CacheMutex());
    // A plain bound instead of an eviction order: at 32 entries everything goes, and files are
    // parsed again as they are asked for.
    if (Cache().size() >= 32) Cache().clear();
    Cache()[path] = CachedIni{st.st_mtim, st.st_size, st.st_ino, acp, ini};
    return ini;
}

// Values may be quoted; Windows drops one pair of matching quotes.
std::u16string Unquote(std::u16string v) {
    // The length test keeps a lone quote from counting as its own partner. "a b" in double quotes
    // becomes a b, while text opening with one kind of quote and closing with the other stays as
    // it is.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Copies a double-NUL list; truncated lists end in two NULs and return size - 2.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    // Handled apart because size - 2 below would wrap around for a one-unit buffer.
    if (size == 1) {
        buf[0] = 0;
        return 0;
    }
    std::u16string all;
    for (const auto& s : items) {
        all += s;
        all += u'\0';
    }
    // The extra unit is the NUL that closes the list. Items ab and c make 5 units with their own
    // NULs, so 6 are needed and 5 are returned.
    if (all.size() + 1 <= size) {
        std::copy(all.begin(), all.end(), buf);
        buf[all.size()] = 0;
        return static_cast<DWORD>(all.size());
    }
    // With size 5 the same list is cut to 3 units, ab and its NUL, followed by two NULs, and 3 is
    // returned. The cut may fall inside a name.
    std::copy(all.begin(), all.begin() + (size - 2), buf);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

// A value copies whole or truncated to size - 1 units.
DWORD CopyValue(std::u16string_view v, LPWSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    // One unit is held back for the NUL: hello into 4 units gives hel and returns 3.
    const size_t n = std::min<size_t>(v.size(), size - 1);
    std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), buf);
    buf[n] = 0;
    return static_cast<DWORD>(n);
}

// Null turns into an empty string here, yet null and empty mean different things to the profile
// calls. The callers therefore test the original pointer again and pass nullptr on themselves.
std::u16string W(LPCSTR s) {
    return qz::FromCodePage(s ? s : "", CP_ACP);
}

// Converts a wide result back to ANSI with the same size rules; list results
// keep their NULs.
DWORD ToAnsi(const std::u16string& wide, DWORD units, bool list, LPSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    // Takes the count from the wide call, since the buffer is longer than the result and a list
    // holds NULs that a search for the end would stop at.
    std::string bytes = qz::ToCodePage(std::u16string_view(wide.data(), units), CP_ACP);
    if (list) {
        if (bytes.size() + 1 <= size) {
            std::memcpy(out, bytes.data(), bytes.size());
            out[bytes.size()] = 0;
            return static_cast<DWORD>(bytes.size());
        }
        // As in CopyList, size - 2 must not be reached with a size of 1.
        if (size == 1) {
            out[0] = 0;
            return 0;
        }
        std::memcpy(out, bytes.data(), size - 2);
        out[size - 2] = 0;
        out[size - 1] = 0;
        return size - 2;
    }
    // The limit counts bytes, not characters, because the caller's size is that of an ANSI buffer.
    const size_t n = std::min<size_t>(bytes.size(), size - 1);
    std::memcpy(out, bytes.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

bool HasLineBreak(std::u16string_view s) {
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

}  // namespace

// The section is tested before the key, so a null section lists the sections even when a key is
// given. For a single value the last error tells a stored empty value (ERROR_SUCCESS) from a
// fallback to the default (ERROR_FILE_NOT_FOUND).
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    bool missing = false;
    auto ini = Load(IniPath(lpFileName), missing);
    if (!ini) {
        SetLastError(ERROR_CANTREAD);
        lpReturnedString[0] = 0;
        return 0;
    }
    if (!lpAppName) {
        std::vector<std::u16string> names;
        for (const auto& s : ini->sections())
            if (s.header) names.push_back(s.name);
        return CopyList(names, lpReturnedString, nSize);
    }
    if (!lpKeyName) {
        std::vector<std::u16string> keys;
        // An unknown section gives an empty list, not an error. Entries without a key, such as
        // lines that have no '=', are left out.
        if (const auto* s = ini->find(qz::WView(lpAppName)))
            for (const auto& e : s->entries)
                if (!e.key.empty()) keys.push_back(e.key);
        return CopyList(keys, lpReturnedString, nSize);
    }
    if (auto v = ini->get(qz::WView(lpAppName), qz::WView(lpKeyName))) {
        SetLastError(ERROR_SUCCESS);
        return CopyValue(Unquote(*v), lpReturnedString, nSize);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);  // a missing file or a missing key alike
    std::u16string def(qz::WView(lpDefault));
    while (!def.empty() && def.back() == u' ') def.pop_back();  // Windows trims the default
    return CopyValue(def, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    const std::u16string app = W(lpAppName), key = W(lpKeyName), def = W(lpDefault),
                         file = W(lpFileName);
    // Ask for everything, then cut to the caller's size in bytes.
    std::u16string buf(std::min<size_t>(nSize, kMaxIniBytes) + 2, u'\0');  // units >= bytes needed
    // The null tests look at the caller's pointers, since null is what asks for a list of names or
    // the default file.
    DWORD n = GetPrivateProfileStringW(
        lpAppName ? app.c_str() : nullptr, lpKeyName ? key.c_str() : nullptr,
        lpDefault ? def.c_str() : nullptr, buf.data(), static_cast<DWORD>(buf.size()),
        lpFileName ? file.c_str() : nullptr);
    // The list flag repeats the condition under which the wide call answers with names; the two
    // must stay in step, or a list would be ended like a single value.
    return ToAnsi(buf, n, !lpAppName || !lpKeyName, lpReturnedString, nSize);
}

// A null section, an unknown one and a file that cannot be loaded all come out as an empty list.
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    bool missing = false;
    auto ini = Load(IniPath(lpFileName), missing);
    std::vector<std::u16string> lines;
    if (ini && lpAppName) {
        if (const auto* s = ini->find(qz::WView(lpAppName)))
            for (const auto& e : s->entries) {
                // Values are given as stored, quotes included, unlike in GetPrivateProfileStringW.
                // Lines without a key are passed on too, except blank ones and comments.
                if (!e.key.empty())
                    lines.push_back(e.key + u"=" + e.value);
                else if (!e.value.empty() && e.value.front() != u';')
                    lines.push_back(e.value);
            }
    }
    return CopyList(lines, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    const std::u16string app = W(lpAppName), file = W(lpFileName);
    std::u16string buf(std::min<size_t>(nSize, kMaxIniBytes) + 2, u'\0');  // units >= bytes needed
    DWORD n = GetPrivateProfileSectionW(lpAppName ? app.c_str() : nullptr, buf.data(),
                                        static_cast<DWORD>(buf.size()),
                                        lpFileName ? file.c_str() : nullptr);
    return ToAnsi(buf, n, true, lpReturnedString, nSize);
}

// A null section is the string call's request for section names, so truncation and errors follow
// that call.
DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize,
                                            LPCWSTR lpFileName) {
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                            LPCSTR lpFileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

// The default covers null names, a file that cannot be loaded and a missing key. A key that exists
// but has no leading digits gives 0 instead: 12abc reads as 12 and abc as 0.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                  LPCWSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    bool missing = false;
    auto ini = Load(IniPath(lpFileName), missing);
    if (!ini) return static_cast<UINT>(nDefault);
    auto v = ini->get(qz::WView(lpAppName), qz::WView(lpKeyName));
    if (!v) return static_cast<UINT>(nDefault);
    const std::u16string t = Unquote(*v);
    size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
    bool neg = false;
    // Either sign is stepped over, but only '-' sets neg. Digits must follow at once; a space
    // after the sign ends the number at 0.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
    uint64_t value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(t[i] - u'0');
        // Clamping at each digit keeps value small enough that the next multiplication by ten
        // stays well inside 64 bits.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;  // saturate, never overflow
    }
    const uint32_t low = static_cast<uint32_t>(value);
    // Negation is done unsigned, where wrapping is defined: -5 returns 4294967291, which the
    // caller sees as -5 when it casts to INT.
    return neg ? static_cast<UINT>(0u - low) : low;
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                  LPCSTR lpFileName) {
    const std::u16string app = W(lpAppName), key = W(lpKeyName), file = W(lpFileName);
    return GetPrivateProfileIntW(lpAppName ? app.c_str() : nullptr,
                                 lpKeyName ? key.c_str() : nullptr, nDefault,
                                 lpFileName ? file.c_str() : nullptr);
}

namespace {

// Runs one read, change and replace cycle under both locks. `change` edits the IniFile it is given
// and returns false if the file need not be written. Failures set the last error and return FALSE.
template <typename Change>
BOOL Modify(LPCWSTR lpFileName, Change change) {
    const fs::path path = IniPath(lpFileName);
    // Threads queue on the mutex first, then processes on the file lock. Both are held until
    // return, so no other Modify can slip between the reading and the replacing and lose a change.
    std::lock_guard lock(WriteMutex());
    qz::FileLock fileLock(LockFileOf(path));
    bool missing = false;
    auto loaded = Load(path, missing, true);
    if (!loaded) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The loaded object may be in use by readers through the cache, so the edit is made on a copy.
    qz::IniFile ini = *loaded;
    // Leaving here counts as success and keeps the file untouched; a missing file is not created
    // just to delete something from it.
    if (!change(ini)) return TRUE;  // nothing to change
    std::error_code ec;
    // The folder must already exist; it is not created for a new file.
    if (!fs::is_directory(path.parent_path(), ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Replacing a file by a new one needs write permission on the folder, not on the old file, so
    // a read-only INI file would be overwritten without this test.
    if (!missing && ::access(path.c_str(), W_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // As Windows: a new file is written in the ANSI code page, an existing one keeps its encoding
    // (a file of one encoding with lines of another would read back garbled).
    const qz::IniFile::Encoding encoding = missing ? qz::IniFile::Encoding::Ansi : ini.encoding();
    if (!qz::WriteFileAtomically(path, ini.SerializeAs(encoding))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    qz::RemoveLeftoverTemporaries(path);
    return TRUE;
}

}  // namespace

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                       LPCWSTR lpFileName) {
    // Without a section the call is accepted only when key and value are null too.
    if (!lpAppName) {
        if (!lpKeyName && !lpString) return TRUE;  // "flush the cache": nothing is cached
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view app = qz::WView(lpAppName), key = qz::WView(lpKeyName),
                              value = qz::WView(lpString);
    // Line breaks, or names that would read back as other lines, would change
    // the file's structure: refused instead of written.
    if (HasLineBreak(app) || app.find(u']') != std::u16string_view::npos ||
        (lpKeyName &&
         (key.empty() || HasLineBreak(key) || key.find(u'=') != std::u16string_view::npos ||
          key.front() == u'[' || key.front() == u';')) ||
        (lpString && HasLineBreak(value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The captures by reference, including the views of the caller's strings, hold because Modify
    // runs the callback before it returns.
    return Modify(lpFileName, [&](qz::IniFile& ini) {
        // The key is tested first, so a null key removes the whole section even if a value was
        // passed.
        if (!lpKeyName) return ini.removeSection(app);
        if (!lpString) return ini.removeKey(app, key);
        ini.set(app, key, value);
        return true;
    });
}

// Nulls are passed on as nulls, because an empty value is stored while a null one deletes the key.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                       LPCSTR lpFileName) {
    const std::u16string app = W(lpAppName), key = W(lpKeyName), value = W(lpString),
                         file = W(lpFileName);
    return WritePrivateProfileStringW(
        lpAppName ? app.c_str() : nullptr, lpKeyName ? key.c_str() : nullptr,
        lpString ? value.c_str() : nullptr, lpFileName ? file.c_str() : nullptr);
}

BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
    if (!lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view app = qz::WView(lpAppName);
    // Null removes the section; an empty list instead goes on to replace its content with nothing.
    if (!lpString)
        return Modify(lpFileName, [&](qz::IniFile& ini) { return ini.removeSection(app); });
    std::vector<qz::IniFile::Entry> entries;
    // Steps from string to string until an empty one, so the list must end in two NULs. For a=1
    // the step is 3 + 1 units.
    for (const WCHAR* p = lpString; *p; p += qz::WStrLen(p) + 1) {
        std::u16string_view line = qz::WView(p);
        // The lines are checked before Modify is called, so one bad line leaves the file as it
        // was.
        if (HasLineBreak(line)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The first '=' splits the line: a=b=c gives key a and value b=c. A line without one, or
        // starting with one, is kept whole as an entry without a key.
        const size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos || eq == 0)
            entries.push_back({u"", std::u16string(line)});
        else
            entries.push_back(
                {std::u16string(line.substr(0, eq)), std::u16string(line.substr(eq + 1))});
    }
    return Modify(lpFileName, [&](qz::IniFile& ini) {
        ini.replaceSection(app, entries);
        return true;
    });
}

BOOL WINAPI GetPrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                     UINT uSizeStruct, LPCWSTR szFile) {
    if (!lpszSection || !lpszKey || (!lpStruct && uSizeStruct)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool missing = false;
    auto ini = Load(IniPath(szFile), missing);
    if (!ini) return FALSE;
    auto v = ini->get(qz::WView(lpszSection), qz::WView(lpszKey));
    if (!v) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Two digits for each data byte and two for the checksum: a struct of 2 bytes needs exactly 6
    // digits. The size_t cast keeps the sum from wrapping in 32 bits.
    if (v->size() != (size_t(uSizeStruct) + 1) * 2) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    // Lower-case digits are accepted as well, although WritePrivateProfileStructW writes upper
    // case.
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        return -1;
    };
    // Decoding goes into a buffer of its own, so the caller's struct stays unchanged when a digit
    // or the checksum is wrong.
    std::vector<BYTE> bytes(uSizeStruct + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int a = digit((*v)[2 * i]), b = digit((*v)[2 * i + 1]);
        if (a < 0 || b < 0) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        bytes[i] = static_cast<BYTE>(a * 16 + b);
    }
    // The checksum is the sum of the data bytes modulo 256, the same as the writer computes.
    BYTE sum = 0;
    for (UINT i = 0; i < uSizeStruct; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
    if (sum != bytes[uSizeStruct]) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // A size of 0 may come with a null lpStruct, so the copy is skipped then.
    if (uSizeStruct) std::memcpy(lpStruct, bytes.data(), uSizeStruct);
    return TRUE;
}

BOOL WINAPI WritePrivateProfileStructW(LPCWSTR lpszSection, LPCWSTR lpszKey, LPVOID lpStruct,
                                       UINT uSizeStruct, LPCWSTR szFile) {
    if (!lpszSection || !lpszKey) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null struct deletes the key, through the null value of the string call.
    if (!lpStruct) return WritePrivateProfileStringW(lpszSection, lpszKey, nullptr, szFile);
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string hex;
    hex.reserve((size_t(uSizeStruct) + 1) * 2);
    BYTE sum = 0;
    const auto* p = static_cast<const BYTE*>(lpStruct);
    // High digit first, as the reader expects. Bytes 01 and FF add up to 100 hexadecimal, which
    // the cast cuts to 00, so the stored text is 01FF00.
    for (UINT i = 0; i < uSizeStruct; ++i) {
        hex += digits[p[i] >> 4];
        hex += digits[p[i] & 15];
        sum = static_cast<BYTE>(sum + p[i]);
    }
    hex += digits[sum >> 4];
    hex += digits[sum & 15];
    return WritePrivateProfileStringW(lpszSection, lpszKey, hex.c_str(), szFile);
}
