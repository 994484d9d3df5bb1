/*
 * Turns constraint text into a tree of nodes and holds the behaviour the node types share.
 * BuildCstTargetAt picks a node type from the text, then Prepare peels the prefix, marker and
 * negation off it, and a combination splits its terms last. Afterwards ApplyToOptionSet merges a
 * node's options into the caller's set, going through GetOptionSet for negation and CollectOptions
 * for the options themselves. Nodes share the caller's view and access, which they do not own.
 */
#include "framework/constraints/cst_target.h"

#include <algorithm>
#include <cctype>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_expr_text.h"
#include "framework/constraints/cst_targets.h"

namespace Qzpf {
namespace {

constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
// '@' is absent here, so StripMarker leaves a macro reference's sign in place.
constexpr char kMarkers[] = ".#^$:&";

bool Holds(const CstOptionSet& set, const std::string& option) {
    return std::find(set.begin(), set.end(), option) != set.end();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

CTarget::CTarget(std::string text, LONG kind, std::string feature, CCstDMM* view,
                 CDQDAccess* access)
    : text_(std::move(text)),
      kind_(kind),
      feature_(std::move(feature)),
      view_(view),
      access_(access) {}

// Collects into a separate set first, so the caller's options are never mixed with this node's
// before the mode is applied. With {A4, A3} in the set and a node selecting A4, '-' leaves {A3},
// '*' leaves {A4} and '+' changes nothing. A node that yields no options empties the set under
// '*'.
void CTarget::ApplyToOptionSet(CstOptionSet& set) {
    CstOptionSet mine;
    GetOptionSet(mine);
    switch (mode_) {
        case kCstModeExclude:
            std::erase_if(set, [&](const std::string& option) { return Holds(mine, option); });
            break;
        case kCstModeIntersect:
            std::erase_if(set, [&](const std::string& option) { return !Holds(mine, option); });
            break;
        default:
            for (const std::string& option : mine)
                if (!Holds(set, option)) set.push_back(option);
            break;
    }
}

bool CTarget::MatchesText(const std::u16string&) {
    return false;
}

bool CTarget::ReadFirstSwitch(std::string&, std::string&) {
    return false;
}

// Adds the option only when the current PaperSize is already in the set, and leaves the set alone
// when that size cannot be read.
void CTarget::AddSameAsPaperSize(CstOptionSet& set) {
    if (feature_ != "OutputPaperSize" || Holds(set, kSameAsPaperSize)) return;
    std::string paper;
    if (view_->GetCurrentOption("PaperSize", paper) != S_OK) return;
    if (Holds(set, paper)) set.emplace_back(kSameAsPaperSize);
}

// The order is part of the syntax, since each step looks only at the first character left.
// "-.!(A4)" becomes mode exclude, negated, text "A4"; in "!.A4" the marker step meets '!' and the
// dot stays in the text.
void CTarget::Prepare() {
    ReadModePrefix();
    StripMarker();
    ReadNegation();
    const size_t size = text_.size();
    cstexpr::StripEnclosing(text_);
    if (text_.size() != size) TextChanged();
}

void CTarget::ReadModePrefix() {
    mode_ = kCstModeInclude;
    if (text_.empty()) return;
    switch (text_.front()) {
        case '*':
            mode_ = kCstModeIntersect;
            break;
        case '+':
            mode_ = kCstModeInclude;
            break;
        case '-':
            mode_ = kCstModeExclude;
            break;
        default:
            return;
    }
    text_.erase(0, 1);
    TextChanged();
}

void CTarget::StripMarker() {
    if (!text_.empty() &&
        std::string_view(kMarkers).find(text_.front()) != std::string_view::npos) {
        text_.erase(0, 1);
        TextChanged();
    }
}

void CTarget::ReadNegation() {
    if (!text_.empty() && text_.front() == '!') {
        negated_ = true;
        text_.erase(0, 1);
        TextChanged();
    }
}

// A negated node selects the feature's options that CollectOptions did not, in the order of the
// feature's list. With A4, A3 and A5 available, "!A5" yields A4 and A3. If the list cannot be
// read, the set stays unchanged.
bool CTarget::GetOptionSet(CstOptionSet& set) {
    if (!negated_) return CollectOptions(set);
    CstOptionSet all;
    if (view_->GetOptionNames(feature_, all, 0) != S_OK) return false;
    CstOptionSet selected;
    CollectOptions(selected);
    for (const std::string& option : all)
        if (!Holds(selected, option) && !Holds(set, option)) set.push_back(option);
    return true;
}

bool IsCstCombination(std::string_view text) {
    if (text.find('?') != std::string_view::npos) {
        std::string copy(text);
        if (!copy.empty() && std::string_view("+-*!").find(copy.front()) != std::string_view::npos)
            copy.erase(0, 1);
        cstexpr::StripEnclosing(copy);
        if (copy.size() < 2) return false;
        // A separator as the last character joins nothing.
        const size_t end = copy.size() - 1;
        return cstexpr::FindAtTopLevel(copy, "+-", 1, end) != cstexpr::npos ||
               cstexpr::FindAtTopLevel(copy, "*", 1, end) != cstexpr::npos;
    }
    // Steps over the first non-blank character, so a leading prefix is not taken as an operator.
    // "-A4" is no combination, "A4+A3" is one, and "A4-1" is not because a digit follows the sign.
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // A sign before a digit belongs to a number.
    for (++i; i < text.size(); ++i) {
        if (std::string_view("-+*").find(text[i]) == std::string_view::npos) continue;
        if (i + 1 < text.size() && IsDigit(text[i + 1])) continue;
        return true;
    }
    return false;
}

std::unique_ptr<CTarget> BuildCstTargetAt(const std::string& feature, const std::string& text,
                                          CDQDAccess* access, CCstDMM* view, int depth,
                                          bool allowCombination) {
    std::unique_ptr<CTarget> node;
    CTarget_Logic* logic = nullptr;
    // Tested before '@', so "@M1*@M2" becomes a combination of macros instead of one macro. At the
    // nesting limit the text is no longer split and becomes a single node, which bounds the
    // recursion.
    if (allowCombination && depth < kMaxCstNesting && IsCstCombination(text)) {
        auto made = std::make_unique<CTarget_Logic>(text, feature, view, access, depth);
        logic = made.get();
        node = std::move(made);
    } else if (text.find('@') != std::string::npos) {
        node = std::make_unique<CTarget_Macro>(text, feature, view, access);
    } else {
        // Looks past the prefix only to choose the type; the node still gets the whole text, and
        // Prepare removes the prefix. Text made only of signs and spaces ends up as an option
        // node.
        const size_t first = text.find_first_not_of("-+* ");
        const char marker = first == std::string::npos ? '\0' : text[first];
        switch (marker) {
            case '#':
                node = std::make_unique<CTarget_Value>(text, feature, view, access);
                break;
            case '^':
                node = std::make_unique<CTarget_PairValue>(text, feature, view, access);
                break;
            case '$':
                node = std::make_unique<CTarget_String>(text, feature, view, access);
                break;
            case ':':
                node = std::make_unique<CTarget_Option>(text, kCstSubjectTrigger, feature, view,
                                                        access);
                break;
            case '&':
                node = std::make_unique<CTarget_PreOption>(text, feature, view, access);
                break;
            default:
                node = std::make_unique<CTarget_Option>(text, kCstSubjectOption, feature, view,
                                                        access);
                break;
        }
    }
    // Prepare calls virtual steps, which would not reach a derived override from the base
    // constructor. SplitTerms must follow it, because it works on the text without prefix and
    // parentheses.
    node->Prepare();
    if (logic != nullptr) logic->SplitTerms();
    return node;
}

std::unique_ptr<CTarget> BuildCstTarget(const std::string& feature, const std::string& text,
                                        CDQDAccess* access, CCstDMM* view) {
    return BuildCstTargetAt(feature, text, access, view, 0, true);
}

bool EvaluateCstMacroWith(CDQDAccess* access, CCstDMM* view, const std::string& expression,
                          const std::string& feature, CstOptionSet& options) {
    if (access == nullptr || view == nullptr) return false;
    std::unique_ptr<CTarget> node = BuildCstTarget(feature, expression, access, view);
    if (!node->IsMacro()) return false;
    // The cast relies on IsMacro being true for CTarget_Macro nodes alone.
    return static_cast<CTarget_Macro*>(node.get())->GetMacroOptions(options);
}

}  // namespace Qzpf
