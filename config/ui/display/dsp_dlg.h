// Modal displays of the plug-in: CDspDlg (a modal dialog made from its
// layout element's template), CDspPropSheet (a modal property sheet nested
// in a page or dialog, whose pages are CDspPropPage displays made by the
// page factory), and the dialog procedure of modal dialogs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/display/dsp_basic.h"
#include "config/ui/display/dsp_tab.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDspDlg : public CDspBasic {
  public:
    CDspDlg(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspDlg() override;

    // WM_INITDIALOG to OnInitDialog, everything else to the base routing.
    INT_PTR DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Records "CurrentDisplay", resets "Units", sets the title, creates the
    // controls and refreshes the constraints; the initial-focus answer.
    INT_PTR OnInitDialog() override;
    // IDOK and IDCANCEL to OnOK and OnCancel; other IDs to the controls.
    INT_PTR OnCommand(CMsgInfo& message) override;
    // Runs the dialog modally under the parent window, inside the module's
    // manifest context; IDOK, IDCANCEL, or the failure of DialogBoxParamW.
    virtual INT_PTR Open();
    // Ends the dialog with IDOK when the display validates; else stays open.
    virtual INT_PTR OnOK();
    // Tells the controls, then ends the dialog with IDCANCEL.
    virtual INT_PTR OnCancel();
};

class CDspPropPage;

class CDspPropSheet : public CDspDlg {
  public:
    CDspPropSheet(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspPropSheet() override;

    // The nested sheet of the pages, modal under the parent window: IDOK
    // when the sheet stored a result, IDCANCEL otherwise.
    INT_PTR Open() override;
    // The start page := the position of `page` among the sheet element's
    // descendants (their count when it is not one of them).
    virtual void FindStartPage(const std::string& page);
    // The pages from the page factory, one per descendant it knows.
    virtual void CreatePages();

    size_t PageCount() const { return pages_.size(); }
    CDspPropPage* PageAt(size_t index) const {
        return index < pages_.size() ? pages_[index].get() : nullptr;
    }
    int GetStartPage() const { return startPage_; }

  protected:
    // The page display of one descendant; null when the factory knows none.
    virtual std::unique_ptr<CDspPropPage> MakePage(const std::string& name);

    std::vector<std::unique_ptr<CDspPropPage>> pages_;
    int startPage_ = 0;
};

class CDspPropPage : public CDspTab {
  public:
    CDspPropPage(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspPropPage() override;

    // A page of a nested sheet neither records "CurrentDisplay" nor tells
    // the sheet: straight to the base routing.
    INT_PTR OnTabSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Refuses (PSNRET_INVALID) when the display does not validate.
    INT_PTR OnApply() override;
    // The page description of the nested sheet (no activation context of its
    // own: the sheet runs inside one); false without a template module.
    virtual bool FillPropSheetPage(PROPSHEETPAGEW& page);
};

// The dialog procedure of modal dialogs: on WM_INITDIALOG lParam is the
// display itself; afterwards the window's DWLP_USER.
INT_PTR CALLBACK DspDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Qzpf
