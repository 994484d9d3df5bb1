// Texts of the resource-string module, and resource texts used as formats:
// a format from a resource module is outside input, so it is filled only when
// it holds exactly the one conversion its caller expects.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

// A string of the resource module (at most 255 characters), or empty.
std::u16string LoadResourceText(HMODULE module, UINT id);

// True when `format`'s only conversion is one "%<conversion>" ("%%" allowed).
bool HasSingleConversion(std::u16string_view format, char16_t conversion);
// `format` with its one "%<conversion>" replaced by `value` and each "%%" by
// "%"; false (out untouched) when HasSingleConversion fails.
bool FillSingleConversion(std::u16string_view format, char16_t conversion,
                          std::u16string_view value, std::u16string* out);
