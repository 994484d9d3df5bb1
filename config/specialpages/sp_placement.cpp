// Page lists, and the inserts and exception ranges the insert and exception
// dialogs add or edit: placed in job order, exceptions of one paper merged,
// newer ranges winning over older ones of other paper, within the limits
// the summary has room for.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "config/specialpages/sp_list.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// Numbers of a page list stop growing here: far above what the summary
// holds, so the callers refuse them, and far below the open last page.
constexpr LONG kPageNumberCap = 100000000;
// What the summary's 16-bit fields hold.
constexpr long long kMaxStored = 0xFFFF;

bool Fits(long long v) {
    return v >= 0 && v <= kMaxStored;
}

// Leaves `pos` on the first character after the digits, also once the value has stopped at the
// cap, so the rest of a long number is not taken for another one. Without a digit at `pos` it
// answers 0 and does not move; ParseWord calls it where a digit stands.
LONG ReadNumber(std::string_view word, size_t& pos) {
    long long value = 0;
    while (pos < word.size() && word[pos] >= '0' && word[pos] <= '9') {
        // The cap is applied at each digit, so value * 10 + 9 is at most 1000000009 and cannot
        // overflow, however many digits follow.
        value = std::min<long long>(value * 10 + (word[pos] - '0'), kPageNumberCap);
        ++pos;
    }
    return static_cast<LONG>(value);
}

// Takes a word of digits and hyphens apart from left to right, one range per turn. A hyphen right
// after a finished range starts the next one with an open first page: "1-3-5" gives 1 to 3, then
// open to 5. ParsePageList has already refused other characters, so each turn moves `pos` on and
// the loop ends.
bool ParseWord(std::string_view word, std::vector<SPPageRange>& out) {
    size_t pos = 0;
    while (pos < word.size()) {
        if (out.size() >= kSPMaxPageRanges) return false;
        SPPageRange range{};
        if (word[pos] == '-') {
            range.first = kSPOpenFirst;
            ++pos;
            range.last =
                pos < word.size() && word[pos] != '-' ? ReadNumber(word, pos) : kSPOpenLast;
        } else {
            range.first = ReadNumber(word, pos);
            range.last = range.first;
            if (pos < word.size() && word[pos] == '-') {
                ++pos;
                range.last =
                    pos < word.size() && word[pos] != '-' ? ReadNumber(word, pos) : kSPOpenLast;
            }
        }
        out.push_back(range);
    }
    return true;
}

// A setting that cannot be read counts as empty, so for the callers it is neither "On" nor
// "Before".
std::string Read(IDataMgr* data, const char* feature) {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) value.clear();
    return value;
}

LONG ReadInt(IDataMgr* data, const char* feature) {
    LONG value = 0;
    if (FAILED(data->GetOptionInt(feature, &value))) value = 0;
    return value;
}

bool IsOn(IDataMgr* data, const char* feature) {
    return Read(data, feature) == "On";
}

