/*
 * Keeps the state of the Windows machine that the platform calls present: its settings, its
 * current folder and the native folder that stands for its drives. Ready starts the machine on
 * first use by loading machine.ini, or writing it with defaults, and making the basic folders;
 * SetMachineRoot starts it at a chosen root, and ResetMachine returns it to the unstarted state.
 * All of this lives in one shared object behind a recursive mutex, and accessors hand out copies.
 * Paths are mapped by their form to a folder below the root and then matched without case.
 * Settings travel to and from text through IniFile.
 */
#include "platform/kernel/machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/base/text.h"
#include "platform/kernel/inifile.h"
#include "platform/kernel/machine_seams.h"
#include "platform/kernel/persist.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

struct MachineState {
    // Recursive because locked code calls back in: starting the machine makes folders through
    // NativePath, which asks for the root, and UpdateMachineSettings calls SetMachineSettings.
    std::recursive_mutex mutex;
    std::atomic<bool> initialised{false};
    fs::path root;
    MachineSettings settings;
    // A copy of settings.ansiCodePage that can be read without the mutex. Each change of settings
    // has to update it too.
    std::atomic<UINT> ansiCodePage{1252};
    std::u16string currentFolder;         // set by a program; empty until then
    std::atomic<uint64_t> generation{0};  // see MachineGeneration
};

MachineState& State() {
    static MachineState* s = new MachineState;  // used by static destructors elsewhere
    return *s;
}

bool IsSep(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Splits on both separators, dropping empty and "." components and resolving
// ".." without ever climbing above the start (so a path cannot leave its drive).
// Windows' path normalization, skipped for "\\?\" paths (`verbatim`): a component ending in a
// single '.' loses it, and the last component, unless the path ends in a separator, loses all
// its trailing '.' and blanks ("a.txt. " is "a.txt").
std::vector<std::u16string_view> Components(std::u16string_view p, bool verbatim = false) {
    // The views point into p, so they hold only as long as its text. "\a\.\b\..\c.txt" gives a and
    // c.txt.
    std::vector<std::u16string_view> out;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && IsSep(p[i])) ++i;
        size_t j = i;
        while (j < p.size() && !IsSep(p[j])) ++j;
        std::u16string_view c = p.substr(i, j - i);
        // "." and ".." are spared because they steer the walk; trimming would turn them into
        // nothing.
        if (!verbatim && c != u"." && c != u"..") {
            if (j == p.size()) {
                while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.remove_suffix(1);
            } else if (c.size() >= 2 && c.back() == u'.' && c[c.size() - 2] != u'.') {
                // One dot goes, so "dir." in the middle becomes "dir", while "dir.." is kept.
                c.remove_suffix(1);
            }
        }
        if (c == u"..") {
            // At the top there is nothing to remove, and the ".." is ignored.
            if (!out.empty()) out.pop_back();
        } else if (!c.empty() && c != u".") {
            out.push_back(c);
        }
        i = j;
    }
    return out;
}

// Appends a component as UTF-8: ASCII unit by unit, anything else through the converter.
void AppendUtf8(std::string& out, std::u16string_view c) {
    size_t ascii = 0;
    while (ascii < c.size() && c[ascii] < 0x80) ++ascii;
    // Each unit is below 0x80, so narrowing it to a char yields its UTF-8 byte.
    out.append(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii < c.size()) out += ToUtf8(c.substr(ascii));
}

