/*
 * Shows the sheet's special-pages list as a three-column report list and keeps the rows' selection
 * equal to the elements'. Rows and elements are matched by index alone, so row n stands for
 * element n. UpdateDisplay does the central work: it clears the rows, rewrites them or only brings
 * the selections together, depending on the control's state, the model's modified mark and its
 * last operation. The notification handlers change the model or set keyboard_ and post a
 * settings-changed message, leaving the rows to the next refresh. While filling_ is true,
 * OnItemChanged ignores the notifications that the control's own row changes cause.
 */
#include "config/options/sp_list_view.h"

#include <iterator>

#include "config/options/sp_buttons.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/subclass.h"
#include "framework/model/data_mgr.h"
#include "platform/user/commctrl.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Header strings of the default string DLL: position, kind, paper.
constexpr UINT kColumnHeaders[] = {54432, 54433, 54434};
// Must match the number of entries in kColumnHeaders, which the constructor indexes up to this
// count.
constexpr int kColumnCount = 3;
constexpr int kPaperColumn = 2;
constexpr int kColumnWidth = 90;

// The keys that move the selection: space, page up, page down, end, home, up, down.
bool MovesSelection(WORD key) {
    // Page up to home are 33 to 36. Up (38) and down (40) are tested apart because 37 and 39, the
    // left and right arrows, don't move between rows.
    return (key >= 32 && key <= 36) || key == 38 || key == 40;
}

std::u16string RowText(const CSPElement& element, IDataMgr* data, int column) {
    switch (column) {
        case 0:
            return element.GetPositionText(data);
        case 1:
            return element.GetKindText(data);
        default:
            return element.GetPaperDescription(data);
    }
}

