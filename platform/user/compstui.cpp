/*
 * Builds property sheet pages from a caller's option items and shows those items as rows of a tree
 * view. CreateCompPropSheetPages validates the description and gives a tree page its own heap
 * state, which the dialog procedure finds through DWLP_USER and the page callback frees on
 * release. The items stay in the caller's array: values and flags are changed there and the rows
 * rewritten from them. The functions in the ui namespace act as the user would: they select a row,
 * change its item or press its button, and run the callback where one is due.
 */
#include "platform/user/compstui.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_internal.h"

namespace qz {
namespace {

// What one tree page keeps: the caller's description (its items stay the
// caller's), the page's template and the rows shown.
struct TreePage {
    // A shallow copy: pOptItem still points at the caller's array, which must outlive the page.
    COMPROPSHEETUI ui{};
    std::u16string title;
    // Registered by its address, so the page state must not move while the page exists.
    DialogTemplate tmpl;
    HWND window = nullptr;
    std::map<HTREEITEM, int> rows;
    // The rows in the tree's order: (item index, row).
    std::vector<std::pair<int, HTREEITEM>> order;
    std::vector<WORD> reasons;
    LONG last = 0;
    // Index of the last selected item; -1 before the first selection, which Item turns into a null
    // pCurItem.
    int focused = -1;
};

TreePage* PageOf(HWND page) {
    return reinterpret_cast<TreePage*>(GetWindowLongPtrW(page, DWLP_USER));
}

OPTITEM* Item(TreePage& p, int index) {
    if (index < 0 || index >= p.ui.cOptItem || !p.ui.pOptItem) return nullptr;
    return &p.ui.pOptItem[index];
}

// For choice types Sel is an index into the parameters, for number types the value itself; the
// edit box reads pSel. A bad index or an unlisted type gives an empty text, and RowText then drops
// the colon.
std::u16string ValueText(const OPTITEM& item) {
    const OPTTYPE* t = item.pOptType;
    if (!t) return {};
    switch (t->Type) {
        case TVOT_2STATES:
        case TVOT_3STATES:
        case TVOT_LISTBOX:
        case TVOT_COMBOBOX:
            if (item.Sel >= 0 && item.Sel < t->Count && t->pOptParam &&
                t->pOptParam[item.Sel].pData)
                return std::u16string(WView(t->pOptParam[item.Sel].pData));
            return {};
        case TVOT_UDARROW: {
            // The first parameter's text is the unit shown after the number.
            std::u16string text = ToUtf16(std::to_string(item.Sel));
            if (t->Count > 0 && t->pOptParam && t->pOptParam[0].pData &&
                t->pOptParam[0].pData[0] != 0)
                text += u" " + std::u16string(WView(t->pOptParam[0].pData));
            return text;
        }
        case TVOT_TRACKBAR:
        case TVOT_SCROLLBAR:
            return ToUtf16(std::to_string(item.Sel));
        case TVOT_EDITBOX:
            return item.pSel ? std::u16string(WView(item.pSel)) : std::u16string();
        default:
            return {};
    }
}

// The parts have a fixed order: "Scale" with value 50, a ticked box "Fit" and the disabled flag
// reads "Scale: 50 [x] Fit (disabled)".
std::u16string RowText(const OPTITEM& item) {
    std::u16string text = item.pName ? std::u16string(WView(item.pName)) : std::u16string();
    const std::u16string value = ValueText(item);
    if (!value.empty()) text += u": " + value;
    if (item.pExtChkBox && !(item.Flags & (OPTIF_EXT_IS_EXTPUSH | OPTIF_EXT_HIDE))) {
        text += (item.Flags & OPTIF_ECB_CHECKED) ? u" [x]" : u" [ ]";
        if (item.pExtChkBox->pTitle) text += u" " + std::u16string(WView(item.pExtChkBox->pTitle));
    }
    if (item.Flags & OPTIF_DISABLED) text += u" (disabled)";
    return text;
}

HWND TreeOf(HWND page) {
    return GetDlgItem(page, kTreePageTree);
}

// Rebuilds the rows from the items: hidden items (and what is below them)
// are left out; Level gives the depth.
// The items shown: hidden items (and what is below them) are left out.
std::vector<int> ShownItems(const TreePage& p) {
    std::vector<int> shown;
    // Level of the hidden item whose branch is being skipped, or -1. With levels 0, 1 (hidden), 2,
    // 1 the third item is skipped because 2 > 1, and the fourth ends the branch and is shown.
    int hiddenLevel = -1;
    for (int i = 0; i < p.ui.cOptItem; ++i) {
        const OPTITEM& item = p.ui.pOptItem[i];
        if (hiddenLevel >= 0 && item.Level > hiddenLevel) continue;
        hiddenLevel = -1;
        if (item.Flags & OPTIF_HIDE) {
            hiddenLevel = item.Level;
            continue;
        }
        shown.push_back(i);
    }
    return shown;
}

// Brings the tree in line with the items, by new texts on the present rows or by a full rebuild,
// and clears OPTIF_CHANGED on the items it writes.
void BuildRows(TreePage& p) {
    HWND tree = TreeOf(p.window);
    if (!tree) return;
    const std::vector<int> shown = ShownItems(p);
    // The same items still shown: the rows keep their handles (and the
    // selection), only their texts follow the items.
    if (!p.order.empty() && shown.size() == p.order.size() &&
        std::equal(shown.begin(), shown.end(), p.order.begin(),
                   [](int i, const std::pair<int, HTREEITEM>& row) { return i == row.first; })) {
        for (const auto& [i, row] : p.order) {
            OPTITEM& item = p.ui.pOptItem[i];
            const std::u16string text = RowText(item);
            TVITEMW update{};
            update.mask = TVIF_TEXT;
            update.hItem = row;
            update.pszText = const_cast<LPWSTR>(text.c_str());
            SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&update));
            item.Flags &= ~OPTIF_CHANGED;
        }
        return;
    }
    // The shown items differ or there are no rows yet. Old handles die here, so both lookups are
    // emptied before new rows go in.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    p.rows.clear();
    p.order.clear();
    // The chain of open ancestors. For levels 0, 1, 1, 2 the second level 1 pops the first, so
    // both hang below level 0 and the last item goes below the second.
    std::vector<std::pair<int, HTREEITEM>> parents;  // (level, row)
    for (int i : shown) {
        OPTITEM& item = p.ui.pOptItem[i];
        while (!parents.empty() && parents.back().first >= item.Level) parents.pop_back();
        const std::u16string text = RowText(item);
        TVINSERTSTRUCTW is{};
        is.hParent = parents.empty() ? TVI_ROOT : parents.back().second;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        is.item.pszText = const_cast<LPWSTR>(text.c_str());
        is.item.lParam = i;
        auto row = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
        // A failed row stays out of order as well, so with the same items shown the sizes differ
        // next time and the tree is rebuilt in full.
        if (!row) continue;
        p.rows[row] = i;
        p.order.push_back({i, row});
        parents.push_back({item.Level, row});
        item.Flags &= ~OPTIF_CHANGED;
    }
}