// Resolves each component against what exists, ignoring case when the exact
// name is missing, because Windows file names compare without case.
// With `found`, the lstat of the whole path is left there when the walk made one that succeeded
// (found->st_nlink stays 0 otherwise).
std::string ResolveBelow(std::string base, const std::vector<std::u16string_view>& comps,
                         struct stat* found = nullptr) {
    // The usual case: the path exists as written (one stat). Built as text:
    // appending to a path splits it into components again every time.
    std::string exact = base;
    for (auto c : comps) {
        if (!exact.empty() && exact.back() != '/') exact += '/';
        AppendUtf8(exact, c);
    }
    struct stat whole {};
    // lstat does not follow links, so a link counts as existing even if its target is gone.
    if (::lstat(exact.c_str(), &whole) == 0) {
        if (found) *found = whole;
        return exact;
    }
    fs::path cur(std::move(base));
    // Turns false at the first component found in no spelling. The rest is then appended as
    // written, without lookups, so a path about to be created keeps the caller's case.
    bool exists = true;
    for (size_t k = 0; k < comps.size(); ++k) {
        std::string name = ToUtf8(comps[k]);
        fs::path exact = cur / name;
        if (!exists) {
            cur = std::move(exact);
            continue;
        }
        struct stat st {};
        if (::lstat(exact.c_str(), &st) == 0) {
            // Only the last component describes the whole path; a stat of a parent folder must not
            // reach the caller.
            if (found && k + 1 == comps.size()) *found = st;
            cur = std::move(exact);
            continue;
        }
        std::error_code ec;
        // Hides the parameter of the same name: a match found by listing the folder does not fill
        // the caller's stat.
        fs::path found;
        // The error code forms do not throw, so a folder that cannot be read simply yields no
        // match. If several entries differ only in case, the first one listed is taken.
        for (fs::directory_iterator it(cur, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (EqualsNoCase(ToUtf16(entry), comps[k])) {
                found = it->path();
                break;
            }
        }
        if (found.empty()) {
            exists = false;
            cur = std::move(exact);
        } else {
            cur = std::move(found);
        }
    }
    return cur.native();
}

std::u16string Num(long long v) {
    return ToUtf16(std::to_string(v));
}

// Takes the number only if the whole text is one: empty text, "12x" and values too large for long
// long give nullopt.
std::optional<long long> ParseNum(std::u16string_view s, int base = 10) {
    std::string t = ToUtf8(s);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, base);
    if (errno || !end || *end) return std::nullopt;
    return v;
}

// Fixed-width fields that ParseTime reads back, such as "2024-03-05 07:08:09.010".
std::u16string FormatTime(const SYSTEMTIME& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return ToUtf16(buf);
}

// Returns 0 for Sunday, as SYSTEMTIME counts. January and February belong to the year before, so a
// leap day falls at the year's end. For 2024-03-05: 2024 + 506 - 20 + 5 + 2 + 5 = 2522, and 2522 %
// 7 is 2, a Tuesday. m must be 1 to 12, since it indexes the table.
int DayOfWeek(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

std::optional<SYSTEMTIME> ParseTime(std::u16string_view s) {
    unsigned y, mo, d, h, mi, se, ms = 0;
    std::string t = ToUtf8(s);
    int n = std::sscanf(t.c_str(), "%u-%u-%u %u:%u:%u.%u", &y, &mo, &d, &h, &mi, &se, &ms);
    // Six fields are enough; the milliseconds are optional and stay 0.
    if (n < 6 || y < 1601 || y > 30827 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
        mi > 59 || se > 59 || ms > 999)
        return std::nullopt;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(se);
    st.wMilliseconds = static_cast<WORD>(ms);
    // The text carries no weekday, so it is worked out from the date.
    st.wDayOfWeek = static_cast<WORD>(
        DayOfWeek(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)));
    return st;
}

// Maps each folder through NativePath, which reads the shared state, so the root must already be
// set. Errors are ignored: a folder that cannot be made does not stop the start.
void CreateFolders(const fs::path& root, const MachineSettings& s) {
    std::error_code ec;
    fs::create_directories(root, ec);
    for (const std::u16string& win : {s.windowsDirectory, s.systemDirectory})
        fs::create_directories(NativePath(win), ec);
    // Only folders of the machine: a relative value ("%NOSUCH%", "Temp") names
    // no folder, and is never made in the process's current folder.
    for (const char16_t* var : {u"USERPROFILE", u"TMP", u"TEMP", u"PUBLIC", u"ProgramData"}) {
        auto it = s.environment.find(var);
        if (it == s.environment.end() || it->second.empty()) continue;
        const fs::path folder = NativePath(it->second);
        if (folder.is_absolute()) fs::create_directories(folder, ec);
    }
}

fs::path SettingsFile(const fs::path& root) {
    return root / "machine.ini";
}

