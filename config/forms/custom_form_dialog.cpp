/*
 * Lets the user pick, enter, save and delete custom paper sizes and hands the chosen size to the
 * print settings. The dialog, list, boxes, buttons and preview work mostly through shared named
 * settings such as "CustomFormWidth" and "CustomFormListView", and post a settings-changed message
 * after altering them. Selecting a row copies its form into those settings, typing turns
 * "SaveCustomForm" from "Disable" to "Enable", and saving builds a form back from the settings. OK
 * then sets "PaperSize" either to the selected form's keyword or to "SpecifySize" with a width and
 * length.
 */
#include "config/forms/custom_form_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "config/core/process_objects.h"
#include "config/core/prop_sheet.h"
#include "config/forms/margins.h"
#include "config/forms/poster_checker.h"
#include "config/options/unit_controls.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/display/dsp_base.h"
#include "framework/features/paper_forms.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/imagelist.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace Qzpf {
namespace customform {

// Names of the settings the controls share. Width and length are held here in tenths of a
// millimetre, so 2100 is 210.0 mm, while a FormEntry holds thousandths, so 210000 is the same
// width. Code that moves a size between the two multiplies or divides by 100.
constexpr char kName[] = "CustomFormName";
constexpr char kWidth[] = "CustomFormWidth";
constexpr char kLength[] = "CustomFormLength";
constexpr char kShare[] = "ShareCustomForm";
constexpr char kAdd[] = "AddCustomForm";
constexpr char kSelected[] = "CustomFormListView";
constexpr char kSizeInfo[] = "CustomFormSizeInfo";
constexpr char kSave[] = "SaveCustomForm";
// Value of "CustomFormListView" while no stored form is selected. Code that looks for a selection
// tests for an empty string as well, because Read answers that when the setting cannot be read.
constexpr char kNone[] = "None";

// A missing data manager and a failed read both give an empty string, so a caller comparing with
// "On" or "Disable" takes the other branch without a check of its own.
std::string Read(IDataMgr* data, const char* feature) {
    std::string option;
    if (data == nullptr || FAILED(data->GetOption(feature, option))) option.clear();
    return option;
}

std::u16string ReadWide(IDataMgr* data, const char* feature) {
    std::u16string text;
    if (data == nullptr || FAILED(data->GetOptionW(feature, text))) text.clear();
    return text;
}

// The value is zeroed before the read, because several callers ignore the result and go on with 0
// when the setting cannot be read. Callers that need a real size test the result.
bool ReadInt(IDataMgr* data, const char* feature, LONG& value) {
    value = 0;
    return data != nullptr && SUCCEEDED(data->GetOptionInt(feature, &value));
}

std::u16string DefaultString(IDataMgr* data, UINT id) {
    std::u16string text;
    if (data == nullptr || !data->LoadDefaultString(id, text)) text.clear();
    return text;
}

std::u16string StringDllList(IDataMgr* data) {
    std::u16string dlls;
    if (data != nullptr) data->GetDefaultDll("String", dlls);
    return dlls;
}

bool IsClick(CMsgInfo& message) {
    return message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED;
}

bool HasFocus(HWND window) {
    return window != nullptr && GetFocus() == window;
}

// "SaveCustomForm" from "Disable" to "Enable"; true when it changed.
bool EnableSave(IDataMgr* data) {
    // Any other value, "Enable" included, gives false. Callers post a settings change on true, so
    // a run of keystrokes causes one refresh for the first edit and not one for each character.
    if (Read(data, kSave) != "Disable") return false;
    data->SetOption(kSave, "Enable");
    return true;
}

// The text inside the last parentheses of a size text.
std::u16string SizeInParentheses(const std::u16string& text) {
    // The part from the last "(" loses its first and last characters, so "Receipt (100 x 150 mm)"
    // gives "100 x 150 mm". The last character is taken to be the ")" without a test, so the text
    // has to end there. No "(" gives an empty string.
    const size_t open = text.rfind(u'(');
    if (open == std::u16string::npos) return {};
    std::u16string part = text.substr(open);
    if (part.size() < 2) return {};
    return part.substr(1, part.size() - 2);
}

// The display name of a paper size cut before the blank that precedes its
// last "(" ("Receipt (100 x 150 mm)" is "Receipt").
std::u16string NameBeforeSize(const std::u16string& text) {
    // The search runs from the end, so parentheses inside the name itself survive. Without a blank
    // before the last "(" the text is taken as a plain name and returned whole.
    const size_t open = text.rfind(u'(');
    if (open == std::u16string::npos || open == 0 || text[open - 1] != u' ') return text;
    return text.substr(0, open - 1);
}

// Builds the form to be stored from what the dialog shows at present. The name comes from its
// setting, so it depends on CEditBox_CustomFormName keeping that setting in step with the box.
FormEntry EntryFromSettings(IDataMgr* data) {
    FormEntry entry;
    LONG width = 0, length = 0;
    ReadInt(data, kWidth, width);
    ReadInt(data, kLength, length);
    entry.formName = ReadWide(data, kName);
    // Negative sizes become 0 before the cast, since a negative LONG would turn into a huge DWORD.
    // Tenths of a millimetre become thousandths: 2100 is stored as 210000.
    entry.width = static_cast<DWORD>(std::max<LONG>(width, 0)) * 100;
    entry.length = static_cast<DWORD>(std::max<LONG>(length, 0)) * 100;
    entry.left = 0;
    entry.top = 0;
    // With left and top at 0 the rectangle covers the whole sheet; a custom form carries no
    // margins of its own.
    entry.right = static_cast<LONG>(entry.width);
    entry.bottom = static_cast<LONG>(entry.length);
    entry.kind = Read(data, kShare) == "On" ? kFormCommon : kFormLocal;
    entry.flags = 0;
    return entry;
}

// An error, not a question: the form the user saved or deleted was not.
void ShowStoreFailure(IDataMgr* data, HWND owner) {
    CCstFixedMessage(data, StringDllList(data), owner, kCustomFormStoreFailedCaption,
                     kCustomFormStoreFailedText, MB_OK | MB_ICONERROR)
        .Show();
}

}  // namespace customform