// The text is taken by value because LVITEMW wants a writable pointer. SendMessageW returns only
// after the control has handled the message, so the local copy lives long enough.
void SetCellText(HWND window, int row, int column, std::u16string text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    SendMessageW(window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

// Texts longer than 511 characters are cut to fit the buffer with its terminator. The zero fill
// makes the result empty when the control writes nothing.
std::u16string CellText(HWND window, int row, int column) {
    WCHAR buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(std::size(buffer));
    SendMessageW(window, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// Only the bits in mask change: setting LVIS_FOCUSED on a row leaves its selection as it was.
void SetRowStateBits(HWND window, int row, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

UINT SelectionOf(const CSPElement& element) {
    return element.GetListState() == kSPSelected ? LVIS_SELECTED : 0;
}

}  // namespace

CListView_SP_Summary::CListView_SP_Summary(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                           std::string name)
    : CListView(owner, data, dialog, std::move(name)) {
    if (!window_) return;
    for (int c = 0; c < kColumnCount; ++c) {
        std::u16string header;
        // A string that can't be loaded leaves the header empty instead of dropping the column, so
        // column indexes stay 0 to 2.
        if (!data_->LoadDefaultString(kColumnHeaders[c], header)) header.clear();
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kColumnWidth;
        column.pszText = header.data();
        column.iSubItem = c;
        SendMessageW(window_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                     reinterpret_cast<LPARAM>(&column));
    }
    // Runs after the loop because the column and its header text must exist before they can be
    // measured.
    SendMessageW(window_, LVM_SETCOLUMNWIDTH, kPaperColumn,
                 MAKELPARAM(static_cast<WORD>(LVSCW_AUTOSIZE_USEHEADER), 0));
}

CListView_SP_Summary::~CListView_SP_Summary() {
    // previousProc_ is set by the first UpdateDisplay, so a control that was never refreshed has
    // nothing to restore. IsWindow covers a list window that was destroyed before this object.
    if (previousProc_ && window_ && IsWindow(window_))
        RestoreWindowProc(window_, &WindowProc, previousProc_);
    if (CSP_ListViewDisplayInfo* list = GetSheetSPList(data_)) list->Reset();
}

int CListView_SP_Summary::RowCount() const {
    return window_ ? static_cast<int>(SendMessageW(window_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

// A greyed list loses its rows, a modified one is filled again, and otherwise only the selection
// and the tab texts are brought up to date.
int CListView_SP_Summary::UpdateDisplay() {
    ApplyUpdate(GetUpdateFlags(), false);
    if (!window_) return 0;
    // Done on the first refresh only, so previousProc_ keeps the procedure found then.
    if (!previousProc_) previousProc_ = SubclassWindow(window_, &WindowProc, this);
    const int state = GetState();
    CSP_ListViewDisplayInfo* list = GetSheetSPList(data_);
    filling_ = true;
    if (state == kStateGreyed) {
        // The elements stay in the model. That is why the step from greyed to normal fills the
        // rows again even when the model is unmodified.
        SendMessageW(window_, LVM_DELETEALLITEMS, 0, 0);
        EnableWindow(window_, FALSE);
    } else if (list &&
               (list->IsModified() || (lastState_ == kStateGreyed && state == kStateNormal))) {
        // Rows can be rewritten in place only if there is one for each element. If two elements
        // were moved while the list was greyed, there are 0 rows against 2 elements, so the rows
        // are built anew.
        const bool inPlace = list->IsModified() && list->GetLastOperation() == kSPOpMove &&
                             RowCount() == static_cast<int>(list->Elements().size());
        FillRows(*list, inPlace);
        list->SetModified(false);
    } else if (list) {
        // After a key press the rows hold the newer selection, and writing the elements' state
        // over them would undo it. The flag counts for one refresh; after that the elements win
        // again.
        if (keyboard_)
            ReadRowSelection(*list);
        else
            ShowElementSelection(*list);
        keyboard_ = false;
        // A new number in sequence changes tab paper texts, for example "Tab(1)" to "Tab(4)",
        // without marking the model modified.
        if (list->UpdateSequenceNumber(data_)) RefreshTabTexts(*list);
    }
    filling_ = false;
    if (list && list->HasElements())
        SendMessageW(window_, LVM_SETCOLUMNWIDTH, kPaperColumn,
                     MAKELPARAM(static_cast<WORD>(LVSCW_AUTOSIZE), 0));
    UpdateState();
    LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    if (RowCount() == 0) {
        style &= ~static_cast<LONG_PTR>(WS_TABSTOP);
    } else {
        // The search starts before row 0 and gives -1 when no row is selected. Row 0 then takes
        // the focus, and filling_ is raised again because this also causes a notification.
        if (SendMessageW(window_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0) {
            filling_ = true;
            SetRowStateBits(window_, 0, LVIS_FOCUSED, LVIS_FOCUSED);
            filling_ = false;
        }
        style |= WS_TABSTOP;
    }
    SetWindowLongPtrW(window_, GWL_STYLE, style);
    // Stored last because the choice above compares the new state with that of the previous
    // refresh.
    lastState_ = state;
    return 0;
}

// With inPlace no rows are added or removed, so the caller must have checked that the counts
// agree.
void CListView_SP_Summary::FillRows(CSP_ListViewDisplayInfo& list, bool inPlace) {
    if (!inPlace) SendMessageW(window_, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (const auto& element : list.Elements()) {
        if (!inPlace) {
            std::u16string first = RowText(*element, data_, 0);
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_STATE;
            item.iItem = row;
            item.pszText = first.data();
            item.state = SelectionOf(*element);
            item.stateMask = LVIS_SELECTED;
            SendMessageW(window_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // An inserted row already has its first text and its selection. In place, column 0 and the
        // selection must be written too, since another element may now stand at this row.
        for (int c = inPlace ? 0 : 1; c < kColumnCount; ++c)
            SetCellText(window_, row, c, RowText(*element, data_, c));
        if (inPlace) SetRowStateBits(window_, row, SelectionOf(*element), LVIS_SELECTED);
        ++row;
    }
}

// Stops at the shorter of the two sequences; elements without a row keep their state.
void CListView_SP_Summary::ReadRowSelection(CSP_ListViewDisplayInfo& list) {
    int row = 0;
    const int rows = RowCount();
    for (const auto& element : list.Elements()) {
        if (row >= rows) break;
        const auto state = static_cast<UINT>(
            SendMessageW(window_, LVM_GETITEMSTATE, static_cast<WPARAM>(row++), LVIS_SELECTED));
        element->SetListState((state & LVIS_SELECTED) ? kSPSelected : 0);
    }
}

void CListView_SP_Summary::ShowElementSelection(CSP_ListViewDisplayInfo& list) {
    int row = 0;
    const int rows = RowCount();
    for (const auto& element : list.Elements()) {
        if (row >= rows) break;
        SetRowStateBits(window_, row++, SelectionOf(*element), LVIS_SELECTED);
    }
}

// With unequal counts an index could name the wrong element, so nothing is written.
void CListView_SP_Summary::RefreshTabTexts(CSP_ListViewDisplayInfo& list) {
    if (RowCount() != static_cast<int>(list.Elements().size())) return;
    int row = 0;
    for (const auto& element : list.Elements()) {
        if (IsTabPaperType(element->GetPaperType()))
            SetCellText(window_, row, kPaperColumn, RowText(*element, data_, kPaperColumn));
        ++row;
    }
}

INT_PTR CListView_SP_Summary::OnItemChanged(CMsgInfo& message) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(message.LParam());
    if (filling_ || !change || !(change->uChanged & LVIF_STATE)) return 1;
    if (CSP_ListViewDisplayInfo* list = GetSheetSPList(data_)) {
        ReadRowSelection(*list);
        // Must follow ReadRowSelection, which would overwrite the pairing. With front cover,
        // insert and back cover, selecting the front row alone reads as 1, 0, 0 and becomes 1, 0,
        // 1.
        list->PairCoverSelection();
    }
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CListView_SP_Summary::OnKeyDown(CMsgInfo& message) {
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(message.LParam());
    CSP_ListViewDisplayInfo* list = GetSheetSPList(data_);
    if (!key || !list || !list->HasElements() || !MovesSelection(key->wVKey)) return 0;
    // The list reports the key before it moves the selection, so the rows can't be read yet. The
    // posted message brings the refresh that reads them.
    keyboard_ = true;
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CListView_SP_Summary::OnDblClk(CMsgInfo&) {
    ISpecialPagesList* list = FindSpecialPagesList(data_);
    if (!list) return 1;
    OpenSpecialPagesDialog(
        data_, [this](const std::string& name) { return CCtrlBase::OpenDialog(name); },
        SpecialPagesEditDialog(*list), 4, ISpecialPagesList::kEdit, false);
    return 1;
}

// Joins the first header and the row's cells as shown, for example "Position 12;Insert;Sheets 1;
// A4, White, Plain" and two closing spaces.
std::u16string CListView_SP_Summary::TipTextAt(POINT client) {
    if (!window_) return {};
    LVHITTESTINFO hit{};
    hit.pt = client;
    const auto row =
        static_cast<int>(SendMessageW(window_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row < 0) return {};
    std::u16string text;
    if (!data_->LoadDefaultString(kColumnHeaders[0], text)) text.clear();
    text += u' ';
    for (int c = 0; c < kColumnCount; ++c) {
        if (c) text += u';';
        text += CellText(window_, row, c);
    }
    return text + u"  ";
}

LRESULT CALLBACK CListView_SP_Summary::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    auto* self = SubclassObject<CListView_SP_Summary>(window);
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NOTIFY && lParam) {
        auto* request = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        const auto tip = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETTOOLTIPS, 0, 0));
        // Only the list's own tooltip is answered here; other notifications go on to the saved
        // procedure.
        if (request->hdr.code == TTN_GETDISPINFOW && tip && request->hdr.hwndFrom == tip) {
            // The request carries no mouse position, so it is taken from the cursor and turned
            // into the client coordinates the hit test needs.
            POINT at{};
            GetCursorPos(&at);
            ScreenToClient(window, &at);
            // The control holds the text until the next request.
            self->tipText_ = self->TipTextAt(at);
            request->lpszText = self->tipText_.data();
            return 0;
        }
    }
    return CallSavedProc(self->previousProc_, window, message, wParam, lParam);
}

}  // namespace Qzpf
