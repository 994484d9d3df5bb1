// Registry helpers of the favourites tests and fuzz target: raw values and
// keys written below HKEY_CURRENT_USER as another program (or another driver
// version) would leave them, and a key dumped as text to compare with a
// golden file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace qztest {

inline bool MakeUserKey(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

inline bool SetUserValue(const std::u16string& path, const std::u16string& name, DWORD type,
                         const std::vector<BYTE>& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS rc =
        RegSetValueExW(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// REG_SZ without its NUL, as the favourites store writes texts.
inline bool SetUserText(const std::u16string& path, const std::u16string& name,
                        const std::u16string& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    return SetUserValue(path, name, REG_SZ, std::vector<BYTE>(bytes, bytes + text.size() * 2));
}

inline bool ReadUserText(const std::u16string& path, const std::u16string& name,
                         std::u16string& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> data(65536);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    const LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    // Up to the first NUL, as the driver reads texts.
    text.assign(reinterpret_cast<const char16_t*>(data.data()), size / 2);
    text.resize(std::min(text.size(), text.find(u'\0')));
    return true;
}

inline bool UserKeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

namespace detail {

inline std::string Quoted(std::u16string_view text) {
    std::string out = "\"";
    for (char c : qz::ToUtf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

inline void DumpValues(HKEY key, std::string& out) {
    for (DWORD i = 0;; ++i) {
        std::vector<char16_t> name(16384);
        std::vector<BYTE> data(65536);
        DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            return;
        out += Quoted(std::u16string_view(name.data(), nameLength)) + "=";
        if (type == REG_SZ && size % 2 == 0) {
            std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / 2);
            out += "sz:" + Quoted(text) + "\n";
            continue;
        }
        char head[32];
        std::snprintf(head, sizeof head, "hex(%u):", static_cast<unsigned>(type));
        out += head;
        for (DWORD b = 0; b < size; ++b) {
            char byte[4];
            std::snprintf(byte, sizeof byte, b ? ",%02x" : "%02x", data[b]);
            out += byte;
        }
        out += "\n";
    }
}

inline void DumpKey(HKEY key, const std::u16string& relative, std::string& out) {
    if (!relative.empty()) out += "\n[" + qz::ToUtf8(relative) + "]\n";
    DumpValues(key, out);
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return;
        const std::u16string child(name, length);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        DumpKey(sub, relative.empty() ? child : relative + u"\\" + child, out);
        RegCloseKey(sub);
    }
}

}  // namespace detail

// The key below HKEY_CURRENT_USER with everything below it, as text: its
// values, then each sub-key ("[name]", paths relative to the key) in
// enumeration order. Texts show as sz:"...", other values as hex(type):...;
// a missing key gives "(no key)".
inline std::string DumpUserKey(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)\n";
    std::string out;
    detail::DumpKey(key, u"", out);
    RegCloseKey(key);
    return out;
}

}  // namespace qztest
