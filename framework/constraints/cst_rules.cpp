/*
 * Parses the text of a constraint rule into a subject, an action and targets, and runs the rules
 * of an array against a proposed change of one setting. ParseLine splits the text and hands the
 * fields to the parse steps, which resolve some target keywords at once and leave others for
 * AddSolutionsTo. EvaluateRules looks for rules whose subject matches the change, tests the
 * array's other conditions, and records conflicts, solutions and switches in a CWhyCstInfo.
 * Settings are read through the shared view, assumed options first, so the caller must place the
 * change in its overlay before evaluating.
 */
#include "framework/constraints/cst_rules.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_names.h"
#include "framework/constraints/cst_target.h"
#include "framework/constraints/cst_targets.h"
#include "framework/description/dqd_access.h"

namespace Qzpf {
namespace {

// The first of these characters ends the feature name and stays at the head of the expression:
// "Copies#>=2" splits into "Copies" and "#>=2".
constexpr std::string_view kRuleMarkers = ".#^$:&";
constexpr std::string_view kNotSameAsPaperSizeSubject = "OutputPaperSize_NotSameAsPaperSize";
constexpr std::string_view kRuleSameAsPaperSize = "SameAsPaperSize";
constexpr char kRuleFactoryDefault[] = "*FactoryDefault:";

struct ActionWord {
    std::string_view word;
    LONG kind;
};
// DIMOUTNOTALLOW is decided by the description's policy (see ParseAction).
constexpr std::array<ActionWord, 11> kActionWords = {{
    {"NORMAL", kCstNormal},
    {"SILENTCHANGE", kCstSilentChange},
    {"CHANGE", kCstChange},
    {"SELECTIONCHANGE", kCstSelectionChange},
    {"SELECTION", kCstSelection},
    {"MARKED", kCstMarked},
    {"NOTALLOW", kCstNotAllow},
    {"SHOW", kCstShow},
    {"CHECKED", kCstChecked},
    {"DIMOUT", kCstDimOut},
    {"HIDE", kCstHide},
}};

}  // namespace

CConstraint::CConstraint(CCstDMM* view, CDQDAccess* access) : view_(view), access_(access) {}

// Defined here because the header only forward-declares CTarget, and unique_ptr needs the complete
// type to delete it.
CConstraint::~CConstraint() = default;

bool CConstraint::StringSubjectHolds(std::string_view feature, const std::u16string& value) {
    if (feature != subjectFeature_ || subjectKind_ != kCstSubjectText || !subject_) return false;
    return subject_->MatchesText(value);
}

// A rule without a marker has no expression and matches no change, so EvaluateRules cannot fire
// it; it is reported through CollectConstrainedFeatures instead.
bool CConstraint::SubjectMatches(std::string_view feature, std::string_view option) {
    if (!SameName(feature, subjectFeature_) || subjectKind_ == kCstSubjectFeature || !subject_)
        return false;
    // Tested before the expression, so naming the option does not help:
    // LIST(SameAsPaperSize,A4,A3) under this flag matches only A4 and A3.
    if (notSameAsPaperSize_ && option == kRuleSameAsPaperSize) return false;
    if (optionSubject_ != nullptr) return optionSubject_->MatchesName(option);
    return subject_->Matches(std::string(option));
}

bool CConstraint::GetFixedSubjectOptions(bool* negated, std::vector<std::string>& options) const {
    if (optionSubject_ == nullptr) return false;
    *negated = optionSubject_->IsNegated();
    // `negated` has already been written at this point, so callers may rely on it only when the
    // result is true.
    if (!optionSubject_->IsFixed()) return false;
    optionSubject_->CollectOptions(options);
    return true;
}

void CConstraint::CollectConstrainedOptions(CCstOptionsInfo& options) {
    if (!subject_) return;
    CstOptionSet set;
    subject_->ApplyToOptionSet(set);
    for (const std::string& option : set) {
        if (notSameAsPaperSize_ && option == kRuleSameAsPaperSize) continue;
        options.Add(option, action_, messageName_);
    }
}

void CConstraint::AddConflictTo(CWhyCstInfo& why) {
    std::string current;
    // Clearing after a failed read makes the conflict carry an empty option, not whatever the call
    // left in the string.
    if (view_->GetCurrentOption(subjectFeature_, current) != S_OK) current.clear();
    AddConflictWith(why, current);
}

void CConstraint::AddConflictWith(CWhyCstInfo& why, const std::string& current) {
    // The kind recorded is that of the condition itself, not of the rule that fired: a NORMAL
    // condition is listed with kCstNormal even under a NOTALLOW rule.
    why.AddConflict(subjectFeature_, current, action_);
}

void CConstraint::AddSolutionsTo(CWhyCstInfo& why) {
    // The result only rises, so a CHANGE after a NOTALLOW leaves NOTALLOW. MARKED adds its
    // solutions without touching the result.
    if (action_ != kCstMarked && action_ > why.GetResult()) why.SetResult(action_);
    // Passed on whatever the kind, so the message can come from a later, weaker rule than the one
    // that set the result.
    why.SetMessageName(messageName_);
    for (const CstRuleTarget& target : targets_) {
        // A plain option (the usual target) is recorded as it stands.
        const char first = target.option.empty() ? '\0' : target.option.front();
        // A cheap filter on the first letter of the keywords handled below. An ordinary option
        // that begins with 'C' gets past it, matches no keyword and is recorded unchanged by the
        // last branch. A new keyword with another first letter must be added here too.
        if (first != 'C' && first != '@') {
            why.AddSolution(target.feature, target.option, action_);
            continue;
        }
        std::string option;
        if (target.option == "CURRENT_PAPERSIZE") {
            if (view_->GetCurrentOption("PaperSize", option) != S_OK) continue;
        } else if (target.option == "CURRENT_OUTPUTPAPERSIZE") {
            if (view_->GetCurrentOption("OutputPaperSize", option) != S_OK) continue;
        } else if (!target.option.empty() && target.option.front() == '@') {
            // A macro that yields no option names no solution.
            CstOptionSet options;
            if (!EvaluateCstMacroWith(access_, view_, target.option, target.feature, options) ||
                options.empty())
                continue;
            // Only the first option becomes a solution: a macro returning LIST(Tray2,Tray3) names
            // Tray2.
            option = options.front();
        } else {
            option = target.option;
        }
        why.AddSolution(target.feature, option, action_);
    }
}

bool CConstraint::AddSwitchFeaturesTo(CWhyCstInfo& why) {
    CMacroSwitchMap* map = view_->GetMacroSwitchMap();
    if (map == nullptr || map->GetMap().empty()) return false;
    for (const auto& [feature, value] : map->GetMap())
        why.AddSwitchFeature(feature, value, action_);
    return true;
}

bool CConstraint::Parse(const DqdNodeRef* node) {
    std::string text;
    if (access_ == nullptr || !access_->GetValue(node, text)) return false;
    return ParseLine(text);
}

bool CConstraint::ParseLine(std::string_view text) {
    // The fields are views into `text`. Each step copies what it keeps, so the buffer need not
    // outlive this call.
    const std::vector<std::string_view> fields = SplitFields(text);
    // A rule needs at least its subject, action and targets.
    if (fields.size() < 3) return false;
    // The results of the steps are not checked: an unknown action word or an unresolvable target
    // still leaves a rule that can act as a condition of its array.
    ParseSubject(fields[0]);
    ParseAction(fields[1]);
    ParseTargets(fields[2]);
    SetMessageName(fields.size() > 3 ? fields[3] : std::string_view());
    return true;
}

std::vector<std::string_view> CConstraint::SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    const size_t open = text.find('(');
    if (open == std::string_view::npos) return fields;
    // The fields end before the last character, the rule's closing ')'.
    const size_t end = text.size() - 1;
    // The '(' found above guarantees that the text is not empty, so `end` cannot wrap. "R(" stops
    // here with no fields, while "R()" goes on and yields one empty field.
    if (open >= end) return fields;
    const std::string_view body = text.substr(open + 1, end - open - 1);
    size_t start = 0;
    // Parentheses are counted per field. In "PaperSize.LIST(A4,A3),HIDE" the first comma sees 1
    // opened and 0 closed and is kept; the second sees 1 and 1 and splits. Surplus ')' does not
    // block a split, but an unclosed '(' swallows the rest: "R(A.(x,B,C)" is the single field
    // "A.(x,B,C".
    size_t opened = 0;
    size_t closed = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '(') {
            ++opened;
        } else if (c == ')') {
            ++closed;
        } else if (c == ',' && closed >= opened) {
            fields.push_back(body.substr(start, i - start));
            start = i + 1;
            opened = closed = 0;
        }
    }
    // The last field has no comma after it and is added even when empty, so the body "A,B," counts
    // as three fields.
    fields.push_back(body.substr(start));
    return fields;
}