using namespace customform;

// Gives null without a data manager or a device model manager. The controls keep the answer in
// forms_ for their lifetime, so code that calls into the store has to test forms_ first.
CForm* CustomFormStore(IDataMgr* data) {
    IDeviceModelMgr* manager = data ? data->GetDeviceModelMgr() : nullptr;
    return manager ? CForm::GetInstance(manager) : nullptr;
}

// ---- the dialog ---------------------------------------------------------------------------------

CDlgCustomForm::CDlgCustomForm(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                               BYTE permission)
    : CDspDlg(owner, data, std::move(name), permission), forms_(CustomFormStore(data)) {}

// Makes a stored form the one being edited. All fields are overwritten, and "SaveCustomForm" goes
// back to "Disable" because the settings now equal what is stored; the next edit by the user
// enables it again.
void CDlgCustomForm::ShowForm(IDataMgr* data, const FormEntry& entry) {
    data->SetOptionW(kName, entry.formName);
    data->SetOptionInt(kWidth, static_cast<LONG>(entry.width / 100));
    data->SetOptionInt(kLength, static_cast<LONG>(entry.length / 100));
    data->SetOption(kShare, entry.kind == kFormCommon ? "On" : "Off");
    data->SetOption(kSelected, entry.optionName);
    data->SetOptionW(kSizeInfo, entry.displayName);
    data->SetOption(kSave, "Disable");
    data->SetOption(kAdd, "Off");
}

// Starts an unsaved form of 210.0 x 297.0 mm with no row selected. It runs when the list loses its
// selection and after a deletion. "AddCustomForm" is left as it is, unlike in ShowForm and
// DefaultForm.
void CDlgCustomForm::NewForm(IDataMgr* data) {
    data->SetOptionW(kName, DefaultString(data, kCustomFormNewNameString));
    data->SetOptionInt(kWidth, 2100);
    data->SetOptionInt(kLength, 2970);
    const bool brillen = Read(data, "pfsst_DevicePF") == "Brillen";
    data->SetOption(kShare, brillen ? GetSharedCustomFormValue() : std::string("On"));
    data->SetOption(kSelected, kNone);
    data->SetOptionW(kSizeInfo, u"");
    data->SetOption(kSave, "Disable");
}

// Fills the settings when the dialog opens on a paper size that is not a stored form. It starts
// from the custom page size if that is in use, so reopening the dialog shows the size chosen
// before.
void CDlgCustomForm::DefaultForm(IDataMgr* data, CForm* forms, int uiKind) {
    data->SetOptionW(kName, DefaultString(data, kCustomFormNewNameString));
    LONG width = 2100, length = 2970;
    if (Read(data, "PaperSize") == "SpecifySize") {
        LONG w = 0, l = 0;
        // Both values must be readable, or the 2100 x 2970 pair stays. Taking one alone would mix
        // a custom width with the default length.
        if (ReadInt(data, "CustomPageWidth", w) && ReadInt(data, "CustomPageLength", l)) {
            width = w;
            length = l;
        }
    }
    data->SetOptionInt(kWidth, width);
    data->SetOptionInt(kLength, length);
    data->SetOption(kShare, "On");
    data->SetOption(kSelected, kNone);
    data->SetOptionW(kSizeInfo, u"");
    bool add = false;
    if (uiKind == 1 && forms != nullptr) {
        // Adding is switched on just for UI kind 1 and while the shared forms are below their
        // maximum: with a maximum of 100, a count of 99 gives "On" and 100 gives "Off".
        add = forms->CountCommonForms() < forms->GetMaxCommonForms(data);
        if (forms->GetDBAccessLevel() == kFormsCannotAdd) data->SetOption(kShare, "Off");
    }
    data->SetOption(kAdd, add ? "On" : "Off");
}

// Keeps the rule that a form is at least as long as it is wide; equal sides pass. A size of 2970 x
// 2100 is reported and stored back as 2100 x 2970, yet the answer is still false. Callers must
// stop and post a refresh, so the user sees the swapped numbers before confirming again.
bool CDlgCustomForm::CheckSizeOrder(IDataMgr* data, HWND owner) {
    LONG width = 0, length = 0;
    ReadInt(data, kWidth, width);
    ReadInt(data, kLength, length);
    if (length >= width) return true;
    CCstMessage_87(data, StringDllList(data), owner).Show();
    data->SetOptionInt(kWidth, length);
    data->SetOptionInt(kLength, width);
    return false;
}

