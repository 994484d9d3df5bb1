/*
 * Answers questions about the running Windows system and works out from window titles how a
 * settings sheet was opened. GetSheetKind sits on top: before XP it adjusts the request through
 * IsShellOwnedWindow, and for a request of 1 it asks DetectDefaultsSheet. That function compares
 * the frame's title with the word GetPrintUITitleWord loads from the print UI module, then with
 * two fixed texts. The module's place depends on the user's language id in the registry or on the
 * Windows version class. The four version flags are shared by the whole process and stay until
 * ForgetKeptVersionAnswers resets them.
 */
#include "framework/model/os_helpers.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "framework/model/os_helpers_seams.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"
#include "platform/registry/registry.h"

namespace Qzpf {

namespace {

// A kept yes/no answer: -1 until computed. Atomic, so threads asking at the
// same time at worst compute it twice.
class KeptAnswer {
  public:
    template <typename Compute>
    bool Get(Compute&& compute) {
        int v = value_.load(std::memory_order_acquire);
        if (v < 0) {
            v = compute() ? 1 : 0;
            value_.store(v, std::memory_order_release);
        }
        return v == 1;
    }
    void Forget() { value_.store(-1, std::memory_order_release); }

  private:
    std::atomic<int> value_{-1};
};

KeptAnswer g_xp, g_vista, g_win7, g_win10;

template <typename F>
F ExportOf(HMODULE module, const char* name) {
    // A missing export comes back as null, which callers test before the call. The step through
    // void* avoids compiler warnings about casting between unrelated function pointer types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Frees a library when the scope ends.
class LoadedLibrary {
  public:
    explicit LoadedLibrary(HMODULE module) : module_(module) {}
    ~LoadedLibrary() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would free the same module reference a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE get() const { return module_; }

  private:
    HMODULE module_;
};

// The Windows folder calls return the length without the NUL on success, but the size they need
// when the buffer is too small. With 261 units here, a result of 261 or more therefore means that
// no path was delivered, and it gives an empty string just as 0 does.
std::u16string FolderFrom(UINT(WINAPI* call)(LPWSTR, UINT)) {
    std::array<WCHAR, MAX_PATH + 1> buffer{};
    const UINT n = call(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return {};
    return std::u16string(buffer.data(), n);
}

// The user's "MultiUILanguageID": a language id written in hexadecimal. A
// text that is not one is treated as absent.
std::optional<unsigned> ReadMultiUILanguageId() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::array<WCHAR, 16> data{};
    DWORD type = 0;
    DWORD bytes = sizeof(WCHAR) * data.size();  // longer values are no language id
    const LSTATUS status = RegQueryValueExW(key, u"MultiUILanguageID", nullptr, &type,
                                            reinterpret_cast<LPBYTE>(data.data()), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // On success bytes holds the size of the data, which may include the NUL: "0411" stored with
    // it is 10 bytes, so 5 units. The loop below trims it to 4, as ParseHexLanguageId refuses a
    // fifth unit.
    std::u16string_view text(data.data(), bytes / sizeof(WCHAR));
    while (!text.empty() && text.back() == 0) text.remove_suffix(1);
    return ParseHexLanguageId(text);
}

// The first of the user's preferred UI languages by name ("en-US"), asked
// of "Kernel32.dll" by name as systems before Vista lack the call.
std::u16string FirstPreferredUILanguage() {
    LoadedLibrary kernel(LoadLibraryW(u"Kernel32.dll"));
    if (!kernel.get()) return {};
    using Fn = BOOL(WINAPI*)(DWORD, PULONG, PZZWSTR, PULONG);
    auto get = ExportOf<Fn>(kernel.get(), "GetUserPreferredUILanguages");
    if (!get) return {};
    ULONG count = 0, units = 0;
    // This first call passes no buffer and only learns the size in units. The upper limit keeps an
    // absurd answer from driving the allocation below.
    if (!get(MUI_LANGUAGE_NAME, &count, nullptr, &units) || units == 0 || units > 0x10000)
        return {};
    std::vector<WCHAR> buffer(units + 1, 0);  // one more NUL than asked for
    if (!get(MUI_LANGUAGE_NAME, &count, buffer.data(), &units) || count == 0) return {};
    // The names are separated by NULs, so building the string from a plain pointer stops after the
    // first one.
    return std::u16string(buffer.data());
}

// The module file that holds the title word and the id of its string. GetPrintUITitleWord also
// reads the id to tell a bare word (18026) from a pattern with a placeholder (15382).
struct TitleWordSource {
    std::u16string file;
    UINT stringId = 0;
};

// A valid MultiUILanguageID decides alone, whatever the Windows version. Otherwise classes 1 to 3
// use printui.dll in the system folder, and classes 4 and 5 use the .mui file in the subfolder of
// the first preferred UI language.
std::optional<TitleWordSource> LocateTitleWord() {
    if (std::optional<unsigned> lang = ReadMultiUILanguageId()) {
        const std::u16string windows = FolderFrom(&GetWindowsDirectoryW);
        if (windows.empty()) return std::nullopt;
        char hex[8];
        // The folder name has four digits, so an id written as "409" leads to "0409". The parser
        // admits nothing above 0xFFFF, so the text and its NUL take 5 of the 8 bytes.
        std::snprintf(hex, sizeof hex, "%04x", *lang);
        return TitleWordSource{
            windows + u"\\MUI\\Fallback\\" + qz::ToUtf16(hex) + u"\\printui.dll.mui", 18026};
    }
    const int versionClass = GetWindowsVersionClass();
    if (versionClass == 0) return std::nullopt;
    const std::u16string system = FolderFrom(&GetSystemDirectoryW);
    if (system.empty()) return std::nullopt;
    if (versionClass <= 3) return TitleWordSource{system + u"\\printui.dll", 18026};
    const std::u16string language = FirstPreferredUILanguage();
    if (language.empty()) return std::nullopt;
    return TitleWordSource{system + u"\\" + language + u"\\printui.dll.mui", 15382};
}

// The chain from `window` up through parents and owners (bounded, in case
// the window system ever allows a cycle).
std::vector<HWND> ParentOwnerChain(HWND window) {
    std::vector<HWND> chain;
    for (HWND w = window; w && IsWindow(w) && chain.size() < 1024;) {
        chain.push_back(w);
        HWND up = GetParent(w);
        // GetParent reports an owner only for popup windows, so the owner of another top-level
        // window has to be asked for separately.
        w = up ? up : GetWindow(w, GW_OWNER);
    }
    return chain;
}

std::u16string TitleOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1);
    const int n = GetWindowTextW(window, buffer.data(), length + 1);
    // The title can change between the two calls, so the count actually copied sets the length,
    // not the one asked for earlier.
    return std::u16string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

}  // namespace

// The limit of 4 digits keeps the id within 0xFFFF. "0411" runs through 0, 4, 65 and 1041, which
// is 0x411. A prefix, sign or blank makes the whole text invalid.
std::optional<unsigned> ParseHexLanguageId(std::u16string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned id = 0;
    for (char16_t c : text) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        id = id * 16 + digit;
    }
    return id;
}

bool IsSystemVersionAtLeast(DWORD major, DWORD minor) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    ULONGLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

bool IsWindowsXPOrLater() {
    return g_xp.Get([] { return IsSystemVersionAtLeast(5, 1); });
}
bool IsWindowsVistaOrLater() {
    return g_vista.Get([] { return IsSystemVersionAtLeast(6, 0); });
}
bool IsWindows7OrLater() {
    return g_win7.Get([] { return IsSystemVersionAtLeast(6, 1); });
}
bool IsWindows10OrLater() {
    return g_win10.Get([] { return IsSystemVersionAtLeast(10, 0); });
}

void ForgetKeptVersionAnswers() {
    g_xp.Forget();
    g_vista.Forget();
    g_win7.Forget();
    g_win10.Forget();
}

// For major 5 the class is the minor number plus one: 5.0 gives 1, 5.1 gives 2, 5.2 gives 3, and
// 5.3 gives 0. Majors above 6 depend on the kept Windows 10 flag, so 7.0 gives 0 and 11.0 gives 5.
int GetWindowsVersionClass() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return 0;
    switch (info.dwMajorVersion) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return 0;
        case 5:
            return info.dwMinorVersion <= 2 ? static_cast<int>(info.dwMinorVersion) + 1 : 0;
        case 6:
            return 4;
        default:
            return IsWindows10OrLater() ? 5 : 0;
    }
}

