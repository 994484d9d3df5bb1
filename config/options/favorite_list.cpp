/*
 * Fills the favourites combo box, applies the favourite the user picks, and draws the rows. The
 * parts meet in the data manager rather than calling each other: a pick runs from OnSelEndOK
 * through ApplyFavorite, then stores the chosen name and posts a settings change. On a refresh,
 * UpdateDisplay reads that name back, compares the favourite with the live settings and sets the
 * changed flag, which DrawItemText later turns into a mark. So the name has to be settled before
 * the comparison, and the flag before the repaint.
 */
#include "config/options/favorite_list.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "config/favorites/favorite_save_dialogs.h"
#include "config/options/output_controls.h"
#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"
#include "framework/util/text_convert.h"
#include "framework/util/units.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char kCurrentName[] = "FavoriteCurrentSelName";
// Written by CheckFavoriteChanged and read back by DrawItemText; no member holds this state.
constexpr char kChanged[] = "IsFavoriteChanged";
constexpr char kDefaultList[] = "FavoriteDefaultList";

// The features the changed test never compares.
constexpr const char* kNeverCompared[] = {
    "FavoriteCurrentSelName",
    "OutputBin",
    "PJLOutputBin",
    "DocPropFileName",
    "SelectedOutputFormCRC",
    "SelectedFormName",
    "SelectedFormType",
    "ICMMethod",
    "PrinterPreference",
    "MixPageSize_RM",
    "ResConversionThreshold",
    "FontThreshold",
    "DefaultSource",
    "SelectedLocalFormWidth",
    "SelectedLocalFormLength",
    "Resolution",
    "TTOption",
    "ColorMode",
    "DeviceCollate",
};

// A failed read counts as no match, so a driver without the feature takes the "not this option"
// branch.
bool OptionIs(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

}  // namespace

// ---- the binding ----------------------------------------------------------------------------

bool CDspInfo_SelectFavoriteName::BuildOptionList(std::vector<Option>& list) {
    // Appends to `list`; on failure nothing has been added.
    std::vector<std::u16string> names;
    CUICmd_Favorite store(data_);
    if (!store.GetFavoriteNamesInOrder(names)) return false;
    for (std::u16string& name : names) list.push_back(Option{{}, std::move(name), kStateNormal});
    return true;
}

// Appends without clearing, so a caller that refills must call ClearOptions first, as
// RefreshOptions does.
void CDspInfo_SelectFavoriteName::FillOptions() {
    std::vector<Option> names;
    BuildOptionList(names);
    options_.insert(options_.end(), names.begin(), names.end());
}

// Compares texts position by position, so a mere change of order also refills the list. If the
// names cannot be read, `fresh` stays empty and a filled list is emptied.
bool CDspInfo_SelectFavoriteName::RefreshOptions() {
    std::vector<Option> fresh;
    BuildOptionList(fresh);
    // The sizes are compared first; the loop indexes both lists with one counter and relies on
    // their being equally long.
    bool same = fresh.size() == options_.size();
    for (size_t i = 0; same && i < fresh.size(); ++i) same = fresh[i].text == options_[i].text;
    if (same) return false;
    ClearOptions();
    FillOptions();
    return true;
}

bool CDspInfo_SelectFavoriteName::BindFeature(const std::string& feature) {
    const bool bound = CDspInfo::BindFeature(feature);
    // Kept in its own statement: written as the right side of the ||, the refill would be skipped
    // whenever the base class had already reported a change.
    const bool refilled = RefreshOptions();
    return bound || refilled;
}

// Turns the stored name into an index by exact text. The first match wins, and a name that is not
// in the list falls back to row 0.
bool CDspInfo_SelectFavoriteName::RefreshCurrentIndex() {
    std::u16string name;
    if (FAILED(data_->GetOptionW(kCurrentName, name))) name.clear();
    if (name.empty()) {
        // The built-in default favourite, by its display name.
        std::vector<std::string> values;
        // The default's name is written back to the settings, not just used here, so that
        // CheckFavoriteChanged and CurrentComment find the same favourite when they read the name.
        if (SUCCEEDED(data_->GetFeatureAttributeValues(kDefaultList, "DefaultOption", values)) &&
            !values.empty() && data_->GetOptionDisplayName(kDefaultList, values[0], name))
            data_->SetOptionW(kCurrentName, name);
    }
    int index = 0;
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].text == name) {
            index = static_cast<int>(i);
            break;
        }
    if (index == current_) return false;
    current_ = index;
    return true;
}

