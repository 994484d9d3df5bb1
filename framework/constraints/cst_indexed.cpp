#include "framework/constraints/cst_indexed.h"

#include <algorithm>
#include <typeinfo>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_names.h"
#include "framework/constraints/cst_target.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {
namespace {

// The verdicts as CCstHandler's CanResolveAutomatically and IsChangeAction
// answer them (the resolver runs only for handlers of exactly that class).
bool IndexedCanResolve(LONG kind) {
    return kind != kCstNotAllow && kind != kCstDimOut && kind != kCstHide;
}
bool IndexedIsChange(LONG kind) {
    return kind >= kCstSilentChange && kind <= kCstSelection;
}

}  // namespace

template <class Entries>
CCstIndexedResolver::Id CCstIndexedResolver::NameTable::Find(std::string_view name,
                                                             const Entries& entries) const {
    if (slots_.empty()) return kNoId;
    const uint64_t hash = HashName(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = Slot::Home(hash) & mask; slots_[at].id != kNoId; at = (at + 1) & mask)
        if (slots_[at].hash == hash && SameName(entries[slots_[at].id].name, name))
            return slots_[at].id;
    return kNoId;
}

void CCstIndexedResolver::NameTable::Add(std::string_view name, Id id) {
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        for (const Slot& slot : old)
            if (slot.id != kNoId) Place(slot.hash, slot.id);
    }
    Place(HashName(name), id);
    ++count_;
}

void CCstIndexedResolver::NameTable::Place(uint64_t hash, Id id) {
    const size_t mask = slots_.size() - 1;
    size_t at = Slot::Home(hash) & mask;
    while (slots_[at].id != kNoId) at = (at + 1) & mask;
    slots_[at] = {hash, id};
}

CCstIndexedResolver::CCstIndexedResolver(CCstHandler& handler) : handler_(handler) {
    CCstDMM* view = handler_.GetCstDMM();
    manager_ = view == nullptr ? nullptr : view->GetDeviceModelMgr();
    emptyOption_ = Option("");
    Compile();
}

CCstIndexedResolver::Id CCstIndexedResolver::Option(std::string_view name) {
    if (const Id known = optionIds_.Find(name, options_); known != kNoId) return known;
    const Id id = static_cast<Id>(options_.size());
    // Entered before the entry is added: `name` may lie in an entry's storage.
    optionIds_.Add(name, id);
    options_.push_back({std::string(name)});
    return id;
}

CCstIndexedResolver::Id CCstIndexedResolver::Intern(std::string_view name) {
    if (const Id known = featureIds_.Find(name, features_); known != kNoId) return known;
    const Id id = static_cast<Id>(features_.size());
    FeatureEntry entry;
    entry.name = name;
    entry.compiled = handlerCompiled_;
    featureIds_.Add(name, id);
    features_.push_back(std::move(entry));
    return id;
}

bool CCstIndexedResolver::IsCompiled(std::string_view feature) {
    return features_[Intern(feature)].compiled;
}

[[gnu::always_inline]] inline CCstIndexedResolver::Id CCstIndexedResolver::Answered(
    FeatureEntry& entry, bool readable, std::string_view option) {
    if (!readable) return kNoId;
    // Usually the option it had the last time.
    if (entry.lastRead == kNoId || !SameName(options_[entry.lastRead].name, option))
        entry.lastRead = Option(option);
    return entry.lastRead;
}

