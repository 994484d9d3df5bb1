/*
 * Finds positions in constraint expression text by counting parentheses and cuts out or converts
 * the pieces, with npos as the shared not-found result, which Slice reads as the end of the text
 * for `to` and as an empty piece for `from`.
 */
#include "framework/constraints/cst_expr_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Qzpf::cstexpr {

size_t MatchingClose(std::string_view text, size_t open) {
    long depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            if (--depth <= 0) return i;
        }
    }
    return npos;
}

bool StripEnclosing(std::string& text) {
    if (text.empty() || text.front() != '(') return false;
    // In "(a)(b)" the first '(' closes at index 2, not 6, so nothing is removed.
    if (MatchingClose(text, 0) != text.size() - 1) return false;
    text = text.substr(1, text.size() - 2);
    return true;
}

size_t FindAtTopLevel(std::string_view text, std::string_view chars, size_t from, size_t end) {
    long open = 0;
    if (end > text.size()) end = text.size();
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        // The test comes before the count, so a '(' listed in `chars` can itself be found.
        // Counting starts at 0 even for a later `from`, to know the depth there.
        if (i >= from && open <= 0 && chars.find(c) != npos) return i;
        if (c == '(')
            ++open;
        else if (c == ')')
            --open;
    }
    return npos;
}

double ReadDouble(std::string_view text) {
    const std::string copy(text);
    return std::atof(copy.c_str());
}

long ReadLong(std::string_view text) {
    const std::string copy(text);
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    // "3000000000" fits a long long and comes back as 2147483647.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<long>(value);
}

std::string_view Slice(std::string_view text, size_t from, size_t to) {
    if (from > text.size()) return {};
    if (to > text.size()) to = text.size();
    if (to <= from) return {};
    return text.substr(from, to - from);
}

}  // namespace Qzpf::cstexpr