// True when the entered size lies inside the ranges of the custom page
// size ("CustomPageWidth", "CustomPageLength"); otherwise the range the size
// breaks is shown ("Value Out of Range", in millimetres) and false answered.
static bool FitsCustomPageSize(IDataMgr* data, HWND owner, LONG width, LONG length) {
    const std::pair<const char*, LONG> sizes[] = {{"CustomPageWidth", width},
                                                  {"CustomPageLength", length}};
    // Width is tested before length, and the first broken range ends the check, so one message
    // appears even if both are wrong. A limit that cannot be read counts as no limit. Both ends of
    // a range are allowed.
    for (const auto& [feature, value] : sizes) {
        std::vector<std::string> low, high;
        if (FAILED(data->GetFeatureAttributeValues(feature, "*MinValue:", low)) || low.empty() ||
            FAILED(data->GetFeatureAttributeValues(feature, "*MaxValue:", high)) || high.empty())
            continue;
        const long minimum = std::strtol(low.front().c_str(), nullptr, 10);
        const long maximum = std::strtol(high.front().c_str(), nullptr, 10);
        if (value >= minimum && value <= maximum) continue;
        // Splits tenths into whole millimetres and one decimal: 1485 gives "148.5". The text holds
        // plain digits and a point, so widening it character by character to UTF-16 is exact.
        auto millimetres = [](long tenths) {
            const std::string text =
                std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
            return std::u16string(text.begin(), text.end());
        };
        std::u16string name;
        data->GetFeatureDisplayName(feature, name);
        CCstMessage_01(data, StringDllList(data), owner)
            .ShowMessage(name, millimetres(minimum), millimetres(maximum));
        return false;
    }
    return true;
}

INT_PTR CDlgCustomForm::OnInitDialog() {
    FormEntry entry;
    const std::string paper = Read(data_, "PaperSize");
    // The settings are filled before CDspDlg::OnInitDialog runs, so whatever it reads from them
    // already belongs to this form and not to the last use of the dialog. Without an owner the UI
    // kind counts as 0, which leaves adding off.
    if (forms_ != nullptr && !paper.empty() && forms_->FindFormByOptionName(paper, entry))
        ShowForm(data_, entry);
    else
        DefaultForm(data_, forms_, owner_ ? owner_->UIKind() : 0);
    const INT_PTR result = CDspDlg::OnInitDialog();
    // In the printer properties the dialog only keeps forms: no OK, and Cancel closes.
    if (owner_ && owner_->UIKind() == 2 && window_) {
        if (HWND ok = GetDlgItem(window_, IDOK)) {
            // Hiding alone is not enough: a hidden button that is still enabled can be reached
            // from the keyboard, so it is disabled too.
            ShowWindow(ok, SW_HIDE);
            EnableWindow(ok, FALSE);
        }
        const std::u16string close = DefaultString(data_, 4008);
        if (!close.empty()) SetDlgItemTextW(window_, IDCANCEL, close.c_str());
    }
    return result;
}

// Applies the form and closes the dialog. Each return before EndDialog leaves the dialog open:
// invalid input, a swapped size, a size out of range, or a declined question.
INT_PTR CDlgCustomForm::OnOK() {
    if (!ValidateDisplay()) return 0;

    if (!CheckSizeOrder(data_, window_)) {
        // CheckSizeOrder has changed the settings behind the boxes, so a refresh is posted to
        // bring them up to date.
        PostMessageW(window_, kMsgSettingsChanged, 0, 0);
        return 0;
    }
    ICstHandler* handler = data_->GetCstHandler();
    const std::string selected = Read(data_, kSelected);
    // A stored form that "PaperSize" does not offer (its size outside the
    // sizes the description lists) cannot be chosen by its keyword: it is
    // taken as an unsaved size of its own width and length, as below.
    bool offered = false;
    if (!selected.empty() && selected != kNone) {
        std::vector<std::string> sizes;
        offered = SUCCEEDED(data_->GetOptionNames("PaperSize", sizes, 0)) &&
                  std::find(sizes.begin(), sizes.end(), selected) != sizes.end();
    }
    if (offered) {
        data_->ChangeOptionWithCaption("PaperSize", selected, handler, window_);
        // The setting is raised through the handler and then put back directly, so "True" lasts
        // just for this one change and the next use of the dialog starts from "False".
        data_->ChangeOptionWithCaption("IsCustomDlgReadyToClose", "True", handler, window_);
        data_->SetOption("IsCustomDlgReadyToClose", "False");
        std::string output;
        // The output size is set again to the value it already has. The point is the pass through
        // the handler, which now runs with the new "PaperSize" in place.
        if (SUCCEEDED(data_->GetOption("OutputPaperSize", output)))
            data_->ChangeOptionWithCaption("OutputPaperSize", output, handler, window_);
    } else {
        // A size the custom page size cannot take (a stored form below the
        // printer's smallest custom length, say) is refused while the dialog
        // is open: the sheet could not keep it.
        LONG width = 0, length = 0;
        if (ReadInt(data_, kWidth, width) && ReadInt(data_, kLength, length) &&
            !FitsCustomPageSize(data_, window_, width, length))
            return 0;
        if (CCstMessage_102(data_, StringDllList(data_), window_).ShowMessage(4085, 4086) != IDOK)
            return 0;
        if (ReadInt(data_, kWidth, width) && ReadInt(data_, kLength, length)) {
            // Width and length go in before "PaperSize" turns to "SpecifySize", so the custom size
            // is already complete when the paper size starts to refer to it.
            data_->ChangeOptionIntWithCaption("CustomPageWidth", width, handler, window_);
            data_->ChangeOptionIntWithCaption("CustomPageLength", length, handler, window_);
            data_->ChangeOptionWithCaption("PaperSize", "SpecifySize", handler, window_);
        }
    }
    // Conflicts are looked for after the paper size has been changed, and the message does not
    // hold the dialog open: EndDialog follows in either case.
    CCstPosterChecker checker(data_, nullptr);
    if (checker.CollectValues("PaperSize", "SpecifySize"))
        checker.ShowConflictMessage("PaperSize", "SpecifySize");
    EndDialog(window_, IDOK);
    return 0;
}

