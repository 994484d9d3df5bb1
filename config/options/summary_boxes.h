// The read-only summaries of the paper/output tab: what finishing the job
// gets (stapling, punching, folding, Z-folding, collation), rebuilt at every
// refresh, with the menu the box opens when it gets the focus.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_edit.h"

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

// The menu of a summary box: `menu`, or none when the layout places `button`
// on the box's dialog and that button is disabled.
std::string SummaryMenuName(CCtrlBase& box, const char* menu, const char* button);

}  // namespace Qzpf