CCstIndexedResolver::Id CCstIndexedResolver::Current(Id feature) {
    FeatureEntry& entry = features_[feature];
    if (entry.readIn != epoch_) {
        // As the view reads an option the overlay does not hold.
        entry.readIn = epoch_;
        entry.current = kNoId;
        if (manager_ == nullptr) return kNoId;
        // By the manager's number for the feature where it gives one (no
        // search by name, no copy of the text), else by name.
        std::string_view read;
        bool readable = false;
        if (const uint64_t set = manager_->FeatureSetNumber(); set != 0) {
            if (entry.numberIn != set) {
                entry.managerNumber = manager_->FeatureNumber(entry.name);
                entry.numberIn = set;
            }
            if (entry.managerNumber != IDeviceModelMgr::kNoFeatureNumber) {
                PCSTR text = nullptr;
                readable = manager_->GetOptionByNumber(entry.managerNumber, &text) == S_OK &&
                           text != nullptr;
                if (readable) read = text;
                return entry.current = Answered(entry, readable, read);
            }
        }
        readable = manager_->GetOption(entry.name, read_) == S_OK;
        entry.current = Answered(entry, readable, read_);
    }
    return entry.current;
}

bool CCstIndexedResolver::Evaluable(Id feature) {
    FeatureEntry& entry = features_[feature];
    if (entry.evaluableIn != epoch_) {
        entry.evaluableIn = epoch_;
        CCstDMM* view = handler_.GetCstDMM();
        entry.evaluable = view != nullptr && view->IsFeatureEvaluable(entry.name);
    }
    return entry.evaluable;
}

bool CCstIndexedResolver::CompileRule(const CConstraint& rule, Rule& out) {
    if (typeid(rule) != typeid(CConstraint)) return false;
    out.feature = Intern(rule.GetSubjectFeature());
    out.kind = rule.GetSubjectKind();
    out.action = rule.GetAction();
    out.options[0] = out.options[1] = static_cast<uint32_t>(ruleOptions_.size());
    out.targets[0] = out.targets[1] = static_cast<uint32_t>(targets_.size());
    // A subject of the feature alone never matches a change (its option set
    // stays empty), and is no condition. Only plain option lists are
    // compiled: the output paper size's, paired with the paper size, is not
    // one (so "SameAsPaperSize" needs no test here).
    bool plain = out.kind == kCstSubjectFeature;
    CstOptionSet set;
    if (rule.GetFixedSubjectOptions(&out.negated, set) && !plain) {
        for (const std::string& option : set) ruleOptions_.push_back(Option(option));
        out.options[1] = static_cast<uint32_t>(ruleOptions_.size());
        plain = true;
    }
    for (const CstRuleTarget& target : rule.GetTargets()) {
        Target t;
        t.feature = Intern(target.feature);
        // As CConstraint::AddSolutionsTo reads a target's option.
        if (target.option == "CURRENT_PAPERSIZE")
            t.currentOf = Intern("PaperSize");
        else if (target.option == "CURRENT_OUTPUTPAPERSIZE")
            t.currentOf = Intern("OutputPaperSize");
        else if (!target.option.empty() && target.option.front() == '@')
            plain = false;
        else
            t.option = Option(target.option);
        targets_.push_back(t);
    }
    out.targets[1] = static_cast<uint32_t>(targets_.size());
    return plain;
}

