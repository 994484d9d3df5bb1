/*
 * Turns input in the watermark dialog into settings held by the IDataMgr the controls share. Typed
 * text, a changed anchor and the results of the common dialogs are stored there, and a posted
 * message tells the page to catch up. The browse buttons share one path: a click runs RunAction,
 * which shows a dialog and stores its result only when the user accepts, and the notice goes out
 * either way. The Defaults action reads the name first, replaces the other settings, then writes
 * the name back.
 */
#include "config/watermarks/watermark_edit_controls.h"

#include <algorithm>
#include <vector>

#include "config/favorites/favorite_file.h"
#include "config/ui/controls/file_dialog.h"
#include "config/watermarks/watermark_lists.h"
#include "config/watermarks/watermark_preview.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/base/muldiv.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/common_dialogs.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The file-type filter of the bitmap dialog, and the folder offered when the
// current one cannot be read.
constexpr UINT kBitmapFilterText = 41137;
constexpr UINT kBitmapFilterPattern = 41138;
constexpr UINT kBitmapFallbackFolder = 41140;
// The open dialog's options for a bitmap: the defaults (a file and folder that
// exist, no read-only box), long names, no network button, no read-only file.
constexpr DWORD kBitmapDialogFlags = 0x229804;
// "The file is no bitmap that can be read."
constexpr UINT kUnreadableBitmapCaption = 4800;
constexpr UINT kUnreadableBitmapText = 4801;

// BN_CLICKED is 0, so the high word alone proves nothing; the WM_COMMAND test keeps out other
// messages whose high word happens to be 0.
bool IsClick(CMsgInfo& message) {
    return message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED;
}

}  // namespace

void SetWatermarkText(IDataMgr* data, const char* feature, const std::u16string& text) {
    if (text.empty())
        data->SetOption(feature, std::string());
    else
        data->SetOptionW(feature, text);
}

std::u16string GetWatermarkText(IDataMgr* data, const char* feature) {
    std::u16string text;
    if (FAILED(data->GetOptionW(feature, text))) text.clear();
    return text;
}

// A null data manager, no "String" DLL or a failed load all give an empty text, so callers get no
// separate error and must cope with an empty string.
std::u16string WatermarkResourceString(IDataMgr* data, UINT id) {
    std::u16string dlls, text;
    if (!data || !data->GetDefaultDll("String", dlls) || !data->LoadResourceString(dlls, id, text))
        text.clear();
    return text;
}

// ---- name and text boxes -------------------------------------------------------------------

INT_PTR CEditBox_WmName::OnEditUpdate(CMsgInfo& message) {
    if (!info_) return 0;
    // The text is compared before and after the base class handles the update, so an update that
    // leaves it unchanged neither writes the setting nor notifies the page. The notice also
    // depends on WriteValue succeeding.
    const std::u16string before = info_->GetText();
    CEditBoxMBCS::OnEditUpdate(message);
    if (info_->GetText() != before && info_->WriteValue()) message.PostSettingsChanged();
    if (window_) SendMessageW(window_, EM_EMPTYUNDOBUFFER, 0, 0);
    return 0;
}

INT_PTR CEditBox_WmName::OnKillFocus(CMsgInfo& message) {
    return CEditBoxMBCS::OnKillFocus(message);
}

bool CEditBox_WmName::IsValidText(const std::u16string& text) {
    // An empty text is the framework's to judge (its minimum length).
    return CEditBoxMBCS::IsValidText(text) && (text.empty() || !IsBlankText(text));
}

void CEditBox_WmName::ShowInvalidTextMessage() {
    CCstMessage_96(data_, StringDlls(data_), dialog_).ShowMessage(GetFeatureName());
}

// ---- anchor --------------------------------------------------------------------------------

INT_PTR CRadioButtons_WmPosition::OnCommand(CMsgInfo& message) {
    // The base class stores the new anchor, so the old one has to be read before it runs. Clicking
    // the anchor already selected leaves both values equal and keeps the user's offsets.
    std::string before;
    if (FAILED(data_->GetOption("wmPosition", before))) before.clear();
    const INT_PTR handled = CRadioButtons::OnCommand(message);
    std::string after;
    if (SUCCEEDED(data_->GetOption("wmPosition", after)) && after != before) {
        data_->SetOptionInt("wmHorizontal", 0);
        data_->SetOptionInt("wmVertical", 0);
    }
    return handled;
}

