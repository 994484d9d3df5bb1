/*
 * Accepts or refuses colour profile files by their header and keeps the stored choices in step
 * with the result. The state lives in the data manager: a path feature holds the file's path, and
 * a choice feature set to "FileName" says that the path is in use. Browsing, page activation and
 * the constraint handlers run the same file check, then store or clear the path and report a
 * refusal. The drop-down list shows the stored file's name as an entry, so it is rebuilt whenever
 * that path may have changed.
 */
#include "config/options/profile_settings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "config/options/watermark_form_tab.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/file_dialog.h"
#include "config/ui/controls/msg_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace {

// The array type holds four characters and the terminator, and only the four are compared, so
// shorter tags are padded with a space. The caller must have made sure that offset + 4 bytes are
// there.
bool IccTagIs(const BYTE* header, size_t offset, const char (&tag)[5]) {
    return std::memcmp(header + offset, tag, 4) == 0;
}

// The browse dialog's filter strings and its start below the system folder.
constexpr UINT kProfileFilterText = 20375;
constexpr UINT kAllFilesFilterText = 20376;
constexpr UINT kProfilePattern = 20377;
constexpr UINT kAllFilesPattern = 20378;
constexpr char16_t kColorFolder[] = u"\\Spool\\Drivers\\Color";

// A string that cannot be loaded becomes empty, even if the call left something in the buffer.
std::u16string DefaultString(IDataMgr* data, UINT id) {
    std::u16string text;
    if (!data->LoadDefaultString(id, text)) text.clear();
    return text;
}

}  // namespace

// The signature picks the positive status, and the later tests can only replace it with an error.
// With "acsp" at 36, "RGB " at 16, "Lab " at 20 and "mntr" at 12 the result is kIccValidAcsp; with
// "GRAY" at 16 it is kIccBadColorSpace.
LONG CheckIccProfileHeader(const BYTE* header, size_t size) {
    // This one size test covers all the tag reads below, so it has to stay ahead of them.
    if (header == nullptr || size < kIccHeaderSize) return kIccTooShort;
    LONG status = 0;
    if (IccTagIs(header, 36, "acsp"))
        status = kIccValidAcsp;
    else if (IccTagIs(header, 36, "nicc"))
        status = kIccValidNicc;
    else
        return kIccBadSignature;
    if (!IccTagIs(header, 16, "RGB ")) return kIccBadColorSpace;
    if (!IccTagIs(header, 20, "XYZ ") && !IccTagIs(header, 20, "Lab "))
        return kIccBadConnectionSpace;
    // A device class other than these two gives the same status as a wrong colour space, so
    // callers cannot tell the two apart.
    if (!IccTagIs(header, 12, "mntr") && !IccTagIs(header, 12, "scnr")) return kIccBadColorSpace;
    return status;
}

// Takes the first "*MaxLength:" value of the feature. Without a manager, a value or a plain
// number, the default limit applies.
size_t CCommCheckICCProFile::MaxPathBytes() const {
    std::vector<std::string> values;
    if (manager_ &&
        SUCCEEDED(manager_->GetFeatureAttributeValues(feature_, "*MaxLength:", values)) &&
        !values.empty()) {
        const std::string& text = values.front();
        // One to nine digits always fit an unsigned long, so std::stoul can neither throw nor
        // overflow. "260" gives 260, while "-5" or a ten-digit number falls through to the
        // default.
        if (!text.empty() && text.size() <= 9 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return static_cast<size_t>(std::stoul(text));
    }
    return kIccDefaultMaxPathBytes;
}

// Sets the status on each way out and returns true only for a positive one, so GetStatus is
// meaningful after this call.
bool CCommCheckICCProFile::CheckProfile() {
    const std::string utf8 = WideToUtf8(path_);
    // The limit counts UTF-8 bytes, not characters: an accented letter such as é takes two. An
    // empty path is refused here, before the file system is touched.
    if (utf8.empty() || utf8.size() > MaxPathBytes()) {
        status_ = kIccBadPath;
        return false;
    }
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        status_ = kIccCannotOpen;
        return false;
    }
    BYTE header[kIccHeaderSize] = {};
    DWORD read = 0;
    // A failed read counts as zero bytes, so it ends as kIccTooShort, just like a file shorter
    // than the header.
    if (!ReadFile(file, header, sizeof header, &read, nullptr)) read = 0;
    CloseHandle(file);
    status_ = CheckIccProfileHeader(header, read);
    return status_ > 0;
}

// "C:\p\a.icc" gives "a.icc". A path without a backslash, or one that ends in it, gives an empty
// name.
std::u16string ProfileFileNamePart(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string_view::npos) return {};
    return std::u16string(path.substr(slash + 1));
}

