// Text conversions between UTF-16 and byte code pages (UTF-8, the machine's
// ANSI page, double-byte pages such as 932), Windows' string calls on WCHAR
// text, and the C++ helpers the rest of the system uses inside.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF7 = 65000;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// cbMultiByte / cchWideChar of -1 mean "NUL-terminated, count the NUL too".
// An output size of 0 asks for the size needed. Invalid bytes become U+FFFD
// (or fail with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS); a
// too-small buffer fails with ERROR_INSUFFICIENT_BUFFER and returns 0.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
// Characters the page cannot hold become the default character ('?' unless
// given) and set *lpUsedDefaultChar; to 1252 a best-fit character comes first
// (U+0100 is 'A', without *lpUsedDefaultChar) unless WC_NO_BEST_FIT_CHARS.
// Each unit of a surrogate pair counts alone. For CP_UTF8 both default
// arguments must be null and only WC_ERR_INVALID_CHARS may be given
// (ERROR_INVALID_FLAGS), as MultiByteToWideChar takes only MB_ERR_INVALID_CHARS.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);
// The machine's ANSI code page (1252 unless the machine settings say otherwise).
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
BOOL WINAPI IsValidCodePage(UINT CodePage);
// Whether `TestChar` starts a double-byte character in the page (932, 936,
// 949, 950 have lead bytes; every other page has none).
BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
// The same for the machine's ANSI code page.
BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);

// Windows' string helpers. Null pointers are treated as empty text.
int WINAPI lstrlenW(LPCWSTR lpString);
int WINAPI lstrlenA(LPCSTR lpString);
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
// Case-insensitive over the simple upper-case mapping of the Basic Multilingual Plane.
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

namespace qz {

// Conversions used inside the system. Invalid input never throws: broken
// UTF-8 / UTF-16 sequences become U+FFFD, an unknown code page gives empty.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);
// `cp` may be CP_ACP (the machine's ANSI page), CP_UTF8 or any page iconv knows
// as "CP<n>". *ok (when given) is false when bytes were invalid or the page is unknown.
std::u16string FromCodePage(std::string_view bytes, UINT cp, bool* ok = nullptr);
// *ok (when given) is false when a character has no form in the page (it
// becomes '?') or the page is unknown (the result is then empty).
std::string ToCodePage(std::u16string_view text, UINT cp, bool* ok = nullptr);

// The page CP_ACP / CP_THREAD_ACP stand for now; other values unchanged.
UINT ResolveCodePage(UINT cp);

// Where the ANSI code page comes from: the machine's settings register their answer when the
// layer loads (kernel/machine.cpp), so conversions need not know about the machine. 1252 until
// then, or with a null source.
void SetAnsiCodePageSource(UINT (*source)());

// Length of a NUL-terminated UTF-16 text (0 for null).
size_t WStrLen(const WCHAR* s);
// View of a NUL-terminated UTF-16 text (empty for null).
std::u16string_view WView(const WCHAR* s);
// Simple upper / lower case of one unit and of a text (BMP, one-to-one mappings).
char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);
// Case-insensitive comparison (simple upper case): <0, 0, >0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return CompareNoCase(a, b) == 0;
}
// Ordering for maps keyed by names that Windows compares without case.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        return CompareNoCase(a, b) < 0;
    }
};

// Copies `text` into a caller's buffer of `cch` units with a NUL, as the
// two-call size protocols need. Returns false (and writes nothing but, when
// cch > 0, an empty text) when it does not fit.
bool CopyToBuffer(std::u16string_view text, WCHAR* buffer, size_t cch);

}  // namespace qz