// Starts the machine, or restarts it at another root; the caller must hold the mutex. The current
// folder of an earlier machine is forgotten.
void InitLocked(MachineState& st, const fs::path& root) {
    st.root = root;
    ++st.generation;
    // Set before the work is done, because CreateFolders below comes back through Ready. Were it
    // still false, Ready would start the machine again at the default root.
    st.initialised = true;
    st.currentFolder.clear();
    std::error_code ec;
    fs::create_directories(root, ec);
    auto text = ReadWholeFile(SettingsFile(root), 1 << 20);
    if (text) {
        st.settings = ParseMachineSettings(*text);
    } else {
        st.settings = MachineSettings::Defaults();
        // A first start leaves a settings file behind, so later starts read the same values from
        // it.
        WriteFileAtomically(SettingsFile(root), SerializeMachineSettings(st.settings));
    }
    st.ansiCodePage = st.settings.ansiCodePage;
    CreateFolders(root, st.settings);
}

// The way in for accessors that need a started machine. The lock ends with this function, so
// callers take it again before they touch the state.
MachineState& Ready() {
    MachineState& st = State();
    std::lock_guard lock(st.mutex);
    if (!st.initialised) InitLocked(st, DefaultMachineRoot());
    return st;
}

}  // namespace

// The folder and user variables are computed from the members' initial values. Changing userName
// afterwards does not alter USERNAME or USERPROFILE.
MachineSettings MachineSettings::Defaults() {
    MachineSettings s;
    const std::u16string profile = u"C:\\Users\\" + s.userName;
    s.environment = {
        {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
        {u"APPDATA", profile + u"\\AppData\\Roaming"},
        {u"COMPUTERNAME", s.computerName},
        {u"HOMEDRIVE", u"C:"},
        {u"HOMEPATH", u"\\Users\\" + s.userName},
        {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
        {u"OS", u"Windows_NT"},
        {u"ProgramData", u"C:\\ProgramData"},
        {u"ProgramFiles", u"C:\\Program Files"},
        {u"PUBLIC", u"C:\\Users\\Public"},
        {u"SystemDrive", u"C:"},
        {u"SystemRoot", s.windowsDirectory},
        {u"TEMP", profile + u"\\AppData\\Local\\Temp"},
        {u"TMP", profile + u"\\AppData\\Local\\Temp"},
        {u"USERNAME", s.userName},
        {u"USERPROFILE", profile},
        {u"windir", s.windowsDirectory},
    };
    // Field order is family, full name, style, type, metric flags and printer.
    s.fonts = {
        {u"Arial", u"Arial", u"Regular", 4, 0, u""},
        {u"Arial", u"Arial Bold", u"Bold", 4, 0, u""},
        {u"Courier New", u"Courier New", u"Regular", 4, 0, u""},
        {u"Times New Roman", u"Times New Roman", u"Regular", 4, 0, u""},
        {u"Times New Roman", u"Times New Roman Italic", u"Italic", 4, 0, u""},
        {u"System", u"System", u"Regular", 1, 0, u""},
    };
    return s;
}

// QZ_MACHINE wins, then a folder below HOME, then one below the temporary folder. An empty
// variable counts as unset.
fs::path DefaultMachineRoot() {
    if (const char* env = std::getenv("QZ_MACHINE"); env && *env) return fs::path(env);
    const char* home = std::getenv("HOME");
    fs::path base = (home && *home) ? fs::path(home) : fs::temp_directory_path();
    return base / ".local" / "share" / "qzdriver" / "machine";
}

// Restarts the machine even if one is running, with the settings found at the new root. The root
// is made absolute at once, so a later change of the process's folder does not move it.
void SetMachineRoot(const fs::path& root) {
    MachineState& st = State();
    std::lock_guard lock(st.mutex);
    std::error_code ec;
    fs::path abs = fs::absolute(root, ec);
    InitLocked(st, ec ? root : abs.lexically_normal());
}

fs::path MachineRoot() {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    return st.root;
}

namespace {

// The folder `name` below the machine root, as text (a path built with '/' splits its
// components again).
std::string RootFolder(std::string_view name) {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    std::string out = st.root.native();
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace

fs::path NativePath(std::u16string_view win) {
    return NativePath(win, nullptr);
}

fs::path NativePath(std::u16string_view win, struct stat* found) {
    return fs::path(NativePathText(win, found));
}

// Maps a Windows path by the first form that fits, so the order of the tests matters: native,
// prefixed, UNC, drive, rooted, device, relative. "C:\Windows" becomes c/Windows below the machine
// root and "\\srv\share" becomes unc/srv/share.
std::string NativePathText(std::u16string_view win, struct stat* found) {
    // Zero tells the caller that no stat was left, which is also the outcome for native and
    // process-relative paths.
    if (found) found->st_nlink = 0;
    // One leading '/' marks a path that is native already and is returned unchanged; "//srv/x" has
    // two separators and goes on as a UNC name.
    if (!win.empty() && win.front() == u'/' && !(win.size() > 1 && IsSep(win[1])))
        return ToUtf8(win);
    // "\\?\C:\x" and "\\.\C:\x" name the same file as "C:\x"; "\\?\" skips the normalization.
    bool verbatim = false;
    bool prefixed = false;
    if (win.size() >= 4 && IsSep(win[0]) && IsSep(win[1]) && (win[2] == u'?' || win[2] == u'.') &&
        IsSep(win[3])) {
        prefixed = true;
        verbatim = win[2] == u'?';
        win.remove_prefix(4);
        // After the prefix, "UNC\srv\share" is the long form of "\\srv\share" and must land in the
        // same folder.
        if (win.size() >= 4 && EqualsNoCase(win.substr(0, 4), u"UNC\\")) {
            return ResolveBelow(RootFolder("unc"), Components(win.substr(4), verbatim), found);
        }
    }
    if (win.size() >= 2 && IsSep(win[0]) && IsSep(win[1]))
        return ResolveBelow(RootFolder("unc"), Components(win.substr(2), verbatim), found);
    // Drive folders have lower-case names, so "D:\x" and "d:\x" both lead to d/x.
    if (win.size() >= 2 && IsDriveLetter(win[0]) && win[1] == u':') {
        std::string drive(1, static_cast<char>(std::tolower(static_cast<int>(win[0]))));
        return ResolveBelow(RootFolder(drive), Components(win.substr(2), verbatim), found);
    }
    // A path with a leading separator but no drive belongs to drive C.
    if (!win.empty() && IsSep(win[0]))
        return ResolveBelow(RootFolder("c"), Components(win, verbatim), found);
    // "\\.\name" and "\\?\name" name a device ("\\.\pipe\x"), never a
    // path relative to the process's folder: kept below the machine's devices.
    if (prefixed) return ResolveBelow(RootFolder("device"), Components(win, verbatim), found);
    // Relative: below the current folder a program set, else left to the host process's own folder,
    // separators made native.
    if (const std::u16string current = CurrentFolderIfSet(); !current.empty())
        return NativePathText(current + u"\\" + std::u16string(win), found);
    // No lookup without case happens on this branch; only the separators change.
    std::u16string rel(win);
    for (auto& c : rel)
        if (c == u'\\') c = u'/';
    return ToUtf8(rel);
}

std::u16string CurrentFolderIfSet() {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    return st.currentFolder;
}

// Stored as given, without a check that the folder exists. An empty string returns relative paths
// to the process's own folder.
void SetCurrentFolder(std::u16string folder) {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    st.currentFolder = std::move(folder);
}

// The way back from NativePath: c/Users/x below the root gives "C:\Users\x". A path outside the
// root, or in another folder of it such as device, comes back as native text.
std::u16string WindowsPath(const fs::path& native) {
    const fs::path root = MachineRoot();
    const fs::path n = native.lexically_normal();
    auto rel = n.lexically_relative(root);
    // A leading ".." means the path lies outside the root, and "." is the root itself, which has
    // no Windows name.
    if (!rel.empty() && rel.native().rfind("..", 0) != 0 && rel != ".") {
        auto it = rel.begin();
        const std::string first = it->string();
        std::u16string out;
        if (first.size() == 1 && std::isalpha(static_cast<unsigned char>(first[0]))) {
            out = ToUtf16(std::string(1, static_cast<char>(std::toupper(first[0])))) + u":";
        } else if (first == "unc") {
            // One backslash only, because the loop puts another in front of the server name:
            // together "\\srv".
            out = u"\\";
        } else {
            return ToUtf16(native.string());
        }
        ++it;
        // The top of a drive keeps its backslash: "C:\", not "C:".
        if (it == rel.end()) return out + u"\\";
        for (; it != rel.end(); ++it) {
            // A trailing separator in the native path shows up as an empty last component.
            if (it->empty()) continue;
            out += u'\\';
            out += ToUtf16(it->string());
        }
        return out;
    }
    return ToUtf16(native.string());
}

// Unlike MachineRoot, this does not start a machine that is not running.
std::optional<fs::path> CurrentMachineRootIfSet() {
    MachineState& st = State();
    std::lock_guard lock(st.mutex);
    if (!st.initialised) return std::nullopt;
    return st.root;
}

// The next accessor that needs a started machine starts it at the default root, unless
// SetMachineRoot comes first. Files below the old root are left in place.
void ResetMachine() {
    MachineState& st = State();
    std::lock_guard lock(st.mutex);
    st.initialised = false;
    st.root.clear();
    ++st.generation;
    st.settings = MachineSettings::Defaults();
    st.ansiCodePage = st.settings.ansiCodePage;
}

// The counter rises at each start, reset and settings change, so a caller can compare two readings
// to see whether values it kept are stale. Setting the current folder does not raise it.
uint64_t MachineGeneration() {
    return Ready().generation.load();
}

// A full copy, environment and fonts included, so the caller can read it without the lock and
// without seeing later changes.
MachineSettings GetMachineSettings() {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    return st.settings;
}

// Copies just the two clock values under one lock, so they belong together and the rest of the
// settings is not copied.
MachineClock GetMachineClock() {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    return {st.settings.fixedUtcTime, st.settings.utcOffsetMinutes};
}

UINT MachineAnsiCodePage() {
    MachineState& st = State();
    // Once the machine runs, only atomics are read, so a text conversion does not wait for a
    // thread that holds the mutex.
    if (!st.initialised) Ready();
    return st.ansiCodePage.load();
}

namespace {

// CP_ACP in the conversions means the machine's page.
[[maybe_unused]] const bool g_ansiCodePageRegistered =
    (SetAnsiCodePageSource(&MachineAnsiCodePage), true);

}  // namespace

// Replaces all settings at once. With persist false the file keeps its old values, and they return
// at the next start from this root.
void SetMachineSettings(const MachineSettings& settings, bool persist) {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    st.settings = settings;
    ++st.generation;
    st.ansiCodePage = settings.ansiCodePage;
    if (persist) WriteFileAtomically(SettingsFile(st.root), SerializeMachineSettings(settings));
    CreateFolders(st.root, settings);
}

// The lock spans reading, changing and storing, so an update from another thread cannot be lost in
// between. `change` works on a copy: if it throws, the settings stay as they were.
void UpdateMachineSettings(const std::function<void(MachineSettings&)>& change, bool persist) {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    MachineSettings s = st.settings;
    change(s);
    SetMachineSettings(s, persist);
}

std::string SerializeMachineSettings(const MachineSettings& s) {
    IniFile ini;
    auto put = [&](std::u16string_view sec, std::u16string_view key, std::u16string value) {
        // A line break inside a value would start a new line, and with it possibly a new key or
        // section, when the file is read.
        for (auto& c : value)
            if (c == u'\r' || c == u'\n') c = u' ';
        ini.set(sec, key, value);
    };
    put(u"Identity", u"UserName", s.userName);
    put(u"Identity", u"ComputerName", s.computerName);
    put(u"Identity", u"ImageName", s.imageName);
    put(u"Identity", u"CommandLine", s.commandLine);
    put(u"Version", u"Major", Num(s.osMajor));
    put(u"Version", u"Minor", Num(s.osMinor));
    put(u"Version", u"Build", Num(s.osBuild));
    put(u"Version", u"PlatformId", Num(s.osPlatformId));
    put(u"Version", u"ServicePackMajor", Num(s.servicePackMajor));
    put(u"Version", u"ServicePackMinor", Num(s.servicePackMinor));
    put(u"Version", u"CSDVersion", s.csdVersion);
    put(u"Version", u"ProductType", Num(s.productType));
    put(u"Version", u"ProcessorArchitecture", Num(s.processorArchitecture));
    char lcid[16];
    // Written in hexadecimal; ParseMachineSettings reads this one key in base 16.
    std::snprintf(lcid, sizeof lcid, "%04x", static_cast<unsigned>(s.userLcid));
    put(u"Locale", u"LCID", ToUtf16(lcid));
    put(u"Locale", u"Country", s.localeCountry);
    put(u"Locale", u"Measure", s.localeMeasure);
    put(u"Locale", u"PaperSize", s.localePaperSize);
    put(u"Locale", u"Decimal", s.localeDecimal);
    put(u"Locale", u"DateOrder", s.localeDateOrder);
    put(u"Locale", u"UILanguage", s.uiLanguage);
    put(u"Locale", u"AnsiCodePage", Num(s.ansiCodePage));
    // An unset time is written as an empty value, which ParseTime turns back into no time.
    put(u"Clock", u"FixedUtcTime", s.fixedUtcTime ? FormatTime(*s.fixedUtcTime) : u"");
    put(u"Clock", u"UtcOffsetMinutes", s.utcOffsetMinutes ? Num(*s.utcOffsetMinutes) : u"");
    put(u"Folders", u"Windows", s.windowsDirectory);
    put(u"Folders", u"System", s.systemDirectory);
    put(u"Folders", u"Current", s.currentDirectory);
    put(u"Debug", u"Output", s.debugOutput);
    IniFile::Section* sec = nullptr;
    // Creates the section even when nothing follows. An empty environment must leave its header,
    // because a missing section would bring the default variables back on reading.
    ini.replaceSection(u"Environment", {});
    // Fetched only now, since adding a section can move the others; for the fonts it is fetched
    // anew.
    sec = ini.find(u"Environment");
    for (const auto& [k, v] : s.environment) {
        std::u16string value = v;
        for (auto& c : value)
            if (c == u'\r' || c == u'\n') c = u' ';
        // A name holding '=' would be split at the wrong place on reading, and an empty one would
        // read as a line without a key, so neither is written.
        if (!k.empty() && k.find(u'=') == std::u16string::npos) sec->entries.push_back({k, value});
    }
    ini.replaceSection(u"Fonts", {});
    sec = ini.find(u"Fonts");
    int fontNumber = 0;
    for (const MachineFont& f : s.fonts) {
        // A bold Arial becomes "4|0||Arial|Arial Bold|Bold", with an empty printer field.
        std::u16string line = Num(f.type) + u"|" + Num(f.metricFlags) + u"|" + f.printer + u"|" +
                              f.family + u"|" + f.fullName + u"|" + f.style;
        for (auto& c : line)
            if (c == u'\r' || c == u'\n') c = u' ';
        sec->entries.push_back({u"Font" + Num(++fontNumber), line});
    }
    return "; Identity and environment of this machine (qzdriver platform layer).\r\n" +
           ini.Serialize();
}

// Starts from the defaults and overlays what the text holds, so a missing key keeps its default
// and an empty or partial file still gives full settings.
MachineSettings ParseMachineSettings(std::string_view text) {
    MachineSettings s = MachineSettings::Defaults();
    // Written as UTF-8 without a byte-order mark (SerializeMachineSettings).
    IniFile ini = IniFile::Parse(text, IniFile::Encoding::Utf8);
    // A key that is present but empty does overwrite the default with an empty string.
    auto str = [&](std::u16string_view sec, std::u16string_view key, std::u16string& out) {
        if (auto v = ini.get(sec, key)) out = *v;
    };
    // A malformed number, or one outside 0 to 0xFFFFFFFF, leaves the default in place.
    auto num = [&](std::u16string_view sec, std::u16string_view key, auto& out, int base = 10) {
        if (auto v = ini.get(sec, key))
            if (auto n = ParseNum(*v, base); n && *n >= 0 && *n <= 0xFFFFFFFFll)
                out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
    };
    str(u"Identity", u"UserName", s.userName);
    str(u"Identity", u"ComputerName", s.computerName);
    str(u"Identity", u"ImageName", s.imageName);
    str(u"Identity", u"CommandLine", s.commandLine);
    num(u"Version", u"Major", s.osMajor);
    num(u"Version", u"Minor", s.osMinor);
    num(u"Version", u"Build", s.osBuild);
    num(u"Version", u"PlatformId", s.osPlatformId);
    num(u"Version", u"ServicePackMajor", s.servicePackMajor);
    num(u"Version", u"ServicePackMinor", s.servicePackMinor);
    str(u"Version", u"CSDVersion", s.csdVersion);
    num(u"Version", u"ProductType", s.productType);
    num(u"Version", u"ProcessorArchitecture", s.processorArchitecture);
    num(u"Locale", u"LCID", s.userLcid, 16);
    str(u"Locale", u"Country", s.localeCountry);
    str(u"Locale", u"Measure", s.localeMeasure);
    str(u"Locale", u"PaperSize", s.localePaperSize);
    str(u"Locale", u"Decimal", s.localeDecimal);
    str(u"Locale", u"DateOrder", s.localeDateOrder);
    str(u"Locale", u"UILanguage", s.uiLanguage);
    num(u"Locale", u"AnsiCodePage", s.ansiCodePage);
    if (auto v = ini.get(u"Clock", u"FixedUtcTime")) s.fixedUtcTime = ParseTime(*v);
    if (auto v = ini.get(u"Clock", u"UtcOffsetMinutes")) {
        auto n = ParseNum(*v);
        // Offsets may be negative, so `num` cannot read them; up to one day, 1440 minutes, is
        // accepted either way.
        if (n && *n >= -24 * 60 && *n <= 24 * 60) s.utcOffsetMinutes = static_cast<int>(*n);
    }
    str(u"Folders", u"Windows", s.windowsDirectory);
    str(u"Folders", u"System", s.systemDirectory);
    str(u"Folders", u"Current", s.currentDirectory);
    str(u"Debug", u"Output", s.debugOutput);
    if (const IniFile::Section* env = ini.find(u"Environment")) {
        // A section that is present replaces the defaults as a whole, so a variable deleted from
        // the file stays deleted.
        s.environment.clear();
        for (const auto& e : env->entries)
            if (!e.key.empty()) s.environment[e.key] = e.value;
    }
    if (const IniFile::Section* fonts = ini.find(u"Fonts")) {
        // A line without its six fields or with a bad number is left out.
        s.fonts.clear();
        for (const auto& e : fonts->entries) {
            // Starts with one field and opens another at each '|', so empty fields count and five
            // separators make the six fields.
            std::vector<std::u16string> fields(1);
            for (char16_t c : e.value) {
                if (c == u'|')
                    fields.emplace_back();
                else
                    fields.back() += c;
            }
            if (fields.size() != 6) continue;
            auto type = ParseNum(fields[0]);
            auto flags = ParseNum(fields[1]);
            if (!type || !flags || *type < 0 || *type > 0xFFFFFFFFll || *flags < 0 ||
                *flags > 0xFFFFFFFFll || fields[3].empty())
                continue;
            s.fonts.push_back({fields[3], fields[4], fields[5], static_cast<DWORD>(*type),
                               static_cast<DWORD>(*flags), fields[2]});
        }
    }
    return s;
}

// An unset variable gives nullopt, a variable set to nothing an empty string; ExpandEnvironment
// relies on the difference.
std::optional<std::u16string> GetMachineEnvironment(std::u16string_view name) {
    MachineState& st = Ready();
    std::lock_guard lock(st.mutex);
    auto it = st.settings.environment.find(name);
    if (it == st.settings.environment.end()) return std::nullopt;
    return it->second;
}

// Replaces each %name% that is set. Inserted values are not searched again, so a '%' inside a
// value stays as it is.
std::u16string ExpandEnvironment(std::u16string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != u'%') {
            out.push_back(text[i++]);
            continue;
        }
        size_t close = text.find(u'%', i + 1);
        // A '%' without a partner, as in "100%", is copied with the rest of the text.
        if (close == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        std::u16string_view name = text.substr(i + 1, close - i - 1);
        std::optional<std::u16string> value;
        if (!name.empty()) value = GetMachineEnvironment(name);
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // Kept as written; the closing '%' may open the next reference.
            out.append(text.substr(i, close - i));
            // Moves to the closing '%' rather than past it: with NOSUCH unset, "%NOSUCH%TEMP%"
            // keeps "%NOSUCH" and still expands "%TEMP%".
            i = close;
        }
    }
    return out;
}

}  // namespace qz