bool CConstraint::ParseSubject(std::string_view text) {
    const size_t marker = text.find_first_of(kRuleMarkers);
    std::string_view name = text.substr(0, marker);
    // The alias is replaced by the real feature name, so lookups and comparisons work on
    // OutputPaperSize and only the flag remembers the exclusion.
    if (name == kNotSameAsPaperSizeSubject) {
        name = "OutputPaperSize";
        notSameAsPaperSize_ = true;
    }
    subjectFeature_ = name;
    subject_.reset();
    optionSubject_ = nullptr;
    subjectKind_ = kCstSubjectFeature;
    if (marker == std::string_view::npos) return true;
    subject_ = BuildCstTarget(subjectFeature_, std::string(text.substr(marker)), access_, view_);
    if (!subject_) return false;
    subjectKind_ = subject_->GetKind();
    CTarget& subject = *subject_;
    // An exact type test, not a dynamic_cast: a class derived from CTarget_Option may match
    // differently and has to go through the virtual Matches.
    if (typeid(subject) == typeid(CTarget_Option))
        optionSubject_ = static_cast<CTarget_Option*>(subject_.get());
    return true;
}

bool CConstraint::ParseAction(std::string_view word) {
    if (word == "DIMOUTNOTALLOW") {
        std::string policy;
        // Read once, at parse time, so a later policy change does not reach the rule. A null view,
        // a missing attribute or any other spelling, such as "NotAllow", gives kCstDimOut.
        const bool notAllow =
            view_ != nullptr &&
            view_->GetGlobalAttributeString("*DimoutNotAllowPolicy:", policy) == S_OK &&
            policy == "NOTALLOW";
        action_ = notAllow ? kCstNotAllow : kCstDimOut;
        return true;
    }
    for (const ActionWord& entry : kActionWords) {
        if (entry.word == word) {
            action_ = entry.kind;
            return true;
        }
    }
    // An unknown word keeps kind 0: the rule never fires, but still serves
    // as a condition of its array.
    action_ = kCstNormal;
    return false;
}

