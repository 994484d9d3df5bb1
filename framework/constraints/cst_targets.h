// The expression node kinds of constraint rules: option lists, the stored
// option, text lengths, numbers, paper dimensions, macro references and
// '+'/'-'/'*' combinations. BuildCstTarget picks the kind from the text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_target.h"
#include "framework/description/description_plugin.h"
#include "framework/util/expr_scanner.h"

namespace Qzpf {

// An option list: one option, a LIST(...) of them, or the keywords DEFAULT,
// CURRENT, DEFAULT_PAPERSIZE, CURRENT_PAPERSIZE, CURRENT_OUTPUTPAPERSIZE and
// USER_PAPERSIZE. Kind 1, or 6 for a trigger-only subject.
class CTarget_Option : public CTarget {
  public:
    CTarget_Option(std::string text, LONG kind, std::string feature, CCstDMM* view,
                   CDQDAccess* access)
        : CTarget(std::move(text), kind, std::move(feature), view, access) {}

    bool Matches(const std::string& option) override;
    // Matches of this class itself, for a name that is not a string (a rule
    // whose subject is exactly this class calls it without making one).
    bool MatchesName(std::string_view option);
    bool CollectOptions(CstOptionSet& set) override;
    // Adds the option(s) one list item stands for; a failed read adds nothing.
    virtual void AddOptionName(const std::string& item, CstOptionSet& set);

    // Whether the option set can never change (every item a plain option
    // name, no paper-size pairing), decided once for the text: a rule is
    // tested far more often than it is made. The set is then the list's
    // items themselves, which MatchesName reads in place.
    bool IsFixed();

  protected:
    void TextChanged() override { fixed_ = Fixed::kUnknown; }

  private:
    bool ItemsArePlainNames() const;
    // Whether `visit` answers true for an item of the list, the items taken
    // as CollectOptions takes them (a text without "LIST" is one item).
    template <class Visit>
    bool AnyItem(Visit&& visit) const;

    enum class Fixed : uint8_t { kUnknown, kYes, kNo } fixed_ = Fixed::kUnknown;
};

// The option list tested against the feature's stored option: the value
// before the change under test, whatever option is asked about.
class CTarget_PreOption : public CTarget_Option {
  public:
    CTarget_PreOption(std::string text, std::string feature, CCstDMM* view, CDQDAccess* access)
        : CTarget_Option(std::move(text), kCstSubjectStored, std::move(feature), view, access) {}

    bool Matches(const std::string& option) override;
};

// A length test of a text setting: "$>N", "$>=N", "$<N", "$<=N"; no operator
// always holds. Only ever a condition, never selects options.
class CTarget_String : public CTarget {
  public:
    CTarget_String(std::string text, std::string feature, CCstDMM* view, CDQDAccess* access)
        : CTarget(std::move(text), kCstSubjectText, std::move(feature), view, access) {}

    bool MatchesText(const std::u16string& value) override;
    bool Matches(const std::string& option) override;
    bool CollectOptions(CstOptionSet& set) override;
    virtual void ParseOperator();
    virtual void ParseOperand();

    LONG GetOperator() const { return operator_; }
    DWORD GetLimit() const { return limit_; }

  private:
    LONG operator_ = 5;
    DWORD limit_ = 0;
};

// A number test of the option text: "#>N", "#>=N", "#<N", "#<=N", "#RANGE(a,b)".
class CTarget_Value : public CTarget {
  public:
    CTarget_Value(std::string text, std::string feature, CCstDMM* view, CDQDAccess* access)
        : CTarget(std::move(text), kCstSubjectNumber, std::move(feature), view, access) {}

    bool Matches(const std::string& option) override;
    bool CollectOptions(CstOptionSet& set) override;
    virtual void ParseOperator();
    virtual void ParseOperand();
    virtual void ParseRange();

    LONG GetOperator() const { return operator_; }
    double GetLower() const { return lower_; }
    double GetUpper() const { return upper_; }

  private:
    double lower_ = 0;
    double upper_ = 0;
    LONG operator_ = 5;
};

// A test of the option's paper dimensions: both edges, the short edge
// (WIDTH), the long edge (LENGTH), a RANGE of both or the RATIO of long to
// short. A '?' after the keyword rounds the dimensions and lets the bounds be
// arithmetic over LONGEDGE(feature) and SHORTEDGE(feature).
class CTarget_PairValue : public CTarget {
  public:
    CTarget_PairValue(std::string text, std::string feature, CCstDMM* view, CDQDAccess* access)
        : CTarget(std::move(text), kCstSubjectPaper, std::move(feature), view, access) {}

