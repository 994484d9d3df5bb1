// The small dialogs and pages whose rules go beyond the framework's: the
// edge-erase page and the perfect-binding body-finishing page, the CAC
// password dialog, and the mailbox-number field. The password typed in the
// CAC dialog is compared with the stored one in protected form only.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/display/dsp_dlg.h"

namespace Qzpf {

// The edge-erase page tells the constraint rules while it is the active page.
class CPropPageEdgeErase : public CDspPropPage {
  public:
    using CDspPropPage::CDspPropPage;
    INT_PTR OnSetActive() override;
    INT_PTR OnKillActive() override;
};

// The body-finishing page of perfect binding.
class CDlgBodyFinishingSettings : public CDspPropPage {
  public:
    using CDspPropPage::CDspPropPage;
    // Sizes that are not listed or constrained put the whole perfect-binding
    // layout back to its defaults before the page shows.
    INT_PTR OnInitDialog() override;
    // A constrained size keeps the page (message 117); otherwise the
    // finished length is never shorter than its width.
    INT_PTR OnApply() override;
};

// The password of the CAC mode. OK with a password that does not match the
// stored one keeps the dialog open; Cancel is the dialogs' own: the mode
// stays as it was and the dialog ends with IDCANCEL. The typed password
// ("CACPasswordUI") is emptied when the dialog opens and again when it goes,
// so that it is not kept with the settings.
class CDlgCACPassword : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    ~CDlgCACPassword() override;
    INT_PTR OnInitDialog() override;
    INT_PTR OnOK() override;
};

// The mailbox number: "0" shows as an empty field; digits only, within the
// feature's range once scaled.
class CEditBox_MailBoxNumber : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    void SetText(const std::u16string& text) override;
    bool IsInvalidInput(std::u16string& text) override;
};

}  // namespace Qzpf