bool CConstraint::ParseTargets(std::string_view text) {
    constexpr std::string_view kList = "LIST(";
    if (!text.starts_with(kList)) return AddTarget(text);
    bool all = true;
    std::string_view rest = text.substr(kList.size());
    while (!rest.empty()) {
        // The list is flat and ends at the first ')', so "LIST(Duplex.None)Staple.Off" yields only
        // Duplex.None. Empty items between commas are skipped.
        const size_t separator = rest.find_first_of(",)");
        const std::string_view item = rest.substr(0, separator);
        // AddTarget stands on the left of && so that it still runs after an earlier item has
        // failed; swapped, one bad target would drop all those behind it.
        if (!item.empty()) all = AddTarget(item) && all;
        if (separator == std::string_view::npos || rest[separator] == ')') break;
        rest.remove_prefix(separator + 1);
    }
    return all;
}

bool CConstraint::ReadFactoryDefault(const std::string& feature, std::string& option) {
    std::vector<std::string> values;
    if (view_ == nullptr ||
        view_->GetFeatureAttributeValues(feature, kRuleFactoryDefault, values) != S_OK ||
        values.empty())
        return false;
    option = values.front();
    return true;
}

bool CConstraint::AddTarget(std::string_view text) {
    if (text == "NONE") return true;
    // Only the first '.' separates: "Bin.Tray.2" becomes feature "Bin" with option "Tray.2".
    // Without a dot the option stays empty.
    const size_t dot = text.find('.');
    CstRuleTarget target{std::string(text.substr(0, dot)), dot == std::string_view::npos
                                                               ? std::string()
                                                               : std::string(text.substr(dot + 1))};
    // DEFAULT, CURRENT and DEFAULT_PAPERSIZE are replaced by a value now and stay fixed for the
    // rule's life. CURRENT_PAPERSIZE, CURRENT_OUTPUTPAPERSIZE and '@' macros are kept as text
    // until the rule fires.
    if (target.option == "DEFAULT") {
        if (!ReadFactoryDefault(target.feature, target.option)) return false;
    } else if (target.option == "CURRENT") {
        if (view_ == nullptr || view_->GetStoredOption(target.feature, target.option) != S_OK)
            return false;
    } else if (target.option == "DEFAULT_PAPERSIZE") {
        // The default comes from PaperSize whatever the target's feature: with A4 as that default,
        // "OutputPaperSize.DEFAULT_PAPERSIZE" gives OutputPaperSize=A4.
        if (!ReadFactoryDefault("PaperSize", target.option)) return false;
    }
    targets_.push_back(std::move(target));
    return true;
}

