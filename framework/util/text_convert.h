// Conversions between narrow texts in a code page (UTF-8, the ANSI page, ...)
// and UTF-16, plus byte-length limits and ASCII upper case.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Converts a NUL-terminated text into a new wide buffer (free it with delete[]).
// Returns the units written including the NUL, or 0 with `*out` null on failure.
int MultiByteToNewWide(const char* text, WCHAR** out, UINT codePage);
// Conversions into string objects; empty on failure.
std::u16string MultiByteToWideString(std::string_view text, UINT codePage);
std::string WideToMultiByteString(std::u16string_view text, UINT codePage);
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view text);
// Removes characters from the end of `text` until it takes at most `maxBytes`
// bytes in `codePage` (without a NUL). A surrogate pair goes as one character.
// True when something was removed.
bool TruncateToAnsiLength(std::u16string& text, UINT codePage, size_t maxBytes);
// 'a'-'z' to 'A'-'Z'; every other byte unchanged.
std::string UpperCaseAscii(std::string_view text);

}  // namespace Qzpf
