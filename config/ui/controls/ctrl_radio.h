// Radio-button groups bound to a pick-one feature: button i of the group's
// layout element stands for option i of the feature.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

class CRadioButtons : public CCtrlBase {
  public:
    CRadioButtons(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                  int textId = 3);

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void UpdateState() override;
    bool HasControlID(int id) const override;
    bool HasWindow(HWND window) const override;
    void OnShowDisplay(int argument) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    INT_PTR OnGetToolTipText(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;
    bool GetHelpTopic(std::string& topic, CMsgInfo* message) override;

    struct Button {
        HWND window = nullptr;
        int id = 0;
        std::string helpTopic;
    };
    const std::vector<Button>& GetButtons() const { return buttons_; }

  protected:
    // The button whose window is the message's target; null when none is.
    const Button* FindTargetButton(const CMsgInfo* message) const;
    // Hides the window of every child element of the group.
    void HideChildWindows();

    std::vector<Button> buttons_;
};

// A radio group drawn with its own group box: no string follows its title.
class CRadioButtons_withGroupBox : public CRadioButtons {
  public:
    CRadioButtons_withGroupBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
};

// The unit choice of measurement fields: it opens on the feature's default
// unit every time.
class CRadioButtons_Units : public CRadioButtons {
  public:
    CRadioButtons_Units(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    bool Initialize(CToolTip* toolTip = nullptr) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
};

}  // namespace Qzpf