// ---- the list ---------------------------------------------------------------------------------

bool CComboBox_SelectFavoriteName::Initialize(CToolTip* toolTip) {
    // A second call leaves the existing binding and tool tip as they are.
    if (HasDspInfo()) return true;
    SetDspInfo(std::make_unique<CDspInfo_SelectFavoriteName>(data_));
    SetToolTip(toolTip);
    ShiftForPaperOutput(*this, true);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

int CComboBox_SelectFavoriteName::UpdateDisplay() {
    const int flags = GetUpdateFlags();
    // Must precede CheckFavoriteChanged, because reading the value may fill in an empty favourite
    // name that the comparison then uses.
    const bool changed = info_ && info_->ReadValue();
    CheckFavoriteChanged();
    // Redrawn even when the index is unchanged: the mark in the edit field can come or go while
    // the same favourite stays selected.
    if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOFRAME);
    ApplyUpdate(flags, changed);  // the tool tip follows
    return 0;
}

bool CComboBox_SelectFavoriteName::IsNeverCompared(const std::string& feature) {
    for (const char* f : kNeverCompared)
        if (feature == f) return true;
    return false;
}

// Starts from "False" and stops at the first difference, so getting through the whole loop means
// the favourite is unchanged.
void CComboBox_SelectFavoriteName::CheckFavoriteChanged() {
    data_->SetOption(kChanged, "False");
    std::u16string name;
    if (FAILED(data_->GetOptionW(kCurrentName, name))) name.clear();
    const bool pcl = OptionIs(data_, "PDLKind", "PCL");
    for (const std::string& feature : favorites_.GetStorableFeatures()) {
        if (IsNeverCompared(feature)) continue;
        if (pcl && feature == "WarningDisplaying") continue;
        std::u16string current, stored;
        if (FAILED(data_->GetOptionW(feature, current))) current.clear();
        bool usedDefault = false;
        // `usedDefault` is not looked at: a default filled in for a missing value is compared just
        // like a stored one.
        favorites_.ReadFavoriteValue(name, feature, stored, usedDefault);
        if (current == stored) continue;
        // An empty stored font stands for the default font. With the default string "Arial", a
        // stored "" and a current "Arial" count as equal, while a current "Courier" marks the
        // favourite as changed.
        if (feature == "HFFont" && stored.empty()) {
            std::u16string defaultFont;
            if (!data_->LoadDefaultString(kDefaultHeaderFooterFontString, defaultFont))
                defaultFont.clear();
            if (current == defaultFont) continue;
        }
        data_->SetOption(kChanged, "True");
        return;
    }
}

