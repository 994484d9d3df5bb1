/*
 * Carries out the verdict on a requested setting change: a factory maps a verdict kind to an
 * action object, and that object's Execute applies, asks about or refuses the change. The solving
 * kinds share one path: check the pointers, have the handler fill a fresh CFinalSolutionsInfo,
 * show whatever message the kind calls for, then write the solution list to the target with
 * SetOption. When the handler finds no solution, they share a fallback that may still apply a
 * replacement and may warn. TrySolve is the counterpart without messages. In both, a true result
 * means settings were handed to the target, and false means the change was not made.
 */
#include "framework/constraints/cst_actions.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/cst_message.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {
namespace {

// False covers both a missing argument and a change the handler could not solve. With a missing
// argument the handler is not called, so `final` stays as constructed and the fallback that reads
// it next sees only its defaults.
bool Solve(ICstHandler* handler, const char* feature, const char* option,
           CFinalSolutionsInfo& final) {
    return handler != nullptr && feature != nullptr && option != nullptr &&
           handler->SolveConstraintFor(0, 0, feature, option, final);
}

// Converts solutions to the record type the messages take, in the same order; the third member of
// the record is set to 0 for these entries.
std::vector<CstRecord> AsRecords(const std::vector<CstSolution>& list) {
    std::vector<CstRecord> records;
    records.reserve(list.size());
    for (const CstSolution& s : list) records.push_back({s.feature, s.option, 0});
    return records;
}

// The warning that a locked setting stands in the way.
void Warn(CCstMessageCreator* creator, const CFinalSolutionsInfo& final) {
    if (creator == nullptr) return;
    // The creator hands over ownership and may return null, in which case nothing is shown.
    std::unique_ptr<CCstMessage> message(
        creator->CreateWarning(final.GetInstallable() ? "WARNING_115" : "WARNING_113"));
    if (message) message->Show();
}

// A change that could not be solved: a replacement the customized-driver
// check found is applied anyway. True when settings changed that way.
bool ApplyReplacement(CConstraintAction& action, IDeviceModelMgr* target,
                      CFinalSolutionsInfo& final) {
    // All three conditions are needed: the handler's permission to apply anyway, a target, and at
    // least one setting. Without the last check an empty list would be reported as a change,
    // because ApplySolutions returns true for it.
    if (!final.GetApplyAnyway() || target == nullptr || final.GetSolutionList().empty())
        return false;
    return action.ApplySolutions(target, final.GetSolutionList());
}

// Shared ending of the Execute methods whose solve failed. The replacement is applied before the
// warning is shown, so the settings are already in place when the message appears. Warning and
// result are independent: a warning may accompany either true or false.
bool Unsolved(CConstraintAction& action, IDeviceModelMgr* target, CFinalSolutionsInfo& final,
              CCstMessageCreator* creator) {
    const bool applied = ApplyReplacement(action, target, final);
    if (final.GetWarn()) Warn(creator, final);
    return applied;
}

// Returns null without a creator. Callers must handle that, and they differ: a notice is skipped,
// while a consent that cannot be asked for counts as refused.
std::unique_ptr<CCstMessage> MessageFor(CCstMessageCreator* creator, LONG kind,
                                        const CWhyCstInfo& why) {
    if (creator == nullptr) return nullptr;
    return std::unique_ptr<CCstMessage>(
        creator->CreateForAction(kind, why.GetMessageName().c_str()));
}

}  // namespace

// Precondition: `target` is not null; callers check it first. Settings are written one at a time
// in list order, so a list of two solutions makes two SetOption calls. The results of those calls
// are not consulted: true means the list was passed on, not that every option was accepted.
bool CConstraintAction::ApplySolutions(IDeviceModelMgr* target,
                                       const std::vector<CstSolution>& list) {
    for (const CstSolution& s : list) target->SetOption(s.feature, s.option);
    return true;
}

// Silent variant, inherited by the actions that do not override it. It follows the same solve and
// replacement steps as Execute but needs no message creator, so even a kind that normally asks for
// consent applies its solution here without asking, and a warning flag in `final` is not acted on.
bool CConstraintAction::TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                                 ICstHandler* handler) {
    if (target == nullptr || feature == nullptr || option == nullptr) return false;
    CFinalSolutionsInfo final;
    if (Solve(handler, feature, option, final))
        return ApplySolutions(target, final.GetSolutionList());
    return ApplyReplacement(*this, target, final);
}

bool CConstraintAction_Normal::Execute(const char* feature, const char* option,
                                       IDeviceModelMgr* target, CWhyCstInfo&, ICstHandler* handler,
                                       CCstMessageCreator*) {
    return TrySolve(feature, option, target, handler);
}

// Sets just the requested option and ignores the handler, so no other setting is adjusted. Unlike
// the solving kinds, success here depends on SetOption returning exactly S_OK; another success
// code would count as false.
bool CConstraintAction_Normal::TrySolve(const char* feature, const char* option,
                                        IDeviceModelMgr* target, ICstHandler*) {
    return target != nullptr && feature != nullptr && option != nullptr &&
           target->SetOption(feature, option) == S_OK;
}

bool CConstraintAction_SilentChange::Execute(const char* feature, const char* option,
                                             IDeviceModelMgr* target, CWhyCstInfo&,
                                             ICstHandler* handler, CCstMessageCreator* creator) {
    if (target == nullptr || feature == nullptr || option == nullptr) return false;
    CFinalSolutionsInfo final;
    if (!Solve(handler, feature, option, final)) return Unsolved(*this, target, final, creator);
    return ApplySolutions(target, final.GetSolutionList());
}

