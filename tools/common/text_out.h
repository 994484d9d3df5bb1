// How the tools show texts that come from outside (settings, device answers,
// file contents): readable listings never carry a raw control byte, JSON is
// always valid, and secrets are never shown.
#pragma once

#include <string>
#include <string_view>

namespace qztools {

// The length of the valid UTF-8 sequence at `at` (no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when the bytes there are not one.
size_t Utf8SequenceAt(std::string_view text, size_t at);

// `text` with every control character (below 0x20, and 0x7F) and every byte
// that is not part of valid UTF-8 written as an escape: \r, \n, \t, else \xHH.
// A backslash stays as it is (Windows paths read as they are).
std::string Printable(std::string_view text);

// True when Printable would change nothing.
bool IsPrintable(std::string_view text);

// `text` as a JSON string, quotes included: valid UTF-8 kept, control
// characters escaped, and each byte that is not valid UTF-8 read as the
// Latin-1 character of that value (\u00HH).
std::string JsonString(std::string_view text);

// A text of several lines (a message box's) on one line: each line end with
// the blanks around it becomes one space.
std::string OneLine(std::string_view text);

// A display name as a list shows it: without the mnemonic marks of a page
// ("&Bold" and "Bold (&B)" are "Bold", "&&" is "&") and the format marks a
// page fills in ("Head and Tail %s" is "Head and Tail", "%%" is "%"), the
// brackets and spaces they leave closed up.
std::string CleanDisplayName(std::string_view name);

// What a listing shows for a secret: that it is set, never what it is.
std::string MaskedSecret(std::string_view value);

}  // namespace qztools
