/*
 * Passes form calls for one printer handle to the spooler and copies the complete form list into
 * records the caller owns. ReadAll goes through the virtual Enum, first without a buffer to learn
 * the size and then with one that large, and checks each name's position before reading it. The
 * calls that take a form name copy it first, because the spooler functions want a writable string,
 * and turn a null name into an empty one.
 */
#include "framework/features/form_db_access.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/lasterror.h"

namespace Qzpf {

BOOL CFormDBAccess::Add(FORM_INFO_1W* form) {
    return AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(form));
}

BOOL CFormDBAccess::Delete(LPCWSTR name) {
    std::u16string copy(name != nullptr ? name : u"");
    return DeleteFormW(printer_, copy.data());
}

BOOL CFormDBAccess::Enum(LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
    return EnumFormsW(printer_, 1, buffer, size, needed, returned);
}

BOOL CFormDBAccess::Set(LPCWSTR name, FORM_INFO_1W* form) {
    std::u16string copy(name != nullptr ? name : u"");
    return SetFormW(printer_, copy.data(), 1, reinterpret_cast<LPBYTE>(form));
}

BOOL CFormDBAccess::Get(LPCWSTR name, LPBYTE buffer, DWORD size, LPDWORD needed) {
    std::u16string copy(name != nullptr ? name : u"");
    return GetFormW(printer_, copy.data(), 1, buffer, size, needed);
}

bool CFormDBAccess::ReadAll(std::vector<SpoolerForm>& forms) {
    forms.clear();
    std::vector<BYTE> buffer;
    DWORD needed = 0;
    DWORD count = 0;
    // The database may grow between the size query and the read: ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (Enum(buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()),
                 &needed, &count))
            break;
        // Another error, or a wanted size that the buffer already has, ends the read, since asking
        // again would change nothing.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return false;
        buffer.assign(needed, 0);
        // Cleared so that running out of attempts ends in the failure below and the unfilled
        // buffer is not read.
        count = 0;
    }
    if (count == 0 || buffer.empty()) return false;
    if (count > buffer.size() / sizeof(FORM_INFO_1W)) return false;

    // Names must lie inside the answer, after the records, NUL-terminated.
    const auto base = reinterpret_cast<uintptr_t>(buffer.data());
    const auto limit = base + buffer.size();
    forms.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        FORM_INFO_1W info;
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        const auto at = reinterpret_cast<uintptr_t>(info.pName);
        if (at < base || at >= limit || (at - base) % sizeof(char16_t) != 0) {
            forms.clear();
            return false;
        }
        const size_t first = (at - base) / sizeof(char16_t);
        const size_t units = buffer.size() / sizeof(char16_t);
        std::u16string name;
        size_t k = first;
        for (; k < units; ++k) {
            char16_t c;
            std::memcpy(&c, buffer.data() + k * sizeof c, sizeof c);
            if (c == u'\0') break;
            name += c;
        }
        // The scan met the end of the buffer before a NUL, so the name is incomplete.
        if (k == units) {
            forms.clear();
            return false;
        }
        forms.push_back({info.Flags, std::move(name), info.Size, info.ImageableArea});
    }
    return true;
}

}  // namespace Qzpf