void CCstIndexedResolver::Compile() {
    CCstDMM* view = handler_.GetCstDMM();
    handlerCompiled_ = typeid(handler_) == typeid(CCstHandler) && view != nullptr;
    if (handlerCompiled_) {
        const CCstDMM& viewObject = *view;
        handlerCompiled_ = typeid(viewObject) == typeid(CCstDMM);
    }
    // The arrays indexed under each feature, as CCstHandler indexes them.
    std::vector<std::vector<uint32_t>> indexed[2];
    for (int forced = 0; forced < 2; ++forced) {
        for (const auto& array : handler_.GetArrays(forced != 0)) {
            const uint32_t number = static_cast<uint32_t>(arrays_.size());
            Array compiled;
            const CConstraintsArray& arrayObject = *array;
            compiled.plain = typeid(arrayObject) == typeid(CConstraintsArray);
            compiled.rules[0] = static_cast<uint32_t>(rules_.size());
            for (const auto& rule : array->GetRules()) {
                Rule r;
                if (!CompileRule(*rule, r)) compiled.plain = false;
                rules_.push_back(r);
            }
            compiled.rules[1] = static_cast<uint32_t>(rules_.size());
            arrays_.push_back(compiled);
            for (uint32_t i = compiled.rules[0]; i < compiled.rules[1]; ++i) {
                const Rule& r = rules_[i];
                if (r.action == kCstNormal || r.kind == kCstSubjectFeature) continue;
                // Grown by doubling: a resize to the exact count at every new
                // feature would move every list each time.
                if (indexed[forced].size() < features_.size())
                    indexed[forced].resize(std::max(features_.size(), 2 * indexed[forced].size()));
                std::vector<uint32_t>& list = indexed[forced][r.feature];
                if (list.empty() || list.back() != number) list.push_back(number);
            }
        }
    }
    for (int forced = 0; forced < 2; ++forced) {
        indexed[forced].resize(features_.size());
        for (Id f = 0; f < features_.size(); ++f) {
            uint32_t* range = features_[f].arrays[forced];
            range[0] = static_cast<uint32_t>(arrayRefs_.size());
            arrayRefs_.insert(arrayRefs_.end(), indexed[forced][f].begin(),
                              indexed[forced][f].end());
            range[1] = static_cast<uint32_t>(arrayRefs_.size());
            if (forced && range[1] > range[0]) anyForced_ = true;
        }
    }
    // The rules each change may fire, found once here instead of at each
    // change by walking every rule of the feature's arrays.
    for (int forced = 0; forced < 2; ++forced) {
        for (Id f = 0; f < features_.size(); ++f) {
            uint32_t* range = features_[f].triggers[forced];
            range[0] = static_cast<uint32_t>(triggers_.size());
            for (uint32_t a = features_[f].arrays[forced][0]; a < features_[f].arrays[forced][1];
                 ++a) {
                const Array& array = arrays_[arrayRefs_[a]];
                for (uint32_t i = array.rules[0]; i < array.rules[1]; ++i)
                    if (rules_[i].action != kCstNormal && rules_[i].feature == f)
                        triggers_.push_back({i, {array.rules[0], array.rules[1]}});
            }
            range[1] = static_cast<uint32_t>(triggers_.size());
        }
    }
    // A feature is solved over the tables when every array its change runs is
    // compiled, and so is every feature those arrays' rules may change next.
    for (FeatureEntry& entry : features_) {
        entry.compiled = handlerCompiled_;
        for (int forced = 0; forced < 2; ++forced)
            for (uint32_t a = entry.arrays[forced][0]; a < entry.arrays[forced][1]; ++a)
                if (!arrays_[arrayRefs_[a]].plain) entry.compiled = false;
    }
    // Each feature that is not compiled makes every feature whose arrays may
    // change it not compiled either: a walk along the reverse of those edges.
    std::vector<uint32_t> firstEdge(features_.size() + 1, 0);
    std::vector<Id> dependents;
    for (Id f = 0; f < features_.size(); ++f) {
        const FeatureEntry& entry = features_[f];
        for (int forced = 0; forced < 2; ++forced)
            for (uint32_t a = entry.arrays[forced][0]; a < entry.arrays[forced][1]; ++a) {
                const Array& array = arrays_[arrayRefs_[a]];
                for (uint32_t r = array.rules[0]; r < array.rules[1]; ++r)
                    for (uint32_t t = rules_[r].targets[0]; t < rules_[r].targets[1]; ++t)
                        ++firstEdge[targets_[t].feature + 1];
            }
    }
    for (Id f = 0; f < features_.size(); ++f) firstEdge[f + 1] += firstEdge[f];
    dependents.resize(firstEdge.back());
    std::vector<uint32_t> filled(firstEdge.begin(), firstEdge.end() - 1);
    for (Id f = 0; f < features_.size(); ++f) {
        const FeatureEntry& entry = features_[f];
        for (int forced = 0; forced < 2; ++forced)
            for (uint32_t a = entry.arrays[forced][0]; a < entry.arrays[forced][1]; ++a) {
                const Array& array = arrays_[arrayRefs_[a]];
                for (uint32_t r = array.rules[0]; r < array.rules[1]; ++r)
                    for (uint32_t t = rules_[r].targets[0]; t < rules_[r].targets[1]; ++t)
                        dependents[filled[targets_[t].feature]++] = f;
            }
    }
    std::vector<Id> pending;
    for (Id f = 0; f < features_.size(); ++f)
        if (!features_[f].compiled) pending.push_back(f);
    while (!pending.empty()) {
        const Id f = pending.back();
        pending.pop_back();
        for (uint32_t e = firstEdge[f]; e < firstEdge[f + 1]; ++e) {
            FeatureEntry& dependent = features_[dependents[e]];
            if (!dependent.compiled) continue;
            dependent.compiled = false;
            pending.push_back(dependents[e]);
        }
    }
}

