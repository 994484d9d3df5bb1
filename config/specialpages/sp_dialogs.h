// The dialogs that edit the special pages of a job: the special-pages dialog
// with the list and its buttons, and the element dialogs that add covers,
// inserts and exception pages or edit the selected ones. The element dialogs
// use the special-page settings as their scratch area: they load the
// selection into them, their controls edit them, and OK turns them into
// elements of the sheet's list and stores the new "SpecialPagesSummary".
// Beside them, the page box of the insert and exception dialogs and their OK
// control.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "config/ui/display/dsp_dlg.h"

namespace Qzpf {

class CCheckStringCode;
class CSPElement;
class CSP_ListViewDisplayInfo;

// Resource strings of the element dialogs.
inline constexpr UINT kStringEditCoversTitle = 54103;
inline constexpr UINT kStringEditInsertsTitle = 54122;
inline constexpr UINT kStringEditExceptionsTitle = 54144;

// Answers of the page box's check of a page text.
inline constexpr int kPagesOk = 0;
inline constexpr int kPagesBadCharacters = 1;
inline constexpr int kPagesNoDigit = 2;
inline constexpr int kPagesOutOfRange = 3;
inline constexpr int kPagesRangeReversed = 4;
inline constexpr int kPagesTwoOpenEnds = 5;

// The check of a page text (empty: 0). `checker` may be null; `minimum` and
// `maximum` are the feature's "*MinValue:" and "*MaxValue:".
int CheckPagesText(const std::u16string& text, const CCheckStringCode* checker, LONG minimum,
                   LONG maximum);

// What the three element dialogs share.
class CDlgSPElement : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;

    INT_PTR OnInitDialog() override;
    INT_PTR OnCancel() override;

    // Sets `feature` to `option` with every change the constraint engine's
    // resolution of that change brings.
    virtual void SetOptionWithSolutions(const std::string& feature, const std::string& option);
    virtual void SetOptionIntWithSolutions(const std::string& feature, LONG value);
    // The sheet's list was opened for editing (dialog mode 4).
    virtual bool IsEditMode();
    virtual bool ShouldLoadSelection() = 0;
    virtual void LoadSelectionIntoSettings() = 0;
    virtual void SetTitleFromResource(UINT id);

  protected:
    // The setting that says the dialog is open.
    virtual const char* OpenSetting() const = 0;
    virtual UINT EditTitle() const = 0;
    // What follows the loading of the settings, before the framework's
    // initialisation.
    virtual void AfterLoad() {}
    // The "NoChange" flags the dialog starts with "Off" when it adds.
    virtual void ClearNoChangeFlags();
    // Covers write the open setting as it is; the others through the
    // constraint engine.
    virtual void MarkOpen();
    CSP_ListViewDisplayInfo* List();
    // Builds the list's summary and stores it with its length; false (nothing
    // stored) when the list does not fit the value.
    bool StoreSummary();
    std::string Read(const char* feature);
    // The first value of the feature's "DefaultOption".
    std::string DefaultOf(const char* feature);
};

class CDlgAddCovers : public CDlgSPElement {
  public:
    using CDlgSPElement::CDlgSPElement;
    INT_PTR OnOK() override;
    bool ShouldLoadSelection() override;
    void LoadSelectionIntoSettings() override;

  protected:
    const char* OpenSetting() const override { return "IsOpenAddCoversDialog"; }
    UINT EditTitle() const override { return kStringEditCoversTitle; }
    void MarkOpen() override;
    void AfterLoad() override;
    bool SizesFit();
};

// Inserts and exceptions: OK needs every control's consent and the list's.
class CDlgSPPages : public CDlgSPElement {
  public:
    using CDlgSPElement::CDlgSPElement;
    INT_PTR OnOK() override;
    bool ShouldLoadSelection() override;

  protected:
    virtual LONG Kind() const = 0;
    virtual LONG Apply(CSP_ListViewDisplayInfo& list) = 0;
    // The list's answer that means "too many".
    virtual LONG TooMany() const = 0;
    virtual const char* PagesFeature() const = 0;
    // The selected elements of the dialog's kind, the first one first; empty
    // when the first selected element is of another kind.
    std::vector<CSPElement*> SelectionOfKind();
};

class CDlgAddInserts : public CDlgSPPages {
  public:
    using CDlgSPPages::CDlgSPPages;
    void LoadSelectionIntoSettings() override;

  protected:
    const char* OpenSetting() const override { return "IsOpenAddInsertsDialog"; }
    UINT EditTitle() const override { return kStringEditInsertsTitle; }
    LONG Kind() const override;
    LONG Apply(CSP_ListViewDisplayInfo& list) override;
    LONG TooMany() const override;
    const char* PagesFeature() const override { return "InsertPages"; }
};

class CDlgAddExceptions : public CDlgSPPages {
  public:
    using CDlgSPPages::CDlgSPPages;
    void LoadSelectionIntoSettings() override;

  protected:
    const char* OpenSetting() const override { return "IsOpenAddExceptionsDialog"; }
    UINT EditTitle() const override { return kStringEditExceptionsTitle; }
    void ClearNoChangeFlags() override;
    LONG Kind() const override;
    LONG Apply(CSP_ListViewDisplayInfo& list) override;
    LONG TooMany() const override;
    const char* PagesFeature() const override { return "ExceptionPages"; }
};

// The special-pages dialog: the list is read from the settings when it
// opens, and the special-page rule flags are worked out on OK.
class CDlgSepcialPage : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog() override;
    INT_PTR OnOK() override;
    INT_PTR OnCancel() override;

  private:
    // The list's summary when the dialog opened.
    std::vector<BYTE> opened_;
};

// The page box's display information: the text and the page limits.
class CDspInfo_Pages : public CDspInfo_Text {
  public:
    using CDspInfo_Text::CDspInfo_Text;
    bool BindFeature(const std::string& feature) override;
    int GetMaxValue() const override { return maxValue_; }
    int GetMinValue() const override { return minValue_; }

  private:
    int maxValue_ = 0;
    int minValue_ = 0;
};

// The pages of inserts ("EDT_D036_InsertPages") and exceptions
// ("EDT_D037_ExceptionPages").
class CEditBox_Pages : public CEditBox, public COwnedCstHandler {
  public:
    using CEditBox::CEditBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    bool Validate() override;
    // Inserts before the first page need no pages: the box is emptied.
    int UpdateDisplay() override;
    // The check of `text` (kPages... answers).
    int CheckText(const std::u16string& text);

  protected:
    // Stores the window's text when it passes; otherwise the stored text
    // comes back with the message and the box takes the focus.
    bool CommitOrRefuse();
    // The dialog's OK (control 1) enabled while the box holds a text.
    void EnableDialogOK(bool enabled);
};

// "BTN_D036_OK" and "BTN_D037_OK": greyed while the dialog's pages are
// needed and the box is empty.
class CButton_AddSPPages : public CButton {
  public:
    CButton_AddSPPages(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    int GetState() override;
};

}  // namespace Qzpf