// The first "*MaxValue:" of the page-list feature as a decimal number.
LONG MaxPage(IDataMgr* data, const char* feature) {
    std::vector<std::string> values;
    if (FAILED(data->GetFeatureAttributeValues(feature, "*MaxValue:", values)) || values.empty())
        return 0;
    // Text without a leading number gives 0, like a missing attribute; an open end then closes at
    // page 0 and "5-" names no page. The clamp keeps the sign of values beyond 32 bits, which
    // matters because callers refuse a negative maximum.
    const long long v = std::strtoll(values.front().c_str(), nullptr, 10);
    return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

SPPaper ReadPaper(IDataMgr* data) {
    return SPPaper{Read(data, "SPPaperSize"),           Read(data, "SPPaperColor"),
                   Read(data, "SPPaperType"),           Read(data, "Units"),
                   ReadInt(data, "SPCustomPageLength"), ReadInt(data, "SPCustomPageWidth")};
}

bool PaperFits(const SPPaper& paper) {
    return Fits(paper.customLength) && Fits(paper.customWidth);
}

// What every add and edit does first: the printing options of the covers
// go back to their defaults.
void PrepareCoverPrinting(IDataMgr* data) {
    // A feature without a readable default keeps its option. The adds call this before they check
    // their input, so the reset also stands when the add is then refused.
    for (const char* feature : {"CoverPrintingOptions", "BackCoverPrintingOptions"}) {
        std::vector<std::string> defaults;
        if (SUCCEEDED(data->GetFeatureAttributeValues(feature, "DefaultOption", defaults)) &&
            !defaults.empty())
            data->SetOption(feature, defaults.front());
    }
}

// Open ends closed: the first page 1, the last page the maximum.
SPPageRange Closed(SPPageRange r, LONG maxPage) {
    // With a maximum of 12, "-" becomes 1 to 12 and "10-" becomes 10 to 12. Typed numbers stay as
    // they are, so "15-" becomes 15 to 12, a range that names no page.
    if (r.first == kSPOpenFirst) r.first = 1;
    if (r.last == kSPOpenLast) r.last = maxPage;
    return r;
}

}  // namespace

// Ranges are collected in `out` and appended to `ranges` once the whole text has passed; on false
// `ranges` is untouched. The text splits at commas, then at blanks, so "2 5" is two pages, and
// empty parts such as those of " ,, " succeed without giving a range.
bool ParsePageList(std::string_view text, std::vector<SPPageRange>& ranges) {
    if (text.size() > kSPMaxPageListText) return false;
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '-' && c != ' ' && c != ',') return false;
    std::vector<SPPageRange> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        // Blanks around a hyphen go, then the token splits at blanks.
        std::string token;
        for (size_t i = start; i < comma; ++i) {
            const char c = text[i];
            if (c == ' ' && !token.empty() && token.back() == '-') continue;
            if (c == '-')
                while (!token.empty() && token.back() == ' ') token.pop_back();
            token += c;
        }
        size_t pos = 0;
        while (pos < token.size()) {
            size_t end = token.find(' ', pos);
            if (end == std::string::npos) end = token.size();
            if (end > pos && !ParseWord(std::string_view(token).substr(pos, end - pos), out))
                return false;
            pos = end + 1;
        }
        start = comma + 1;
    }
    ranges.insert(ranges.end(), out.begin(), out.end());
    return true;
}

// Puts the sheet before the first element that belongs behind `page`. The comparisons are strict,
// so a sheet for page 5 goes behind the exception 5-8 and behind the sheets already there for page
// 5. The front cover and "Before" sheets do not match and so stay ahead.
void CSP_ListViewDisplayInfo::AddInsertAfter(LONG quantity, LONG page, const SPPaper& paper,
                                             const std::string& tray8) {
    auto at = std::find_if(elements_.begin(), elements_.end(), [&](const auto& e) {
        return (e->GetKind() == kSPInsert && e->GetInsertOption() == "After" &&
                e->GetPage() > page) ||
               (e->GetKind() == kSPException && e->GetFirstPage() > page) ||
               e->GetKind() == kSPBackCover;
    });
    elements_.insert(at,
                     std::make_unique<CSP_InsertElement>("After", paper, tray8, quantity, page));
}

// These sheets carry page 0 and go to the head of the list, behind the "Before" sheets that
// already lead it. Where a front cover comes first nothing is added, yet the callers still answer
// kSPDone.
void CSP_ListViewDisplayInfo::AddInsertBefore(LONG quantity, const SPPaper& paper,
                                              const std::string& tray8) {
    auto fresh = std::make_unique<CSP_InsertElement>("Before", paper, tray8, quantity, 0);
    if (elements_.empty()) {
        elements_.push_back(std::move(fresh));
        return;
    }
    const CSPElement& first = *elements_.front();
    if (first.GetKind() == kSPFrontCover) return;
    auto at = elements_.begin();
    if (first.GetKind() == kSPInsert)
        while (at != elements_.end() && (*at)->GetKind() == kSPInsert &&
               (*at)->GetInsertOption() == "Before")
            ++at;
    elements_.insert(at, std::move(fresh));
}

