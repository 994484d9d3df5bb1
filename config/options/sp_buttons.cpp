/*
 * Drives the special-pages list from its buttons and pictures: adding, editing, deleting, moving
 * and undoing entries. The controls look the list up again at each use, and without a list they
 * are not greyed on its account. Dialogs open through one shared function, which decides whether
 * the list's last action changes. Delete, undo and move act on the list directly, then record the
 * last action and store the list's summary in the settings. The last action is also what sends the
 * focus to the undo and help buttons, while the two move buttons pass it on through a shared flag.
 */
#include "config/options/sp_buttons.h"

#include <cstdlib>

#include "config/specialpages/sp_shared.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/creation/specific_button.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char kCoversDialog[] = "DLG_D035_AddCovers";
constexpr char kInsertsDialog[] = "DLG_D036_AddInserts";
constexpr char kExceptionsDialog[] = "DLG_D037_AddExceptions";

// String IDs of the delete questions.
constexpr UINT kDeleteCaption = 4057, kDeleteText = 4058;
constexpr UINT kDeleteAllCaption = 4059, kDeleteAllText = 4060;

// The special-pages model's list as the controls see it.
class CSheetSpecialPages : public ISpecialPagesList {
  public:
    // The list is borrowed, not owned. The other methods use it unchecked, so a list that is not
    // null has to be bound first.
    void Bind(CSP_ListViewDisplayInfo* list) { list_ = list; }
    LONG GetLastAction() override { return list_->GetLastOperation(); }
    void SetLastAction(LONG action) override { list_->SetLastOperation(action); }
    void SetOpenDialogKind(LONG kind) override { list_->SetDialogMode(kind); }
    bool DeleteSelected(IDataMgr* data) override { return list_->DeleteSelectedAndSync(data); }
    bool DeleteAll(IDataMgr* data) override { return list_->ClearAndSync(data); }
    bool Undo(IDataMgr* data) override { return list_->Undo(data); }
    bool MoveSelectedUp() override { return list_->MoveSelectedUp(); }
    bool MoveSelectedDown() override { return list_->MoveSelectedDown(); }
    bool CanEdit() override {
        LONG count = 0;
        // The order matters: the call on the left fills in count, which the right side then tests.
        // Swapped, count would still be 0 and nothing could be edited. Three selected entries of
        // kind 2 can be edited; kind 5 cannot, whatever the count.
        return list_->GetSelectionKind(count) != 5 && count != 0;
    }
    bool CanMoveUp(IDataMgr* data) override { return list_->CanMoveUp(data); }
    bool CanMoveDown(IDataMgr* data) override { return list_->CanMoveDown(data); }
    bool CanUndo(IDataMgr* data) override { return list_->CanUndo(data); }
    bool HasSelection() override { return list_->HasSelection(); }
    bool HasElements() override { return list_->HasElements(); }
    bool CanAddInserts() override { return list_->CanAddInsert(); }
    bool CanAddExceptions() override { return list_->CanAddException(); }
    LONG GetSelectedKind(LONG& count) override { return list_->GetSelectionKind(count); }
    bool IsChanged() override { return list_->IsModified(); }
    const BYTE* SpecialPagesSummaryBlock(DWORD& size) override { return list_->BuildSummary(size); }

  private:
    CSP_ListViewDisplayInfo* list_ = nullptr;
};

// Gives null without data or without a list. Otherwise there is a single adapter, bound again on
// each call, so a pointer obtained earlier also follows the list bound last.
ISpecialPagesList* SheetList(IDataMgr* data) {
    CSP_ListViewDisplayInfo* list = data ? GetSheetSPList(data) : nullptr;
    if (!list) return nullptr;
    static CSheetSpecialPages view;
    view.Bind(list);
    return &view;
}

SpecialPagesListSource& Source() {
    // A static inside the function is set up on first use, whatever the order in which other
    // statics are initialised. It is returned by reference so that the setter below can replace
    // it.
    static SpecialPagesListSource source = &SheetList;
    return source;
}