// Returns 1 on every path, including those where nothing is applied.
INT_PTR CComboBox_SelectFavoriteName::OnSelEndOK(CMsgInfo& message) {
    if (!info_ || !window_) return 1;
    const LRESULT shown = SendMessageW(window_, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR (-1) when no row is selected.
    if (shown < 0) return 1;
    const int option = info_->ShownToIndex(static_cast<int>(shown));
    if (option < 0 || option >= info_->GetOptionCount()) return 1;
    const std::u16string name = info_->GetOptionText(option);
    ApplyFavorite(name);
    // Set whatever ApplyFavorite did: even after a refusal or a Cancel the picked favourite
    // becomes the current one. The change is posted last, when both the values and the name are in
    // place.
    data_->SetOptionW(kCurrentName, name);
    message.PostSettingsChanged();
    return 1;
}

// Solves the constraints for the resolution already set and applies the resulting pairs.
// ApplyFavorite calls it once the favourite's values are in, before the solving for the opened
// sheet.
void CComboBox_SelectFavoriteName::ResolveDriverResolution() {
    std::string resolution;
    if (FAILED(data_->GetOption("DriverResolution", resolution))) return;
    CFinalSolutionsInfo solutions;
    if (!data_->SolveConstraintFor(0, 0, "DriverResolution", resolution.c_str(), solutions)) return;
    for (const CstSolution& pair : solutions.GetSolutionList())
        data_->SetOption(pair.feature, pair.option);
}

// Sets the values first and talks to the user afterwards, so no answer to a message undoes the
// settings. An unregistered name changes nothing.
void CComboBox_SelectFavoriteName::ApplyFavorite(const std::u16string& name) {
    if (!favorites_.IsFavoriteRegistered(name)) return;
    std::vector<std::string> features = favorites_.GetStorableFeatures();
    favorites_.FilterHeaderFooterFeatures(features);

    // Every listed feature takes the favourite's value (or its default)
    // where the customised driver lets it.
    bool refused = false;
    DataMgrCustomizeAnswers customization(data_);
    for (const std::string& feature : features) {
        std::u16string value;
        bool usedDefault = false;
        favorites_.ReadFavoriteValue(name, feature, value, usedDefault);
        // A refusal does not end the loop. If the eco mode is fixed to Off and the favourite holds
        // On, Off stays, but a duplex value in the same favourite is still taken.
        if (CanChangeFeatureUnderCustomization(&customization, feature.c_str(),
                                               WideToUtf8(value).c_str()))
            data_->SetOptionW(feature, value);
        else
            refused = true;
    }
    ResolveDriverResolution();

    // The constraints solved as when the sheet opens.
    CFinalSolutionsInfo solutions;
    data_->SolveConstraintFor(0, 0, "DocProp", "OPEN", solutions);
    // Copied before ReconcileHeaderFooter gets hold of `solutions`: the live settings below take
    // the reconciled list, while the favourite is written from this earlier one.
    const std::vector<CstSolution> first = solutions.GetSolutionList();
    CFavoriteFromReg stored(favorites_, name);
    std::vector<std::string> staleValues;
    bool changed = false;
    favorites_.ReconcileHeaderFooter(stored, solutions, staleValues, changed);

    const BYTE excludeDeviceCollate = OptionIs(data_, "pfsst_DevicePF", "Brillen") ? 1 : 0;
    std::vector<CstRecord> records;
    for (const CstSolution& pair : solutions.GetSolutionList()) {
        data_->SetOption(pair.feature, pair.option);
        // Pairs that a favourite cannot store are still set and recorded, but do not by themselves
        // lead to a message about the favourite.
        if (IsFavoriteStorableFeature(pair.feature, excludeDeviceCollate)) changed = true;
        records.push_back(CstRecord{pair.feature, pair.option, 0});
    }

    std::u16string dlls;
    if (!data_->GetDefaultDll("String", dlls)) dlls.clear();
    // Takes precedence over messages 59 and 60: after a refusal the favourite is not offered for
    // saving, even if its values also had to change.
    if (refused) {
        CCstMessage_112(data_, dlls, dialog_).Show();
        return;
    }
    if (!changed) return;
    if (favorites_.IsDefaultFavorite(name)) {
        // The answer is ignored, since a built-in favourite is not rewritten here.
        CCstMessage_60(data_, dlls, dialog_, GetFeatureName(), name).ConfirmFeature(records);
        return;
    }
    // Cancel only keeps the stored favourite as it was; the solved values are already live.
    if (!CCstMessage_59(data_, dlls, dialog_, GetFeatureName(), name).ConfirmFeature(records))
        return;
    if (!WriteSolutionToFavorite(name, staleValues, first))
        ShowFavoriteNotSaved(data_, dialog_, name);
}

bool CComboBox_SelectFavoriteName::WriteSolutionToFavorite(
    const std::u16string& name, const std::vector<std::string>& staleValues,
    const std::vector<CstSolution>& solution) {
    // The favourite is written whole, under the store's lock, and keeps only what
    // a favourite may keep: features it stores, never a secret (one stored
    // before goes).
    CFavoriteStoreLock lock;
    FavoriteImage image;
    // The lock is tested before the read and held until the return, so no other holder of it can
    // write between reading the image and replacing it.
    if (!lock.Held() || !favorites_.ReadFavoriteImage(name, image)) return false;
    const std::vector<std::string>& storable = favorites_.GetStorableFeatures();
    auto keeps = [&](const std::string& feature) {
        return std::find(storable.begin(), storable.end(), feature) != storable.end() &&
               !IsSecretFavoriteFeature(data_, feature);
    };
    // Stale values go before the solution is put in; a feature named in both ends up with the
    // solution's value.
    for (const std::string& feature : staleValues) image.Remove(Utf8ToWide(feature));
    // Runs backwards because Remove shrinks the list being walked: only entries already visited
    // move. With three entries it visits 2, 1, 0; with none, the body never runs.
    for (size_t i = image.values.size(); i-- > 0;) {
        const std::string value = WideToUtf8(image.values[i].first);
        if (IsSecretFavoriteFeature(data_, value)) image.Remove(image.values[i].first);
    }
    for (const CstSolution& pair : solution) {
        if (!keeps(pair.feature)) continue;
        const std::u16string option = Utf8ToWide(pair.option);
        // The form's name and type are stored along with the paper size so that the three agree.
        // The name is the solved option, the type comes from the live settings.
        if (pair.feature == "PaperSize") {
            std::string formType;
            if (FAILED(data_->GetOption("SelectedFormType", formType))) formType.clear();
            image.Set(u"SelectedFormName", option);
            image.Set(u"SelectedFormType", Utf8ToWide(formType));
        }
        favorites_.PutFeatureValue(image, pair.feature, option);
    }
    return favorites_.ReplaceFavorites({}, {image});
}

// ---- drawing ----------------------------------------------------------------------------------

std::u16string CComboBox_SelectFavoriteName::RowText(const DRAWITEMSTRUCT* item) {
    // Windows passes an itemID of -1 when there is no row to draw, as in an empty combo box.
    if (!info_ || item->itemID == static_cast<UINT>(-1)) return {};
    const int option = info_->ShownToIndex(static_cast<int>(item->itemID));
    if (option < 0 || option >= info_->GetOptionCount()) return {};
    return SelectVariant(info_->GetOptionText(option));
}

// A built-in favourite uses the icon attribute of its own option, any other name the one on the
// feature itself.
HICON CComboBox_SelectFavoriteName::LoadFavoriteIcon(const DRAWITEMSTRUCT* item) {
    const std::u16string name = RowText(item);
    std::vector<std::string> values;
    std::string option;
    if (favorites_.GetDefaultFavoriteOption(name, option)) {
        if (FAILED(data_->GetOptionAttributeValues(kDefaultList, option, iconAttribute_, values)))
            values.clear();
    } else if (FAILED(data_->GetFeatureAttributeValues(kDefaultList, iconAttribute_, values))) {
        values.clear();
    }
    if (values.size() < 2) return nullptr;
    const int id = std::atoi(values[1].c_str());
    // atoi gives 0 for text that is no number, which is rejected here. The upper bound matters
    // because a resource ID has 16 bits: 70000 would otherwise be cut to 4464 and name a different
    // icon.
    if (id <= 0 || id > 0xFFFF) return nullptr;
    std::u16string dlls;
    if (!data_->GetDefaultDll("Layout", dlls)) return nullptr;
    // The group ID only selects the DLL from the list; the icon loaded from it is the one with
    // `id`.
    HMODULE module = data_->GetResourceModule(dlls, kFavoriteIconGroup, RT_GROUP_ICON, 0);
    if (!module) return nullptr;
    return LoadIconW(module, MAKEINTRESOURCEW(static_cast<uintptr_t>(id)));
}

void CComboBox_SelectFavoriteName::DrawItemIcons(DRAWITEMSTRUCT* item) {
    HICON icon = LoadFavoriteIcon(item);
    if (!icon) return;
    DrawIconImage(item, icon);
    DestroyIcon(icon);
}

void CComboBox_SelectFavoriteName::DrawIconImage(const DRAWITEMSTRUCT* item, HICON icon) {
    DrawIconEx(item->hDC, item->rcItem.left - 1, item->rcItem.top - 1, icon,
               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0, nullptr, DI_NORMAL);
}

// System metrics are already in pixels, so the device context is not needed: a small icon 16
// pixels wide puts the text at 20.
int CComboBox_SelectFavoriteName::GetTextOffset(HDC) {
    return GetSystemMetrics(SM_CXSMICON) + 4;
}

// Counts in ANSI bytes, then converts the kept part back. With a limit of 12, "(changed) Standard"
// has 18 bytes and becomes "(changed) St". Text within the limit is left untouched and never goes
// through the code page.
void CComboBox_SelectFavoriteName::TruncateFavoriteName(std::u16string& text) {
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttributeValues(kCurrentName, "*MaxLength:", values)) ||
        values.empty())
        return;
    const long limit = std::strtol(values[0].c_str(), nullptr, 10);
    if (limit < 0) return;
    const std::string bytes = WideToAnsi(text);
    if (bytes.size() <= static_cast<size_t>(limit)) return;
    const UINT codePage = GetACP();
    size_t kept = 0;
    while (kept < bytes.size()) {
        // A lead byte counts as two only if another byte follows, so a lone one at the end cannot
        // push `kept` past the string.
        const size_t width =
            IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[kept])) && kept + 1 < bytes.size()
                ? 2
                : 1;
        // Stops before a character that would not fit whole: with a limit of 3, two double-byte
        // characters leave 2 bytes, not 3.
        if (kept + width > static_cast<size_t>(limit)) break;
        kept += width;
    }
    text = AnsiToWide(std::string_view(bytes).substr(0, kept));
}

