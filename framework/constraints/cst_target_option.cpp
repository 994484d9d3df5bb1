/*
 * Turns an option name, a keyword or a LIST(...) of them into a set of options, and tests one
 * option against it. CollectOptions resolves keywords through the view, so its result can change
 * with the settings. MatchesName skips that work for plain names: IsFixed decides once whether the
 * items alone settle the answer, and AnyItem then compares them in place. Both ways must split the
 * text alike, or a node would match options that are not in its own set. The stored-option variant
 * replaces the option asked by the stored one and then matches in the same manner.
 */
#include <algorithm>
#include <string_view>
#include <typeinfo>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_names.h"
#include "framework/constraints/cst_targets.h"

namespace Qzpf {
namespace {

constexpr char kOptionFactoryDefault[] = "*FactoryDefault:";
// Option selector of the user-defined and custom paper sizes.
constexpr DWORD kUserPaperSizes = 28;

// Keeps the order in which options were first seen; duplicates are dropped by a linear search.
void AddOnce(CstOptionSet& set, const std::string& option) {
    if (std::find(set.begin(), set.end(), option) == set.end()) set.push_back(option);
}

}  // namespace

bool CTarget_Option::CollectOptions(CstOptionSet& set) {
    const size_t list = text_.find("LIST");
    if (list == std::string::npos) {
        AddOptionName(text_, set);
    } else {
        const size_t open = text_.find('(', list);
        if (open != std::string::npos) {
            // Items end at ',' or ')'; empty ones are skipped.
            size_t start = open + 1;
            // A list without ')' keeps its last item, because the end of the text also ends an
            // item.
            while (start <= text_.size()) {
                size_t end = text_.find_first_of(",)", start);
                if (end == std::string::npos) end = text_.size();
                if (end > start) AddOptionName(text_.substr(start, end - start), set);
                start = end + 1;
            }
        }
    }
    AddSameAsPaperSize(set);
    return true;
}

void CTarget_Option::AddOptionName(const std::string& item, CstOptionSet& set) {
    std::string option;
    std::vector<std::string> values;
    if (item == "DEFAULT" || item == "DEFAULT_PAPERSIZE") {
        // DEFAULT follows the node's own feature, while DEFAULT_PAPERSIZE reads PaperSize whatever
        // that feature is.
        const std::string feature = item == "DEFAULT" ? feature_ : std::string("PaperSize");
        if (view_->GetFeatureAttributeValues(feature, kOptionFactoryDefault, values) == S_OK &&
            !values.empty())
            AddOnce(set, values.front());
    } else if (item == "CURRENT" || item == "CURRENT_PAPERSIZE" ||
               item == "CURRENT_OUTPUTPAPERSIZE") {
        const std::string feature = item == "CURRENT"             ? feature_
                                    : item == "CURRENT_PAPERSIZE" ? std::string("PaperSize")
                                                                  : std::string("OutputPaperSize");
        // A setting that cannot be read adds nothing, so CURRENT may leave the set empty.
        if (view_->GetStoredOption(feature, option) == S_OK) AddOnce(set, option);
    } else if (item == "USER_PAPERSIZE") {
        if (view_->GetOptionNames("PaperSize", values, kUserPaperSizes) == S_OK)
            for (const std::string& name : values) AddOnce(set, name);
    } else {
        AddOnce(set, item);
    }
}

// Stops at the first item the visitor accepts. The items are views into text_ and must not outlive
// a change of it.
template <class Visit>
bool CTarget_Option::AnyItem(Visit&& visit) const {
    const std::string_view text(text_);
    const size_t list = text.find("LIST");
    if (list == std::string_view::npos) return visit(text);
    const size_t open = text.find('(', list);
    if (open == std::string_view::npos) return false;
    for (size_t start = open + 1; start <= text.size();) {
        size_t end = text.find_first_of(",)", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start && visit(text.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool CTarget_Option::ItemsArePlainNames() const {
    return !AnyItem([](std::string_view item) {
        return item == "DEFAULT" || item == "DEFAULT_PAPERSIZE" || item == "CURRENT" ||
               item == "CURRENT_PAPERSIZE" || item == "CURRENT_OUTPUTPAPERSIZE" ||
               item == "USER_PAPERSIZE";
    });
}

bool CTarget_Option::IsFixed() {
    if (fixed_ == Fixed::kUnknown) {
        // Only this class's own way of collecting is known to read nothing
        // for plain names; a class that changes it collects every time.
        const bool ownCollecting =
            typeid(*this) == typeid(CTarget_Option) || typeid(*this) == typeid(CTarget_PreOption);
        // OutputPaperSize is excluded because AddSameAsPaperSize makes its set depend on the
        // current paper.
        fixed_ = ownCollecting && feature_ != "OutputPaperSize" && ItemsArePlainNames()
                     ? Fixed::kYes
                     : Fixed::kNo;
    }
    return fixed_ == Fixed::kYes;
}

bool CTarget_Option::Matches(const std::string& option) {
    return MatchesName(option);
}

bool CTarget_Option::MatchesName(std::string_view option) {
    if (IsFixed()) {
        // The set is the list's items.
        const bool found =
            AnyItem([option](std::string_view item) { return SameName(item, option); });
        return found != negated_;
    }
    CstOptionSet set;
    CollectOptions(set);
    const bool found = std::find(set.begin(), set.end(), option) != set.end();
    return found != negated_;
}

bool CTarget_PreOption::Matches(const std::string&) {
    std::string stored;
    // Returns before the negation is looked at, so "!None" fails as well when no option is stored.
    if (view_->GetStoredOption(feature_, stored) != S_OK) return false;
    return CTarget_Option::Matches(stored);
}

}  // namespace Qzpf