// The control's own modal opening (settings backup, restore on Cancel).
DialogOpener Opener(CCtrlBase& control) {
    // The qualified name calls the base version directly. The pictures' own OpenDialog hands this
    // opener on, so a virtual call would lead back there without end. The control is held by
    // reference and must outlive the opener.
    return [&control](const std::string& name) { return control.CCtrlBase::OpenDialog(name); };
}

// Other notifications of the button, such as focus changes, are not clicks; the handlers then
// return 0 and do nothing.
bool IsClick(CMsgInfo& message) {
    return message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED;
}

// Greys `control` unless `allowed`; a hidden control stays hidden.
void ApplyAllowed(CCtrlBase& control, bool allowed) {
    // Starts from the state the control already has and can only restrict it: a control greyed for
    // another reason stays greyed even when allowed.
    int state = control.GetState();
    if (!allowed && state != kStateHidden) state = kStateGreyed;
    control.SetState(state, nullptr);
}

}  // namespace

ISpecialPagesList* FindSpecialPagesList(IDataMgr* data) {
    return Source()(data);
}

// Returns the former source so that a caller can put it back. Null selects the built-in one, so
// the stored source is never null and can be called without a check.
SpecialPagesListSource SetSpecialPagesListSource(SpecialPagesListSource source) {
    SpecialPagesListSource before = Source();
    Source() = source ? source : &SheetList;
    return before;
}

// Set when a move button can move no further while it has the focus. The next move button that
// updates and can still move takes the focus and clears the flag. Moving an entry up to the first
// place, for instance, hands the focus from Up to Down.
bool& SpecialPagesMoveFocusFlag() {
    static bool lost = false;
    return lost;
}

std::string SpecialPagesEditDialog(ISpecialPagesList& list) {
    LONG count = 0;
    // Kinds 1 and 2 share the covers dialog. A selection without a dialog of its own gives an
    // empty name, for which OpenSpecialPagesDialog opens nothing.
    switch (list.GetSelectedKind(count)) {
        case 1:
        case 2:
            return kCoversDialog;
        case 3:
            return kInsertsDialog;
        case 4:
            return kExceptionsDialog;
        default:
            return {};
    }
}

// Opens a dialog on the list and settles what counts as the last action. The dialog kind is set
// just for the time the dialog is open. The result is the dialog's own, or 0 if there is no list
// or no name.
INT_PTR OpenSpecialPagesDialog(IDataMgr* data, const DialogOpener& open,
                               const std::string& dialogName, LONG kind, LONG action,
                               bool onlyWhenChanged) {
    ISpecialPagesList* list = FindSpecialPagesList(data);
    if (!list || dialogName.empty()) return 0;
    // Remembered before opening, because the dialog may set a last action of its own.
    const LONG previous = list->GetLastAction();
    list->SetOpenDialogKind(kind);
    const INT_PTR result = open(dialogName);
    // The dialog may have replaced the list: look it up again.
    if ((list = FindSpecialPagesList(data)) == nullptr) return result;
    // With onlyWhenChanged, OK on an unchanged list counts like Cancel and the earlier last action
    // returns. If that was kDelete, say, it is still kDelete afterwards. Without the flag, any OK
    // records the new action.
    if (result == IDOK && (!onlyWhenChanged || list->IsChanged()))
        list->SetLastAction(action);
    else
        list->SetLastAction(previous);
    list->SetOpenDialogKind(0);
    return result;
}

// ---- buttons ----------------------------------------------------------------------------------

void CButton_SP::UpdateState() {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Without a list the button keeps the state it has.
    ApplyAllowed(*this, !list || Allowed(*list));
}

// Called after the list has changed, to bring the stored summary into line with it. If the list
// supplies no block or an empty one, the feature keeps its former value.
void StoreSpecialPagesSummary(IDataMgr* data, ISpecialPagesList& list) {
    DWORD size = 0;
    const BYTE* block = list.SpecialPagesSummaryBlock(size);
    if (block && size) data->SetFeatureValue("SpecialPagesSummary", block, size);
}