// ---- the list of forms --------------------------------------------------------------------------

CListView_FormList::CListView_FormList(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                       std::string name)
    : CListView(owner, data, dialog, std::move(name)), forms_(CustomFormStore(data)) {}

CListView_FormList::~CListView_FormList() {
    if (images_) ImageList_Destroy(images_);
}

void CListView_FormList::OnShowDisplay(int argument) {
    if (window_) {
        SendMessageW(window_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // Columns show in report view, so the style is added before they are inserted.
        SetWindowLongW(window_, GWL_STYLE, GetWindowLongW(window_, GWL_STYLE) | LVS_REPORT);
        RECT client{};
        GetClientRect(window_, &client);
        const int width = client.right - client.left;
        const std::u16string headings[3] = {u"", DefaultString(data_, 20487),
                                            DefaultString(data_, 20488)};
        // The columns take 10, 50 and 40 percent of the client width: 300 pixels give 30, 150 and
        // 120. Division rounds down, so the sum can fall a pixel or two short but does not exceed
        // the client width.
        const int widths[3] = {width / 10, width * 5 / 10, width * 4 / 10};
        for (int i = 0; i < 3; ++i) {
            // LVCOLUMNW wants a writable text pointer, hence the copy of the constant heading.
            std::u16string heading = headings[i];
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = heading.data();
            column.cx = widths[i];
            column.iSubItem = i;
            SendMessageW(window_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&column));
        }
    }
    CListView::OnShowDisplay(argument);
}

// Refills the list just when the stored forms differ from the rows on show, which spares a rebuild
// at each settings change. The selection is restored in either case, since a rebuild drops it and
// other controls can change "CustomFormListView". If the forms cannot be listed, the old rows
// stay.
int CListView_FormList::UpdateDisplay() {
    const int result = CListView::UpdateDisplay();
    std::vector<FormEntry> forms;
    if (forms_ == nullptr || !forms_->EnumForms(forms, 3, false)) return result;
    const bool same =
        forms.size() == shown_.size() &&
        std::equal(forms.begin(), forms.end(), shown_.begin(), [](const auto& a, const auto& b) {
            // The display name is compared as well because the size column is cut out of it; a
            // different wording of the same size has to reach the list.
            return a.SameFormAs(b) && a.displayName == b.displayName;
        });
    if (!same) Rebuild(forms);
    SelectCurrent();
    return result;
}

// Rows are inserted in the order of shown_, and SelectCurrent and OnItemChanged use a row number
// as an index into shown_. Sorting the list view by itself would make them pick the wrong form.
void CListView_FormList::Rebuild(const std::vector<FormEntry>& forms) {
    shown_ = forms;
    if (!window_) return;
    // The list view sends its item-changed notifications while these messages are still being
    // handled. The flag makes OnItemChanged ignore them; otherwise clearing the rows could start a
    // new form and overwrite the user's settings.
    filling_ = true;
    SendMessageW(window_, LVM_DELETEALLITEMS, 0, 0);
    if (!images_) {
        images_ = ImageList_Create(13, 13, ILC_COLOR32 | ILC_MASK, 1, 1);
        std::u16string layout;
        data_->GetDefaultDll("Layout", layout);
        HMODULE module = data_->GetResourceModule(layout, kCustomFormListIcon, RT_GROUP_ICON, 0);
        auto icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(kCustomFormListIcon), IMAGE_ICON, 13, 13, 0));
        if (images_ && icon) ImageList_AddIcon(images_, icon);
        // The image list keeps its own copy of the picture and the icon was loaded without
        // LR_SHARED, so the handle has to be destroyed here.
        if (icon) DestroyIcon(icon);
        SendMessageW(window_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    }
    for (size_t i = 0; i < shown_.size(); ++i) {
        const FormEntry& form = shown_[i];
        const bool shared = form.kind == kFormCommon;
        LVITEMW item{};
        item.mask = LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // One icon is added to the image list, at index 0. Index 1 has no picture, so shared forms
        // show the icon and local ones show a blank.
        item.iImage = shared ? 0 : 1;
        item.lParam = shared ? 1 : 2;
        const LRESULT row =
            SendMessageW(window_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (row < 0) continue;
        std::u16string name = form.formName;
        std::u16string size = SizeInParentheses(form.displayName);
        LVITEMW text{};
        text.iSubItem = 1;
        text.pszText = name.data();
        SendMessageW(window_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&text));
        text.iSubItem = 2;
        text.pszText = size.data();
        SendMessageW(window_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&text));
    }
    filling_ = false;
}

