// The poster/booklet dialog's own controls: the centre margin's note naming
// the booklet limit, and the sheets per subset, which asks before it goes
// beyond what fold-and-stapling takes.
#include <string>
#include <vector>

#include "config/finishing/booklet_subsets.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_static.h"
#include "framework/constraints/cst_message.h"
#include "framework/model/data_mgr.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- centre margin note -------------------------------------------------------------------------

std::u16string CStaticText_CenterMarginInfo::BuildInfoText() {
    // The display name of "CenterMarginInfo" serves as the template, and its first "%s" gives way
    // to the display name of the current limit. An unreadable limit empties the whole note, while
    // a limit without a display name only leaves the gap blank.
    std::string limit;
    if (FAILED(data_->GetOption("MaxBookletNumber", limit))) return {};
    std::u16string option, text;
    if (!data_->GetOptionDisplayName("MaxBookletNumber", limit, option)) option.clear();
    if (!data_->GetFeatureDisplayName("CenterMarginInfo", text)) text.clear();
    // Replaced as text, never used as a format.
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, option);
    return text;
}

// The note is rewritten on every update whatever the flags say, as the limit may have changed.
// Without a window only the state is updated.
int CStaticText_CenterMarginInfo::UpdateDisplay() {
    GetUpdateFlags();
    if (window_) SetWindowTextW(window_, BuildInfoText().c_str());
    UpdateState();
    return 0;
}

// ---- sheets per subset --------------------------------------------------------------------------

std::u16string CSpinEditBox_SheetsPerSubsets::BuildDisplayText() {
    // Reset before each build, so that the base class does not start from an id set earlier.
    SetTextID(0);
    return CSpinEditBox::BuildDisplayText();
}

INT_PTR CSpinEditBox_SheetsPerSubsets::OnKillFocus(CMsgInfo& message) {
    // Read before the base class handles the loss of focus, since that may store the new number
    // and the old one is needed if the user declines.
    std::u16string before;
    if (FAILED(data_->GetOptionW("SheetsPerSubsets", before))) before.clear();
    const INT_PTR result = CSpinEditBox::OnKillFocus(message);
    if (!IsBookletSubsetLimitExceeded(data_)) return result;
    std::string sheets;
    if (FAILED(data_->GetOption("SheetsPerSubsets", sheets))) return result;
    // The message explains the clash with these settings and offers the solutions below. The "yes"
    // branch sets the same two options by hand, so both places must change together.
    const std::vector<CstRecord> conflicts = {{"SheetsPerSubsets", sheets, 3},
                                              {"PageLayout", "Booklet", 0},
                                              {"Divide", "CustomSubsets", 0},
                                              {"BookletFinishing", "FoldAndStaple", 0}};
    const std::vector<CstRecord> solutions = {{"BookletFinishing", "Off", 0},
                                              {"FoldingType", "Off", 0}};
    if (CCstMessage_08(data_, StringDlls(data_), dialog_, kCstStyleYesNo)
            .ShowMessage("SheetsPerSubsets", sheets, conflicts, solutions)) {
        data_->SetOption("BookletFinishing", "Off");
        data_->SetOption("FoldingType", "Off");
        // Two settings other than this control's own have changed, so the dialog is told.
        message.PostSettingsChanged();
    } else {
        // Declining restores both the visible text and the stored option; restoring only one would
        // leave them apart.
        SetText(before);
        data_->SetOptionW("SheetsPerSubsets", before);
    }
    return result;
}

}  // namespace Qzpf