bool CConstraintAction_Change::Execute(const char* feature, const char* option,
                                       IDeviceModelMgr* target, CWhyCstInfo& why,
                                       ICstHandler* handler, CCstMessageCreator* creator) {
    if (target == nullptr || feature == nullptr || option == nullptr) return false;
    CFinalSolutionsInfo final;
    if (!Solve(handler, feature, option, final)) return Unsolved(*this, target, final, creator);
    // With warnings off, or when no message can be created, the solution is still applied.
    if (IsWarningDisplayOn(target)) {
        // Only informs: its answer does not decide.
        if (auto message = MessageFor(creator, kCstChange, why))
            message->ConfirmChange(feature, option, AsRecords(final.GetSolutionList()));
    }
    return ApplySolutions(target, final.GetSolutionList());
}

bool CConstraintAction_SelectionChange::Execute(const char* feature, const char* option,
                                                IDeviceModelMgr* target, CWhyCstInfo& why,
                                                ICstHandler* handler, CCstMessageCreator* creator) {
    if (target == nullptr || feature == nullptr || option == nullptr) return false;
    CFinalSolutionsInfo final;
    // An unsolvable change has nothing to confirm: it fails as the other kinds do.
    if (!Solve(handler, feature, option, final)) return Unsolved(*this, target, final, creator);
    // With warnings off the solution is applied without asking. This is the difference from
    // CConstraintAction_Selection, which asks regardless of that setting.
    if (IsWarningDisplayOn(target)) {
        // The change needs consent; without a confirmation to show there is none.
        std::unique_ptr<CCstMessage> message = MessageFor(creator, kCstSelectionChange, why);
        // The confirmation needs ShowMessage, which takes both the conflicts and the proposed
        // solution, so only a CCstMessage_08 will do. The cast yields null for a null message as
        // well as for another type, so one test covers both and the change is refused with the
        // target untouched.
        auto* confirmation = dynamic_cast<CCstMessage_08*>(message.get());
        if (confirmation == nullptr ||
            !confirmation->ShowMessage(feature, option, why.GetConflictList(),
                                       AsRecords(final.GetSolutionList())))
            return false;
    }
    return ApplySolutions(target, final.GetSolutionList());
}

bool CConstraintAction_Selection::Execute(const char* feature, const char* option,
                                          IDeviceModelMgr* target, CWhyCstInfo& why,
                                          ICstHandler* handler, CCstMessageCreator* creator) {
    if (target == nullptr || feature == nullptr || option == nullptr) return false;
    CFinalSolutionsInfo final;
    if (!Solve(handler, feature, option, final)) return Unsolved(*this, target, final, creator);
    // The change needs consent; without a message to ask with there is none.
    std::unique_ptr<CCstMessage> message = MessageFor(creator, kCstSelection, why);
    // A refusal returns before ApplySolutions, so declining leaves the settings as they were.
    if (!message || !message->ConfirmChange(feature, option, AsRecords(final.GetSolutionList())))
        return false;
    return ApplySolutions(target, final.GetSolutionList());
}

bool CConstraintAction_NotAllow::Execute(const char* feature, const char* option, IDeviceModelMgr*,
                                         CWhyCstInfo& why, ICstHandler*,
                                         CCstMessageCreator* creator) {
    // The message lists the conflicts rather than a solution, since none was sought. Missing names
    // are passed as empty strings so the message can still be shown, and its answer is ignored:
    // the change is refused either way.
    if (auto message = MessageFor(creator, kCstNotAllow, why))
        message->ConfirmChange(feature == nullptr ? "" : feature, option == nullptr ? "" : option,
                               why.GetConflictList());
    return false;
}

// Overrides the inherited TrySolve, which would otherwise solve and apply a change this verdict
// forbids.
bool CConstraintAction_NotAllow::TrySolve(const char*, const char*, IDeviceModelMgr*,
                                          ICstHandler*) {
    return false;
}

bool CConstraintAction_NoSolution::Execute(const char*, const char*, IDeviceModelMgr*, CWhyCstInfo&,
                                           ICstHandler*, CCstMessageCreator*) {
    return false;
}

// This override is needed for the same reason: the inherited version would ask the handler and
// could change settings.
bool CConstraintAction_NoSolution::TrySolve(const char*, const char*, IDeviceModelMgr*,
                                            ICstHandler*) {
    return false;
}

// Does not return null: a kind without a case of its own gets the refusing action, so an unknown
// verdict leaves the settings alone. A new kind therefore needs a case here before it can have any
// effect. The kind is also passed to the constructor, which keeps normal and marked verdicts
// distinct although they share a class.
std::unique_ptr<CConstraintAction> CreateConstraintAction(LONG kind) {
    switch (kind) {
        case kCstNormal:
        case kCstMarked:
            return std::make_unique<CConstraintAction_Normal>(kind);
        case kCstSilentChange:
            return std::make_unique<CConstraintAction_SilentChange>(kind);
        case kCstChange:
            return std::make_unique<CConstraintAction_Change>(kind);
        case kCstSelectionChange:
            return std::make_unique<CConstraintAction_SelectionChange>(kind);
        case kCstSelection:
            return std::make_unique<CConstraintAction_Selection>(kind);
        case kCstNotAllow:
            return std::make_unique<CConstraintAction_NotAllow>(kind);
        default:
            return std::make_unique<CConstraintAction_NoSolution>(kind);
    }
}

}  // namespace Qzpf