bool CButton_SP::AskYesNo(UINT captionId, UINT textId) {
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    // Any answer other than Yes counts as a refusal.
    return CCstMessage_94(data_, dlls, dialog_).ShowMessage(captionId, textId) == IDYES;
}

INT_PTR CButton_SP_Delete::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // The conditions run from left to right: no question without a list, no deletion without a
    // Yes. The last action and the summary change only if the deletion succeeded.
    if (list && AskYesNo(kDeleteCaption, kDeleteText) && list->DeleteSelected(data_)) {
        list->SetLastAction(ISpecialPagesList::kDelete);
        StoreSpecialPagesSummary(data_, *list);
    }
    // The question box took the focus, so it goes back to the button whatever the answer was.
    if (window_) SetFocus(window_);
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CButton_SP_DeleteAll::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Works like the single deletion but clears the whole list. It records its own action, because
    // the undo button treats the two differently.
    if (list && AskYesNo(kDeleteAllCaption, kDeleteAllText) && list->DeleteAll(data_)) {
        list->SetLastAction(ISpecialPagesList::kDeleteAll);
        StoreSpecialPagesSummary(data_, *list);
    }
    if (window_) SetFocus(window_);
    message.PostSettingsChanged();
    return 1;
}

void CButton_SP_Undo::UpdateState() {
    // Has to run first, since the state tested below is the one it sets.
    CButton_SP::UpdateState();
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    if (!list || GetState() != kStateNormal || !window_ || !IsWindowEnabled(window_)) return;
    // Takes the focus once a deletion has emptied the list. Deleting one of three entries leaves
    // the focus alone, deleting the last one moves it here, and kDeleteAll moves it without asking
    // about entries.
    const LONG last = list->GetLastAction();
    if ((last == ISpecialPagesList::kDelete && !list->HasElements()) ||
        last == ISpecialPagesList::kDeleteAll)
        SetFocus(window_);
}

INT_PTR CButton_SP_Undo::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Undoing asks no question. Recording kUndo is what later brings the focus to the help button.
    if (list && list->Undo(data_)) {
        list->SetLastAction(ISpecialPagesList::kUndo);
        StoreSpecialPagesSummary(data_, *list);
    }
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CButton_SP_AddCovers::OpenActionDialog(const std::string& dialogName) {
    // Any dialog other than the button's own is declined with 0. The same test guards the other
    // add buttons and the pictures.
    if (dialogName != kCoversDialog) return 0;
    // Covers count as added only if the list really changed; for inserts and exceptions below, OK
    // alone is enough.
    return OpenSpecialPagesDialog(data_, Opener(*this), dialogName, 1,
                                  ISpecialPagesList::kAddCovers, true);
}

INT_PTR CButton_SP_AddInserts::OpenActionDialog(const std::string& dialogName) {
    if (dialogName != kInsertsDialog) return 0;
    return OpenSpecialPagesDialog(data_, Opener(*this), dialogName, 2,
                                  ISpecialPagesList::kAddInserts, false);
}

INT_PTR CButton_SP_AddExceptions::OpenActionDialog(const std::string& dialogName) {
    if (dialogName != kExceptionsDialog) return 0;
    return OpenSpecialPagesDialog(data_, Opener(*this), dialogName, 3,
                                  ISpecialPagesList::kAddExceptions, false);
}

void CButton_SP_Edit::UpdateState() {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    ApplyAllowed(*this, !list || list->CanEdit());
}

INT_PTR CButton_SP_Edit::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    // The selection decides which dialog opens, but the kind passed is always 4, which sets
    // editing apart from the adding kinds 1 to 3.
    if (ISpecialPagesList* list = FindSpecialPagesList(data_))
        OpenSpecialPagesDialog(data_, Opener(*this), SpecialPagesEditDialog(*list), 4,
                               ISpecialPagesList::kEdit, true);
    if (window_) SetFocus(window_);
    message.PostSettingsChanged();
    return 1;
}

