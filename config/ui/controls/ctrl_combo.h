// The drop-down list control bound to a pick-one feature.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

// A drop-down list of the feature's options; the user's pick is written
// through the data manager with the constraint engine's messages.
class CComboBox : public CCtrlBase {
  public:
    CComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    virtual INT_PTR OnSelEndOK(CMsgInfo& message);
};

}  // namespace Qzpf
