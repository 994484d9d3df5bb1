// The combination node: terms joined by '+', '-' or '*'.
#include "framework/constraints/cst_expr_text.h"
#include "framework/constraints/cst_targets.h"

namespace Qzpf {

// Takes a '!' that covers the whole text off it and keeps it in negated_, which Matches applies
// after all terms are folded.
void CTarget_Logic::ReadNegation() {
    // Only "!( ... )" negates the whole; "!A+B" negates its first term.
    if (text_.empty() || text_.front() != '!') return;
    size_t open = 1;
    while (open < text_.size() && (text_[open] == ' ' || text_[open] == '\t')) ++open;
    if (open >= text_.size() || text_[open] != '(') return;
    // In "!(A4)+(A3)" the first parenthesis closes before the end, so the '!' belongs to the first
    // term and stays in the text.
    if (cstexpr::MatchingClose(text_, open) != text_.size() - 1) return;
    negated_ = true;
    text_.erase(0, open);
    TextChanged();
}

// '+' and '-' are sought before '*', so '*' binds tighter: "A4*A3+A5" splits into "A4*A3" and
// "+A5".
void CTarget_Logic::SplitTerms() {
    terms_.clear();
    const std::string_view text(text_);
    std::string_view separators = "+-";
    size_t at = cstexpr::FindAtTopLevel(text, separators, 0, text.size());
    if (at == cstexpr::npos) {
        separators = "*";
        at = cstexpr::FindAtTopLevel(text, separators, 0, text.size());
    }
    if (at == cstexpr::npos) {
        // Nothing to split at the top level (the separators seen stand inside
        // parentheses): the whole text is one node.
        terms_.push_back(BuildCstTargetAt(feature_, text_, access_, view_, depth_ + 1, false));
        return;
    }
    size_t start = 0;
    size_t end = at;
    for (bool first = true;; first = false) {
        // A later term keeps its separator in front, from which its mode is read: "A4+A3-A5" gives
        // "A4", "+A3" and "-A5".
        const std::string_view term = cstexpr::Slice(text, start, end);
        // An empty term, or a separator with nothing after it, selects nothing.
        const bool bare = term.empty() || (!first && term.size() == 1);
        if (!bare)
            terms_.push_back(
                BuildCstTargetAt(feature_, std::string(term), access_, view_, depth_ + 1, true));
        if (end == cstexpr::npos) break;
        start = end;
        end = cstexpr::FindAtTopLevel(text, separators, end + 1, text.size());
    }
}

// Folds the terms from left to right, starting from false. "A5-LIST(A4,A5)+A5" asked for A5 goes
// true, false, true.
bool CTarget_Logic::Matches(const std::string& option) {
    bool result = false;
    for (const auto& term : terms_) {
        switch (term->GetMode()) {
            case kCstModeExclude:
                if (term->Matches(option)) result = false;
                break;
            case kCstModeIntersect:
                result = result && term->Matches(option);
                break;
            default:
                if (term->Matches(option)) result = true;
                break;
        }
    }
    return result != negated_;
}

bool CTarget_Logic::CollectOptions(CstOptionSet& set) {
    for (const auto& term : terms_) term->ApplyToOptionSet(set);
    // Runs after the last term, because a later '-' or '*' may still remove the current paper.
    AddSameAsPaperSize(set);
    return true;
}

bool CTarget_Logic::ReadFirstSwitch(std::string& feature, std::string& value) {
    for (const auto& term : terms_)
        if (term->ReadFirstSwitch(feature, value)) return true;
    return false;
}

}  // namespace Qzpf