// Calls Snapshot after the last check has passed, so a refusal leaves the list and the undo backup
// untouched; EditInserts relies on this when it restores the list alone.
LONG CSP_ListViewDisplayInfo::AddInsertsFromSettings(IDataMgr* data) {
    const LONG quantity = ReadInt(data, "InsertQuantity");
    const SPPaper paper = ReadPaper(data);
    const std::string tray8 = Read(data, "SPTray8Inserter");
    if (!Fits(quantity) || !PaperFits(paper)) return kSPBadInput;
    if (Read(data, "InsertOptions") == "Before") {
        if (CountInserts() >= kSPMaxInserts) return kSPTooMany;
        Snapshot();
        AddInsertBefore(quantity, paper, tray8);
        modified_ = true;
        return kSPDone;
    }
    std::vector<SPPageRange> ranges;
    if (!ParsePageList(Read(data, "InsertPages"), ranges)) return kSPBadInput;
    const LONG maxPage = MaxPage(data, "InsertPages");
    if (maxPage < 0) return kSPTooMany;
    // Summed in 64 bits and compared before any sheet is built, so "1-4294967297", which parses as
    // 1 to 100000000, is refused by its count and not by a very long loop.
    long long count = static_cast<long long>(CountInserts());
    for (SPPageRange& r : ranges) {
        r = Closed(r, maxPage);
        // A range that ends before it starts names no page.
        count += std::max<long long>(0, static_cast<long long>(r.last) - r.first + 1);
    }
    if (count > static_cast<long long>(kSPMaxInserts)) return kSPTooMany;
    for (const SPPageRange& r : ranges)
        if (r.last >= r.first && (!Fits(r.first) || !Fits(r.last))) return kSPBadInput;
    Snapshot();
    int beforeCount = 0;
    for (const SPPageRange& r : ranges) {
        // Page 0 stands for a sheet before the first page: "0-2" gives one such sheet and the
        // sheets after pages 1 and 2, the three that were counted above.
        LONG first = r.first;
        if (first == 0 && r.last >= 0) {
            ++beforeCount;
            first = 1;
        }
        for (LONG page = first; page <= r.last; ++page)
            AddInsertAfter(quantity, page, paper, tray8);
    }
    for (int i = 0; i < beforeCount; ++i) AddInsertBefore(quantity, paper, tray8);
    modified_ = true;
    return kSPDone;
}

LONG CSP_ListViewDisplayInfo::AddInserts(IDataMgr* data) {
    if (data == nullptr) return kSPBadInput;
    PrepareCoverPrinting(data);
    return AddInsertsFromSettings(data);
}

// Compares the first page of a single range, so for a sheet at page 5 "5-9" counts as unchanged
// and "5, 5" as changed. Unreadable text counts as changed too, which leads EditInserts to
// AddInsertsFromSettings and its kSPBadInput.
bool CSP_ListViewDisplayInfo::InsertPageChanged(IDataMgr* data, const CSPElement* element) {
    if (data == nullptr || element == nullptr) return true;
    std::vector<SPPageRange> ranges;
    if (!ParsePageList(Read(data, "InsertPages"), ranges)) return true;
    return !(ranges.size() == 1 && ranges.front().first == element->GetPage());
}