CConstraintsArray::~CConstraintsArray() = default;

bool CConstraintsArray::Holds(CConstraint& rule, ReadOption* read) {
    const std::string& feature = rule.GetSubjectFeature();
    if (rule.GetSubjectKind() == kCstSubjectText) {
        std::u16string value;
        // An unreadable feature counts as holding when the view calls it not evaluable, and fails
        // the condition otherwise. This branch leaves `read` unknown, since it reads the wide text
        // and not the option.
        if (view_->GetCurrentOptionName(feature, value) != S_OK)
            return !view_->IsFeatureEvaluable(feature);
        return rule.StringSubjectHolds(feature, value);
    }
    // An assumed option is tested where it is (GetCurrentOption would copy it).
    if (const std::string* assumed = view_->GetOverlay().Find(feature)) {
        if (read != nullptr) {
            read->option = *assumed;
            read->known = true;
        }
        return rule.SubjectMatches(feature, *assumed);
    }
    std::string local;
    // Reads straight into the kept slot when there is one; `known` is set only once the read has
    // succeeded.
    std::string& option = read != nullptr ? read->option : local;
    if (view_->GetCurrentOption(feature, option) != S_OK)
        return !view_->IsFeatureEvaluable(feature);
    if (read != nullptr) read->known = true;
    return rule.SubjectMatches(feature, option);
}

bool CConstraintsArray::OthersHold(const CConstraint* rule) {
    // EvaluateRules calls OthersHoldReading directly, so an override of this virtual method
    // affects only the two Collect methods.
    return OthersHoldReading(rule, false);
}

bool CConstraintsArray::OthersHoldReading(const CConstraint* rule, bool keep) {
    if (keep) {
        // Slots run parallel to rules_. Only the flags are reset and old strings remain, so an
        // option counts only while its `known` is true.
        reads_.resize(rules_.size());
        for (ReadOption& read : reads_) read.known = false;
    }
    for (size_t i = 0; i < rules_.size(); ++i) {
        CConstraint* other = rules_[i].get();
        // Skipped by identity, so another rule on the same feature is still a condition and sees
        // the assumed option.
        if (other == rule) continue;
        const LONG kind = other->GetSubjectKind();
        if (kind == kCstSubjectFeature || kind == kCstSubjectTrigger) continue;
        // Stops at the first failure and leaves later slots unknown; EvaluateRules uses the slots
        // only after a true result.
        if (!Holds(*other, keep ? &reads_[i] : nullptr)) return false;
    }
    return true;
}

void CConstraintsArray::AddSwitchFeatures(CWhyCstInfo& why) {
    // The switch map belongs to the view, so each rule that is not a trigger records the whole map
    // under its own action.
    for (const auto& rule : rules_)
        if (rule->GetSubjectKind() != kCstSubjectTrigger) rule->AddSwitchFeaturesTo(why);
}