[[gnu::always_inline]] inline bool CCstIndexedResolver::Assumed(Id feature, Id* option) const {
    const FeatureEntry& entry = features_[feature];
    if (entry.assumedIn != epoch_) return false;
    *option = entry.assumed;
    return true;
}

[[gnu::always_inline]] inline void CCstIndexedResolver::Assume(Id feature, Id option) {
    FeatureEntry& entry = features_[feature];
    entry.assumed = option;
    entry.assumedIn = epoch_;
    if (entry.listedIn != epoch_) {
        entry.listedIn = epoch_;
        touched_.push_back(feature);
    }
}

inline void CCstIndexedResolver::NewEpoch() {
    touched_.clear();
    if (++epoch_ == 0) {
        for (FeatureEntry& entry : features_)
            entry.assumedIn = entry.listedIn = entry.readIn = entry.evaluableIn = 0;
        epoch_ = 1;
    }
}

[[gnu::always_inline]] inline bool CCstIndexedResolver::Matches(const Rule& rule, Id option) const {
    // A plain loop: a rule names one or two options, where std::find's
    // unrolled search costs more to enter than it saves.
    const Id* last = ruleOptions_.data() + rule.options[1];
    for (const Id* at = ruleOptions_.data() + rule.options[0]; at != last; ++at)
        if (*at == option) return !rule.negated;
    return rule.negated;
}

inline bool CCstIndexedResolver::OthersHold(const Trigger& trigger) {
    for (uint32_t i = trigger.others[0]; i < trigger.others[1]; ++i) {
        const Rule& other = rules_[i];
        if (i == trigger.rule || other.kind == kCstSubjectFeature ||
            other.kind == kCstSubjectTrigger)
            continue;
        Id option;
        if (!Assumed(other.feature, &option)) {
            option = Current(other.feature);
            if (option == kNoId) {
                if (Evaluable(other.feature)) return false;
                continue;
            }
        }
        if (!Matches(other, option)) return false;
    }
    return true;
}

[[gnu::always_inline]] inline LONG CCstIndexedResolver::RunArrays(Id feature, Id option,
                                                                  bool forced) {
    LONG kind = kCstNormal;
    const uint32_t* range = features_[feature].triggers[forced ? 1 : 0];
    for (uint32_t t = range[0]; t < range[1]; ++t) {
        const Trigger& trigger = triggers_[t];
        const Rule& rule = rules_[trigger.rule];
        if (!Matches(rule, option) || !OthersHold(trigger)) continue;
        if (rule.action != kCstMarked && rule.action > kind) kind = rule.action;
        for (uint32_t i = rule.targets[0]; i < rule.targets[1]; ++i) {
            const Target& target = targets_[i];
            Id value = target.option;
            if (target.currentOf != kNoId && !Assumed(target.currentOf, &value)) {
                value = Current(target.currentOf);
                if (value == kNoId) continue;
            }
            solutions_.push_back({target.feature, value});
        }
    }
    return kind;
}