// One selected sheet whose page changed is removed and added anew, possibly as several sheets.
// Otherwise the selected sheets keep their places and take the new values.
LONG CSP_ListViewDisplayInfo::EditInserts(IDataMgr* data) {
    LONG count = 0;
    if (data == nullptr || GetSelectionKind(count) != kSPInsert) return kSPWrongSelection;
    PrepareCoverPrinting(data);
    auto selected = std::find_if(elements_.begin(), elements_.end(),
                                 [](const auto& e) { return e->IsSelected(); });
    if (count == 1 && InsertPageChanged(data, selected->get())) {
        // The copy serves both outcomes. On a refusal it becomes the list again; on success it
        // becomes the undo backup, because the Snapshot inside the add saw the list without the
        // erased sheet. Pointers to the old elements do not survive either way of using it after a
        // refusal, as the list then holds the clones.
        SPElementList kept = CloneList(elements_);
        elements_.erase(selected);
        const LONG answer = AddInsertsFromSettings(data);
        if (answer != kSPDone) {
            elements_ = std::move(kept);
            return answer;
        }
        backup_ = std::move(kept);
        modified_ = true;
        return kSPDone;
    }
    const LONG quantity = ReadInt(data, "InsertQuantity");
    const SPPaper paper = ReadPaper(data);
    if (!Fits(quantity) || !PaperFits(paper)) return kSPBadInput;
    const std::string tray8 = Read(data, "SPTray8Inserter");
    const bool keepSize = IsOn(data, "SPPaperSizeNoChange");
    const bool keepColor = IsOn(data, "SPPaperColorNoChange");
    const bool keepType = IsOn(data, "SPPaperTypeNoChange");
    Snapshot();
    for (auto& e : elements_) {
        if (!e->IsSelected()) continue;
        if (!keepSize) e->SetPaperSize(paper.size);
        if (!keepColor) e->SetPaperColor(paper.color);
        if (!keepType) e->SetPaperType(paper.type);
        e->SetQuantity(quantity);
        e->SetTray8Inserter(tray8);
        e->SetCustomLength(paper.customLength);
        e->SetCustomWidth(paper.customWidth);
    }
    modified_ = true;
    return kSPDone;
}

// Joins exceptions of one paper into as few ranges as possible, in page order. A group that holds
// another kind of element or a second paper comes back as it was, unsorted.
void MergeSameExceptions(IDataMgr* data, SPElementList& group) {
    if (group.empty()) return;
    const std::u16string paper = group.front()->GetPaperDescription(data);
    for (const auto& e : group)
        if (e->GetKind() != kSPException || e->GetPaperDescription(data) != paper) return;
    // Sorted, a range needs comparing with its predecessor alone. The sort is stable, so of two
    // ranges with the same first page the one earlier in the group survives and keeps its other
    // properties.
    group.sort([](const auto& a, const auto& b) { return a->GetFirstPage() < b->GetFirstPage(); });
    auto prev = group.begin();
    for (auto cur = std::next(prev); cur != group.end();) {
        // Adjacent ranges join as well: 1-3 and 4-6 give 1-6 because 4 <= 3 + 1, while 1-3 and 5-6
        // stay apart.
        const long long prevLast = (*prev)->GetLastPage();
        if ((*cur)->GetLastPage() <= prevLast) {
            cur = group.erase(cur);
        } else if ((*cur)->GetFirstPage() <= prevLast + 1) {
            (*prev)->SetLastPage((*cur)->GetLastPage());
            cur = group.erase(cur);
        } else {
            prev = cur++;
        }
    }
}