void CButton_SP_Help::UpdateState() {
    CButton::UpdateState();
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // The focus is taken once after an undo. The first update sets shown_, and later ones leave
    // the focus where the user has put it. Any other last action clears shown_, so the next undo
    // counts again; two undos in a row move the focus once.
    if (!list || list->GetLastAction() != ISpecialPagesList::kUndo) {
        shown_ = 0;
        return;
    }
    // Without a window shown_ stays 0, so a later update can still take the focus.
    if (shown_ || !window_) return;
    SetFocus(window_);
    shown_ = 1;
}

void CButton_SP_Move::UpdateState() {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Direction 0 is up, any other value is down.
    const bool canMove =
        !list || (direction_ == 0 ? list->CanMoveUp(data_) : list->CanMoveDown(data_));
    std::vector<std::string> picture;
    // Without a picture in the settings this is an ordinary button: it is greyed as needed and
    // takes over a waiting focus if its window is enabled.
    if (!PictureValues(picture)) {
        ApplyAllowed(*this, canMove);
        if (canMove && SpecialPagesMoveFocusFlag() && window_ && IsWindowEnabled(window_)) {
            SetFocus(window_);
            SpecialPagesMoveFocusFlag() = false;
        }
        return;
    }
    int state = GetState();
    if (!canMove) state = kStateGreyed;
    SetState(state, nullptr);
    if (state == kStateGreyed || state == kStateHidden) {
        // The greyed pictures have consecutive IDs, with the one for up first, so the direction
        // serves as the offset.
        pictureId_ = kGreyedPicture + direction_;
    } else {
        // The first value names the module, the second is the picture's ID in decimal. Text that
        // is no number gives 0, and DrawPicture then draws nothing.
        pictureId_ = static_cast<UINT>(std::strtoul(picture[1].c_str(), nullptr, 10));
        if (SpecialPagesMoveFocusFlag() && window_) {
            SetFocus(window_);
            SpecialPagesMoveFocusFlag() = false;
        }
    }
    pictureModule_ = data_->GetResourceModule(qz::ToUtf16(picture[0]), pictureId_, RT_BITMAP, 0);
    DrawPicture();
}

// Looks at the feature first and then at its current option. True guarantees at least two values,
// which UpdateState indexes without checking. A feature with a single value is passed over in
// favour of the option.
bool CButton_SP_Move::PictureValues(std::vector<std::string>& values) {
    values.clear();
    const std::string feature = GetFeatureName();
    if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*Bitmap:", values)) &&
        values.size() >= 2)
        return true;
    values.clear();
    return info_ && info_->IsOptionKind() &&
           SUCCEEDED(data_->GetOptionAttributeValues(
               feature, info_->GetOptionName(info_->GetCurrentIndex()), "*Bitmap:", values)) &&
           values.size() >= 2;
}

