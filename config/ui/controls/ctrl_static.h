// Static texts of the pages: labels that are their own title (the text of a
// feature, a group box caption, a section title, the description of the
// current option, the unit of a measurement field), and the plain static
// control that only follows its feature's state.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

// A label that shows its feature's display name (with the text of its text
// ID) in its own window, in the dialog's font; it never reads the value.
class CStaticText : public CCtrlBase {
  public:
    CStaticText(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                std::string textKey, int textId);

    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    void SetTitleFont() override {}

    const std::string& GetTextKey() const { return textKey_; }

  private:
    std::string textKey_;
};

// The caption of a group box: bold, like a control's title.
class CStaticTextWithGroup : public CStaticText {
  public:
    CStaticTextWithGroup(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                         std::string textKey, int textId);
    void SetTitleFont() override { CCtrlBase::SetTitleFont(); }
};

// A section title: bold, like a control's title.
class CStaticTextTitle : public CStaticText {
  public:
    CStaticTextTitle(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     std::string textKey, int textId);
    void SetTitleFont() override { CCtrlBase::SetTitleFont(); }
};

// Shows the "*Description:" of the feature's current option.
class CStaticTextDescription : public CStaticText {
  public:
    CStaticTextDescription(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string textKey);
    int GetUpdateFlags() override;
    std::u16string BuildDisplayText() override { return GetDisplayText(); }
};

// The unit of a measurement field, after the setting "Units".
class CStaticText_Units : public CStaticText {
  public:
    CStaticText_Units(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                      std::string textKey, int textId);
    int UpdateDisplay() override;
};

// A static control that follows its feature's state and has no text of its
// own to refresh and no context menu.
class CStaticControl : public CCtrlBase {
  public:
    CStaticControl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    int UpdateDisplay() override;
    INT_PTR OnContextMenu(CMsgInfo&) override { return 0; }
};

}  // namespace Qzpf
