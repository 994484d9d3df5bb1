// The ANSI registry calls over the wide ones: names and texts pass through
// the machine's ANSI code page.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace {

// These are the types whose data is UTF-16 text and so changes length in the code page. A value of
// another type passes through byte for byte.
bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A null text becomes an empty string, so a null value name ends up asking for the key's default
// value.
std::u16string Wide(LPCSTR text) {
    return text == nullptr ? std::u16string() : qz::FromCodePage(text, CP_ACP);
}

// Hands `data` to the caller's buffer as RegQueryValueExA does: the size
// always, the bytes when they fit, ERROR_MORE_DATA when they do not.
LSTATUS Deliver(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD size) {
    // Without a size pointer no data can be handed over. That is fine for a caller who wants no
    // data and an error for one who passed a buffer.
    if (size == nullptr) return buffer == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    // The capacity has to be read before the next line puts the needed size in its place.
    const DWORD have = *size;
    *size = static_cast<DWORD>(data.size());
    if (buffer == nullptr) return ERROR_SUCCESS;
    // The buffer stays untouched here, while the size already tells the caller how much to provide
    // for the next try.
    if (have < data.size()) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return ERROR_SUCCESS;
}

// The value's bytes as the ANSI call sees them.
std::vector<BYTE> AnsiData(DWORD type, const std::vector<BYTE>& wide) {
    if (!IsText(type)) return wide;
    std::u16string text(wide.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), wide.data(), text.size() * 2);
    // The whole length is converted, NULs included, so a text stored without a NUL comes back
    // without one.
    const std::string ansi = qz::ToCodePage(text, CP_ACP);
    return std::vector<BYTE>(ansi.begin(), ansi.end());
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                             PHKEY phkResult) {
    const std::u16string subKey = Wide(lpSubKey);
    // A null sub-key is passed on as null, not as the empty string Wide makes of it, so that the
    // wide call decides what it means.
    return RegOpenKeyExW(hKey, lpSubKey == nullptr ? nullptr : subKey.c_str(), ulOptions,
                         samDesired, phkResult);
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    const std::u16string name = Wide(lpValueName);
    DWORD type = 0;
    DWORD bytes = 0;
    // The ANSI size is known only after converting, so the whole value is fetched even for a
    // caller who asks for the size alone.
    LSTATUS status = RegQueryValueExW(hKey, name.c_str(), lpReserved, &type, nullptr, &bytes);
    if (status != ERROR_SUCCESS) return status;
    std::vector<BYTE> wide(bytes);
    status = RegQueryValueExW(hKey, name.c_str(), lpReserved, &type, wide.data(), &bytes);
    if (status != ERROR_SUCCESS) return status;
    wide.resize(bytes);
    // The type is set before Deliver runs, so a caller whose buffer is too small still learns it.
    if (lpType != nullptr) *lpType = type;
    return Deliver(AnsiData(type, wide), lpData, lpcbData);
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    char16_t name[16384];
    DWORD nameUnits = 16384;
    DWORD type = 0;
    DWORD bytes = 0;
    LSTATUS status =
        RegEnumValueW(hKey, dwIndex, name, &nameUnits, lpReserved, &type, nullptr, &bytes);
    if (status != ERROR_SUCCESS) return status;
    std::vector<BYTE> wide(bytes);
    // The first call replaced the capacity with the name's length, so it has to be set again.
    nameUnits = 16384;
    status = RegEnumValueW(hKey, dwIndex, name, &nameUnits, lpReserved, &type, wide.data(), &bytes);
    if (status != ERROR_SUCCESS) return status;
    wide.resize(bytes);
    const std::string ansiName = qz::ToCodePage(std::u16string_view(name, nameUnits), CP_ACP);
    // The capacity must cover the NUL too: a name of 5 bytes needs 6. The name is checked before
    // the data, so type and data stay unset when it does not fit.
    if (ansiName.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
    std::memcpy(lpValueName, ansiName.c_str(), ansiName.size() + 1);
    *lpcchValueName = static_cast<DWORD>(ansiName.size());
    if (lpType != nullptr) *lpType = type;
    if (lpData == nullptr && lpcbData == nullptr) return ERROR_SUCCESS;
    return Deliver(AnsiData(type, wide), lpData, lpcbData);
}
