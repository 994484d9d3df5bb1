/*
 * Carries one watermark edit from opening the dialog to storing the result. The opening call notes
 * in "IsNewWatermark" which case it is; initialisation and OK read that option back. On OK the
 * settings are reduced to a set of facts, the facts to an outcome, and only a storing outcome goes
 * on to clear unused settings and then save. The steps share the data manager's "wm" options, so
 * their order matters: the clearing has to come before the save that stores those options.
 */
#include "config/watermarks/watermark_edit_dialog.h"

#include <memory>

#include "config/core/prop_sheet.h"
#include "config/favorites/favorite_file.h"
#include "config/options/watermark_form_tab.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/ctrl_base.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dialogs.h"
#include "config/watermarks/watermark_edit_controls.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char kDialogName[] = "DLG_D026_EditWatermark";
// A new watermark's name and text (the "String" DLL).
constexpr UINT kNewWatermarkName = 21089;
constexpr UINT kNewWatermarkText = 21091;
// "The watermark could not be saved."
constexpr UINT kNotSavedCaption = 4802;
constexpr UINT kNotSavedText = 4803;

// A failed read gives an empty text, so each comparison with a value simply fails. An unreadable
// "IsNewWatermark" therefore counts as new where the test is `!= "False"`.
std::string DialogOption(IDataMgr* data, const char* feature) {
    std::string text;
    if (FAILED(data->GetOption(feature, text))) text.clear();
    return text;
}

void FocusItem(HWND dialog, int item) {
    if (HWND control = GetDlgItem(dialog, item)) SetFocus(control);
}

}  // namespace

bool OpenWatermarkEditDialog(CSystemUIInfo& owner, CDataMgr& data, HWND parent, bool isNew) {
    // Set before the dialog is created, because OnInitDialog and the facts for OK take the case
    // from this option.
    data.SetOption("IsNewWatermark", isNew ? "True" : "False");
    std::unique_ptr<CDspBase> display =
        CDspCreator::CreateDlgByName(owner, data, owner.Permission(), kDialogName);
    // Null both when no display was created and when the display is of another class; either way
    // nothing is opened.
    auto* dialog = dynamic_cast<CDlgEditWatermark*>(display.get());
    if (!dialog) return false;
    dialog->SetParentWindow(parent);
    const INT_PTR result = CUICmd_OpenDlg(dialog, &data).Execute();
    // IDOK alone is not enough: saved_ is set only after the list accepted the watermark.
    return result == IDOK && dialog->Saved();
}

// The checks run in a fixed order and the first refusal returns. The bitmap check comes last, so a
// user may agree to overwrite and still be refused: the messages are then 30, 80. Apart from the
// question, nothing is shown from here.
WatermarkOkOutcome DecideWatermarkOk(const WatermarkOkFacts& f,
                                     const std::function<bool()>& askOverwrite) {
    WatermarkOkOutcome out;
    if (f.predefinedName) {
        out.messages.push_back(81);
        return out;
    }
    // True means refused. Message 30 is recorded before the answer is known, so a storing outcome
    // can carry it too. Without a callback the answer counts as no.
    auto overwriteRefused = [&] {
        out.messages.push_back(30);
        if (askOverwrite && askOverwrite()) return false;
        out.focusItem = kWatermarkNameItem;
        return true;
    };
    if (f.isNew) {
        // Room is checked before the name: in a full list a new watermark gets 29 even if its name
        // exists and could be overwritten.
        if (f.listFull) {
            out.messages.push_back(29);
            return out;
        }
        if (f.userNameExists && overwriteRefused()) return out;
    } else {
        // Editing a stored watermark without renaming it needs no new place.
        if (f.listFull && !f.userNameExists && !f.nameEmpty) {
            out.messages.push_back(29);
            out.focusItem = kWatermarkNameItem;
            return out;
        }
        // An unrenamed watermark finds its own name in the list, so `renamed` keeps it from being
        // asked about overwriting itself.
        if (f.renamed && f.userNameExists && overwriteRefused()) return out;
    }
    if (f.bitmapKind && !f.bitmapReadable) {
        out.messages.push_back(80);
        out.focusItem = kWatermarkBitmapItem;
        return out;
    }
    out.store = true;
    return out;
}