// Puts the selection on the row whose option name is in "CustomFormListView". With no such form
// the list is left untouched.
void CListView_FormList::SelectCurrent() {
    const std::string selected = Read(data_, kSelected);
    if (!window_ || selected.empty() || selected == kNone) return;
    for (size_t i = 0; i < shown_.size(); ++i) {
        if (shown_[i].optionName != selected) continue;
        // A selection set by the program must not come back as a user's choice: OnItemChanged
        // would call ShowForm, which overwrites unsaved edits and disables saving.
        filling_ = true;
        LVITEMW state{};
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(window_, LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&state));
        filling_ = false;
        return;
    }
}

// Turns a user's selection into settings. The selected row is asked for afresh and not taken from
// the notification, since a move between rows can report the deselected row first: that call may
// run NewForm, and the call for the new row then runs ShowForm over it.
INT_PTR CListView_FormList::OnItemChanged(CMsgInfo& message) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(message.LParam());
    // The exclusive or leaves the state bits that differ. A row that merely gains the focus
    // changes LVIS_FOCUSED, so the test with LVIS_SELECTED gives 0 and nothing is done.
    if (filling_ || !change || !(change->uChanged & LVIF_STATE) ||
        ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) == 0)
        return 1;
    const LRESULT row =
        SendMessageW(window_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    // A row deselected after the selection went (a new form begun) changes nothing.
    if (row < 0 && Read(data_, kSelected) == kNone) return 1;
    data_->SetOption(kSelected, kNone);
    if (row < 0 || static_cast<size_t>(row) >= shown_.size())
        CDlgCustomForm::NewForm(data_);
    else
        CDlgCustomForm::ShowForm(data_, shown_[static_cast<size_t>(row)]);
    message.PostSettingsChanged();
    return 1;
}

// ---- the name and size boxes --------------------------------------------------------------------

INT_PTR CEditBox_CustomFormName::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == EN_CHANGE) {
        // EN_CHANGE also arrives when the program sets the text. The focus test keeps such changes
        // from enabling the save button.
        if (HasFocus(window_) && EnableSave(data_)) message.PostSettingsChanged();
        return 1;
    }
    return CEditBoxMBCS::OnCommand(message);
}

INT_PTR CEditBox_CustomFormName::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxMBCS::OnEditUpdate(message);
    const std::u16string text = GetText();
    // The setting follows the box during editing, so saving finds the typed name without waiting
    // for the box to lose the focus. It is written just when it differs, after the base class has
    // had its turn with the text.
    if (info_ && text != ReadWide(data_, kName)) data_->SetOptionW(kName, text);
    return result;
}

bool CEditBox_CustomFormName::IsValidText(const std::u16string& text) {
    return CEditBoxMBCS::IsValidText(text) && IsCustomFormNameStart(text);
}

void CEditBox_CustomFormName::ShowInputError() {
    CCstMessage_96(data_, StringDllList(data_), dialog_).ShowMessage(kName);
}

CSpinEditBox_Decimal_CustomForm::CSpinEditBox_Decimal_CustomForm(CSystemUIInfo* owner,
                                                                 IDataMgr* data, HWND dialog,
                                                                 std::string name, int digits,
                                                                 int scale)
    : CSpinEditBox_Decimal(owner, data, dialog, std::move(name), digits, scale, true),
      forms_(CustomFormStore(data)) {}

// Binds the box once; a later call sees the existing binding and returns at once. The override
// goes in before IsAvailable is asked. With a PostScript custom range the limits come from there,
// and a range that cannot be read makes the initialisation fail.
bool CSpinEditBox_Decimal_CustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CSpinEditBox_Decimal::Initialize(toolTip)) return false;
    InstallOverride(
        *this, *this,
        std::make_unique<CCstHandler_Decimal_CustomForm>(SheetCstHandler(*this), data_, forms_));
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    if (UsesPostScriptCustomRange(data_)) {
        CustomFormLimits limits;
        if (!ReadPostScriptCustomRange(data_, limits)) return false;
        const bool length = GetFeatureName() == kLength;
        minimum_ = length ? limits.minLength : limits.minWidth;
        maximum_ = length ? limits.maxLength : limits.maxWidth;
        // Set after both limits are stored, as GetRange trusts minimum_ and maximum_ once this is
        // true.
        postScriptRange_ = true;
    }
    return true;
}

// The maximum is the first argument, the minimum the second. The PostScript limits are converted
// at each call and not stored converted, so they follow the unit on display.
void CSpinEditBox_Decimal_CustomForm::GetRange(LONG& maximum, LONG& minimum) {
    if (!postScriptRange_) {
        CSpinEditBox_Decimal::GetRange(maximum, minimum);
        return;
    }
    maximum = ToDisplay(maximum_);
    minimum = ToDisplay(minimum_);
}

INT_PTR CSpinEditBox_Decimal_CustomForm::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == EN_CHANGE) {
        // typed_ is the text as of the last refresh. Comparing with it ignores notifications that
        // bring no new text, even while the box has the focus.
        if (HasFocus(window_) && GetText() != typed_ && EnableSave(data_))
            message.PostSettingsChanged();
    }
    return CSpinEditBox_Decimal::OnCommand(message);
}

namespace customform {
// A size box's range message is open (the focus it takes away is no leaving).
bool g_rangeMessageOpen = false;
}  // namespace customform