void CComboBox_SelectFavoriteName::DrawItemText(DRAWITEMSTRUCT* item) {
    SetBkMode(item->hDC, TRANSPARENT);
    std::u16string text = RowText(item);
    // Only the closed edit field carries the mark; rows in the dropped list show the plain name.
    if ((item->itemState & ODS_COMBOBOXEDIT) && OptionIs(data_, kChanged, "True")) {
        std::u16string mark;
        if (!data_->LoadDefaultString(kFavoriteChangedMarkString, mark)) mark.clear();
        // The mark goes in front, so that the cut shortens the name and not the mark.
        text = mark + text;
        TruncateFavoriteName(text);
    }
    RECT rect = item->rcItem;
    rect.left += GetTextOffset(item->hDC);
    // DT_NOPREFIX keeps an "&" in a favourite's name from being drawn as an underline.
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

// ---- the tool tip -----------------------------------------------------------------------------

std::u16string CComboBox_SelectFavoriteName::CurrentComment() {
    // Goes by the name in the settings, not by the selected row.
    std::u16string name, comment;
    if (FAILED(data_->GetOptionW(kCurrentName, name))) return {};
    if (!favorites_.ReadFavoriteComment(name, comment)) comment.clear();
    return comment;
}

void CComboBox_SelectFavoriteName::SetToolTip(CToolTip* toolTip) {
    // Remembered even while there is no window, so that a later UpdateToolTipText can use it.
    toolTip_ = toolTip;
    if (!toolTip_ || !window_) return;
    comment_ = CurrentComment();
    toolTip_->AddToolText(window_, comment_.c_str());
}

void CComboBox_SelectFavoriteName::UpdateToolTipText() {
    if (!toolTip_ || !window_) return;
    // Read anew each time, as another favourite may have been picked since; the member keeps the
    // text alive after the call.
    comment_ = CurrentComment();
    toolTipText_ = comment_;
    toolTip_->UpdateToolText(window_, comment_.c_str());
}

// ---- the basic tab's kind ------------------------------------------------------------------

void CComboBox_SelectFavoriteName_Tarvik::DrawIconImage(const DRAWITEMSTRUCT* item, HICON icon) {
    // Counted from the left of the device context, whereas `top` starts from the row's own
    // rectangle.
    const int left = ScaleForDpi(item->hDC, 4, LOGPIXELSY);
    const int top = item->rcItem.top + ScaleForDpi(item->hDC, 1, LOGPIXELSY);
    DrawIcon(item->hDC, left, top, icon);
}

int CComboBox_SelectFavoriteName_Tarvik::GetTextOffset(HDC dc) {
    // Scaled from the device context, unlike the base class; DrawItemText picks it up through the
    // virtual call.
    return ScaleForDpi(dc, 31, LOGPIXELSX);
}

}  // namespace Qzpf