[[gnu::always_inline]] inline bool CCstIndexedResolver::Settle(Id feature, bool forced, int depth,
                                                               LONG kind, size_t begin, Id current,
                                                               bool known) {
    const size_t end = solutions_.size();
    bool solved = true;
    if (!IndexedCanResolve(kind)) {
        if (!known) current = Current(feature);
        if (current != kNoId)
            Assume(feature, current);
        else
            Drop(feature);
        solved = false;
    } else if (IndexedIsChange(kind)) {
        for (size_t i = begin; solved && i < end; ++i) {
            const Change next = solutions_[i];
            solved = Solve(next.feature, next.option, forced, depth + 1);
        }
    }
    solutions_.erase(solutions_.begin() + static_cast<std::ptrdiff_t>(begin), solutions_.end());
    return solved;
}

bool CCstIndexedResolver::SettleFirst(Id feature, LONG kind, size_t begin) {
    return Settle(feature, false, 0, kind, begin, kNoId, false);
}

bool CCstIndexedResolver::Solve(Id feature, Id option, bool forced, int depth) {
    // CCstHandler::SolveConstraint over the tables.
    if (depth >= CCstHandler::kMaxSolveDepth) return false;
    if (depth == 0) steps_ = 0;
    if (++steps_ > CCstHandler::kMaxSolveSteps) return false;
    Id current = kNoId;
    bool known = true;
    if (depth == 0) {
        known = Assumed(feature, &current);
    } else {
        if (!Assumed(feature, &current)) current = Current(feature);
        // An unreadable option reads as the empty one.
        if (current == kNoId ? option == emptyOption_ : current == option) return true;
    }
    const size_t begin = solutions_.size();
    Assume(feature, option);
    const LONG kind = RunArrays(feature, option, forced);
    return Settle(feature, forced, depth, kind, begin, current, known);
}

void CCstIndexedResolver::SetSolutions(std::vector<Change>& answer) {
    // The common case: nothing but the change itself.
    if (answer.empty() && touched_.size() == 1 && features_[touched_[0]].assumedIn == epoch_) {
        answer.push_back({touched_[0], features_[touched_[0]].assumed});
        return;
    }
    sorted_.clear();
    for (Id f : touched_)
        if (features_[f].assumedIn == epoch_) sorted_.push_back(f);
    std::sort(sorted_.begin(), sorted_.end(),
              [&](Id a, Id b) { return CompareNames(features_[a].name, features_[b].name) < 0; });
    for (Id f : sorted_) {
        const Id option = features_[f].assumed;
        auto held = std::find_if(answer.begin(), answer.end(),
                                 [f](const Change& c) { return c.feature == f; });
        if (held != answer.end())
            held->option = option;
        else
            answer.push_back({f, option});
    }
}

