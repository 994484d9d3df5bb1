// Fills a caller's buffer the way the spooler's Get*/Enum* calls do: fixed
// structures at the start, their strings packed at the end and pointed to
// from the structures. Writes go through memcpy, so a caller's buffer needs
// no particular alignment (not for use outside platform/).
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

namespace qz::spool {

inline size_t StringBytes(std::u16string_view s) {
    return (s.size() + 1) * sizeof(WCHAR);
}
inline size_t MultiStringBytes(const std::vector<std::u16string>& list) {
    size_t n = sizeof(WCHAR);  // the final NUL
    for (const auto& s : list) n += StringBytes(s);
    if (list.empty()) n += sizeof(WCHAR);  // an empty list is two NULs
    return n;
}

class StringPacker {
  public:
    // `end` is the buffer's size; strings are placed downwards from there.
    StringPacker(BYTE* buffer, size_t end) : buffer_(buffer), end_(end & ~size_t{1}) {}

    LPWSTR Put(std::u16string_view s) {
        end_ -= StringBytes(s);
        std::memcpy(buffer_ + end_, s.data(), s.size() * sizeof(WCHAR));
        std::memset(buffer_ + end_ + s.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
        return reinterpret_cast<LPWSTR>(buffer_ + end_);
    }

    LPWSTR PutMulti(const std::vector<std::u16string>& list) {
        std::u16string joined;
        for (const auto& s : list) {
            joined += s;
            joined += u'\0';
        }
        if (list.empty()) joined += u'\0';
        return Put(joined);  // Put adds the final NUL
    }

  private:
    BYTE* buffer_;
    size_t end_;
};

// Reports `needed` through `pcbNeeded` and whether it fits the caller's buffer (null to ask for
// the size only); ERROR_INSUFFICIENT_BUFFER is set when it does not.
inline bool ReportSize(const BYTE* buffer, DWORD cbBuf, size_t needed, LPDWORD pcbNeeded) {
    *pcbNeeded = static_cast<DWORD>(needed);
    if (!buffer || cbBuf < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

template <typename T>
void PutStruct(BYTE* buffer, size_t offset, const T& value) {
    std::memcpy(buffer + offset, &value, sizeof(T));
}

}  // namespace qz::spool