// Maps a choice feature to the feature holding its path. The empty result for other names is how
// callers learn that there is no profile to look at.
std::string ProfilePathFeature(const std::string& choiceFeature) {
    if (choiceFeature == "ProfileMonitor") return "MonitorICCSetting";
    if (choiceFeature == "ProfileInputImage") return "InputImageICCSetting";
    return {};
}

std::u16string GetProfileFileName(IDataMgr* data, const std::string& feature) {
    const std::string pathFeature = ProfilePathFeature(feature);
    std::u16string path;
    if (!data || pathFeature.empty() || FAILED(data->GetOptionW(pathFeature, path))) return {};
    return ProfileFileNamePart(path);
}

void ShowProfileError(IDataMgr* data, HWND owner, std::u16string_view path, LONG status) {
    if (!data) return;
    // A bare name without a folder is passed over silently, but an empty path still gets a
    // message.
    if (!path.empty() && path.find(u'\\') == std::u16string_view::npos) return;
    // These two are the texts for a file that was read and refused; the open and path errors
    // replace them below.
    UINT caption = 4093, text = 4094;
    if (status == kIccCannotOpen) {
        caption = 4087;
        text = 4088;
    } else if (status == kIccBadPath) {
        caption = 4091;
        text = 4092;
    }
    std::u16string dlls;
    data->GetDefaultDll("String", dlls);
    CCstMessage_10(data, dlls, owner, ProfileFileNamePart(path), kCstStyleWarning)
        .ShowMessage(caption, text);
}

// Returns true only if a stored profile was in use, failed the check and was dropped. A path that
// is stored while the choice is something other than "FileName" is left alone.
bool RefuseStoredProfile(IDataMgr* data, HWND owner, const std::string& choiceFeature,
                         const std::string& fallback) {
    const std::string pathFeature = ProfilePathFeature(choiceFeature);
    std::u16string path;
    std::string choice;
    if (pathFeature.empty() || FAILED(data->GetOptionW(pathFeature, path)) || path.empty() ||
        FAILED(data->GetOption(choiceFeature, choice)) || choice != "FileName")
        return false;
    CCommCheckICCProFile check(pathFeature, path, data->GetDeviceModelMgr());
    if (check.CheckProfile()) return false;
    // Both options are changed before the message appears, so the refused file is no longer
    // selected while the user reads it. The local path still names the file for the message.
    data->SetOptionW(pathFeature, u"");
    data->SetOption(choiceFeature, fallback);
    ShowProfileError(data, owner, path, check.GetStatus());
    return true;
}

// The stored files are checked again on activation, since they may have been changed or removed
// after they were chosen. This runs before the base call, which then works with the corrected
// options.
INT_PTR CDlgProFileSettings::OnSetActive() {
    std::string mode;
    if (data_ && SUCCEEDED(data_->GetOption("ProFileSettings", mode)) && mode == "ICCFile") {
        RefuseStoredProfile(data_, window_, "ProfileMonitor", "None");
        RefuseStoredProfile(data_, window_, "ProfileInputImage", "Monitor");
    }
    return CDspPropPage::OnSetActive();
}

INT_PTR CButton_BrowseProFile::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    BrowseProfile();
    // Posted whether or not a profile was taken, as the result of BrowseProfile is not used.
    message.PostSettingsChanged();
    return 1;
}

// Shows the dialog again after each refused file, until a valid one is picked or the dialog
// returns false. Options are written only for a valid file.
bool CButton_BrowseProFile::BrowseProfile() {
    const bool monitor = GetName() == "BTN_C002_Pro_BrowseMonitor";
    const std::string pathFeature = monitor ? "MonitorICCSetting" : "InputImageICCSetting";
    const std::string choiceFeature = monitor ? "ProfileMonitor" : "ProfileInputImage";

    CCommOpenFileDlg dialog(window_, data_, false);
    const std::u16string profilePattern = DefaultString(data_, kProfilePattern);
    const std::u16string allPattern = DefaultString(data_, kAllFilesPattern);
    dialog.AddFilter(
        ReplaceFirstPlaceholder(DefaultString(data_, kProfileFilterText), profilePattern),
        profilePattern);
    dialog.AddFilter(ReplaceFirstPlaceholder(DefaultString(data_, kAllFilesFilterText), allPattern),
                     allPattern);
    WCHAR system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // GetSystemDirectoryW returns the needed size when the buffer is too small, so a length of
    // MAX_PATH or more must not be used to read the buffer. The folder then consists of the colour
    // suffix alone.
    std::u16string folder = length < MAX_PATH ? std::u16string(system, length) : std::u16string();
    folder += kColorFolder;
    if (folder.size() > MAX_PATH) folder.resize(MAX_PATH);
    dialog.SetInitialFolder(folder);
    std::u16string title;
    if (data_->GetFeatureDisplayName("ProFileBrowseTitle", title)) dialog.SetTitle(title);

    std::u16string chosenFolder, fileName;
    while (dialog.Show(chosenFolder, fileName)) {
        // Joined without a separator, so the folder has to come back with its trailing backslash.
        const std::u16string path = chosenFolder + fileName;
        CCommCheckICCProFile check(pathFeature, path, data_->GetDeviceModelMgr());
        if (check.CheckProfile()) {
            data_->SetOptionW(pathFeature, path);
            data_->SetOption(choiceFeature, "FileName");
            return true;
        }
        ShowProfileError(data_, window_, path, check.GetStatus());
    }
    return false;
}

