// The check box control bound to an on/off feature.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

// The check box of an on/off feature; its caption is the feature's name.
class CCheckBox : public CCtrlBase {
  public:
    CCheckBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;
    // The option that stands for checked ("On", "True") or unchecked ("Off", "False").
    int GetOptionIndexForState(bool checked) const;
};

}  // namespace Qzpf