// ---- browse buttons ------------------------------------------------------------------------

INT_PTR CButton_WatermarkBrowse::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    RunAction();
    // RunAction returns nothing, so the notice is posted even after a cancelled dialog.
    message.PostSettingsChanged();
    return 1;
}

std::u16string CButton_WatermarkBrowse::BuildDisplayText() {
    SetTextID(4);
    return CCtrlBase::BuildDisplayText();
}

void CButton_OpenStampColor::RunAction() {
    LONG color = 0;
    if (FAILED(data_->GetOptionInt("wmColor", &color))) color = 0;
    COLORREF custom[16];
    // All 16 custom slots start white and the first then takes the current colour. The array is
    // local, so custom colours mixed in the dialog are gone once this method returns.
    std::fill(std::begin(custom), std::end(custom), COLORREF(0xFFFFFF));
    custom[0] = static_cast<COLORREF>(color);
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = dialog_;
    choose.rgbResult = static_cast<COLORREF>(color);
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT;
    if (!ChooseColorW(&choose)) return;
    data_->SetOptionInt("wmColor", static_cast<LONG>(choose.rgbResult));
}

// The one GDIInfo made here serves both conversions, so a font goes to the dialog and comes back
// by the same resolution.
CButton_OpenStampFont::CButton_OpenStampFont(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                             std::string name, std::string targetName)
    : CButton_WatermarkBrowse(owner, data, dialog, std::move(name), std::move(targetName)),
      screen_(std::make_unique<GDIInfo>()) {}

CButton_OpenStampFont::~CButton_OpenStampFont() = default;

void CButton_OpenStampFont::ToDialogFont(LOGFONTW& font) const {
    // A negative lfHeight asks for a character height in pixels. At 96 dpi a stored 48 becomes
    // -(48 * 96 / 72) = -64.
    font.lfHeight = -MulDiv(font.lfHeight, screen_->dpiY, 72);
    font.lfWidth = -MulDiv(font.lfWidth, screen_->dpiX, 72);
}

void CButton_OpenStampFont::FromDialogFont(LOGFONTW& font) const {
    // Undoes ToDialogFont: at 96 dpi -64 gives 48 again. MulDiv rounds to the nearest integer, so
    // 10 points go out as -13 and still return as 10 (9.75 rounded).
    font.lfHeight = -MulDiv(font.lfHeight, 72, screen_->dpiY);
    font.lfWidth = -MulDiv(font.lfWidth, 72, screen_->dpiX);
}

void CButton_OpenStampFont::RunAction() {
    std::vector<std::string> minimum, maximum;
    if (FAILED(data_->GetFeatureAttributeValues("wmLogfont", "*MinValue:", minimum)) ||
        FAILED(data_->GetFeatureAttributeValues("wmLogfont", "*MaxValue:", maximum)) ||
        minimum.empty() || maximum.empty())
        return;
    const LONG low = CWaterMarkPreDef::ParseDecimal(minimum.front());
    const LONG high = CWaterMarkPreDef::ParseDecimal(maximum.front());
    // An empty or reversed size range ends the action before any dialog appears.
    if (low >= high) return;
    // The stored font must be a whole LOGFONTW; its face name ends within it.
    LOGFONTW font{};
    // The size goes in as the room available and is checked afterwards, so a stored value of
    // another length is refused instead of being used half filled.
    DWORD size = sizeof font;
    if (FAILED(data_->GetFeatureValue("wmLogfont", reinterpret_cast<BYTE*>(&font), &size)) ||
        size != sizeof font)
        return;
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    ToDialogFont(font);
    LONG color = 0;
    if (FAILED(data_->GetOptionInt("wmColor", &color))) color = 0;
    CHOOSEFONTW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = dialog_;
    choose.lpLogFont = &font;
    choose.rgbColors = static_cast<COLORREF>(color);
    // These limits stay in points, unlike the font's height, which is in pixels by now.
    // ChooseFontW heeds them only because CF_LIMITSIZE is set.
    choose.nSizeMin = low;
    choose.nSizeMax = high;
    choose.Flags =
        CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_TTONLY;
    if (!ChooseFontW(&choose)) return;
    // The dialog wrote its choice into the same structure in pixels. Storing it unconverted would
    // make the next opening scale it a second time.
    FromDialogFont(font);
    data_->SetFeatureValue("wmLogfont", reinterpret_cast<const BYTE*>(&font), sizeof font);
}

