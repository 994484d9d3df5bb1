/*
 * Turns a typed list of page numbers into twenty integer settings and back. Storing runs the parse
 * first and touches the settings only when it succeeds; reading joins what the settings hold.
 * CDspInfo_SeparatorLocations keeps the text between these two paths, so an edit reaches the
 * settings when WriteValue is called. A parse code is handed back to the caller, which can pass it
 * to ShowSeparatorParseError.
 */
#include "config/finishing/separator_locations.h"

#include <algorithm>
#include <cstdio>

#include "config/ui/controls/ctrl_base.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsSkipped(char16_t c) {
    return c == u' ' || c == u',';
}

}  // namespace

int ParseSeparatorLocations(std::u16string_view text, std::vector<int>& pages) {
    pages.clear();
    if (text.empty()) return kSeparatorParseOk;
    bool onlyCommas = true;
    // All characters are checked before a number is read, so "1;5" is a bad character and not out
    // of range. The digit arithmetic below relies on this.
    for (char16_t c : text) {
        if (!IsDigit(c) && c != u',') return kSeparatorParseBadCharacter;
        if (c != u',') onlyCommas = false;
    }
    if (onlyCommas) return kSeparatorParseOnlyCommas;
    size_t at = 0;
    // Counted apart from pages, which stops growing at 21 entries.
    size_t count = 0;
    while (at < text.size() && IsSkipped(text[at])) ++at;
    while (at < text.size()) {
        // The number up to the next comma; digits past the largest page only
        // keep it out of range (the value never grows beyond it).
        int value = 0;
        while (at < text.size() && text[at] != u',') {
            // A value of at most 9999 takes one more digit, so it ends at 99999 or less and can't
            // overflow: "4294967301" stops at 42949.
            if (value <= kSeparatorLastPage) value = value * 10 + (text[at] - u'0');
            ++at;
        }
        // Returns at once, so a bad page wins over too many pages.
        if (value < kSeparatorFirstPage || value > kSeparatorLastPage)
            return kSeparatorParseOutOfRange;
        // More than twenty is an error once the whole text is read; the list
        // keeps only what that error needs.
        if (++count <= kSeparatorLocationCount + 1) pages.push_back(value);
        while (at < text.size() && IsSkipped(text[at])) ++at;
    }
    return count > kSeparatorLocationCount ? kSeparatorParseTooMany : kSeparatorParseOk;
}

std::string SeparatorLocationFeature(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "SeparatorLocation%02d", index + 1);
    return name;
}

std::u16string SeparatorLocationsText(IDataMgr* data) {
    std::u16string text;
    for (int i = 0; i < kSeparatorLocationCount; ++i) {
        LONG value = 0;
        // A 0 is skipped and does not end the loop, so stored values 0, 6, 0, 9 read as "6,9".
        if (FAILED(data->GetOptionInt(SeparatorLocationFeature(i), &value)) || value == 0) continue;
        if (!text.empty()) text += u',';
        for (char c : std::to_string(value)) text += static_cast<char16_t>(c);
    }
    return text;
}

int StoreSeparatorLocations(IDataMgr* data, std::u16string_view text, bool* written) {
    // Set before the parse, so that a parse error also leaves a defined answer.
    if (written) *written = false;
    std::vector<int> pages;
    const int code = ParseSeparatorLocations(text, pages);
    if (code != kSeparatorParseOk) return code;
    std::sort(pages.begin(), pages.end());
    bool all = true;
    for (int i = 0; i < kSeparatorLocationCount; ++i) {
        // An accepted list has at most twenty pages, so none is dropped. The zeros clear pages
        // left from a longer list.
        const LONG value = i < static_cast<int>(pages.size()) ? pages[static_cast<size_t>(i)] : 0;
        // A failed write does not stop the loop; the remaining locations are still written.
        if (FAILED(data->SetOptionInt(SeparatorLocationFeature(i), value))) all = false;
    }
    if (written) *written = all;
    return code;
}

bool ShowSeparatorParseError(IDataMgr* data, HWND owner, int code) {
    switch (code) {
        case kSeparatorParseOnlyCommas:
        case kSeparatorParseBadCharacter:
        case kSeparatorParseOutOfRange:
            CCstMessage_68(data, StringDlls(data), owner).Show();
            return true;
        case kSeparatorParseTooMany:
            CCstMessage_70(data, StringDlls(data), owner).Show();
            return true;
        default:
            return false;
    }
}

CDspInfo_SeparatorLocations::CDspInfo_SeparatorLocations(IDataMgr* data, CEditBox* box)
    : CDspInfo_Text(data, nullptr), box_(box) {
    for (int i = 0; i < kSeparatorLocationCount; ++i)
        features_.push_back(SeparatorLocationFeature(i));
}

bool CDspInfo_SeparatorLocations::ReadValue() {
    const std::u16string stored = SeparatorLocationsText(data_);
    if (stored.empty()) text_.clear();
    // Text already held wins over a different stored list. It is replaced only when it is empty or
    // the settings hold no pages.
    if (!text_.empty()) return false;
    text_ = stored;
    return true;
}

bool CDspInfo_SeparatorLocations::WriteValue() {
    bool written = false;
    return StoreSeparatorLocations(data_, text_, &written) == kSeparatorParseOk && written;
}

}  // namespace Qzpf
