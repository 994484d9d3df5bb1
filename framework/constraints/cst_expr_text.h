// Text helpers of the constraint expression nodes: parentheses matched the
// way the rules count them, separators at the top level, and the C library's
// lenient number reading over a bounded text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Qzpf::cstexpr {

inline constexpr size_t npos = std::string_view::npos;

// The ')' that closes the '(' at `open`, or npos.
size_t MatchingClose(std::string_view text, size_t open);
// Removes one pair of parentheses around the whole text: the text starts with
// '(' and its matching ')' is the last character. True when removed.
bool StripEnclosing(std::string& text);
// The first of `chars` at or after `from` and before `end` that stands at the
// top level: at least as many ')' as '(' passed since the start of the text.
size_t FindAtTopLevel(std::string_view text, std::string_view chars, size_t from, size_t end);
// atof of the text (a bounded copy: never reads past the view).
double ReadDouble(std::string_view text);
// The C library's reading of a leading decimal integer (blanks, sign,
// digits), clamped to 32 bits; 0 when there is none.
long ReadLong(std::string_view text);
// The text between `from` and `to` (exclusive); empty when out of order or
// out of range.
std::string_view Slice(std::string_view text, size_t from, size_t to);

}  // namespace Qzpf::cstexpr