INT_PTR CButton_OpenSelectBitmap::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    RunAction();
    // The click that closed the file dialog must not start a drag.
    IgnoreNextWatermarkPreviewMouse();
    message.PostSettingsChanged();
    return 1;
}

void CButton_OpenSelectBitmap::RunAction() {
    CCommOpenFileDlg dialog(dialog_, data_, false);
    dialog.AddFilter(WatermarkResourceString(data_, kBitmapFilterText),
                     WatermarkResourceString(data_, kBitmapFilterPattern));
    WCHAR current[MAX_PATH] = {};
    // GetCurrentDirectoryW returns 0 on failure, and the size it needs when the buffer is too
    // small. A length of MAX_PATH or more therefore means that the buffer holds no usable path.
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    const DWORD attributes =
        length > 0 && length < MAX_PATH ? GetFileAttributesW(current) : INVALID_FILE_ATTRIBUTES;
    // A current folder that cannot be read (or is gone) gives way to the offered one.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        dialog.SetInitialFolder(std::u16string_view(current, length));
    else
        dialog.SetInitialFolder(WatermarkResourceString(data_, kBitmapFallbackFolder));
    dialog.SetFlags(kBitmapDialogFlags);
    std::u16string folder, fileName;
    if (!dialog.Show(folder, fileName)) return;
    // No separator is added here, so the folder must already end with one.
    const std::u16string path = folder + fileName;
    // Only a bitmap file on a local drive becomes the watermark's picture (a
    // share would be opened with the user's credentials at every preview).
    if (!IsReadableLocalBitmap(path)) {
        CCstMessage_32(data_, StringDlls(data_), dialog_)
            .ShowMessage(kUnreadableBitmapCaption, kUnreadableBitmapText);
        return;
    }
    data_->SetOptionW("wmBitmap", path);
}

// ---- defaults ------------------------------------------------------------------------------

CButton_DefaultWatermark::CButton_DefaultWatermark(CSystemUIInfo* owner, IDataMgr* data,
                                                   HWND dialog, std::string name,
                                                   std::string targetName)
    : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0),
      list_(FindWaterMarkList(data)) {}

void CButton_DefaultWatermark::ExecuteDefault() {
    // Both names are read before the branches below replace settings; the name is written back
    // after them.
    const std::u16string name = GetWatermarkText(data_, "wmName");
    const std::u16string oldName = GetWatermarkText(data_, "wmOldName");
    std::string isNew;
    if (FAILED(data_->GetOption("IsNewWatermark", isNew))) isNew.clear();
    // The lookup uses the old name, so a predefined watermark renamed in the box is still found.
    // If "IsNewWatermark" cannot be read, the text is empty and the other branch runs.
    if (list_ && isNew == "False" && list_->IsPredefined(oldName)) {
        list_->Select(data_, oldName);
    } else {
        if (list_)
            list_->Select(data_, u"");
        else
            ResetWatermarkSettings(data_);
        SetWatermarkText(data_, "wmText", WatermarkResourceString(data_, 21091));
    }
    SetWatermarkText(data_, "wmName", name);
    std::string value;
    // The preview takes over the current paper size and orientation; one that cannot be read
    // leaves its preview setting untouched.
    if (SUCCEEDED(data_->GetOption("PaperSize", value)))
        data_->SetOption("wmPreviewPaperSize", value);
    if (SUCCEEDED(data_->GetOption("Orientation", value)))
        data_->SetOption("wmPreviewOrientation", value);
}

}  // namespace Qzpf