CCstHandler_ProFile::CCstHandler_ProFile(ICstHandler* inner, IDataMgr* data, HWND owner)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      owner_(owner) {}

// True means that a path is stored and its file fails the check; no path means nothing to refuse.
// The status is written only in that case, and the pointer may be null.
bool CCstHandler_ProFile::StoredProfileFails(const std::string& choiceFeature, LONG* status) {
    const std::string pathFeature = ProfilePathFeature(choiceFeature);
    std::u16string path;
    if (!data_ || pathFeature.empty() || FAILED(data_->GetOptionW(pathFeature, path)) ||
        path.empty())
        return false;
    CCommCheckICCProFile check(pathFeature, path, data_->GetDeviceModelMgr());
    if (check.CheckProfile()) return false;
    if (status) *status = check.GetStatus();
    return true;
}

// The base result stands unless a profile in question fails, which turns it into a silent change.
// Nothing is stored here; ResolveConstraints does the clearing.
LONG CCstHandler_ProFile::CheckConstraintDefault(DWORD context1, DWORD context2,
                                                 const char* feature, const char* option,
                                                 CWhyCstInfo& why) {
    const LONG kind =
        CCstHandler_Override::CheckConstraintDefault(context1, context2, feature, option, why);
    if (!feature || !option) return kind;
    for (const std::string& choice : ChecksFor(feature, option))
        if (StoredProfileFails(choice)) {
            why.SetResult(kCstSilentChange);
            return kCstSilentChange;
        }
    return kind;
}

bool CCstHandler_ProFile::ResolveConstraints(DWORD context1, DWORD context2, const char* feature,
                                             const char* option, CFinalSolutionsInfo& solutions) {
    if (!data_ || !data_->SolveConstraintFor(context1, context2, feature, option, solutions))
        return false;
    if (!feature || !option) return true;
    for (const std::string& choice : ChecksFor(feature, option)) {
        LONG status = 0;
        if (!StoredProfileFails(choice, &status)) continue;
        const std::string pathFeature = ProfilePathFeature(choice);
        std::u16string path;
        // Read again before the path is cleared, because the message needs the file's name.
        if (FAILED(data_->GetOptionW(pathFeature, path))) path.clear();
        data_->SetOptionW(pathFeature, u"");
        ShowProfileError(data_, owner_, path, status);
        std::vector<std::string> defaults;
        // The choice goes back to the first default listed for it. If none is listed, the path is
        // still cleared but no solution is added for the choice.
        if (SUCCEEDED(data_->GetFeatureAttributeValues(choice, "DefaultOption", defaults)) &&
            !defaults.empty())
            solutions.SetSolution(choice, defaults.front());
    }
    return true;
}

// Switching to "ICCFile" brings both stored profiles into use, so each choice now at "FileName" is
// checked. With ProfileMonitor at "FileName" and ProfileInputImage at "Monitor", only
// ProfileMonitor is returned.
std::vector<std::string> CCstHandler_ProFile_RadioButtons::ChecksFor(const std::string& feature,
                                                                     const std::string& option) {
    std::vector<std::string> checks;
    if (feature != "ProFileSettings" || option != "ICCFile") return checks;
    for (const char* choice : {"ProfileMonitor", "ProfileInputImage"}) {
        std::string current;
        if (SUCCEEDED(data_->GetOption(choice, current)) && current == "FileName")
            checks.push_back(choice);
    }
    return checks;
}

// Goes by the option being asked about, not the stored one, and checks only the feature that is
// being changed.
std::vector<std::string> CCstHandler_ProFile_ComboBox::ChecksFor(const std::string& feature,
                                                                 const std::string& option) {
    if (option == "FileName" && (feature == "ProfileMonitor" || feature == "ProfileInputImage"))
        return {feature};
    return {};
}

