// The watermark and form tab: the list of predefined and user watermarks,
// the New, Edit, Delete and Defaults buttons, the marking plug-in's settings
// button and the registration of a form-overlay file on the device. The
// watermarks are the combined list of the data manager's driver model
// (watermark_lists.h); the list box shares its binding with the layout and
// watermark tab's menu (layout_watermark_tab.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/options/layout_watermark_tab.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/display/dsp_tab.h"
#include "framework/constraints/cst_messages.h"

namespace Qzpf {

class CUICmd_RegisterForm;
class CVtgHandler;

// The watermark preview settings: "wmPreviewInColor" to its default,
// "PaperSize" and "Orientation" copied into "wmPreviewPaperSize" and
// "wmPreviewOrientation"; a step whose source cannot be read is skipped.
void InitWatermarkPreviewSettings(IDataMgr* data);

// "FormOverlayName" of a registered file: the name without its extension
// (cut at the last "."; a name without "." stays whole).
std::u16string FormNameWithoutExtension(std::u16string_view fileName);
// Resource string `format` with its first "%s" replaced by `insert` (a text
// is never used as a printf format).
std::u16string ReplaceFirstPlaceholder(std::u16string format, std::u16string_view insert);

class CTabWatermarkForm : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive() override;
    INT_PTR OnKillActive() override;
};

class CListBox_WaterMark : public CListBox {
  public:
    using CListBox::CListBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    // True when the answer to the emphasis-print question changed a setting
    // the list shows.
    virtual bool CheckEmphasisConflict();
    // A double click acts as the Edit button while that is enabled; true
    // when the Edit button's ID was found.
    virtual bool OpenEditOnDoubleClick();
};

class CButton_NewWM : public CButton {
  public:
    CButton_NewWM(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                  std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    // As any control: a user without permission sees it greyed.
    int AdjustStateForDevice(int state) override { return CCtrlBase::AdjustStateForDevice(state); }
    INT_PTR OnCommand(CMsgInfo& message) override;

  protected:
    // The watermark edit dialog; the page refreshes afterwards.
    INT_PTR OpenEditor(CMsgInfo& message);
};

class CButton_EditWM : public CButton_NewWM {
  public:
    using CButton_NewWM::CButton_NewWM;
    int AdjustStateForDevice(int state) override { return CButton::AdjustStateForDevice(state); }
    INT_PTR OnCommand(CMsgInfo& message) override;
};

class CButton_DelWM : public CButton {
  public:
    CButton_DelWM(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                  std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    // Greyed while a predefined watermark is chosen.
    void SetState(int state, HWND window) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// Resets the features of a layout element and of every element below it.
class CUICmd_Default_T014 : public CUICmd_Default {
  public:
    using CUICmd_Default::CUICmd_Default;
    void CollectTargets(const std::string& name, std::vector<std::string>& targets) override;
};

class CButton_DefaultT014 : public CButton {
  public:
    CButton_DefaultT014(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                        std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    // The tab's defaults, then those of the watermark edit dialog.
    void ExecuteDefault() override;
};

// Opens the marking plug-in's settings through a handler of its own, made
// with the button (null when it cannot be made).
class CButton_OpenVeritagSettings : public CButton {
  public:
    CButton_OpenVeritagSettings(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                                std::string targetName);
    ~CButton_OpenVeritagSettings() override;
    CVtgHandler* GetVtgHandler() const { return vtg_.get(); }
    // Hidden while the plug-in cannot be used.
    void SetState(int state, HWND window) override;
    INT_PTR OnCommand(CMsgInfo& message) override;

  protected:
    std::unique_ptr<CVtgHandler> vtg_;
};

// The message that the form was sent: caption 23084, text 23085 with the
// file name, OK and Cancel; the button pressed.
class CCstMessage_FormRegistered : public CCstMessage_Completed {
  public:
    CCstMessage_FormRegistered(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner,
                               std::u16string fileName)
        : CCstMessage_Completed(dataMgr, std::move(resourceKey), owner),
          fileName_(std::move(fileName)) {}
    int ShowMessage() override;

  private:
    std::u16string fileName_;
};

// Registers a form-overlay file chosen in a file dialog on the device.
class CButton_OpenRegisterForm : public CButton {
  public:
    CButton_OpenRegisterForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                             std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    // Not handled (0) in every case: the focus goes back to the button.
    INT_PTR OnCommand(CMsgInfo& message) override;
    // The file dialog; true with the full path and the file name when one was chosen.
    virtual bool BrowseFormFile(std::u16string& path, std::u16string& fileName);
    // The command that sends the file.
    virtual std::unique_ptr<CUICmd_RegisterForm> CreateRegisterCommand(const std::u16string& path);
};

}  // namespace Qzpf