int GetProcessorClass() {
    LoadedLibrary kernel(LoadLibraryW(u"Kernel32.dll"));
    if (!kernel.get()) return 0;
    using Fn = void(WINAPI*)(LPSYSTEM_INFO);
    auto get = ExportOf<Fn>(kernel.get(), "GetNativeSystemInfo");
    // The native call comes first because GetSystemInfo reports an x86 processor to a 32-bit
    // process on 64-bit Windows. It is only the fallback where the native call is not exported.
    if (!get) get = ExportOf<Fn>(kernel.get(), "GetSystemInfo");
    if (!get) return 0;
    SYSTEM_INFO info{};
    get(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_INTEL:
            return 1;
        case PROCESSOR_ARCHITECTURE_AMD64:
            return 2;
        default:
            return 0;
    }
}

bool IsSpecialPaperStorageKind(int storageKind) {
    return storageKind >= 1 && storageKind <= 3;
}

bool IsIEProtectedModeProcess() {
    LoadedLibrary ieframe(LoadLibraryExW(u"ieframe.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!ieframe.get()) return false;
    using Fn = HRESULT(WINAPI*)(BOOL*);
    auto query = ExportOf<Fn>(ieframe.get(), "IEIsProtectedModeProcess");
    if (!query) return false;
    BOOL isProtected = FALSE;
    // The flag counts only if the query itself succeeded.
    return SUCCEEDED(query(&isProtected)) && isProtected;
}

bool IsShellOwnedWindow(HWND window) {
    const std::vector<HWND> chain = ParentOwnerChain(window);
    if (chain.empty()) return false;
    std::array<WCHAR, MAX_PATH + 1> path{};
    const UINT n =
        GetWindowModuleFileNameW(chain.back(), path.data(), static_cast<UINT>(path.size()));
    // A length that fills the buffer may belong to a cut-off path, whose last part would be a
    // wrong module name, so it counts as no answer.
    if (n == 0 || n >= path.size() - 1) return false;
    std::u16string_view name(path.data(), n);
    if (size_t cut = name.find_last_of(u"\\/"); cut != std::u16string_view::npos)
        name.remove_prefix(cut + 1);
    if (size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) name = name.substr(0, dot);
    // "C:\Windows\System32\SHELL32.dll" has been cut to "SHELL32" by now. The comparison is
    // case-sensitive, so "shell32" does not match.
    return name == u"SHELL32";
}

// The caller's buffer is written only on success; each failing return leaves it as it was.
bool GetPrintUITitleWord(LPWSTR word, DWORD size) {
    if (!word || size == 0) return false;
    const std::optional<TitleWordSource> source = LocateTitleWord();
    if (!source) return false;
    std::u16string text;
    {
        // Loading as a data file runs none of the module's code. The string is copied into text
        // before the end of this block frees the module.
        LoadedLibrary module(
            LoadLibraryExW(source->file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!module.get()) return false;
        std::array<WCHAR, MAX_PATH> buffer{};
        const int n = LoadStringW(module.get(), source->stringId, buffer.data(),
                                  static_cast<int>(buffer.size()));
        if (n <= 0) return false;
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    if (source->stringId == 15382) {
        // The string is a title pattern around the word ("%1 ..." or
        // "... %1"); a text too short to hold the pattern gives no word.
        if (text.size() < 4) return false;
        // Three units go: the two of "%1" and the one beside them. "%1 Printing Defaults" gives
        // "Printing Defaults", and "Standardwerte %1" gives "Standardwerte".
        text = text.front() == u'%' ? text.substr(3) : text.substr(0, text.size() - 3);
    }
    // An empty word would be found in every title.
    if (text.empty() || text.size() >= size) return false;
    // The size check above leaves room for the NUL: a buffer of 8 units takes a word of at most 7.
    std::copy(text.begin(), text.end(), word);
    word[text.size()] = 0;
    return true;
}

bool IsTitleWordPresent(std::u16string_view title, std::u16string_view word,
                        std::u16string_view printerName) {
    if (word.empty()) return false;
    const size_t first = title.find(word);
    if (first == std::u16string_view::npos) return false;
    if (printerName.find(word) == std::u16string_view::npos) return true;
    // The search resumes behind the first match, so overlapping matches do not count: with "aa" as
    // word and printer name, "aaa" fails and "aaaa" passes.
    return title.find(word, first + word.size()) != std::u16string_view::npos;
}

// From a page whose frame was opened by another window the chain has three entries, and the title
// comes from index 1. Without a valid window the title is empty and matches nothing, which gives
// kind 1 and true.
bool DetectDefaultsSheet(HWND window, int* kind, LPCWSTR printerName) {
    const std::vector<HWND> chain = ParentOwnerChain(window);
    // The frame of the sheet is the window just below the top of the chain
    // (the top is the window that opened it); a lone window is its own frame.
    const std::u16string title =
        chain.empty() ? std::u16string() : TitleOf(chain[chain.size() >= 2 ? chain.size() - 2 : 0]);
    const std::u16string_view printer = printerName ? qz::WView(printerName) : u"";
    int found = 1;
    std::array<WCHAR, MAX_PATH> word{};
    // The loaded word is tried first, so it wins when a title would match a fixed text too. If it
    // cannot be loaded, the fixed texts still get their turn.
    if (GetPrintUITitleWord(word.data(), static_cast<DWORD>(word.size())) &&
        IsTitleWordPresent(title, word.data(), printer)) {
        found = 3;
    } else if (IsTitleWordPresent(title, u"標準の設定", printer) ||
               IsTitleWordPresent(title, u"Printing Defaults", printer)) {
        found = 2;
    }
    if (kind) *kind = found;
    return found == 1;
}

void GetSheetKind(HWND window, LPCWSTR printerName, int requestedKind, int* kind) {
    if (!kind) return;
    *kind = 0;
    // The adjustment must come before the switch. A sheet that is not shell-owned ends as kind 3
    // whatever was requested, even 0, while a shell-owned request of 2 goes through the title
    // detection.
    if (!IsWindowsXPOrLater()) {
        if (!IsShellOwnedWindow(window))
            requestedKind = 2;
        else if (requestedKind == 2)
            requestedKind = 1;
    }
    switch (requestedKind) {
        case 0:
            *kind = 0;
            break;
        case 1: {
            // The detected kind is dropped: titles recognised as 2 and as 3 both lead to 1 here.
            int detected = 0;
            *kind = DetectDefaultsSheet(window, &detected, printerName) ? 2 : 1;
            break;
        }
        case 2:
            *kind = 3;
            break;
        case 3:
            *kind = 4;
            break;
        case 4:
            *kind = 5;
            break;
        default:
            *kind = 10;
            break;
    }
}

}  // namespace Qzpf
