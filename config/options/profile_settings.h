// The colour-profile settings page: profiles for the monitor and for input
// images chosen from the description's options or as ICC profile files. A
// file is taken only after a check of its header; a refused file is reported
// and the choice falls back to a default.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_engine.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;
class IDeviceModelMgr;

// The results of a profile check.
enum IccProfileStatus : LONG {
    kIccValidAcsp = 1,
    kIccValidNicc = 2,
    kIccCannotOpen = -2,
    kIccTooShort = -3,
    kIccBadSignature = -5,
    kIccBadColorSpace = -6,
    kIccBadConnectionSpace = -7,
    kIccBadPath = -10,
};

// The bytes of an ICC profile header that the check reads.
inline constexpr size_t kIccHeaderSize = 132;
// The path limit when the feature gives no "*MaxLength:" (the system's path limit).
inline constexpr size_t kIccDefaultMaxPathBytes = 260;

// The status of a profile that starts with `header` (`size` bytes read):
// the signature at byte 36 ("acsp" or "nicc"), the data colour space at 16
// ("RGB "), the connection space at 20 ("XYZ " or "Lab "), the device class
// at 12 ("mntr" or "scnr"), in that order.
LONG CheckIccProfileHeader(const BYTE* header, size_t size);

// One check of one profile file, made for the check.
class CCommCheckICCProFile {
  public:
    // `feature`: the feature whose "*MaxLength:" (in UTF-8 bytes) limits the path.
    CCommCheckICCProFile(std::string feature, std::u16string path, IDeviceModelMgr* manager)
        : feature_(std::move(feature)), path_(std::move(path)), manager_(manager) {}
    virtual ~CCommCheckICCProFile() = default;

    // True when the file is usable (status 1 or 2). The path is measured
    // before any file is opened; the file is closed in every case.
    bool CheckProfile();
    LONG GetStatus() const { return status_; }

  private:
    size_t MaxPathBytes() const;

    std::string feature_;
    std::u16string path_;
    IDeviceModelMgr* manager_;
    LONG status_ = 0;
};

// The file name part of a path (after its last '\'); empty for an empty
// path or one without '\'.
std::u16string ProfileFileNamePart(std::u16string_view path);
// The file name of the profile of "ProfileMonitor" ("MonitorICCSetting")
// or "ProfileInputImage" ("InputImageICCSetting").
std::u16string GetProfileFileName(IDataMgr* data, const std::string& feature);
// The path feature of a choice feature ("MonitorICCSetting" for
// "ProfileMonitor", ...); empty for another.
std::string ProfilePathFeature(const std::string& choiceFeature);

// Reports a refused profile: strings 4087/4088 for a file that cannot be
// opened, 4091/4092 for a bad path, 4093/4094 otherwise; a warning with OK.
// A non-empty path without '\' shows nothing.
void ShowProfileError(IDataMgr* data, HWND owner, std::u16string_view path, LONG status);

// Checks the stored profile of `choiceFeature` when it is chosen by file; a
// refused file empties the path, sets the choice to `fallback` and is reported.
// True when it was refused.
bool RefuseStoredProfile(IDataMgr* data, HWND owner, const std::string& choiceFeature,
                         const std::string& fallback);

// The page: its activation checks the stored profile files first.
class CDlgProFileSettings : public CDspPropPage {
  public:
    using CDspPropPage::CDspPropPage;
    INT_PTR OnSetActive() override;
};

// Browse: asks for a profile file until one passes the check or the user
// cancels; the chosen file becomes the path and the choice "FileName".
class CButton_BrowseProFile : public CButton {
  public:
    CButton_BrowseProFile(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
    // The loop; true when a file was taken.
    virtual bool BrowseProfile();
};

// Defaults: the two profile paths emptied, then the page's defaults.
class CButton_DefaultProFile : public CButton {
  public:
    CButton_DefaultProFile(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void ExecuteDefault() override;
};
// The colour tab's Defaults does the same.
class CButton_DefaultColor : public CButton_DefaultProFile {
  public:
    using CButton_DefaultProFile::CButton_DefaultProFile;
};

// The checks of the stored profile files when a change would start using
// them: a change that would use a refused file becomes a silent change, and
// its resolution empties the path, reports the file and sets the choice back
// to its default.
class CCstHandler_ProFile : public CCstHandler_Override {
  public:
    // `owner`: the page's window, owner of the messages.
    CCstHandler_ProFile(ICstHandler* inner, IDataMgr* data, HWND owner);
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    // The choice features ("ProfileMonitor", "ProfileInputImage") whose files
    // the change to `option` of `feature` puts to the test.
    virtual std::vector<std::string> ChecksFor(const std::string& feature,
                                               const std::string& option) = 0;
    // True when the choice's stored path is not empty and its file is refused.
    bool StoredProfileFails(const std::string& choiceFeature, LONG* status = nullptr);

  protected:
    IDataMgr* data_;
    HWND owner_;
};

// "ProFileSettings" to "ICCFile": the files of the choices that are "FileName".
class CCstHandler_ProFile_RadioButtons : public CCstHandler_ProFile {
  public:
    using CCstHandler_ProFile::CCstHandler_ProFile;
    std::vector<std::string> ChecksFor(const std::string& feature,
                                       const std::string& option) override;
};

// A choice to "FileName": that choice's file.
class CCstHandler_ProFile_ComboBox : public CCstHandler_ProFile {
  public:
    using CCstHandler_ProFile::CCstHandler_ProFile;
    std::vector<std::string> ChecksFor(const std::string& feature,
                                       const std::string& option) override;
};

class CRadioButtons_ProFileSettings : public CRadioButtons, public COwnedCstHandler {
  public:
    using CRadioButtons::CRadioButtons;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The profile choices: the description's options that have a display name,
// then, when a profile file is stored, the file's name standing for the
// choice "FileName".
class CDspInfo_ProFile : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    bool BuildOptionList(std::vector<Option>& list) override;
};

class CComboBox_ProFile : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    // The list is filled again also when it shows another name than the
    // stored file's while the choice is "FileName".
    void ApplyUpdate(int flags, bool valueChanged) override;
    // "FileName": the stored file's name.
    std::u16string GetCurrentOptionDisplayName() override;
    // The text of the list's selected item.
    std::u16string SelectedText();
};

// The profile paths emptied (the default buttons' first step).
void ClearProfilePaths(IDataMgr* data);

}  // namespace Qzpf
