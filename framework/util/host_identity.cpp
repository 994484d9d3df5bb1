/*
 * Gathers identity strings from Win32 and the registry, each function standing alone and reporting
 * through `out`. The job name runs through a chain: the process user first, the Winlogon value
 * when that is SYSTEM or unreadable, and a fixed text last. Print-host detection builds on the
 * file name cut from the command line.
 */
#include "framework/util/host_identity.h"

#include <vector>

#include "framework/util/display_text.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace Qzpf {

namespace {

constexpr char16_t kWinlogonKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";
constexpr DWORD kWinlogonMaxBytes = 256;

// Closes a registry key at scope end.
class KeyCloser {
  public:
    explicit KeyCloser(HKEY key) : key_(key) {}
    ~KeyCloser() { RegCloseKey(key_); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

  private:
    HKEY key_;
};

}  // namespace

bool GetCurrentUserName(std::u16string& out) {
    DWORD size = 0;
    // This call is expected to fail; it only reports the length needed, terminator included, so
    // "Alice" gives 6.
    GetUserNameW(nullptr, &size);
    if (size == 0) return false;
    std::vector<WCHAR> buffer(size + 1, 0);
    if (!GetUserNameW(buffer.data(), &size)) return false;
    out = qz::WView(buffer.data());
    return true;
}

bool GetComputerNameOrUnknown(std::u16string& out) {
    WCHAR buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(buffer, &size)) {
        buffer[MAX_COMPUTERNAME_LENGTH] = 0;
        out = buffer;
    } else {
        out = u"UnknownHost";
    }
    return true;
}

bool GetWinlogonDefaultUserName(std::u16string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Created only after a successful open, so each later return closes the key.
    KeyCloser closer(key);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The size counts bytes: 256 is 128 UTF-16 units. Checking it before the read keeps oversized
    // or non-text values out of the fixed buffer.
    if (size < 1 || size > kWinlogonMaxBytes || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // One spare unit so that a value stored without its NUL still ends.
    WCHAR buffer[kWinlogonMaxBytes / 2 + 1] = {};
    DWORD read = kWinlogonMaxBytes;
    if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<LPBYTE>(buffer),
                         &read) != ERROR_SUCCESS)
        return false;
    if (read > kWinlogonMaxBytes) read = kWinlogonMaxBytes;
    // Halving rounds down, so a stray odd byte is dropped: 3 bytes end the text at index 1. At the
    // full 256 bytes this writes index 128, the spare unit.
    buffer[read / 2] = 0;
    out = buffer;
    return true;
}

bool GetJobUserName(std::u16string& out) {
    std::u16string name;
    if (!GetCurrentUserName(name) || CompareNoCaseAscii(name, u"SYSTEM") == 0) {
        // A service account prints for whoever the machine logs on by default.
        if (!GetWinlogonDefaultUserName(name)) name = u"UnknownUser";
    }
    out = IsBlankText(name) ? u"UnknownUser" : name;
    return true;
}

bool GetProcessFileName(std::u16string& out) {
    LPWSTR commandLine = GetCommandLineW();
    if (commandLine == nullptr) return false;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(commandLine, &count);
    if (args == nullptr) return false;
    bool ok = false;
    if (count > 0 && args[0] != nullptr) {
        const std::u16string_view first = qz::WView(args[0]);
        const size_t slash = first.rfind(u'\\');
        // Without a backslash the whole argument is the name. The text is copied here because
        // `first` points into the block freed below.
        out = std::u16string(slash == std::u16string_view::npos ? first : first.substr(slash + 1));
        ok = true;
    }
    LocalFree(args);
    return ok;
}

bool IsSplwow64Host() {
    std::u16string name;
    if (!GetProcessFileName(name)) return false;
    return CompareNoCaseAscii(name, u"splwow64") == 0 ||
           CompareNoCaseAscii(name, u"splwow64.exe") == 0;
}

}  // namespace Qzpf
