/*
 * Takes task memory and BSTR texts from the C heap. A BSTR points at its text, four bytes into its
 * block, so it must go back through SysFreeString, which steps back to the block's start.
 */
#include "platform/com/com_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/text.h"
#include "platform/com/com_init.h"

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD) {
    return CoInitialize(pvReserved);
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
    // malloc(0) may answer null, which a caller would take for memory running out.
    return std::malloc(cb == 0 ? 1 : cb);
}

void WINAPI CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

BSTR WINAPI SysAllocString(const WCHAR* psz) {
    if (!psz) return nullptr;
    const std::u16string_view text = qz::WView(psz);
    const size_t bytes = text.size() * sizeof(WCHAR);
    // Leaves room for the prefix and NUL, and keeps the length within a DWORD.
    if (bytes > 0x7FFFFFF0u) return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + bytes + sizeof(WCHAR)));
    if (!block) return nullptr;
    const DWORD length = static_cast<DWORD>(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* out = reinterpret_cast<WCHAR*>(block + sizeof(DWORD));
    std::memcpy(out, text.data(), bytes);
    out[text.size()] = 0;
    return out;
}

void WINAPI SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(reinterpret_cast<BYTE*>(bstrString) - sizeof(DWORD));
}

UINT WINAPI SysStringLen(BSTR pbstr) {
    if (!pbstr) return 0;
    DWORD length = 0;
    std::memcpy(&length, reinterpret_cast<BYTE*>(pbstr) - sizeof(DWORD), sizeof length);
    return length / sizeof(WCHAR);
}
