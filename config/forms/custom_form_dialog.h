// The custom paper form dialog ("DLG_D052_CustomForm") and its controls: a
// list of the stored forms (shared ones in the spooler's forms database, the
// user's own in the driver's per-user store), the name and size boxes of the
// form being edited with its allowed range and an outline preview, the add
// and share switches, and Save and Delete, which move forms between the
// dialog's working settings and the store. OK chooses the selected form, or
// an unsaved size, as the document's paper size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/forms/custom_form_rules.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_messages.h"
#include "framework/features/paper_size_entry.h"
#include "platform/user/imagelist.h"

namespace Qzpf {

class CForm;

// Dialog items and strings of the dialog.
inline constexpr int kCustomFormListItem = 20484;
inline constexpr int kCustomFormWidthItem = 20464;
inline constexpr int kCustomFormLengthItem = 20466;
inline constexpr int kCustomFormNameItem = 20491;
inline constexpr UINT kCustomFormNewNameString = 20504;
inline constexpr UINT kCustomFormListIcon = 20503;
// The message a failed store operation shows (caption and text).
inline constexpr UINT kCustomFormStoreFailedCaption = 5000;
inline constexpr UINT kCustomFormStoreFailedText = 5001;

// The process-wide forms store of the data manager's printer model; not owned.
CForm* CustomFormStore(IDataMgr* data);

class CDlgCustomForm : public CDspDlg {
  public:
    CDlgCustomForm(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    INT_PTR OnInitDialog() override;
    INT_PTR OnOK() override;
    CForm* GetForms() const { return forms_; }

    // The working settings of a stored form.
    static void ShowForm(IDataMgr* data, const FormEntry& entry);
    // The working settings of a new form.
    static void NewForm(IDataMgr* data);
    // The working settings when the paper size is no stored form; `uiKind` 1
    // is the document properties.
    static void DefaultForm(IDataMgr* data, CForm* forms, int uiKind);
    // True when the length is not smaller than the width; otherwise shows
    // the message, swaps the two and answers false.
    static bool CheckSizeOrder(IDataMgr* data, HWND owner);

  private:
    CForm* forms_;
};

// The stored forms: an icon for shared ones, the name and the size.
class CListView_FormList : public CListView {
  public:
    CListView_FormList(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CListView_FormList() override;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    INT_PTR OnItemChanged(CMsgInfo& message) override;
    // The forms as the rows show them.
    const std::vector<FormEntry>& GetShownForms() const { return shown_; }

  protected:
    void Rebuild(const std::vector<FormEntry>& forms);
    void SelectCurrent();

    CForm* forms_;
    std::vector<FormEntry> shown_;
    HIMAGELIST images_ = nullptr;
    bool filling_ = false;
};

// The form name: no blank or backslash first; typing makes Save available.
class CEditBox_CustomFormName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    INT_PTR OnCommand(CMsgInfo& message) override;
    // The typed text is the setting at once (a refresh shows it again).
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    bool IsValidText(const std::u16string& text) override;
    void ShowInputError() override;
};

// The width and the length (0.1 mm).
class CSpinEditBox_Decimal_CustomForm : public CSpinEditBox_Decimal, public COwnedCstHandler {
  public:
    CSpinEditBox_Decimal_CustomForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                    std::string name, int digits, int scale);
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    // A number outside the range: its message, the nearer bound shown, the
    // focus kept; anything else as every decimal box.
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    // Typing is not overwritten by the stored value.
    void RefreshState() override;
    void GetRange(LONG& maximum, LONG& minimum) override;
    CForm* GetForms() const { return forms_; }

  protected:
    CForm* forms_;
    std::u16string typed_;
    bool postScriptRange_ = false;
    LONG minimum_ = 0;
    LONG maximum_ = 0;
};

// The allowed sizes in the unit of "Units".
class CStaticText_FormInfo : public CStaticText {
  public:
    CStaticText_FormInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                         std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    int UpdateDisplay() override;
    const std::u16string& GetShownText() const { return shown_; }

  protected:
    std::u16string shown_;
    CustomFormLimits limits_;
    bool limitsRead_ = false;
    int unitKind_ = -1;
};

// The selected form's size as the store gives it ("CustomFormSizeInfo").
class CStaticText_FormSizeInfo : public CStaticText {
  public:
    CStaticText_FormSizeInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                             std::string textKey);
    int UpdateDisplay() override;
    CForm* GetForms() const { return forms_; }

  protected:
    CForm* forms_;
};

// The outline of the form inside the largest size.
class CBitmapCtrl_CustomFormPreview : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    bool OnPaint() override;
    // The corner of the outline last painted; false when none was.
    bool GetLastOutline(POINT& corner) const {
        corner = outline_;
        return painted_;
    }

  protected:
    HBRUSH background_ = nullptr;
    double largestWidth_ = 0;
    double largestLength_ = 0;
    POINT outline_{};
    bool painted_ = false;
};

// The add and share switches over the forms store.
class CCheckBox_CustomForm : public CCheckBox, public COwnedCstHandler {
  public:
    CCheckBox_CustomForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    CForm* GetForms() const { return forms_; }

  protected:
    CForm* forms_;
};

// Switched on: a new form, with the messages of the limits.
class CCheckBox_AddCustomForm : public CCheckBox_CustomForm {
  public:
    using CCheckBox_CustomForm::CCheckBox_CustomForm;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

class CCheckBox_ShareCustomForm : public CCheckBox_CustomForm {
  public:
    using CCheckBox_CustomForm::CCheckBox_CustomForm;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// Save: adds the form, or changes the stored one of its name.
class CButton_SaveCustomForm : public CButton {
  public:
    CButton_SaveCustomForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName);
    INT_PTR OnCommand(CMsgInfo& message) override;
    CForm* GetForms() const { return forms_; }

  protected:
    // The margins of the form's paper size leave room on it.
    bool FitsMargins(const FormEntry& entry);
    void ReportStoreFailure();

    CForm* forms_;
};

// Delete: removes the selected form after asking.
class CButton_DeleteCustomForm : public CButton_SaveCustomForm, public COwnedCstHandler {
  public:
    using CButton_SaveCustomForm::CButton_SaveCustomForm;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

}  // namespace Qzpf
