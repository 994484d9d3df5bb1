// The constraint engine's solver over compiled rules: the rules of a handler
// compiled into tables of feature and option numbers, and the solver of
// CCstHandler run over them, reading each setting it needs from the manager
// once per change. The handler's ResolveConstraints answers through it; its
// answers are those of solving by names (CCstHandler::ResolveByNames) for the
// same settings, without a string or an allocation per examined change.
//
// Rules whose tests read more than an option list (macros, numbers, text
// lengths, paper dimensions, stored options) are not compiled: a change whose
// solving could reach one is solved by names.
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

    enum class Outcome {
        kRefused,      // the change cannot be made
        kResolved,     // the change can be made
        kNotCompiled,  // solving could reach a rule the tables do not hold
    };

    // Compiles the handler's loaded rules. The handler must outlive the
    // resolver; after the handler loads its rules again, make a new resolver.
    explicit CCstIndexedResolver(CCstHandler& handler);
    CCstIndexedResolver(const CCstIndexedResolver&) = delete;
    CCstIndexedResolver& operator=(const CCstIndexedResolver&) = delete;

    // ResolveConstraints for the change over the current settings of the
    // manager: when solving succeeds (kResolved, or kRefused when the forced
    // rules undo the change) each setting of the solution goes into
    // `solutions` (which must hold nothing yet: the handler asks for such a
    // list), in the byte order of the feature names.
    Outcome Resolve(std::string_view feature, std::string_view option,
                    CFinalSolutionsInfo& solutions);
    // CCstHandler::ResolveConstraints for a list Resolve takes, after the
    // handler cleared its view's overlay: Resolve's answer, or the handler's
    // ResolveByNames where the tables do not hold the rules.
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions);
    // Whether changes of the feature are solved over the tables.
    bool IsCompiled(std::string_view feature);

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
            // The first slot to probe: the hash's upper half, whose bits
            // every byte of the name reaches (the lower bits of similar names
            // fall together).
            static size_t Home(uint64_t hash) { return static_cast<size_t>(hash >> 32); }
        };
        void Place(uint64_t hash, Id id);
        std::vector<Slot> slots_;
        size_t count_ = 0;
    };

    struct Change {
        Id feature = kNoId;
        Id option = kNoId;
    };
    struct FeatureEntry {
        std::string name;
        bool compiled = true;
        // The arrays indexed under it, normal and forced: ranges of arrayRefs_.
        uint32_t arrays[2][2] = {{0, 0}, {0, 0}};
        // The rules of those arrays a change of it may fire, normal and
        // forced, in the order the arrays run them: ranges of triggers_.
        uint32_t triggers[2][2] = {{0, 0}, {0, 0}};
        // The manager's option (kNoId: unreadable) while `readIn` is the epoch.
        Id current = kNoId;
        uint32_t readIn = 0;
        Id lastRead = kNoId;  // the option the manager answered the last time
        // The manager's number for it, while its feature set number is `numberIn`.
        DWORD managerNumber = 0;
        uint64_t numberIn = 0;
        // Whether a rule on it is tested even when unreadable, while
        // `evaluableIn` is the epoch.
        bool evaluable = false;
        uint32_t evaluableIn = 0;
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
    // A rule on a feature that is not of the normal action, with the rules
    // of its array that must hold with it (the array's range, the rule
    // itself skipped by its number).
    struct Trigger {
        uint32_t rule = 0;
        uint32_t others[2] = {0, 0};
    };

    Id Option(std::string_view name);
    // The number of a feature name; a name met for the first time is added.
    Id Intern(std::string_view name);
    void Compile();
    bool CompileRule(const CConstraint& rule, Rule& out);

    // The manager's option of the feature, read once per change.
    Id Current(Id feature);
    // The number of the option the manager answered for the feature (kNoId
    // when it could not be read).
    Id Answered(FeatureEntry& entry, bool readable, std::string_view option);
    bool Evaluable(Id feature);
    bool Assumed(Id feature, Id* option) const;
    void Assume(Id feature, Id option);
    void Drop(Id feature) { features_[feature].assumedIn = 0; }
    bool Matches(const Rule& rule, Id option) const;
    bool OthersHold(const Trigger& trigger);
    LONG RunArrays(Id feature, Id option, bool forced);
    bool Solve(Id feature, Id option, bool forced, int depth);
    // The rest of Solve once the change is assumed and its rules ran to the
    // verdict `kind`, their targets from `begin` on in solutions_: the change
    // undone (to `current`, read first unless `known`) when it cannot be
    // made, else the targets solved in turn; solutions_ back to `begin`.
    bool Settle(Id feature, bool forced, int depth, LONG kind, size_t begin, Id current,
                bool known);
    // Settle for the requested change, at the start of an epoch (nothing
    // was assumed before it) and of the normal rules.
    bool SettleFirst(Id feature, LONG kind, size_t begin);
    void NewEpoch();
    // The overlay's settings in name order, each set into `answer` as
    // CFinalSolutionsInfo::SetSolution does.
    void SetSolutions(std::vector<Change>& answer);
    // The answer's settings into the caller's list (empty until now).
    void Record(const Change* answer, size_t count, CFinalSolutionsInfo& solutions);

    CCstHandler& handler_;
    IDeviceModelMgr* manager_ = nullptr;
    std::vector<FeatureEntry> features_;
    std::vector<OptionEntry> options_;
    NameTable featureIds_;
    NameTable optionIds_;
    bool handlerCompiled_ = true;  // the handler's own class: its solver is known
    bool anyForced_ = false;
    Id emptyOption_ = kNoId;

    std::vector<Rule> rules_;
    std::vector<Id> ruleOptions_;
    std::vector<Target> targets_;
    std::vector<Array> arrays_;
    std::vector<uint32_t> arrayRefs_;
    std::vector<Trigger> triggers_;

    // The feature and option Resolve was asked about last.
    Id lastFeature_ = kNoId;
    Id lastOption_ = kNoId;

    // The solver's state.
    uint32_t epoch_ = 0;
    int steps_ = 0;
    std::string read_;         // the option text the manager answers
    std::vector<Id> touched_;  // features assumed in this epoch, in order first met
    std::vector<Id> sorted_;
    std::vector<Change> solutions_;  // the verdicts' solutions, a stack by depth
    std::vector<Change> answer_;
};

}  // namespace Qzpf