void ClearUnusedWatermarkSettings(IDataMgr* data, const std::u16string& otherText) {
    const std::string type = DialogOption(data, "wmType");
    // Border, angle, colour and font stay, since a text watermark uses them.
    if (type == "Text") {
        SetWatermarkText(data, "wmBitmap", u"");
        data->SetOptionInt("wmScale", 100);
        data->SetOption("wmTimeFormat", "DateAndTime");
        return;
    }
    SetWatermarkText(data, "wmText", otherText);
    if (type == "TimeStamp") {
        SetWatermarkText(data, "wmBitmap", u"");
        data->SetOptionInt("wmScale", 100);
        return;
    }
    // Reached for every type other than "Text" and "TimeStamp", an unreadable one included;
    // "wmBitmap" and "wmScale" keep their values.
    data->SetOption("wmBorder", "Off");
    data->SetOptionInt("wmAngle", 0);
    data->SetOption("wmTimeFormat", "DateAndTime");
    data->SetOptionInt("wmColor", 0);
    std::vector<std::string> defaults;
    LOGFONTW font;
    // The font is written only once the default was found and decoded; otherwise the stored one
    // stays.
    if (SUCCEEDED(data->GetFeatureAttributeValues("wmLogfont", "*DefaultOption:", defaults)) &&
        !defaults.empty() && DecodeHexLogFont(defaults.front(), font))
        data->SetFeatureValue("wmLogfont", reinterpret_cast<const BYTE*>(&font), sizeof font);
}

WatermarkOkFacts ReadWatermarkOkFacts(IDataMgr* data, CWaterMarkList& list) {
    WatermarkOkFacts f;
    const std::u16string name = GetWatermarkText(data, "wmName");
    f.isNew = DialogOption(data, "IsNewWatermark") != "False";
    f.nameEmpty = name.empty();
    f.predefinedName = list.IsPredefined(name);
    // An empty name or a missing user list counts as a name not yet used.
    f.userNameExists = !name.empty() && list.UserDefined() && list.UserDefined()->Exists(name);
    f.renamed = name != GetWatermarkText(data, "wmOldName");
    f.listFull = list.GetCount() >= list.GetLimit();
    f.bitmapKind = DialogOption(data, "wmType") == "Bitmap";
    f.bitmapReadable = IsReadableLocalBitmap(GetWatermarkText(data, "wmBitmap"));
    return f;
}

HRESULT SaveWatermarkAs(CWaterMarkList& list, IDataMgr* data, std::u16string_view name) {
    if (name.empty() || list.IsPredefined(name) || !list.UserDefined()) return E_FAIL;
    return list.UserDefined()->Save(data, name);
}

INT_PTR CDlgEditWatermark::OnInitDialog() {
    if (DialogOption(data_, "IsNewWatermark") == "True") {
        if (list_)
            list_->Select(data_, u"");
        else
            ResetWatermarkSettings(data_);
        SetWatermarkText(data_, "wmText", WatermarkResourceString(data_, kNewWatermarkText));
        SetWatermarkText(data_, "wmName", WatermarkResourceString(data_, kNewWatermarkName));
    }
    // The preview settings are set up for edits as well as new watermarks, before the base class
    // initialises the dialog.
    InitWatermarkPreviewSettings(data_);
    return CDspDlg::OnInitDialog();
}

// Returns 0 on each path; what closes the dialog is EndDialog after a successful save.
INT_PTR CDlgEditWatermark::OnOK() {
    if (!ValidateDisplay() || !list_) return 0;
    const std::u16string name = GetWatermarkText(data_, "wmName");
    const std::u16string dlls = StringDlls(data_);
    const WatermarkOkOutcome outcome = DecideWatermarkOk(ReadWatermarkOkFacts(data_, *list_), [&] {
        return CCstMessage_30(data_, dlls, window_, "Watermark", name).Show() == IDOK;
    });
    if (!outcome.store) {
        // Message 30 has no branch here because the callback already showed it while the outcome
        // was being decided.
        for (int message : outcome.messages) {
            if (message == 81) CCstMessage_81(data_, dlls, window_).Show();
            if (message == 29)
                CCstMessage_29(data_, dlls, window_, "Watermark",
                               static_cast<LONG>(list_->UserDefined()->GetLimit()))
                    .Show();
            if (message == 80) CCstMessage_80(data_, dlls, window_).Show();
        }
        if (outcome.focusItem) FocusItem(window_, outcome.focusItem);
        return 0;
    }
    std::u16string otherText;
    if (!data_->LoadDefaultString(kNewWatermarkText, otherText)) otherText.clear();
    ClearUnusedWatermarkSettings(data_, otherText);
    // A watermark that was not stored is said so; the dialog stays open.
    if (FAILED(SaveWatermarkAs(*list_, data_, name))) {
        CCstMessage_32(data_, dlls, window_).ShowMessage(kNotSavedCaption, kNotSavedText);
        FocusItem(window_, kWatermarkNameItem);
        return 0;
    }
    // Set before EndDialog, since the opening call asks Saved() once the dialog has returned.
    saved_ = true;
    data_->ChangeOptionWithCaption("Watermark", "None", nullptr, window_);
    if (DialogOption(data_, "PDLKind") == "PS" &&
        DialogOption(data_, "WatermarkOptions") == "Transparency" &&
        DialogOption(data_, "wmType") == "Bitmap")
        data_->SetOption("WatermarkOptions", "Background");
    data_->SetOption("IsOpenWatermarkDialog", "False");
    InitWatermarkPreviewSettings(data_);
    EndDialog(window_, IDOK);
    return 0;
}

}  // namespace Qzpf
