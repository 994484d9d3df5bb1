// The radio-button group bound to a pick-one feature.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

// A group of radio buttons: button i stands for option i of the feature.
class CRadioButtons : public CCtrlBase {
  public:
    CRadioButtons(CSystemUIInfo* owner, CDataMgr* data, HWND dialog, std::string name);
    bool Initialize(CToolTip* toolTip = nullptr) override;
    bool HasControlID(int id) const override;
    bool HasWindow(HWND window) const override;
    void OnShowDisplay(int) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;

  private:
    struct Button {
        HWND window = nullptr;
        int id = 0;
    };
    void BuildButtons();
    std::vector<Button> buttons_;
};

}  // namespace Qzpf
