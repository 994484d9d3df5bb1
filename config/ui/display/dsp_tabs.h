// The tab displays of the settings sheets that are more than a plain tab:
// the tabs that read the device's options (paper and output, basic, general),
// the configuration tab that resets the user-details settings when the
// account display changes, the fax tab and the special-pages tab with their
// activation steps, and the tabs whose behaviour lies with their own
// controls.
#pragma once

#include <string>

#include "config/options/option_services.h"
#include "config/options/watermark_form_tab.h"
#include "config/ui/display/dsp_tab.h"

namespace Qzpf {

// Tabs that read the installed options from the device.
// Leaving or applying them also runs the job-type check; applying first
// keeps the settings as the "Previous" favourite.
class CTabPaperOutput : public CDspTab {
  public:
    CTabPaperOutput(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    // Starts the status monitor on a "MN" device that may be queried.
    INT_PTR OnInitDialog() override;
    CBidiADCInitializer& DeviceConfiguration() { return deviceConfiguration_; }
    bool ValidateDisplay() override;
    INT_PTR OnApply() override;

  protected:
    CBidiADCInitializer deviceConfiguration_;
};

// Its tool tips always show.
class CTabBasic : public CDspTab {
  public:
    CTabBasic(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    // Starts the status monitor on a "MN" device that may be queried.
    INT_PTR OnInitDialog() override;
    bool UseToolTip() override { return true; }
    CBidiADCInitializer& DeviceConfiguration() { return deviceConfiguration_; }
    bool ValidateDisplay() override;
    INT_PTR OnApply() override;

  protected:
    CBidiADCInitializer deviceConfiguration_;
};

class CTabTrayOutput : public CDspTab {
  public:
    using CDspTab::CDspTab;
};

// Entering the tab settles a watermark edited before and refreshes the
// watermark preview settings (layout_watermark_tab.cpp).
class CTabLayoutWatermark : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive() override;
};

// The configuration tab: when either previous-account setting changed since
// the tab opened, applying it puts every setting of the user-details dialog
// back to its single default and saves the settings.
class CTabConfiguration : public CDspTab {
  public:
    CTabConfiguration(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);

    INT_PTR OnInitDialog() override;
    INT_PTR OnApply() override;

    const std::string& RememberedAdmin() const { return previousAdmin_; }
    const std::string& RememberedUser() const { return previousUser_; }

  protected:
    void Remember();
    // The user-details settings back to their defaults, then saved.
    void ResetUserDetails();

    std::string previousAdmin_;
    std::string previousUser_;
};

// The fax tab: "IsOpenFaxTab" is "True" while the tab is the active page.
class CTabFax : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive() override;
    INT_PTR OnKillActive() override;
};

// The special-pages tab: the shared special-pages rules and list are brought
// up to date when it shows, the pages are checked when the user leaves it.
class CTabSepcialPage : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive() override;
    INT_PTR OnKillActive() override;
};

}  // namespace Qzpf