[[gnu::always_inline]] inline CCstIndexedResolver::Outcome CCstIndexedResolver::Resolve(
    std::string_view featureName, std::string_view optionName, CFinalSolutionsInfo& solutions) {
    // A dialog asks about the same feature and option again and again: the
    // numbers of the last ones asked are tried before the tables.
    if (lastFeature_ == kNoId || !SameName(features_[lastFeature_].name, featureName))
        lastFeature_ = Intern(featureName);
    const Id feature = lastFeature_;
    if (!features_[feature].compiled) return Outcome::kNotCompiled;
    if (lastOption_ == kNoId || !SameName(options_[lastOption_].name, optionName))
        lastOption_ = Option(optionName);
    const Id option = lastOption_;
    // CCstHandler::ResolveConstraints over the tables.
    NewEpoch();
    // Solve(feature, option, false, 0) at the start of an epoch, where
    // nothing is assumed yet (so the option before it is not known).
    // The change is assumed as Assume does, but entered in touched_ only
    // when the answer is not the change alone (the rules read settings and
    // assume none).
    steps_ = 1;
    const size_t begin = solutions_.size();
    features_[feature].assumed = option;
    features_[feature].assumedIn = epoch_;
    const LONG kind = RunArrays(feature, option, false);
    if (IndexedCanResolve(kind) && !IndexedIsChange(kind)) {
        solutions_.erase(solutions_.begin() + static_cast<std::ptrdiff_t>(begin), solutions_.end());
        // The common case: the change alone, assumed and left so, with no
        // forced rules to run over it: the answer SetSolutions would give.
        const FeatureEntry& entry = features_[feature];
        if (!anyForced_ || entry.arrays[1][1] == entry.arrays[1][0]) {
            solutions.SetOnlySolution(entry.name, options_[option].name);
            return Outcome::kResolved;
        }
        Assume(feature, option);
    } else {
        Assume(feature, option);
        if (!SettleFirst(feature, kind, begin)) return Outcome::kRefused;
    }
    // The change alone, with no forced rules to run over it, recorded
    // straight away.
    if (touched_.size() == 1 && features_[touched_[0]].assumedIn == epoch_) {
        const FeatureEntry& only = features_[touched_[0]];
        const Change alone{touched_[0], only.assumed};
        const bool result = alone.feature == feature && alone.option == option;
        if (!result || !anyForced_ || only.arrays[1][1] == only.arrays[1][0]) {
            Record(&alone, 1, solutions);
            return result ? Outcome::kResolved : Outcome::kRefused;
        }
    }
    answer_.clear();
    SetSolutions(answer_);
    const auto holds = [&] {
        return std::any_of(answer_.begin(), answer_.end(), [&](const Change& c) {
            return c.feature == feature && c.option == option;
        });
    };
    bool result = holds();
    const bool forced =
        anyForced_ && std::any_of(answer_.begin(), answer_.end(), [&](const Change& c) {
            const uint32_t* range = features_[c.feature].arrays[1];
            return range[1] > range[0];
        });
    if (result && forced) {
        Drop(feature);
        for (size_t i = 0, n = answer_.size(); i < n; ++i)
            Solve(answer_[i].feature, answer_[i].option, true, 0);
        SetSolutions(answer_);
        result = holds();
    }
    // The solution is recorded whether or not it holds the change, as the
    // named solving records it.
    Record(answer_.data(), answer_.size(), solutions);
    return result ? Outcome::kResolved : Outcome::kRefused;
}

bool CCstIndexedResolver::ResolveConstraints(DWORD context1, DWORD context2, const char* feature,
                                             const char* option, CFinalSolutionsInfo& solutions) {
    const std::string_view featureName = feature == nullptr ? std::string_view() : feature;
    const std::string_view optionName = option == nullptr ? std::string_view() : option;
    switch (Resolve(featureName, optionName, solutions)) {
        case Outcome::kResolved:
            return true;
        case Outcome::kRefused:
            return false;
        case Outcome::kNotCompiled:
            break;
    }
    return handler_.ResolveByNames(context1, context2, feature, option, solutions);
}

void CCstIndexedResolver::Record(const Change* answer, size_t count,
                                 CFinalSolutionsInfo& solutions) {
    if (count == 1) {
        solutions.SetOnlySolution(features_[answer->feature].name, options_[answer->option].name);
        return;
    }
    // Each feature is once in the answer, and the list holds nothing yet.
    // The entries left by the thread's last list are overwritten: a text
    // equal to the one left (the dialog asked the same again) is not copied.
    std::vector<CstSolution>& list = solutions.GetSolutionList();
    CFinalSolutionsInfo::TakeSpareEntries(list);
    list.resize(count);
    for (size_t i = 0; i < count; ++i) {
        CstSolution& entry = list[i];
        const std::string& feature = features_[answer[i].feature].name;
        const std::string& option = options_[answer[i].option].name;
        if (!SameName(entry.feature, feature)) entry.feature = feature;
        if (!SameName(entry.option, option)) entry.option = option;
        entry.reserved = 0;
    }
}

}  // namespace Qzpf