// Handles one case itself: a well-formed number outside the range. Bad characters, a minus sign
// where the minimum is not negative, text that does not parse, and values within the range go to
// the base class.
INT_PTR CSpinEditBox_Decimal_CustomForm::OnKillFocus(CMsgInfo& message) {
    if (!info_ || g_rangeMessageOpen) return 1;
    const std::u16string text = GetText();
    LONG value = 0, maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    const bool negative = !text.empty() && text[0] == u'-';
    if (!HasDecimalCharacters(text, separator_) || (negative && minimum >= 0) ||
        !ParseDecimalString(text, value, GetDisplayScale(), GetDisplayDecimals(), separator_,
                            false) ||
        (value >= minimum && value <= maximum) || !ShouldValidate(&message))
        return CSpinEditBox_Decimal::OnKillFocus(message);
    // The message box takes the focus and can bring this handler in again. The flag must be set
    // before the message opens and cleared after it closes, or the messages would pile up.
    g_rangeMessageOpen = true;
    CCstMessage_86(data_, StringDllList(data_), dialog_)
        .ShowMessage(GetFeatureName(), FormatValue(minimum), FormatValue(maximum));
    g_rangeMessageOpen = false;
    // The nearest limit replaces the value: with a range of 1000 to 2160, an entry of 2500 becomes
    // 2160 and 900 becomes 1000.
    pending_ = value < minimum ? minimum : maximum;
    ShowValue(pending_);
    SetFocus(window_);
    // ShowValue changes the text by program, and OnCommand ignores that while the box lacks the
    // focus, so saving is enabled here.
    if (EnableSave(data_)) message.PostSettingsChanged();
    return 1;
}

// While the user is in the middle of an edit just the state is updated, not the full base refresh.
// Typing 21 over 20 leaves typed_ at "20", so UpdateState runs; typed_ then becomes "21" and the
// next refresh goes through the base class.
void CSpinEditBox_Decimal_CustomForm::RefreshState() {
    if (HasFocus(window_) && GetText() != typed_)
        UpdateState();
    else
        CSpinEditBox_Decimal::RefreshState();
    typed_ = GetText();
}

// ---- the texts ----------------------------------------------------------------------------------

int CStaticText_FormInfo::UpdateDisplay() {
    GetUpdateFlags();
    if (!limitsRead_) {
        // The limits are read until one attempt succeeds and are then kept. After a failure the
        // text is built from default limits.
        limitsRead_ = UsesPostScriptCustomRange(data_) ? ReadPostScriptCustomRange(data_, limits_)
                                                       : ReadSettingCustomRange(data_, limits_);
        if (!limitsRead_) limits_ = CustomFormLimits{};
    }
    int kind = 0;
    std::string units;
    // A negative unitKind_ means nothing has been shown yet. The first text takes the default unit
    // of the description, with "Units" as a fallback; later calls follow "Units".
    if (unitKind_ < 0) {
        // The first display: the default unit.
        std::vector<std::string> defaults;
        if (SUCCEEDED(data_->GetFeatureAttributeValues("Units", "*DefaultOption:", defaults)) &&
            !defaults.empty())
            kind = defaults[0] == "Inches" ? 1 : 0;
        else
            kind = CustomFormUnitKind(Read(data_, "Units"));
    } else {
        kind = CustomFormUnitKind(Read(data_, "Units"));
    }
    // The range text depends on the unit, so it is built again just when the unit kind changes.
    if (kind != unitKind_) {
        unitKind_ = kind;
        shown_ = BuildCustomFormRangeText(limits_, kind, ReadWide(data_, "DecimalComma"),
                                          [this](UINT id) { return DefaultString(data_, id); });
        if (window_) SetWindowTextW(window_, shown_.c_str());
    }
    return 0;
}

CStaticText_FormSizeInfo::CStaticText_FormSizeInfo(CSystemUIInfo* owner, IDataMgr* data,
                                                   HWND dialog, std::string name,
                                                   std::string textKey)
    : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0),
      forms_(CustomFormStore(data)) {}

int CStaticText_FormSizeInfo::UpdateDisplay() {
    GetUpdateFlags();
    if (window_) SetWindowTextW(window_, ReadWide(data_, kSizeInfo).c_str());
    return 0;
}

// ---- the preview --------------------------------------------------------------------------------

namespace customform {

// Gives 0 when there is no maximum, and also when the text is not a number, since atof answers 0
// for that.
double FirstMaxValue(IDataMgr* data, const char* feature) {
    std::vector<std::string> values;
    if (data == nullptr || FAILED(data->GetFeatureAttributeValues(feature, "*MaxValue:", values)) ||
        values.empty())
        return 0;
    return std::atof(values[0].c_str());
}

}  // namespace customform

