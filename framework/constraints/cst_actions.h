// The actions a constraint verdict picks: make the change as asked, resolve
// it silently, with a notice or after the user's consent, or refuse it.
#pragma once

#include <memory>

#include "framework/constraints/cst_handler.h"

namespace Qzpf {

// Kinds 0 and 5: the change alone, through the target's SetOption.
class CConstraintAction_Normal : public CConstraintAction {
  public:
    explicit CConstraintAction_Normal(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
    bool TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                  ICstHandler* handler) override;
};

// Kind 1: the solution is applied without a message.
class CConstraintAction_SilentChange : public CConstraintAction {
  public:
    explicit CConstraintAction_SilentChange(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
};

// Kind 2: the solution is applied and listed when warnings are on.
class CConstraintAction_Change : public CConstraintAction {
  public:
    explicit CConstraintAction_Change(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
};

// Kind 3: applied after a confirmation when warnings are on.
class CConstraintAction_SelectionChange : public CConstraintAction {
  public:
    explicit CConstraintAction_SelectionChange(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
};

// Kind 4: applied after the user's consent.
class CConstraintAction_Selection : public CConstraintAction {
  public:
    explicit CConstraintAction_Selection(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
};

// Kind 6: refused with a message naming the conflicting settings.
class CConstraintAction_NotAllow : public CConstraintAction {
  public:
    explicit CConstraintAction_NotAllow(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
    bool TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                  ICstHandler* handler) override;
};

// Every other kind: refused without a message.
class CConstraintAction_NoSolution : public CConstraintAction {
  public:
    explicit CConstraintAction_NoSolution(LONG kind) : CConstraintAction(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
    bool TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                  ICstHandler* handler) override;
};

// A new action for the verdict `kind`.
std::unique_ptr<CConstraintAction> CreateConstraintAction(LONG kind);

}  // namespace Qzpf