// Calls the caller back and applies its answer to the page.
LONG Call(TreePage& p, WORD reason, int index, LONG_PTR oldSel, _CPSUICALLBACK callback = nullptr) {
    if (!callback) callback = p.ui.pfnCallBack;
    // Without a callback nothing is logged and last keeps its value.
    if (!callback) return CPSUICB_ACTION_NONE;
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    cb.Reason = reason;
    cb.hDlg = p.window;
    cb.pOptItem = p.ui.pOptItem;
    cb.cOptItem = p.ui.cOptItem;
    cb.pCurItem = Item(p, index);
    cb.OldSel = oldSel;
    cb.UserData = p.ui.UserData;
    p.reasons.push_back(reason);
    const LONG answer = callback(&cb);
    p.last = answer;
    if (answer == CPSUICB_ACTION_REINIT_ITEMS || answer == CPSUICB_ACTION_OPTIF_CHANGED)
        BuildRows(p);
    return answer;
}

// Gates the reasons tied to a selection, a value or a check box. Activation, apply and button
// presses call back without asking for this flag.
bool CallsBack(const OPTITEM& item) {
    return (item.Flags & OPTIF_CALLBACK) != 0;
}

INT_PTR CALLBACK TreePageProc(HWND h, UINT msg, WPARAM, LPARAM l) {
    if (msg == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(l);
        auto* p = reinterpret_cast<TreePage*>(psp->lParam);
        // The pointer and the window must be in place before BuildRows, which finds the tree
        // through p->window; later messages find the page through DWLP_USER.
        SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        p->window = h;
        BuildRows(*p);
        return TRUE;
    }
    TreePage* p = PageOf(h);
    if (!p) return FALSE;
    if (msg == WM_COMMAND) return FALSE;
    if (msg != WM_NOTIFY || !l) return FALSE;
    const auto* hdr = reinterpret_cast<const NMHDR*>(l);
    switch (hdr->code) {
        case PSN_SETACTIVE:
            Call(*p, CPSUICB_REASON_SETACTIVE, p->focused, 0);
            // The sheet reads the answer to a notice from DWLP_MSGRESULT; the TRUE returned just
            // says that the notice was handled.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE:
            Call(*p, CPSUICB_REASON_KILLACTIVE, p->focused, 0);
            SetWindowLongPtrW(h, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_APPLY: {
            // CPSUICB_ACTION_NO_APPLY_EXIT is the one answer that refuses: the sheet then stays
            // open on this page.
            const LONG answer = Call(*p, CPSUICB_REASON_APPLYNOW, p->focused, 0);
            SetWindowLongPtrW(h, DWLP_MSGRESULT,
                              answer == CPSUICB_ACTION_NO_APPLY_EXIT ? PSNRET_INVALID_NOCHANGEPAGE
                                                                     : PSNRET_NOERROR);
            return TRUE;
        }
        case TVN_SELCHANGEDW: {
            const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(l);
            auto it = p->rows.find(nm->itemNew.hItem);
            // A row not in the map, such as the null handle of a cleared selection, leaves focused
            // as it was.
            if (it == p->rows.end()) return FALSE;
            p->focused = it->second;
            if (OPTITEM* item = Item(*p, p->focused); item && CallsBack(*item))
                Call(*p, CPSUICB_REASON_OPTITEM_SETFOCUS, p->focused, item->Sel);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

UINT CALLBACK TreePageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
    if (msg == PSPCB_RELEASE) {
        auto* p = reinterpret_cast<TreePage*>(psp->lParam);
        // The template lies inside *p, so it must be forgotten before the delete.
        detail::ForgetInProcessTemplate(&p->tmpl);
        delete p;
    }
    return 1;
}

// Sizes are dialog units: the tree fills the width between margins of 7 (7 + 238 + 7 = 252).
// TreeOf and PressTreeItemButton find the controls by the ids set here.
DialogTemplate TreePageTemplate(const std::u16string& caption) {
    DialogTemplate t;
    t.extended = true;
    t.cx = 252;
    t.cy = 218;
    t.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.caption = caption;
    t.fontSize = 8;
    t.fontFace = u"MS Shell Dlg";
    DialogControl tree;
    tree.className = u"SysTreeView32";
    tree.id = kTreePageTree;
    tree.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS |
                 TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    tree.x = 7;
    tree.y = 7;
    tree.cx = 238;
    tree.cy = 180;
    DialogControl button;
    button.className = u"Button";
    button.id = kTreePageButton;
    button.text = u"...";
    button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    button.x = 7;
    button.y = 195;
    button.cx = 100;
    button.cy = 14;
    t.controls = {tree, button};
    return t;
}

// Checked once, at creation; later code indexes pOptItem and pOptParam on the strength of it.
bool Usable(const COMPROPSHEETUI* ui) {
    if (!ui || ui->cbSize < sizeof(COMPROPSHEETUI) - sizeof(ui->dwReserved)) return false;
    if (ui->cOptItem && !ui->pOptItem) return false;
    for (int i = 0; i < ui->cOptItem; ++i) {
        const OPTITEM& item = ui->pOptItem[i];
        if (item.cbSize < offsetof(OPTITEM, pOIExt)) return false;
        if ((item.Flags & OPTIF_CALLBACK) && !ui->pfnCallBack) return false;
        if (item.pOptType && item.pOptType->Count && !item.pOptType->pOptParam) return false;
    }
    return true;
}

}  // namespace

// A description that fails the check gives an empty list and ERROR_INVALID_PARAMETER. A page that
// cannot be created is left out, so the list can be shorter than cDlgPage.
std::vector<HPROPSHEETPAGE> CreateCompPropSheetPages(const COMPROPSHEETUI* ui) {
    std::vector<HPROPSHEETPAGE> pages;
    if (!Usable(ui)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return pages;
    }
    const DLGPAGE fallback{sizeof(DLGPAGE), 0, nullptr, ui->pOptItemName, 0, {DP_STD_TREEVIEWPAGE}};
    const WORD count = ui->pDlgPage && ui->cDlgPage ? ui->cDlgPage : 1;
    for (WORD i = 0; i < count; ++i) {
        const DLGPAGE& dp = ui->pDlgPage && ui->cDlgPage ? ui->pDlgPage[i] : fallback;
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        // A title given as a resource id is not loaded: a tree page gets an empty one, while a
        // caller's own page passes the id on.
        std::u16string title =
            dp.pTabName && !IS_INTRESOURCE(dp.pTabName) ? std::u16string(WView(dp.pTabName)) : u"";
        if (dp.DlgTemplateID == DP_STD_TREEVIEWPAGE) {
            // Freed in TreePageCallback, which the sheet calls because of PSP_USECALLBACK below.
            auto* p = new TreePage;
            p->ui = *ui;
            p->title = title;
            p->tmpl = TreePageTemplate(title);
            detail::RememberInProcessTemplate(&p->tmpl);
            psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USETITLE;
            psp.pResource = reinterpret_cast<LPCDLGTEMPLATE>(&p->tmpl);
            // Points into *p, as the local title ends with this pass of the loop.
            psp.pszTitle = p->title.c_str();
            psp.pfnDlgProc = &TreePageProc;
            psp.pfnCallback = &TreePageCallback;
            psp.lParam = reinterpret_cast<LPARAM>(p);
        } else {
            // A page of the caller's own, run by its dialog procedure.
            psp.dwFlags = dp.pTabName ? PSP_USETITLE : 0;
            psp.hInstance = ui->hInstCaller;
            psp.pszTemplate = MAKEINTRESOURCEW(dp.DlgTemplateID);
            psp.pszTitle = dp.pTabName;
            psp.pfnDlgProc = dp.DlgProc;
            psp.lParam = static_cast<LPARAM>(ui->UserData);
        }
        if (HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp)) pages.push_back(page);
    }
    return pages;
}

namespace ui {
namespace {

// The page's data and a usable item, or null.
TreePage* Target(HWND page, int index, OPTITEM** item) {
    // A destroyed window is turned away before its page pointer is read, since the page may
    // already be freed.
    TreePage* p = IsWindow(page) ? PageOf(page) : nullptr;
    if (!p) return nullptr;
    *item = Item(*p, index);
    // An item hidden through its parent passes this test, but it has no row, so FocusTreeItem
    // refuses it.
    if (!*item || ((*item)->Flags & (OPTIF_HIDE | OPTIF_DISABLED))) return nullptr;
    return p;
}

HTREEITEM RowOf(const TreePage& p, int index) {
    for (const auto& [row, i] : p.rows)
        if (i == index) return row;
    return nullptr;
}

void ReportChange(TreePage& p) {
    if (HWND sheet = GetParent(p.window))
        SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(p.window), 0);
}

}  // namespace

bool FocusTreeItem(HWND page, int item) {
    OPTITEM* it = nullptr;
    TreePage* p = Target(page, item, &it);
    if (!p) return false;
    HTREEITEM row = RowOf(*p, item);
    if (!row) return false;
    if (p->focused == item) return true;
    // The selection comes back as TVN_SELCHANGEDW, where TreePageProc records the item and may
    // call back.
    return SelectTreeItem(TreeOf(page), row);
}

bool ChooseTreeItemValue(HWND page, int item, LONG_PTR sel) {
    OPTITEM* it = nullptr;
    TreePage* p = Target(page, item, &it);
    // Focus comes before the value check, so a refused value can still have moved the selection
    // and run the set-focus callback.
    if (!p || !it->pOptType || !FocusTreeItem(page, item)) return false;
    const OPTTYPE& t = *it->pOptType;
    switch (t.Type) {
        case TVOT_2STATES:
        case TVOT_3STATES:
        case TVOT_LISTBOX:
        case TVOT_COMBOBOX:
            // Only an option that is shown and enabled can be chosen.
            if (sel < 0 || sel >= t.Count ||
                (t.pOptParam[sel].Flags & (OPTPF_HIDE | OPTPF_DISABLED)))
                return false;
            break;
        // Both ends are allowed: with a range of 1 to 99, 0 and 100 are refused. Fewer than two
        // parameters mean no range check.
        case TVOT_UDARROW:
        case TVOT_TRACKBAR:
        case TVOT_SCROLLBAR:
            // The range is in the second parameter: IconID the low end, lParam the high one.
            if (t.Count >= 2 &&
                (sel < static_cast<LONG_PTR>(t.pOptParam[1].IconID) || sel > t.pOptParam[1].lParam))
                return false;
            break;
        default:
            return false;
    }
    const LONG_PTR old = it->Sel;
    if (old == sel) return true;
    // Stored before the callback, which sees the new value in the item and the former one in
    // OldSel.
    it->Sel = sel;
    // A choice of the user marks the item changed once, for the caller's apply.
    it->Flags |= OPTIF_CHANGED | OPTIF_CHANGEONCE;
    if (CallsBack(*it)) Call(*p, CPSUICB_REASON_SEL_CHANGED, item, old);
    // Needed whatever the callback answered, as the row shows the old value unless that answer
    // already caused a refresh.
    BuildRows(*p);
    ReportChange(*p);
    return true;
}

bool ToggleTreeItemCheckBox(HWND page, int item) {
    OPTITEM* it = nullptr;
    TreePage* p = Target(page, item, &it);
    if (!p || !it->pExtChkBox ||
        (it->Flags & (OPTIF_EXT_IS_EXTPUSH | OPTIF_EXT_HIDE | OPTIF_EXT_DISABLED)))
        return false;
    if (!FocusTreeItem(page, item)) return false;
    // Flipped before the callback, so it sees the new state; OldSel carries Sel, which a check box
    // leaves alone.
    it->Flags ^= OPTIF_ECB_CHECKED;
    it->Flags |= OPTIF_CHANGED;
    if (CallsBack(*it)) Call(*p, CPSUICB_REASON_ECB_CHANGED, item, it->Sel);
    BuildRows(*p);
    ReportChange(*p);
    return true;
}

// Serves two kinds of button: an option of type TVOT_PUSHBUTTON, tried first, and the extended
// push button beside an item. Neither path reports a change to the sheet by itself.
bool PressTreeItemButton(HWND page, int item) {
    OPTITEM* it = nullptr;
    TreePage* p = Target(page, item, &it);
    if (!p || !FocusTreeItem(page, item)) return false;
    HWND button = GetDlgItem(page, kTreePageButton);
    if (button && !IsWindowEnabled(button)) return false;
    if (it->pOptType && it->pOptType->Type == TVOT_PUSHBUTTON && it->pOptType->Count >= 1) {
        const OPTPARAM& param = it->pOptType->pOptParam[0];
        if (param.Style != PUSHBUTTON_TYPE_CALLBACK) return false;
        // The button's own callback when it names one, else the sheet's.
        auto callback = param.pData
                            ? reinterpret_cast<_CPSUICALLBACK>(reinterpret_cast<void*>(param.pData))
                            : p->ui.pfnCallBack;
        Call(*p, CPSUICB_REASON_PUSHBUTTON, item, it->Sel, callback);
        return true;
    }
    if ((it->Flags & OPTIF_EXT_IS_EXTPUSH) && it->pExtPush &&
        !(it->Flags & (OPTIF_EXT_HIDE | OPTIF_EXT_DISABLED))) {
        Call(*p, CPSUICB_REASON_EXTPUSH, item, it->Sel);
        return true;
    }
    return false;
}

// Gives 0 for a window that is gone and for a page that has not called back yet.
LONG LastTreeCallbackAnswer(HWND page) {
    TreePage* p = IsWindow(page) ? PageOf(page) : nullptr;
    return p ? p->last : 0;
}

// Returns a copy of the reasons since the page was created; reading them does not clear them.
std::vector<WORD> TreeCallbackReasons(HWND page) {
    TreePage* p = IsWindow(page) ? PageOf(page) : nullptr;
    return p ? p->reasons : std::vector<WORD>{};
}

std::vector<std::u16string> TreePageRows(HWND page) {
    return TreeItems(TreeOf(page));
}

}  // namespace ui
}  // namespace qz