void CBitmapCtrl_CustomFormPreview::OnShowDisplay(int argument) {
    if (window_) {
        HDC dc = GetDC(dialog_);
        // The dialog is asked for its own background brush, so the preview blends in. The brush is
        // borrowed and must not be deleted here; the system brush is the fallback.
        background_ = reinterpret_cast<HBRUSH>(SendMessageW(dialog_, WM_CTLCOLORDLG,
                                                            reinterpret_cast<WPARAM>(dc),
                                                            reinterpret_cast<LPARAM>(dialog_)));
        if (dc) ReleaseDC(dialog_, dc);
        if (!background_) background_ = GetSysColorBrush(COLOR_BTNFACE);
        largestWidth_ = FirstMaxValue(data_, kWidth);
        largestLength_ = FirstMaxValue(data_, kLength);
        RECT client{};
        GetClientRect(window_, &client);
        const SIZE fitted =
            FitCustomFormPreview(SIZE{client.right - client.left, client.bottom - client.top},
                                 largestWidth_, largestLength_);
        // SWP_NOMOVE makes the two zeros meaningless: the control keeps its position and changes
        // its size.
        SetWindowPos(window_, nullptr, 0, 0, fitted.cx, fitted.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CBitmapCtrl::OnShowDisplay(argument);
}

int CBitmapCtrl_CustomFormPreview::UpdateDisplay() {
    const int result = CBitmapCtrl::UpdateDisplay();
    // Invalidates without RDW_UPDATENOW, so OnPaint runs with the next WM_PAINT and several
    // changes in a row can share one repaint.
    if (window_)
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return result;
}

// Draws the entered size as a rectangle from the top left corner, scaled against the largest form
// by CustomFormOutline. Sizes that cannot be read count as 0. Once BeginPaint has succeeded the
// code must reach EndPaint, so no return may be added in between.
bool CBitmapCtrl_CustomFormPreview::OnPaint() {
    if (!window_) return false;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return false;
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, background_ ? background_ : GetSysColorBrush(COLOR_BTNFACE));
    LONG width = 0, length = 0;
    ReadInt(data_, kWidth, width);
    ReadInt(data_, kLength, length);
    POINT corner{};
    painted_ = CustomFormOutline(SIZE{client.right - client.left, client.bottom - client.top},
                                 width, length, largestWidth_, largestLength_, corner);
    if (painted_) {
        outline_ = corner;
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, corner.x, 0);
        LineTo(dc, corner.x, corner.y);
        LineTo(dc, 0, corner.y);
        LineTo(dc, 0, 0);
        // The old pen goes back first, because a pen cannot be deleted properly while it is
        // selected in a device context.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    EndPaint(window_, &paint);
    return true;
}

// ---- the switches -------------------------------------------------------------------------------

CCheckBox_CustomForm::CCheckBox_CustomForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                           std::string name)
    : CCheckBox(owner, data, dialog, std::move(name)), forms_(CustomFormStore(data)) {}

namespace customform {

// The initialisation the custom-form controls share: bound through their
// own handler; unavailable without their setting.
template <class Control>
bool BindCustomFormControl(Control& control, std::unique_ptr<ICstHandler> handler) {
    InstallOverride(control, control, std::move(handler));
    if (control.IsAvailable()) return true;
    control.SetState(kStateHidden, nullptr);
    return false;
}

}  // namespace customform

bool CCheckBox_AddCustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CCheckBox::Initialize(toolTip)) return false;
    return BindCustomFormControl(
        *this, std::make_unique<CCstHandler_AddCustomForm>(SheetCstHandler(*this), data_, forms_));
}

bool CCheckBox_ShareCustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CCheckBox::Initialize(toolTip)) return false;
    return BindCustomFormControl(*this, std::make_unique<CCstHandler_ShareCustomForm>(
                                            SheetCstHandler(*this), forms_, data_));
}

INT_PTR CCheckBox_AddCustomForm::OnCommand(CMsgInfo& message) {
    if (!info_ || !controlId_ || !IsClick(message)) return 0;
    const int index =
        GetOptionIndexForState(IsDlgButtonChecked(dialog_, controlId_) == BST_CHECKED);
    CCstMessageCreator_AddCustomForm creator(data_, StringDllList(data_), dialog_);
    info_->ChangeSelection(&creator, info_->IndexToShown(index));
    // The setting is read again and the check box is not trusted, because ChangeSelection works
    // with a message creator and the change may not have gone through.
    if (Read(data_, kAdd) == "On") {
        data_->SetOptionW(kName, DefaultString(data_, kCustomFormNewNameString));
        // This has to come before the row is deselected. OnItemChanged then finds no row and
        // "None" and returns early; with the old selection still set it would call NewForm and
        // replace the entered size by 2100 x 2970.
        data_->SetOption(kSelected, kNone);
        if (HWND list = GetDlgItem(dialog_, kCustomFormListItem)) {
            const LRESULT row =
                SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
            if (row >= 0) {
                LVITEMW state{};
                // The state stays 0 while the mask names LVIS_SELECTED, which clears the selection
                // and leaves the other state bits alone.
                state.stateMask = LVIS_SELECTED;
                SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(&state));
            }
        }
    }
    message.PostSettingsChanged();
    return 1;
}

// ---- the buttons --------------------------------------------------------------------------------

CButton_SaveCustomForm::CButton_SaveCustomForm(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                               std::string name, std::string targetName)
    : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0),
      forms_(CustomFormStore(data)) {}

void CButton_SaveCustomForm::ReportStoreFailure() {
    ShowStoreFailure(data_, dialog_);
}

