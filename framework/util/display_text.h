// Clean-up of display texts from resources and descriptions: accelerator marks,
// line feeds, message-template heads, language or model variants, blank tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Removes every "(&X)" group whole, then every other '&' except one of each "&&".
std::u16string RemoveMnemonics(std::u16string_view text);
std::u16string RemoveLineFeeds(std::u16string_view text);
// Cuts at the first "%s", then at the first line feed, then after the last blank.
std::u16string CutTextAtPlaceholder(std::u16string_view text);
// `text` is "default" or "default CR key1 CR text1 CR key2 CR text2 ...". Returns the
// text of the first variant whose key (as UTF-8) equals `key`, else that of the last
// variant with an empty key, else the default. A separator that ends the text ends
// the scan, and a key left without its text there is not a variant.
std::u16string SelectTextVariant(std::u16string_view text, std::string_view key);
// True for a text of only blanks (U+0020) and ideographic spaces (U+3000), or none.
bool IsBlankText(std::u16string_view text);
// 0 when equal with 'A'-'Z' taken as 'a'-'z' (no other folding), 1 otherwise.
int CompareNoCaseAscii(std::u16string_view a, std::u16string_view b);

}  // namespace Qzpf
