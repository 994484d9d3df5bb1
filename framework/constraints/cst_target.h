// Constraint expressions: option lists, negations, number, text-length and
// paper-dimension tests, '+', '-' and '*' combinations and references to the
// description's macros, each evaluated for one feature. A tree of these
// nodes answers whether an option matches and which options it selects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/cst_handler.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CCstDMM;
class CDQDAccess;

// Subject kinds of an expression (the marker that starts it).
inline constexpr LONG kCstSubjectFeature = 0;  // no marker: the feature itself
inline constexpr LONG kCstSubjectOption = 1;   // '.'
inline constexpr LONG kCstSubjectStored = 2;   // '&'
inline constexpr LONG kCstSubjectText = 3;     // '$'
inline constexpr LONG kCstSubjectNumber = 4;   // '#'
inline constexpr LONG kCstSubjectPaper = 5;    // '^'
inline constexpr LONG kCstSubjectTrigger = 6;  // ':'

// How a node combines its options into its caller's set.
inline constexpr LONG kCstModeInclude = 0;    // '+' or no prefix
inline constexpr LONG kCstModeExclude = 1;    // '-'
inline constexpr LONG kCstModeIntersect = 2;  // '*'

class CTarget {
  public:
    // `access` and `view` are not owned and must outlive the node.
    CTarget(std::string text, LONG kind, std::string feature, CCstDMM* view, CDQDAccess* access);
    virtual ~CTarget() = default;

    // Combines the node's options into `set` by the node's mode.
    virtual void ApplyToOptionSet(CstOptionSet& set);
    // Text-length test of a wide value: false except for '$' nodes.
    virtual bool MatchesText(const std::u16string& value);
    virtual bool Matches(const std::string& option) = 0;
    // The first macro switch the node reads: false except for macros and
    // combinations.
    virtual bool ReadFirstSwitch(std::string& feature, std::string& value);
    virtual void AddSameAsPaperSize(CstOptionSet& set);
    // Reads the mode prefix, the marker and the negation, then removes one
    // pair of enclosing parentheses.
    virtual void Prepare();
    virtual void ReadModePrefix();
    virtual void StripMarker();
    virtual void ReadNegation();
    virtual bool GetOptionSet(CstOptionSet& set);
    // True when the set could be built.
    virtual bool CollectOptions(CstOptionSet& set) = 0;

    const std::string& GetText() const { return text_; }
    LONG GetKind() const { return kind_; }
    const std::string& GetFeature() const { return feature_; }
    LONG GetMode() const { return mode_; }
    bool IsNegated() const { return negated_; }
    // True for a '@' macro reference node.
    virtual bool IsMacro() const { return false; }

  protected:
    // Called after every change of text_ (a node that keeps something made
    // from its text drops it here).
    virtual void TextChanged() {}

    std::string text_;
    LONG kind_;
    std::string feature_;
    CCstDMM* view_;
    CDQDAccess* access_;
    LONG mode_ = kCstModeInclude;
    bool negated_ = false;
};

// A new prepared expression tree for `feature` (the caller owns it).
std::unique_ptr<CTarget> BuildCstTarget(const std::string& feature, const std::string& text,
                                        CDQDAccess* access, CCstDMM* view);

// Evaluates `expression` when it is a macro reference: its options are
// appended to `options` and the answer is whether the macro could be
// evaluated. False for any other expression, for a macro the description
// lacks and for a macro that refers to itself, directly or through others.
bool EvaluateCstMacroWith(CDQDAccess* access, CCstDMM* view, const std::string& expression,
                          const std::string& feature, CstOptionSet& options);

}  // namespace Qzpf
