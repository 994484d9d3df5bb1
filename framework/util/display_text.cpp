/*
 * Turns raw display strings into text fit to show and answers simple questions about them. The
 * functions share no state and do not call one another, apart from the local ASCII folding behind
 * the comparison. Those that return a string build their own copy, so the caller's view need not
 * outlive the call.
 */
#include "framework/util/display_text.h"

#include <vector>

#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

constexpr char16_t kSeparator = u'\r';

// The arithmetic runs in int, hence the cast back; a character outside 'A' to 'Z' comes back as it
// is.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

// Works in two passes, so marks that a removed group kept apart meet in the second: "&(&P)&"
// becomes "&&", then "&".
std::u16string RemoveMnemonics(std::u16string_view text) {
    std::u16string withoutGroups;
    withoutGroups.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the look-ahead, so "(&)" is too short for a group and only
        // loses its mark, giving "()".
        if (text[i] == u'(' && i + 3 < text.size() && text[i + 1] == u'&' && text[i + 3] == u')') {
            // Lands on the closing bracket; the loop's own step then passes it.
            i += 3;
            continue;
        }
        withoutGroups.push_back(text[i]);
    }
    std::u16string result;
    result.reserve(withoutGroups.size());
    for (size_t i = 0; i < withoutGroups.size(); ++i) {
        if (withoutGroups[i] != u'&') {
            result.push_back(withoutGroups[i]);
        } else if (i + 1 < withoutGroups.size() && withoutGroups[i + 1] == u'&') {
            result.push_back(u'&');
            // Skips the partner, so that "&&&" gives one '&' and its third mark is dropped as a
            // single one.
            ++i;
        }
    }
    return result;
}

std::u16string RemoveLineFeeds(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (const char16_t c : text)
        if (c != u'\n') result.push_back(c);
    return result;
}

std::u16string CutTextAtPlaceholder(std::u16string_view text) {
    if (const size_t at = text.find(u"%s"); at != std::u16string_view::npos)
        text = text.substr(0, at);
    if (const size_t at = text.find(u'\n'); at != std::u16string_view::npos)
        text = text.substr(0, at);
    // Must come after the other cuts, so that only a blank in the kept head counts: "a b c%s d"
    // becomes "a b c", then "a b ".
    if (const size_t at = text.rfind(u' '); at != std::u16string_view::npos)
        text = text.substr(0, at + 1);
    return std::u16string(text);
}

std::u16string SelectTextVariant(std::u16string_view text, std::string_view key) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(kSeparator, start);
        if (at == std::u16string_view::npos) {
            // Runs even for an empty text, so parts[0] exists on this path too.
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
        // Without this stop an empty last part would be added, and "Default\rde\r" would give "de"
        // an empty text instead of falling back to the default.
        if (start == text.size()) break;  // a trailing separator ends the scan
    }

    // parts[0] is the default; then key and text alternate. A key without text is dropped.
    const std::u16string_view* lastEmptyKeyText = nullptr;
    for (size_t i = 1; i + 1 < parts.size(); i += 2) {
        // Tested before the empty-key note below, so an empty `key` takes the first variant with
        // an empty key, not the last.
        if (WideToUtf8(parts[i]) == key) return std::u16string(parts[i + 1]);
        if (parts[i].empty()) lastEmptyKeyText = &parts[i + 1];
    }
    if (lastEmptyKeyText != nullptr) return std::u16string(*lastEmptyKeyText);
    return std::u16string(parts[0]);
}

bool IsBlankText(std::u16string_view text) {
    for (const char16_t c : text)
        if (c != u' ' && c != u'\u3000') return false;
    return true;
}

int CompareNoCaseAscii(std::u16string_view a, std::u16string_view b) {
    // Unequal lengths end here, which keeps the shared index below within both texts.
    if (a.size() != b.size()) return 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return 1;
    return 0;
}

}  // namespace Qzpf
