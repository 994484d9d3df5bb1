// Constraint rules of a description: one parsed "*Constraint:" rule (its
// subject, action, targets and message name) and the array of rules of one
// "*ConstraintsArray:" or "*ForcedConstraintsArray:" block, whose rules only
// fire while all the array's other conditions hold.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_info.h"
#include "framework/description/description_plugin.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CCstDMM;
class CDQDAccess;
class CTarget;
class CTarget_Option;

// One target of a rule: the setting a fired rule names as a solution.
struct CstRuleTarget {
    std::string feature;
    std::string option;
};

class CConstraint {
  public:
    // `view` and `access` are not owned and must outlive the rule.
    CConstraint(CCstDMM* view, CDQDAccess* access);
    CConstraint(const CConstraint&) = delete;
    CConstraint& operator=(const CConstraint&) = delete;
    virtual ~CConstraint();

    virtual LONG GetAction() const { return action_; }
    virtual LONG GetSubjectKind() const { return subjectKind_; }
    virtual const std::string& GetSubjectFeature() const { return subjectFeature_; }
    // The text-length test of a '$' subject on the feature's wide value.
    virtual bool StringSubjectHolds(std::string_view feature, const std::u16string& value);
    virtual bool SubjectMatches(std::string_view feature, std::string_view option);
    // The options the subject selects, with the action kind and message name.
    virtual void CollectConstrainedOptions(CCstOptionsInfo& options);
    virtual void AddConflictTo(CWhyCstInfo& why);
    // The conflict of the subject at `current`, an option already read.
    void AddConflictWith(CWhyCstInfo& why, const std::string& current);
    virtual void AddSolutionsTo(CWhyCstInfo& why);
    // False when the view has no switch map or it is empty.
    virtual bool AddSwitchFeaturesTo(CWhyCstInfo& why);
    // Reads the node's value and parses it; false when the value cannot be
    // read or the text has fewer than three fields.
    virtual bool Parse(const DqdNodeRef* node);

    // The parse steps, in the order ParseLine runs them.
    bool ParseLine(std::string_view text);
    // The fields between the first '(' and the last character, split at
    // commas outside parentheses.
    static std::vector<std::string_view> SplitFields(std::string_view text);
    bool ParseSubject(std::string_view text);
    // False for a word not in the action table (the rule keeps kind 0).
    bool ParseAction(std::string_view word);
    bool ParseTargets(std::string_view text);
    // False when the target's keyword could not be resolved (nothing added).
    bool AddTarget(std::string_view text);
    void SetMessageName(std::string_view name) { messageName_ = name; }

    const std::vector<CstRuleTarget>& GetTargets() const { return targets_; }
    const std::string& GetMessageName() const { return messageName_; }
    bool IsNotSameAsPaperSize() const { return notSameAsPaperSize_; }
    CTarget* GetSubjectExpression() const { return subject_.get(); }
    // Whether the options the subject selects can never change (a plain
    // option list, see CTarget_Option): then they are appended to `options`
    // and `negated` is the subject's negation.
    bool GetFixedSubjectOptions(bool* negated, std::vector<std::string>& options) const;

  private:
    bool ReadFactoryDefault(const std::string& feature, std::string& option);

    CCstDMM* view_;
    CDQDAccess* access_;
    LONG action_ = kCstNormal;
    LONG subjectKind_ = 0;
    std::string subjectFeature_;
    std::unique_ptr<CTarget> subject_;
    // The subject when it is an option list of the plain kind (its class
    // exactly CTarget_Option), tested without the virtual call; else null.
    CTarget_Option* optionSubject_ = nullptr;
    std::vector<CstRuleTarget> targets_;
    std::string messageName_;
    bool notSameAsPaperSize_ = false;
};

class CConstraintsArray {
  public:
    CConstraintsArray(CDQDAccess* access, CCstDMM* view) : access_(access), view_(view) {}
    CConstraintsArray(const CConstraintsArray&) = delete;
    CConstraintsArray& operator=(const CConstraintsArray&) = delete;
    virtual ~CConstraintsArray();

    // Rules without marker whose array's other conditions hold, with their
    // action kinds.
    virtual void CollectConstrainedFeatures(DWORD context1, DWORD context2,
                                            CCstFeaturesInfo& features);
    virtual void CollectConstrainedOptions(DWORD context1, DWORD context2, std::string_view feature,
                                           CCstOptionsInfo& options);
    // Fires every rule the change of `feature` to `option` (assumed in the
    // view by the caller) triggers while the others hold; true.
    virtual bool Evaluate(DWORD context1, DWORD context2, std::string_view feature,
                          std::string_view option, CWhyCstInfo& why);
    // Evaluate's work; without `conflicts` the conditions of a fired rule are
    // not recorded as conflicts.
    bool EvaluateRules(std::string_view feature, std::string_view option, CWhyCstInfo& why,
                       bool conflicts);
    // One rule per "*Constraint:" child of the node, in order; rules with
    // fewer than three fields are left out.
    virtual void LoadConstraints(const DqdNodeRef* node);
    // True when every other condition rule of the array holds for the
    // current settings (assumed values first).
    virtual bool OthersHold(const CConstraint* rule);
    virtual void AddSwitchFeatures(CWhyCstInfo& why);

    const std::vector<std::unique_ptr<CConstraint>>& GetRules() const { return rules_; }
    void AddRule(std::unique_ptr<CConstraint> rule) { rules_.push_back(std::move(rule)); }

  private:
    // The option a condition's test read, by the rule's position.
    struct ReadOption {
        std::string option;
        bool known = false;  // read as GetCurrentOption reads it
    };
    // With `read`, keeps the option read where the test reads one.
    bool Holds(CConstraint& rule, ReadOption* read = nullptr);
    // OthersHold; with `keep`, the options read stay in reads_.
    bool OthersHoldReading(const CConstraint* rule, bool keep);

    CDQDAccess* access_;
    CCstDMM* view_;
    std::vector<std::unique_ptr<CConstraint>> rules_;
    std::vector<ReadOption> reads_;
};

// A new rule parsed from the node's value (null when the text is malformed).
std::unique_ptr<CConstraint> CreateConstraint(CDQDAccess* access, CCstDMM* view,
                                              const DqdNodeRef* node);
// A new array that has loaded the node's rules.
std::unique_ptr<CConstraintsArray> CreateConstraintsArray(CDQDAccess* access, CCstDMM* view,
                                                          const DqdNodeRef* node);

}  // namespace Qzpf