// Cuts the ranges of `other` where those of `same` cover them and moves what is left into `same`,
// so `other` ends empty. `n` never goes back: both lists must be in page order, and the ranges of
// `same` must not overlap, as MergeSameExceptions leaves them.
void OverrideExceptions(SPElementList& other, SPElementList& same) {
    auto n = same.begin();
    while (!other.empty()) {
        auto p = other.begin();
        CSPElement& P = **p;
        for (;;) {
            if (n == same.end()) {
                same.splice(same.end(), other, p);
                break;
            }
            const CSPElement& N = **n;
            const LONG a = P.GetFirstPage(), b = P.GetLastPage();
            const LONG c = N.GetFirstPage(), d = N.GetLastPage();
            // P is covered and goes; `n` stays, because the next P can meet the same N.
            if (c <= a && d >= b) {
                other.erase(p);
                break;
            }
            if (c > a && d < b) {
                // N inside P: the part before N stays, the part after goes on.
                auto tail = P.Clone();
                // For P 1-5 and N 3-3 the clone becomes 4-5 and P 1-2. The clone is taken while P
                // still has its old last page, and it returns to `other` because later ranges of
                // `same` can cut it again.
                tail->SetFirstPage(d + 1);
                P.SetLastPage(c - 1);
                same.splice(n, other, p);
                other.push_front(std::move(tail));
                p = other.begin();
                ++n;
                break;
            }
            if (a < c && c <= b && b <= d) {
                P.SetLastPage(c - 1);
                same.splice(n, other, p);
                break;
            }
            if (b < c) {
                same.splice(n, other, p);
                break;
            }
            // N covers the start of P: 3-5 against 1-4 leaves 5-5, which must still be tried
            // against the next N before it is placed.
            if (c <= a && a <= d && d < b) {
                P.SetFirstPage(d + 1);
                ++n;
                continue;
            }
            ++n;  // N wholly before P
        }
    }
}

// Expects `group` in page order, since `at` goes on from one exception to the next without
// starting over, and a `list` from which the exceptions have been taken out.
void MergeExceptionsIntoList(SPElementList& list, SPElementList& group) {
    if (list.empty()) {
        list = std::move(group);
        group.clear();
        return;
    }
    auto at = list.begin();
    while (!group.empty()) {
        auto x = group.begin();
        const LONG first = (*x)->GetFirstPage();
        for (; at != list.end(); ++at) {
            const CSPElement& e = **at;
            if (e.GetKind() == kSPFrontCover) continue;
            if (e.GetKind() == kSPBackCover) break;
            // With `>=` the exception 5-8 goes ahead of the sheet for page 5, the same order that
            // AddInsertAfter makes.
            if (e.GetKind() == kSPInsert && e.GetPage() >= first) break;
        }
        list.splice(at, group, x);
    }
}

LONG CSP_ListViewDisplayInfo::AddExceptions(IDataMgr* data) {
    if (data == nullptr) return kSPBadInput;
    PrepareCoverPrinting(data);
    const SPPaper paper = ReadPaper(data);
    if (!PaperFits(paper)) return kSPBadInput;
    std::vector<SPPageRange> ranges;
    if (!ParsePageList(Read(data, "ExceptionPages"), ranges)) return kSPBadInput;
    const LONG maxPage = MaxPage(data, "ExceptionPages");
    if (maxPage < 0) return kSPTooMany;
    for (SPPageRange& r : ranges) {
        r = Closed(r, maxPage);
        if (r.last >= r.first && (!Fits(r.first) || !Fits(r.last))) return kSPBadInput;
    }
    const CSP_ExceptionElement templ(paper, Read(data, "ExceptionDuplex"), 0, 0);
    const std::u16string description = templ.GetPaperDescription(data);

    // Whether the limit holds is known only after merging and splitting, when the list is already
    // taken apart. The earlier backup is therefore set aside, and a refusal puts back the list
    // from the snapshot and the backup from here.
    SPElementList oldBackup = std::move(backup_);
    backup_.clear();
    Snapshot();
    SPElementList same;
    SPElementList other;
    for (auto it = elements_.begin(); it != elements_.end();) {
        auto next = std::next(it);
        if ((*it)->GetKind() == kSPException) {
            SPElementList& to = (*it)->GetPaperDescription(data) == description ? same : other;
            to.splice(to.end(), elements_, it);
        }
        it = next;
    }
    for (const SPPageRange& r : ranges) {
        // A range that ends before it starts names no page.
        if (r.last < r.first) continue;
        auto e = templ.Clone();
        e->SetFirstPage(r.first);
        e->SetLastPage(r.last);
        same.push_back(std::move(e));
    }
    MergeSameExceptions(data, same);
    OverrideExceptions(other, same);
    // Counts the exceptions of every paper, since OverrideExceptions has moved the remains of
    // `other` into `same`.
    if (same.size() > kSPMaxExceptions) {
        elements_ = std::move(backup_);
        backup_ = std::move(oldBackup);
        return kSPTooManyExceptions;
    }
    MergeExceptionsIntoList(elements_, same);
    modified_ = true;
    return kSPDone;
}