// Draws straight onto the window and not as part of its painting, so the next repaint wipes the
// picture out; ButtonWndProc therefore draws it again.
void CButton_SP_Move::DrawPicture() {
    if (!window_ || !pictureModule_ || !pictureId_) return;
    HDC dc = GetDC(window_);
    if (!dc) return;
    auto bitmap = static_cast<HBITMAP>(LoadImageW(pictureModule_, MAKEINTRESOURCEW(pictureId_),
                                                  IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    CBitmapCtrl::MaskedImage image;
    if (MaskPicture(bitmap, dc, image)) {
        RECT client{};
        GetClientRect(window_, &client);
        // Centres the picture: 16 pixels in a client area 40 wide start at 12. A picture larger
        // than the button starts at a negative position and loses about the same on both sides.
        DrawMaskedPicture(dc, (client.right - image.width) / 2, (client.bottom - image.height) / 2,
                          image);
        FreeMaskedPicture(image);
    }
    ReleaseDC(window_, dc);
}

void CButton_SP_Move::ApplyUpdate(int flags, bool valueChanged) {
    CButton::ApplyUpdate(flags, valueChanged);
    if (!flags || !window_) return;
    RECT rect{};
    // The rectangle comes in screen coordinates, but RedrawWindow expects those of the parent's
    // client area. Mapping two points converts both corners of the rectangle.
    GetWindowRect(window_, &rect);
    HWND parent = GetParent(window_);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    // The parent repaints the area behind the button, and RDW_ALLCHILDREN includes the button
    // itself, so nothing of the former picture is left.
    RedrawWindow(parent, &rect, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

LRESULT CButton_SP_Move::ButtonWndProc(CMsgInfo& message) {
    // The button paints itself first and the picture goes on top; the other way round the button
    // would cover it.
    const LRESULT result = CButton::ButtonWndProc(message);
    std::vector<std::string> picture;
    if (message.Message() == WM_PAINT && PictureValues(picture)) DrawPicture();
    return result;
}

INT_PTR CButton_SP_Move::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Uses the list unchecked, so the test for null below has to come before the call.
    auto canMove = [&] {
        return direction_ == 0 ? list->CanMoveUp(data_) : list->CanMoveDown(data_);
    };
    if (!list || !canMove()) return 1;
    if (direction_ == 0 ? list->MoveSelectedUp() : list->MoveSelectedDown()) {
        list->SetLastAction(ISpecialPagesList::kMove);
        StoreSpecialPagesSummary(data_, *list);
    }
    // Asked again because the move may have brought the entry to the end of its way: moving the
    // second entry up makes it the first, and Up is then no longer possible. The focus is passed
    // on only if this button has it.
    if (!canMove() && window_ && GetFocus() == window_) SpecialPagesMoveFocusFlag() = true;
    message.PostSettingsChanged();
    return 1;
}

// ---- pictures ---------------------------------------------------------------------------------

INT_PTR CActionBitmap_Covers::OpenDialog(const std::string& dialogName) {
    if (dialogName != kCoversDialog) return 0;
    return OpenSpecialPagesDialog(data_, Opener(*this), dialogName, 1,
                                  ISpecialPagesList::kAddCovers, true);
}

INT_PTR CActionBitmap_Inserts::OnPictureClick(CMsgInfo& message) {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Returning 1 marks the click as handled, so nothing opens when the list takes no more
    // inserts. Without a list the click goes through.
    if (list && !list->CanAddInserts()) return 1;
    return CActionBitmap::OnPictureClick(message);
}

void CActionBitmap_Inserts::OnSetCursor() {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // Uses the same condition as the click, so the picture's cursor appears just where a click
    // would do something.
    if (!list || list->CanAddInserts()) CActionBitmap::OnSetCursor();
}

INT_PTR CActionBitmap_Inserts::OpenDialog(const std::string& dialogName) {
    if (dialogName != kInsertsDialog) return 0;
    return OpenSpecialPagesDialog(data_, Opener(*this), dialogName, 2,
                                  ISpecialPagesList::kAddInserts, false);
}

INT_PTR CActionBitmap_Exceptions::OnPictureClick(CMsgInfo& message) {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    // A picture has no greyed state applied here, so the refusal happens at the click itself.
    if (list && !list->CanAddExceptions()) return 1;
    return CActionBitmap::OnPictureClick(message);
}

void CActionBitmap_Exceptions::OnSetCursor() {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    if (!list || list->CanAddExceptions()) CActionBitmap::OnSetCursor();
}

INT_PTR CActionBitmap_Exceptions::OpenDialog(const std::string& dialogName) {
    // Same kind, action and rule as the exceptions button, so both ways in leave the same last
    // action.
    if (dialogName != kExceptionsDialog) return 0;
    return OpenSpecialPagesDialog(data_, Opener(*this), dialogName, 3,
                                  ISpecialPagesList::kAddExceptions, false);
}

}  // namespace Qzpf
