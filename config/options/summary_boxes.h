// The read-only summaries of the paper/output tab, rebuilt at every
// refresh: the paper the job uses (size, mixed-size partner, colour, type,
// source with what the device reports in it, covers, separators and
// transparency separators) and the finishing it gets (stapling, punching,
// folding, Z-folding, collation); each with the menu the box opens when it
// gets the focus.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/dsp_info.h"

namespace Qzpf {

// Finishing summary ("EDT_T003_FinishingSummary"): one line per finishing
// that is on, then the collation; nothing for a fax job.
class CEditBox_FinishingSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;

    int UpdateDisplay() override;
    // "MN_SelectFinishing", unless the layout places the button
    // "BTN_T003_SelectFinishing" and its window is disabled.
    std::string GetMenuName() override;

    // Each builds its line into `line`; false when it builds none.
    bool BuildStapleLine(std::u16string& line);
    bool BuildPunchLine(std::u16string& line);
    bool BuildFoldLine(std::u16string& line);
    bool BuildZFoldLine(std::u16string& line);
    bool BuildCollateLine(std::u16string& line);

    // The whole text as UpdateDisplay shows it.
    std::u16string BuildSummary();

  protected:
    // The display name of the feature's current option, in this control's variant.
    std::u16string OptionText(const std::string& feature);
    // The feature's display name, in this control's variant.
    std::u16string FeatureText(const std::string& feature);
    // The feature can be read and holds `value`.
    bool Holds(const std::string& feature, const char* value);
    // A position text after its finishing when pages are all of one size.
    void AppendPosition(std::u16string& line, const std::string& positionFeature);
};

// Paper summary ("EDT_T003_PaperSummary", and in the advanced paper
// selection dialogs "EDT_D007_PaperSummary", "EDT_D009_PaperSummary"): the
// paper size line, then for any job but a fax the lines that are built.
class CEditBox_PaperSummary : public CEditBox_Summary {
  public:
    CEditBox_PaperSummary(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CEditBox_PaperSummary() override;
    CDspInfo* GetInputBinInfo() const { return inputBin_.get(); }

    int UpdateDisplay() override;
    // "MN_SelectPaper" for the tab's box, unless the layout places the button
    // "BTN_T003_SelectPaper" and its window is disabled; none for the dialogs'.
    std::string GetMenuName() override;

    // Each builds its line into `line`; false when it builds none.
    bool BuildFeatureLine(const std::string& feature, std::u16string& line);
    bool BuildMixedSizeLine(std::u16string& line);
    bool BuildSourceLine(std::u16string& line);
    bool BuildCoverLine(const char* switchFeature, const char* trayFeature, UINT labelId,
                        std::u16string& line);
    bool BuildTransparencyLine(std::u16string& line);

    // The whole text as UpdateDisplay shows it.
    std::u16string BuildSummary();

  protected:
    // A default string as a label: this control's variant, without accelerators.
    std::u16string Label(UINT id);
    // An option's display name in this control's variant.
    std::u16string Shown(const std::string& feature, const std::string& option);
    // `tray`'s contents between the description's brackets; nothing when the
    // device reports none.
    std::u16string Bracketed(const std::string& tray);
    // "tray, paper type" of a bypass tray, with the tab number.
    std::u16string BypassText(const std::u16string& tray, const char* typeFeature);

    // Counts the tray options shown (made at construction, owned).
    std::unique_ptr<CDspInfo> inputBin_;
    std::u16string severalTrays_;
};

// The menu of a summary box: `menu`, or none when the layout places `button`
// on the box's dialog and that button is disabled.
std::string SummaryMenuName(CCtrlBase& box, const char* menu, const char* button);

}  // namespace Qzpf