LONG CSP_ListViewDisplayInfo::EditExceptions(IDataMgr* data) {
    LONG count = 0;
    if (data == nullptr || GetSelectionKind(count) != kSPException) return kSPWrongSelection;
    // A refused edit leaves the list and the undo backup as they were.
    if (count == 1) {
        // Copied before Snapshot replaces it: a refusal inside AddExceptions restores at best the
        // backup it found, which is the one made on the next line.
        SPElementList oldBackup = CloneList(backup_);
        Snapshot();
        SPElementList kept = CloneList(elements_);
        elements_.erase(std::find_if(elements_.begin(), elements_.end(),
                                     [](const auto& e) { return e->IsSelected(); }));
        const LONG answer = AddExceptions(data);
        if (answer != kSPDone) {
            elements_ = std::move(kept);
            backup_ = std::move(oldBackup);
            return answer;
        }
        backup_ = std::move(kept);
        modified_ = true;
        return kSPDone;
    }
    PrepareCoverPrinting(data);
    const SPPaper paper = ReadPaper(data);
    if (!PaperFits(paper)) return kSPBadInput;
    const std::string duplex = Read(data, "ExceptionDuplex");
    const bool keepSize = IsOn(data, "SPPaperSizeNoChange");
    const bool keepColor = IsOn(data, "SPPaperColorNoChange");
    const bool keepType = IsOn(data, "SPPaperTypeNoChange");
    const bool keepDuplex = IsOn(data, "ExceptionDuplexNoChange");
    SPElementList oldBackup = std::move(backup_);
    Snapshot();
    SPElementList edited;
    SPElementList rest;
    for (auto it = elements_.begin(); it != elements_.end();) {
        auto next = std::next(it);
        if ((*it)->GetKind() == kSPException) {
            SPElementList& to = (*it)->IsSelected() ? edited : rest;
            to.splice(to.end(), elements_, it);
        }
        it = next;
    }
    for (auto& e : edited) {
        if (!keepSize) e->SetPaperSize(paper.size);
        if (!keepColor) e->SetPaperColor(paper.color);
        if (!keepType) e->SetPaperType(paper.type);
        if (!keepDuplex) e->SetDuplexOption(duplex);
        e->SetCustomLength(paper.customLength);
        e->SetCustomWidth(paper.customWidth);
    }
    // Takes the edited exceptions one at a time, together with the others that now have the same
    // paper, and lets them win over the rest. With 1-3 in A4, and 4-6 and 7-9 edited to A4, the
    // first turn makes 1-6 and the second 1-9. The result becomes `rest` for the next turn, so
    // where edited ranges overlap the later one wins.
    while (!edited.empty()) {
        SPElementList group;
        group.splice(group.end(), edited, edited.begin());
        const std::u16string description = group.front()->GetPaperDescription(data);
        for (auto it = rest.begin(); it != rest.end();) {
            auto next = std::next(it);
            if ((*it)->GetPaperDescription(data) == description)
                group.splice(group.end(), rest, it);
            it = next;
        }
        MergeSameExceptions(data, group);
        OverrideExceptions(rest, group);
        rest = std::move(group);
    }
    // Ranges split around others can outgrow the limit: nothing changes then.
    if (rest.size() > kSPMaxExceptions) {
        elements_ = std::move(backup_);
        backup_ = std::move(oldBackup);
        return kSPTooManyExceptions;
    }
    MergeExceptionsIntoList(elements_, rest);
    modified_ = true;
    return kSPDone;
}

}  // namespace Qzpf
