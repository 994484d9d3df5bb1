// The controls of the watermark dialog: the name and text boxes (each
// keystroke reaches the settings so that the preview follows it; a text of
// blanks only is refused), the anchor radio group (another anchor starts
// from no offset), the font, colour and bitmap buttons over the common
// dialogs, and the Defaults button.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_radio.h"
#include "framework/drawing/mini_gdi.h"
#include "platform/gdi/logfont.h"

namespace Qzpf {

class CWaterMarkList;

// Dialog items the dialog's code addresses by number.
constexpr int kWatermarkNameItem = 41002;
constexpr int kWatermarkBitmapItem = 41011;
constexpr int kWatermarkHorizontalItem = 41038;
constexpr int kWatermarkVerticalItem = 41040;

class CEditBox_WmName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    // Stores the text at once and tells the page; the undo buffer is emptied.
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    // The framework's check, and a text that is not blanks only.
    bool IsValidText(const std::u16string& text) override;
    void ShowInputError() override { ShowInvalidTextMessage(); }
    // Message 96: the box's setting and its "*MaxLength:".
    virtual void ShowInvalidTextMessage();
};

class CRadioButtons_WmPosition : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    // Another anchor than the current one sets both offsets to 0.
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// The browse buttons: caption string 4 of the default strings; a click runs
// the action and tells the page.
class CButton_WatermarkBrowse : public CButton {
  public:
    CButton_WatermarkBrowse(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 4) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
    std::u16string BuildDisplayText() override;
    virtual void RunAction() = 0;
};

class CButton_OpenStampColor : public CButton_WatermarkBrowse {
  public:
    using CButton_WatermarkBrowse::CButton_WatermarkBrowse;
    // ChooseColorW from "wmColor"; OK stores the colour.
    void RunAction() override;
};

class CButton_OpenStampFont : public CButton_WatermarkBrowse {
  public:
    CButton_OpenStampFont(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          std::string targetName);
    ~CButton_OpenStampFont() override;
    // ChooseFontW from "wmLogfont" within the size limits of that setting;
    // OK stores the font (the colour stays).
    void RunAction() override;
    // Heights and widths in points to pixels of the screen and back.
    virtual void ToDialogFont(LOGFONTW& font) const;
    virtual void FromDialogFont(LOGFONTW& font) const;
    const GDIInfo* GetScreen() const { return screen_.get(); }

  private:
    std::unique_ptr<GDIInfo> screen_;
};

class CButton_OpenSelectBitmap : public CButton_WatermarkBrowse {
  public:
    using CButton_WatermarkBrowse::CButton_WatermarkBrowse;
    // Raises the preview's ignore flag after the action.
    INT_PTR OnCommand(CMsgInfo& message) override;
    // The open dialog; a chosen file that is no readable bitmap on a local
    // drive is refused with a message and "wmBitmap" stays.
    void RunAction() override;
};

class CButton_DefaultWatermark : public CButton {
  public:
    CButton_DefaultWatermark(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                             std::string targetName);
    CWaterMarkList* GetWaterMarkList() const { return list_; }
    // A predefined watermark being edited comes back as predefined; any
    // other returns to the defaults with the new watermark's text. The name
    // stays.
    void ExecuteDefault() override;

  protected:
    CWaterMarkList* list_;
};

// Text settings: an empty text is stored in its narrow form (the wide form
// takes no empty text) and reads as empty.
void SetWatermarkText(IDataMgr* data, const char* feature, const std::u16string& text);
std::u16string GetWatermarkText(IDataMgr* data, const char* feature);

// String 21091 of the "String" DLL (a new watermark's text), 21089 (its name).
std::u16string WatermarkResourceString(IDataMgr* data, UINT id);

}  // namespace Qzpf