// Tells whether the form leaves room between the margins. PostScript, a UI kind other than 1 and
// unreadable margins skip the test and count as fitting.
bool CButton_SaveCustomForm::FitsMargins(const FormEntry& entry) {
    if (Read(data_, "PDLKind") == "PS" || !owner_ || owner_->UIKind() != 1) return true;
    CMargins margins(data_);
    if (!margins.Read()) return true;
    // The margins of a listed paper size apply when its name without the size equals the form
    // name; otherwise the entry for other sizes is used.
    int number = CMargins::kOtherSizes;
    for (int i = 1; i < CMargins::kOtherSizes; ++i) {
        if (!margins.IsEntryDefined(i)) continue;
        std::u16string display;
        if (!data_->GetOptionDisplayName("PaperSize", margins.GetPaperSize(i), display)) continue;
        if (NameBeforeSize(display) == entry.formName) {
            number = i;
            break;
        }
    }
    LONG left = 0, top = 0, right = 0, bottom = 0;
    margins.GetMargins(number, left, top, right, bottom);
    const int64_t width = entry.width / 100, length = entry.length / 100;
    // The sum is formed in 64 bits, so two large margins cannot overflow. The comparison is
    // strict: margins of 500 and 500 on a width of 1000 leave nothing to print on and are refused.
    const bool widthFits = int64_t{left} + right < width;
    const bool lengthFits = int64_t{top} + bottom < length;
    if (widthFits && lengthFits) return true;
    CCstMessage_51(data_, StringDllList(data_), dialog_).Show();
    // The focus goes to the box at fault; if both sizes fail, to the width.
    SetFocus(GetDlgItem(dialog_, widthFits ? kCustomFormLengthItem : kCustomFormWidthItem));
    return false;
}

INT_PTR CButton_SaveCustomForm::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    if (!CDlgCustomForm::CheckSizeOrder(data_, dialog_) || forms_ == nullptr) {
        message.PostSettingsChanged();
        return 1;
    }
    FormEntry entry = EntryFromSettings(data_);
    // Two flags separate three endings: stored, tried but failed, which is reported, and not tried
    // because the user declined or the margins did not fit, which needs no further message.
    bool tried = true, stored = false;
    DWORD flags = 0;
    if (forms_->FormNameExists(entry.formName, entry.kind, &flags)) {
        FormEntry existing;
        if (!forms_->FindFormByName(entry.formName, entry.kind, existing)) existing = entry;
        existing.flags = flags;
        if (!forms_->AcceptsForm(existing, static_cast<int>(forms_->GetDBAccessLevel()))) {
            CCstMessage_98(data_, StringDllList(data_), dialog_).ShowMessage(entry.formName);
            SetFocus(GetDlgItem(dialog_, kCustomFormNameItem));
            return 1;
        }
        // FitsMargins stands after the question, so its message appears just when the user has
        // agreed to replace the form.
        tried = CCstMessage_97(data_, StringDllList(data_), dialog_)
                        .ShowMessage(4075, 4076, entry.formName) == IDYES &&
                FitsMargins(entry);
        if (tried) {
            // The stored name is changed, in the letter case it was stored with.
            entry.formName = existing.formName;
            stored = forms_->SetForm(entry);
        }
    } else {
        stored = forms_->AddForm(entry);
    }
    if (stored) {
        FormEntry saved;
        // The form is read back from the store to get the option name it has there, which the list
        // needs to select the new row.
        if (forms_->FindFormByName(entry.formName, entry.kind, saved)) {
            std::vector<std::string> sizes;
            data_->GetOptionNames("PaperSize", sizes, 0);
            if (Read(data_, kAdd) == "On") data_->SetOption(kAdd, "Off");
            data_->SetOption(kSelected, saved.optionName);
            data_->SetOption(kSave, "Disable");
        }
    } else if (tried) {
        ReportStoreFailure();
    }
    message.PostSettingsChanged();
    return 1;
}

bool CButton_DeleteCustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CButton::Initialize(toolTip)) return false;
    return BindCustomFormControl(*this, std::make_unique<CCstHandler_DeleteCustomForm>(
                                            SheetCstHandler(*this), data_, forms_));
}

// Deletes the selected form after a question. With no usable selection it does nothing. The list
// is not touched here: the posted message leads to a refresh, and CListView_FormList compares the
// store with its rows.
INT_PTR CButton_DeleteCustomForm::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    const std::string selected = Read(data_, kSelected);
    FormEntry entry;
    if (forms_ == nullptr || selected.empty() || selected == kNone ||
        !forms_->FindFormByOptionName(selected, entry))
        return 1;
    if (CCstMessage_97(data_, StringDllList(data_), dialog_)
            .ShowMessage(4083, 4084, entry.formName) != IDYES)
        return 1;
    std::string own = Read(data_, GetFeatureName().c_str());
    CCstMessageCreator creator(data_, StringDllList(data_), dialog_);
    // The button's own setting is set to the value it already has, for the sake of the handler and
    // the message creator that take part in the change. This happens before the form is gone.
    if (!own.empty()) data_->ChangeOption(GetFeatureName(), own, GetOwnedCstHandler(), &creator);
    if (!forms_->DeleteForm(entry)) {
        ReportStoreFailure();
        message.PostSettingsChanged();
        return 1;
    }
    // The settings still describe the deleted form, so they are reset to a new one and
    // "CustomFormListView" no longer names a form that does not exist.
    CDlgCustomForm::NewForm(data_);
    std::vector<FormEntry> left;
    forms_->EnumForms(left, 3, false);
    if (left.empty()) {
        // With no form left there is nothing more to delete, so the focus moves on to the next tab
        // stop.
        if (HWND next = GetNextDlgTabItem(dialog_, window_, FALSE)) SetFocus(next);
    }
    message.PostSettingsChanged();
    return 1;
}

}  // namespace Qzpf