    bool Matches(const std::string& option) override;
    bool CollectOptions(CstOptionSet& set) override;
    // Reads the operator once, then the bounds it needs.
    virtual void ParseOperand();
    virtual void ParseOperator();
    virtual double ReadOneNumber(const std::string& text);
    virtual void ReadTwoNumbers(double& first, double& second);
    virtual void ReadFourNumbers();

    LONG GetOperator() const { return operator_; }
    bool IsRounding() const { return rounding_; }
    double GetW() const { return w_; }
    double GetL() const { return l_; }
    double GetW2() const { return w2_; }
    double GetL2() const { return l2_; }
    double GetR() const { return r_; }

  private:
    // The match without the negation (the option set is built from it, and
    // GetOptionSet applies the negation once): 1 or 0, -1 when the option's
    // dimensions cannot be read.
    int CompareDimensions(const std::string& option);
    double Round(double dimension) const;
    // LONGEDGE(feature) and SHORTEDGE(feature) replaced by that feature's
    // stored paper's edges.
    std::string ReplaceEdges(std::string text);

    double w_ = 0;
    double l_ = 0;
    double w2_ = 0;
    double l2_ = 0;
    double r_ = 0;
    LONG operator_ = 17;
    bool rounding_ = false;
    bool parsed_ = false;
    CExprScanner scanner_;
};

// A reference "@Name" to a "*ConstraintMacro:" (else "*Macro:") of the
// description: its switches pick a case by the current settings, and the
// first "*Return:" reached is the expression evaluated for the node's
// feature. A macro that is already being evaluated on this thread (a cycle)
// gives no result.
class CTarget_Macro : public CTarget {
  public:
    CTarget_Macro(std::string text, std::string feature, CCstDMM* view, CDQDAccess* access)
        : CTarget(std::move(text), kCstSubjectOption, std::move(feature), view, access) {}

    bool Matches(const std::string& option) override;
    bool ReadFirstSwitch(std::string& feature, std::string& value) override;
    bool CollectOptions(CstOptionSet& set) override;
    bool IsMacro() const override { return true; }
    virtual bool GetMacroOptions(CstOptionSet& set);
    virtual bool FindMacro(DqdNodeRef& macro);
    // The "*Return:" entry the switches of `node` (a macro or a case) lead to.
    virtual bool FindResult(const DqdNodeRef& node, DqdNodeRef& result);
    virtual bool FindCase(const DqdNodeRef& switchEntry, DqdNodeRef& found);
    virtual bool ReadSwitch(const DqdNodeRef& switchEntry, std::string& feature,
                            std::string& value);

    std::string GetMacroName() const;

  private:
    bool FindResultAt(const DqdNodeRef& node, DqdNodeRef& result, int depth);
    // The expression of the result entry, built for the node's feature.
    std::unique_ptr<CTarget> BuildResult(const DqdNodeRef& result);
};

// Terms joined by '+' (include), '-' (exclude) or, when there is neither at
// the top level, '*' (intersect); "!( ... )" negates the whole.
class CTarget_Logic : public CTarget {
  public:
    CTarget_Logic(std::string text, std::string feature, CCstDMM* view, CDQDAccess* access,
                  int depth = 0)
        : CTarget(std::move(text), kCstSubjectOption, std::move(feature), view, access),
          depth_(depth) {}

    bool Matches(const std::string& option) override;
    bool ReadFirstSwitch(std::string& feature, std::string& value) override;
    void ReadNegation() override;
    bool CollectOptions(CstOptionSet& set) override;
    virtual void SplitTerms();

    const std::vector<std::unique_ptr<CTarget>>& GetTerms() const { return terms_; }

  private:
    std::vector<std::unique_ptr<CTarget>> terms_;
    int depth_;
};

// Whether `text` is a '+'/'-'/'*' combination rather than a single node.
bool IsCstCombination(std::string_view text);

// Combinations nested deeper than this are built as single nodes, so that a
// hostile text cannot exhaust the stack.
inline constexpr int kMaxCstNesting = 64;

// BuildCstTarget for a term `depth` combinations deep; with `allowCombination`
// false the text is built as a single node whatever it holds.
std::unique_ptr<CTarget> BuildCstTargetAt(const std::string& feature, const std::string& text,
                                          CDQDAccess* access, CCstDMM* view, int depth,
                                          bool allowCombination);

}  // namespace Qzpf