namespace {
// Binds the control's feature through a profile handler of its own, with the
// display information `makeInfo` makes (the kind for the feature when null).
template <class Handler, class Control>
void InstallProfileHandler(Control& control,
                           std::unique_ptr<CDspInfo> (*makeInfo)(IDataMgr*, const std::string&,
                                                                 ICstHandler*) = nullptr) {
    IDataMgr* data = control.GetDataMgr();
    // Without a handler to wrap, the control keeps the display information it already has.
    if (!data->GetCstHandler()) return;
    std::string feature;
    if (!data->GetLayoutFeature(control.GetName().c_str(), feature)) feature.clear();
    auto handler = std::make_unique<Handler>(data->GetCstHandler(), data, control.GetDialog());
    // The display information gets a plain pointer to the handler, so this must come before the
    // move below empties the unique_ptr. The control then owns the handler, whose address stays
    // the same.
    control.SetDspInfo(makeInfo ? makeInfo(data, feature, handler.get())
                                : CreateDspInfo(data, feature, handler.get()));
    control.SetOwnedCstHandler(std::move(handler));
}

std::unique_ptr<CDspInfo> MakeProfileDspInfo(IDataMgr* data, const std::string& feature,
                                             ICstHandler* handler) {
    auto info = std::make_unique<CDspInfo_ProFile>(data, handler);
    info->BindFeature(feature);
    return info;
}

constexpr char kFileNameChoice[] = "FileName";
}  // namespace

// Drops the base list's "FileName" entry and those without text, then adds "FileName" last under
// the stored file's name. With "C:\p\a.icc" stored, the last entry reads "a.icc"; with no path
// there is no such entry.
bool CDspInfo_ProFile::BuildOptionList(std::vector<Option>& list) {
    std::vector<Option> all;
    if (!CDspInfo_Select::BuildOptionList(all)) return false;
    for (Option& option : all)
        if (option.name != kFileNameChoice && !option.text.empty())
            list.push_back(std::move(option));
    std::u16string fileName = GetProfileFileName(data_, feature_);
    if (!fileName.empty()) list.push_back(Option{kFileNameChoice, std::move(fileName), 0});
    return true;
}

bool CRadioButtons_ProFileSettings::Initialize(CToolTip* toolTip) {
    if (!CRadioButtons::Initialize(toolTip)) return false;
    InstallProfileHandler<CCstHandler_ProFile_RadioButtons>(*this);
    return true;
}

// The base must succeed first. The display information made here is the kind that ApplyUpdate
// looks for when it decides whether to rebuild the list.
bool CComboBox_ProFile::Initialize(CToolTip* toolTip) {
    if (!CComboBox::Initialize(toolTip)) return false;
    InstallProfileHandler<CCstHandler_ProFile_ComboBox>(*this, &MakeProfileDspInfo);
    return true;
}

std::u16string CComboBox_ProFile::GetCurrentOptionDisplayName() {
    std::string option;
    if (SUCCEEDED(data_->GetOption(GetFeatureName(), option)) && option == kFileNameChoice)
        return GetProfileFileName(data_, GetFeatureName());
    return CComboBox::GetCurrentOptionDisplayName();
}

std::u16string CComboBox_ProFile::SelectedText() {
    if (!window_) return {};
    const LRESULT selected = SendMessageW(window_, CB_GETCURSEL, 0, 0);
    // CB_ERR is negative, so having no selection gives an empty text.
    if (selected < 0) return {};
    const LRESULT length = SendMessageW(window_, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length <= 0) return {};
    // CB_GETLBTEXT also writes a terminator, which the length leaves out: five characters need a
    // buffer of six. The resize below cuts it off, and an error result becomes length zero.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const LRESULT copied = SendMessageW(window_, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

// The list counts as stale when "FileName" is stored but the selected text is not the stored
// file's name, as after browsing from one file to another. That case is caught even with no flags
// and no value change.
void CComboBox_ProFile::ApplyUpdate(int flags, bool valueChanged) {
    auto* profiles = dynamic_cast<CDspInfo_ProFile*>(info_.get());
    std::string option;
    // A file chosen or refused since the list was filled.
    const bool stale = profiles && SUCCEEDED(data_->GetOption(GetFeatureName(), option)) &&
                       option == kFileNameChoice &&
                       SelectedText() != GetProfileFileName(data_, GetFeatureName());
    if (profiles && (stale || valueChanged || flags != 0)) {
        // The list is made again, with the stored file's name as it is now.
        profiles->ReloadOptions();
        // The value is read after the reload, so that it is matched against the new list.
        profiles->ReadValue();
        flags |= kUpdateBinding;
    }
    CComboBox::ApplyUpdate(flags, valueChanged);
}

void ClearProfilePaths(IDataMgr* data) {
    data->SetOptionW("MonitorICCSetting", u"");
    data->SetOptionW("InputImageICCSetting", u"");
}

void CButton_DefaultProFile::ExecuteDefault() {
    // Clears the paths before the defaults are applied; the choice features are not touched by
    // this step.
    ClearProfilePaths(data_);
    CButton::ExecuteDefault();
}

}  // namespace Qzpf