bool CConstraintsArray::Evaluate(DWORD, DWORD, std::string_view feature, std::string_view option,
                                 CWhyCstInfo& why) {
    return EvaluateRules(feature, option, why, true);
}

bool CConstraintsArray::EvaluateRules(std::string_view feature, std::string_view option,
                                      CWhyCstInfo& why, bool conflicts) {
    for (const auto& rule : rules_) {
        CMacroSwitchMap* switches = view_->GetMacroSwitchMap();
        // Cleared for each rule so that entries left from an earlier one are not recorded under
        // this one.
        if (switches != nullptr) switches->Clear();
        // NORMAL rules, and those with an unknown action word, serve only as conditions of the
        // others.
        if (rule->GetAction() == kCstNormal) continue;
        if (!rule->SubjectMatches(feature, option)) continue;
        if (!OthersHoldReading(rule.get(), conflicts)) continue;
        // Each condition's option as the test just read it (nothing changes
        // the settings in between); read again where the test could not.
        for (size_t i = 0; conflicts && i < rules_.size(); ++i) {
            CConstraint* other = rules_[i].get();
            if (other == rule.get()) continue;
            const LONG kind = other->GetSubjectKind();
            if (kind == kCstSubjectFeature || kind == kCstSubjectTrigger) continue;
            if (reads_[i].known)
                other->AddConflictWith(why, reads_[i].option);
            else
                other->AddConflictTo(why);
        }
        rule->AddSolutionsTo(why);
        if (switches != nullptr) AddSwitchFeatures(why);
    }
    return true;
}

void CConstraintsArray::CollectConstrainedFeatures(DWORD, DWORD, CCstFeaturesInfo& features) {
    for (const auto& rule : rules_) {
        // No change is involved here: the array's conditions are tested on the current settings,
        // and the action is passed on even when it is kCstNormal.
        if (rule->GetSubjectKind() != kCstSubjectFeature) continue;
        if (OthersHold(rule.get())) features.Add(rule->GetSubjectFeature(), rule->GetAction());
    }
}

void CConstraintsArray::CollectConstrainedOptions(DWORD, DWORD, std::string_view feature,
                                                  CCstOptionsInfo& options) {
    for (const auto& rule : rules_) {
        const LONG kind = rule->GetSubjectKind();
        if (rule->GetAction() == kCstNormal || kind == kCstSubjectFeature ||
            kind == kCstSubjectTrigger || rule->GetSubjectFeature() != feature)
            continue;
        // The conditions are tested once for the rule, not once for each option it selects.
        if (OthersHold(rule.get())) rule->CollectConstrainedOptions(options);
    }
}

void CConstraintsArray::LoadConstraints(const DqdNodeRef* node) {
    if (access_ == nullptr || access_->Description() == nullptr) return;
    std::vector<DqdNodeRef> children;
    access_->Description()->FindAllByKeyword(node, children, "*Constraint:");
    // Document order is kept and matters: solutions are added in that order, and the last fired
    // rule supplies the message name.
    for (const DqdNodeRef& child : children) {
        std::unique_ptr<CConstraint> rule = CreateConstraint(access_, view_, &child);
        if (rule) rules_.push_back(std::move(rule));
    }
}

std::unique_ptr<CConstraint> CreateConstraint(CDQDAccess* access, CCstDMM* view,
                                              const DqdNodeRef* node) {
    // Each node needs a fresh object, because parsing appends to the targets and does not clear
    // them.
    auto rule = std::make_unique<CConstraint>(view, access);
    if (!rule->Parse(node)) return nullptr;
    return rule;
}

std::unique_ptr<CConstraintsArray> CreateConstraintsArray(CDQDAccess* access, CCstDMM* view,
                                                          const DqdNodeRef* node) {
    auto array = std::make_unique<CConstraintsArray>(access, view);
    array->LoadConstraints(node);
    return array;
}

}  // namespace Qzpf
