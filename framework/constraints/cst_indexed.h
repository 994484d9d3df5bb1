// The constraint engine's resolution of one change for callers that hold
// features and options as numbers: the rules of a handler compiled into
// tables of feature and option numbers, a copy of the current settings kept
// by the caller in step with the manager, and the solver of CCstHandler run
// over both. Its answers are those of CCstHandler::ResolveConstraints for the
// same settings, without a name lookup, a string or an allocation per change.
//
// Rules whose tests read more than an option list (macros, numbers, text
// lengths, paper dimensions, stored options) are not compiled: a change whose
// solving could reach one goes to the handler's own ResolveConstraints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class CCstIndexedResolver {
  public:
    using Id = uint32_t;
    static constexpr Id kNoId = UINT32_MAX;
    struct Change {
        Id feature = kNoId;
        Id option = kNoId;
        bool operator==(const Change&) const = default;
    };

    // Compiles the handler's loaded rules and reads the current settings from
    // its manager. The handler must outlive the resolver; after the handler
    // loads its rules again, make a new resolver.
    explicit CCstIndexedResolver(CCstHandler& handler);
    CCstIndexedResolver(const CCstIndexedResolver&) = delete;
    CCstIndexedResolver& operator=(const CCstIndexedResolver&) = delete;

    // The number of a feature or option name; a name met for the first time
    // gets the next number (a new feature with its current option read from
    // the manager).
    Id Feature(std::string_view name);
    Id Option(std::string_view name);
    const std::string& FeatureName(Id feature) const { return features_[feature].name; }
    const std::string& OptionName(Id option) const { return options_[option].name; }

    // The copy of the current settings: read again from the manager, or one
    // setting recorded as the caller changed it in the manager.
    void ReadSettings();
    void SetCurrent(Id feature, Id option);
    // The option the copy holds; kNoId when the manager could not read it.
    Id Current(Id feature) const { return features_[feature].current; }

    // ResolveConstraints for the change: true when it can be made, `answer`
    // (cleared first) then holding the settings it consists of in the
    // handler's order. Numbers must come from this resolver.
    bool Resolve(Id feature, Id option, std::vector<Change>& answer);
    bool Resolve(std::string_view feature, std::string_view option, std::vector<Change>& answer);
    // Whether changes of the feature are solved over the compiled tables
    // (false: by the handler).
    bool IsCompiled(Id feature) const { return features_[feature].compiled; }

  private:
    // Numbers by name: an open-addressing table of the names' hashes and
    // numbers, at most half full; the names stay in the entries (`entries`:
    // the features' or the options', by number).
    class NameTable {
      public:
        template <class Entries>
        Id Find(std::string_view name, const Entries& entries) const;
        // A name not in the table yet.
        void Add(std::string_view name, Id id);

      private:
        struct Slot {
            uint64_t hash = 0;
            Id id = kNoId;
        };
        void Place(uint64_t hash, Id id);
        std::vector<Slot> slots_;
        size_t count_ = 0;
    };

    struct FeatureEntry {
        std::string name;
        Id current = kNoId;
        bool evaluable = false;  // a rule on it is tested even when unreadable
        bool compiled = true;
        uint32_t rank = 0;  // place in the byte order of the names
        // The arrays indexed under it, normal and forced: ranges of arrayRefs_.
        uint32_t arrays[2][2] = {{0, 0}, {0, 0}};
        // The overlay: the assumed option while `assumedIn` is the epoch.
        Id assumed = kNoId;
        uint32_t assumedIn = 0;
        uint32_t listedIn = 0;  // listed in touched_ in this epoch
    };
    struct OptionEntry {
        std::string name;
    };
    struct Rule {
        Id feature = kNoId;
        LONG kind = 0;
        LONG action = 0;
        bool negated = false;
        bool never = false;            // no subject to test: never matches
        bool notSamePaper = false;     // "SameAsPaperSize" never matches
        uint32_t options[2] = {0, 0};  // its option set: a range of ruleOptions_
        uint32_t targets[2] = {0, 0};  // a range of targets_
    };
    struct Target {
        Id feature = kNoId;
        Id option = kNoId;
        Id currentOf = kNoId;  // the option is that feature's current one
    };
    struct Array {
        uint32_t rules[2] = {0, 0};
        bool plain = true;
    };

    // Feature without reading it: the number, a new one added unread.
    Id Intern(std::string_view name);
    Id AddFeature(std::string_view name);
    // `listed`: the manager's feature names, sorted.
    void ReadFeature(FeatureEntry& entry, const std::vector<std::string>& listed);
    void Compile();
    bool CompileRule(const CConstraint& rule, Rule& out);
    void RankFeatures();

    bool Assumed(Id feature, Id* option) const;
    void Assume(Id feature, Id option);
    void Drop(Id feature) { features_[feature].assumedIn = 0; }
    bool Matches(const Rule& rule, Id option) const;
    bool OthersHold(const Array& array, const Rule& fired) const;
    LONG RunArrays(Id feature, Id option, bool forced);
    bool Solve(Id feature, Id option, bool forced, int depth);
    void NewEpoch();
    // The overlay's settings in name order, each set into `answer` as
    // CFinalSolutionsInfo::SetSolution does.
    void SetSolutions(std::vector<Change>& answer);
    bool ResolveByHandler(Id feature, Id option, std::vector<Change>& answer);

    CCstHandler& handler_;
    std::vector<FeatureEntry> features_;
    std::vector<OptionEntry> options_;
    NameTable featureIds_;
    NameTable optionIds_;
    bool handlerCompiled_ = true;  // the handler's own class: its solver is known
    bool anyForced_ = false;
    Id emptyOption_ = kNoId;
    Id sameAsPaperSize_ = kNoId;

    std::vector<Rule> rules_;
    std::vector<Id> ruleOptions_;
    std::vector<Target> targets_;
    std::vector<Array> arrays_;
    std::vector<uint32_t> arrayRefs_;

    // The solver's state.
    uint32_t epoch_ = 0;
    int steps_ = 0;
    std::vector<Id> touched_;  // features assumed in this epoch, in order first met
    std::vector<Id> sorted_;
    std::vector<Change> solutions_;  // the verdicts' solutions, a stack by depth
};

}  // namespace Qzpf
