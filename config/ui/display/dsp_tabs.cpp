/*
 * Adds the extra steps that some sheet tabs take when they open, show, validate, apply or are
 * left, and hands the rest to CDspTab. The paper-output and basic tabs share two helpers, one for
 * opening and one for the job-type check, so both behave alike. The configuration tab compares two
 * settings with the values it remembered at opening, so OnInitDialog has to run before OnApply.
 * The fax and special-pages tabs wrap the base class's activation calls and pass their state on
 * through CDataMgr.
 */
#include "config/ui/display/dsp_tabs.h"

#include <list>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/options/job_type_check.h"
#include "config/options/option_services.h"
#include "config/specialpages/sp_rules.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr char kAdminSetting[] = "DisplayPreviousAccountSettings_Admin";
constexpr char kUserSetting[] = "DisplayPreviousAccountSettings_User";
constexpr char kUserDetailsDialog[] = "DLG_D030_EnterUserDetails";
// The situation under which the configuration tab saves.
constexpr int kSituationConfiguration = 4;

// A setting that cannot be read comes back as an empty string, so two failed reads compare as
// equal and do not count as a change.
std::string Read(CDataMgr* data, const char* setting) {
    std::string value;
    if (FAILED(data->GetOption(setting, value))) value.clear();
    return value;
}

// The controls' checks, then the values the job type needs: a refusal keeps
// the user on the page, which refreshes after the dialog.
bool CheckJobTypePage(CDspTab& tab, CDataMgr* data) {
    if (!tab.ValidateControls()) return false;
    HWND window = tab.GetWindow();
    if (CheckJobTypeSettings(data, &tab, &window)) return true;
    // Posted rather than sent, so the refresh is handled after this check has returned.
    PostMessageW(window, kMsgSettingsChanged, 0, 0);
    return false;
}

// The opening shared by the tabs that talk to the device.
INT_PTR OpenDeviceTab(CDspTab& tab, CDataMgr* data, CBidiADCInitializer& initializer) {
    // The qualified name is needed: a virtual call would enter the tab's own OnInitDialog, which
    // calls this helper again without end.
    if (!tab.CDspTab::OnInitDialog()) return FALSE;
    if (IsDeviceCommunicationEnabled(data) && Read(data, "pfsst_FeatureSet") == "MN")
        initializer.StartStatusMonitor();
    return TRUE;
}

}  // namespace

INT_PTR CTabPaperOutput::OnInitDialog() {
    return OpenDeviceTab(*this, data_, deviceConfiguration_);
}

INT_PTR CTabBasic::OnInitDialog() {
    return OpenDeviceTab(*this, data_, deviceConfiguration_);
}

bool CTabPaperOutput::ValidateDisplay() {
    return CheckJobTypePage(*this, data_);
}

INT_PTR CTabPaperOutput::OnApply() {
    // Saved ahead of the base class's apply, so the favourite is kept whatever that call returns.
    SavePreviousFavorite(data_);
    return CDspTab::OnApply();
}

bool CTabBasic::ValidateDisplay() {
    return CheckJobTypePage(*this, data_);
}

INT_PTR CTabBasic::OnApply() {
    SavePreviousFavorite(data_);
    return CDspTab::OnApply();
}

CTabPaperOutput::CTabPaperOutput(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                                 BYTE permission)
    : CDspTab(owner, data, std::move(name), permission), deviceConfiguration_(data) {}

CTabBasic::CTabBasic(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspTab(owner, data, std::move(name), permission), deviceConfiguration_(data) {}

CTabConfiguration::CTabConfiguration(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                                     BYTE permission)
    : CDspTab(owner, data, std::move(name), permission) {}

void CTabConfiguration::Remember() {
    previousAdmin_ = Read(data_, kAdminSetting);
    previousUser_ = Read(data_, kUserSetting);
}

INT_PTR CTabConfiguration::OnInitDialog() {
    Remember();
    return CDspTab::OnInitDialog();
}

void CTabConfiguration::ResetUserDetails() {
    ResetLayoutFeaturesToDefaults(data_, kUserDetailsDialog);
    data_->SaveSettings(owner_->Printer(), kSituationConfiguration);
}

INT_PTR CTabConfiguration::OnApply() {
    if (Read(data_, kAdminSetting) != previousAdmin_ ||
        Read(data_, kUserSetting) != previousUser_) {
        ResetUserDetails();
        // Takes the new values as the baseline. If the admin setting went from "False" to "True",
        // the first apply resets the details and a second one without a further change does not.
        Remember();
    }
    return CDspTab::OnApply();
}

INT_PTR CTabFax::OnSetActive() {
    data_->SetOption("IsOpenFaxTab", "True");
    return CDspTab::OnSetActive();
}

INT_PTR CTabFax::OnKillActive() {
    const INT_PTR refused = CDspTab::OnKillActive();
    // A nonzero result keeps the user on the page, so the option stays "True" in that case.
    if (!refused) data_->SetOption("IsOpenFaxTab", "False");
    return refused;
}

INT_PTR CTabSepcialPage::OnSetActive() {
    // Both shared objects may be null, in which case their step is skipped. They are updated
    // before the base class activates the page.
    if (CSPConstraintMgr* constraints = GetSPConstraintMgr(data_)) constraints->Refresh(data_);
    if (CSP_ListViewDisplayInfo* list = GetSheetSPList(data_)) list->LoadFromSettings(data_);
    return CDspTab::OnSetActive();
}

INT_PTR CTabSepcialPage::OnKillActive() {
    // The rule flags first, so that the page's checks see them.
    CSPConstraintRules rules;
    rules.BuildMacroTable(data_).Evaluate();
    return CDspTab::OnKillActive();
}

}  // namespace Qzpf
