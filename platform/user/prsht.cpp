/*
 * Implements property sheets on the dialog layer: pages are copied from the caller's descriptions,
 * a sheet window with tab control and buttons is built around them, and each page's window is made
 * when it is first needed. PropertySheetW drives it: it gathers the pages, has MakeSheet build the
 * window and attach a SheetState, and selects a start page. A modal sheet is then run by a script
 * and destroyed; a modeless one is handed to the caller. Messages reach SheetProc, which turns
 * them into page notifications. Page code can destroy the sheet at such a moment, so most steps
 * look the state up again afterwards.
 */
#include "platform/user/prsht.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/modules/resource.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"
#include "platform/user/user_seams.h"

// A page as the sheet keeps it: a copy of the caller's description (all of
// its dwSize bytes, so data the caller put after the structure travels along).
struct QzPropSheetPage {
    std::vector<uint64_t> storage;  // 8-byte aligned bytes of the copy
    // Valid for the whole structure even when the caller's form was shorter, since CopyPage
    // allocates at least sizeof(PROPSHEETPAGEW). The pointer lasts until ReleasePage deletes the
    // page.
    PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(storage.data()); }
};

namespace qz {
namespace {

// Lets a failing path set the last error and return its result in one expression.
template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// Child id under which PSM_GETTABCONTROL finds the tab control.
constexpr int kTabId = 0x3020;
// Layout in pixels. MakeSheet adds these around the largest page and PageArea takes them off
// again, so the two must change together.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kTabHeight = 24;

// One page's place in a sheet. The slot owns `page`; `window` stays null until EnsurePage makes
// it, and `createFailed` keeps a failed page from being tried again.
struct PageSlot {
    HPROPSHEETPAGE page = nullptr;
    HWND window = nullptr;
    bool createFailed = false;
};

// Declared early because the destructor of SheetState calls it.
void ReleasePage(HPROPSHEETPAGE page);

// Everything a sheet remembers between messages. It hangs on the window as its control state and
// is held by shared_ptr, so a handler's own reference keeps it alive even if the window goes away
// meanwhile.
struct SheetState : detail::ControlState {
    // A sheet owns its pages: one destroyed without ending (a modeless sheet
    // its owner destroys) still releases them.
    ~SheetState() override {
        // The slot is emptied before the release callback runs, so a page cannot be released
        // twice. Slots already emptied by DestroySheet are skipped.
        for (PageSlot& p : pages)
            if (p.page) ReleasePage(std::exchange(p.page, nullptr));
    }
    std::vector<PageSlot> pages;
    // Index into `pages`, or -1 while no page is shown.
    int current = -1;
    DWORD flags = 0;
    // Windows of pages that reported a change and have not withdrawn it; PSM_UNCHANGED disables
    // Apply once this is empty.
    std::set<HWND> changedPages;
    // What GetPropertySheetState hands out. Its restartFlags and cancelToClose also steer the
    // sheet: the first decides the result, the second what the close box does.
    PropertySheetState seen;
    // Once set, ApplySheet and CancelSheet refuse and PSM_GETRESULT gives the result.
    bool ended = false;
    bool applied = false;  // OK or Apply stored changes
    INT_PTR result = 0;
    bool modal = false;
    PFNPROPSHEETCALLBACK callback = nullptr;
};

// Scripts that stand in for the user of a modal sheet. Each modal run takes the front of the
// queue, or a copy of `fallback` when the queue is empty; `lock` guards both.
struct SheetScripts {
    std::mutex lock;
    std::deque<PropertySheetScript> queue;
    PropertySheetScript fallback;
};

// Made on first use and not deleted, so it can still be used while other static objects are being
// destroyed.
SheetScripts& Scripts() {
    static auto* s = new SheetScripts;
    return *s;
}

// Null means the window has no sheet state, and callers treat that as the sheet being gone. A
// pointer fetched before a message was sent says nothing about the window afterwards, so fetch it
// again.
std::shared_ptr<SheetState> Sheet(HWND h) {
    return detail::StateOf<SheetState>(h);
}

// Makes the sheet's own copy, which the caller must pass on or release. Answers null for a null
// pointer or a dwSize below the first version's size or above 64 KB, and leaves the last error to
// the caller.
HPROPSHEETPAGE CopyPage(const PROPSHEETPAGEW* in) {
    if (!in || in->dwSize < PROPSHEETPAGEW_V1_SIZE || in->dwSize > 0x10000) return nullptr;
    auto* page = new QzPropSheetPage;
    // Rounds up to whole 8-byte words: 105 bytes become (105 + 7) / 8 = 14 words, or 112 bytes.
    // The copied dwSize stays the caller's, so later code can still tell which fields were given.
    page->storage.assign((std::max<size_t>(in->dwSize, sizeof(PROPSHEETPAGEW)) + 7) / 8, 0);
    std::memcpy(page->storage.data(), in, in->dwSize);
    // Fields a shorter form lacks read as zero.
    PROPSHEETPAGEW* p = page->psp();
    // The callback gets the copy, so anything it writes there stays with the page. Its answer is
    // not used.
    if (p->dwFlags & PSP_USECALLBACK && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_ADDREF, p);
    return page;
}

// Ends a page's life; the handle is invalid afterwards. PSPCB_RELEASE comes before the delete so
// that the callback can still read the description. The page's window, if any, is not touched and
// should be gone first.
void ReleasePage(HPROPSHEETPAGE page) {
    if (!page) return;
    PROPSHEETPAGEW* p = page->psp();
    if (p->dwFlags & PSP_USECALLBACK && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
    delete page;
}

// A title given with PSP_USETITLE wins, as a string or a string resource id; otherwise the caption
// of the page's template is used. Answers an empty string when neither can be found.
std::u16string PageTitle(HPROPSHEETPAGE page) {
    PROPSHEETPAGEW* p = page->psp();
    if ((p->dwFlags & PSP_USETITLE) && p->pszTitle) {
        if (!IS_INTRESOURCE(p->pszTitle)) return std::u16string(WView(p->pszTitle));
        // With a buffer size of 0 LoadStringW stores a pointer to the resource's own text instead
        // of copying it. That text need not end in a null, so the returned length is needed to
        // build the string.
        const WCHAR* text = nullptr;
        const int n =
            LoadStringW(p->hInstance, static_cast<UINT>(reinterpret_cast<uintptr_t>(p->pszTitle)),
                        reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
    }
    // Tested before pszTemplate because pResource shares its storage with it, and the flag alone
    // tells which one is meant.
    if (p->dwFlags & PSP_DLGINDIRECT) {
        const DialogTemplate* built = detail::FindInProcessTemplate(p->pResource);
        return built ? built->caption : std::u16string();
    }
    if (!p->pszTemplate) return {};
    DWORD error = 0;
    auto t = detail::LoadDialogTemplate(p->hInstance, p->pszTemplate, &error);
    return t ? t->caption : std::u16string();
}

// Sends a notification to a page and answers what the page left in DWLP_MSGRESULT.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM lParam = 0) {
    // A page that was not made yet, or whose window is gone, has no objection: 0 lets the caller
    // go on.
    if (!page || !IsWindow(page)) return 0;
    // A page that handles the notification without setting a result answers 0,
    // not a value left over from an earlier notification.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    PSHNOTIFY psn{};
    psn.hdr.hwndFrom = sheet;
    psn.hdr.idFrom = 0;
    psn.hdr.code = code;
    psn.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&psn));
}

// Client rectangle of the sheet in which pages lie. A client width of 218 gives left 9 and right
// 209, so 200 pixels for the page. The max calls make a sheet that is too small give an empty
// rectangle rather than an inverted one.
RECT PageArea(HWND sheet) {
    RECT r{};
    GetClientRect(sheet, &r);
    return {kMargin + 2, kMargin + kTabHeight, std::max<LONG>(kMargin + 2, r.right - kMargin - 2),
            std::max<LONG>(kMargin + kTabHeight, r.bottom - 2 * kMargin - kButtonHeight)};
}

// Makes the page's window on first show; false when it cannot be made.
bool EnsurePage(HWND sheet, int index) {
    auto s = Sheet(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
    PageSlot& slot = s->pages[static_cast<size_t>(index)];
    // A page whose window was destroyed meanwhile falls through and is made anew.
    if (slot.window && IsWindow(slot.window)) return true;
    if (slot.createFailed) return false;
    HPROPSHEETPAGE page = slot.page;
    PROPSHEETPAGEW* p = page->psp();
    // The callback can refuse the page by answering 0 to PSPCB_CREATE. The refusal is remembered,
    // so it is not asked again.
    if (p->dwFlags & PSP_USECALLBACK && p->pfnCallback &&
        !p->pfnCallback(nullptr, PSPCB_CREATE, p)) {
        slot.createFailed = true;
        return false;
    }
    // Stands when the page names no template at all.
    DWORD error = ERROR_RESOURCE_NAME_NOT_FOUND;
    std::optional<DialogTemplate> t;
    if (p->dwFlags & PSP_DLGINDIRECT) {
        // Copied, because the styles are changed below and the registered template must keep its
        // own for later use.
        if (const DialogTemplate* built = detail::FindInProcessTemplate(p->pResource))
            t = *built;
        else
            error = ERROR_INVALID_DATA;
    } else if (p->pszTemplate) {
        t = detail::LoadDialogTemplate(p->hInstance, p->pszTemplate, &error);
    }
    if (!t) {
        s->pages[static_cast<size_t>(index)].createFailed = true;
        SetLastError(error);
        return false;
    }
    // A page is a hidden child dialog of the sheet, placed in the page area.
    t->style =
        (t->style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU)) | WS_CHILD | DS_CONTROL;
    // Lets keyboard navigation go from the sheet into the page's controls.
    t->exStyle |= WS_EX_CONTROLPARENT;
    // The caption serves as the page's title, which PageTitle reads from the template itself, so
    // the child window does without it.
    t->caption.clear();
    // A page with its own activation context is made inside it.
    ULONG_PTR cookie = 0;
    // The dwSize test skips descriptions too short to hold hActCtx. If activation fails, the
    // cookie goes back to 0: the page is made in the current context and nothing is deactivated
    // afterwards.
    if ((p->dwFlags & PSP_USEFUSIONCONTEXT) &&
        p->dwSize >= offsetof(PROPSHEETPAGEW, hActCtx) + sizeof(HANDLE) &&
        p->hActCtx != INVALID_HANDLE_VALUE && p->hActCtx && !ActivateActCtx(p->hActCtx, &cookie))
        cookie = 0;
    // The page's WM_INITDIALOG receives the sheet's copy of the description, including data the
    // caller put after the structure. The dialog procedure may keep that pointer, so the copy has
    // to outlive the window.
    HWND w = detail::CreateDialogFromTemplate(*t, p->hInstance, sheet, p->pfnDlgProc,
                                              reinterpret_cast<LPARAM>(p));
    if (cookie) DeactivateActCtx(0, cookie);
    // The page's dialog procedure has run by now and may have destroyed the sheet.
    s = Sheet(sheet);
    if (!s) return false;
    if (!w) {
        s->pages[static_cast<size_t>(index)].createFailed = true;
        return false;
    }
    const RECT area = PageArea(sheet);
    RECT pr{};
    // The rectangle is in screen coordinates, so just its size is used: the page keeps the size
    // its template gave it and is moved into the page area.
    GetWindowRect(w, &pr);
    SetWindowPos(w, nullptr, area.left, area.top, pr.right - pr.left, pr.bottom - pr.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Recorded last, so PSM_HWNDTOINDEX sent from the page's own WM_INITDIALOG still answers -1.
    s->pages[static_cast<size_t>(index)].window = w;
    return true;
}

// Shows page `index` without asking anyone (the current page becomes it).
void ShowPage(HWND sheet, int index) {
    // The index is not checked here; the callers have done so. No notification is sent either,
    // which is what ApplySheet needs when it brings up a page that refused.
    auto s = Sheet(sheet);
    if (!s) return;
    const int old = s->current;
    s->current = index;
    s->seen.currentPage = index;
    HWND now = s->pages[static_cast<size_t>(index)].window;
    // The new page is shown before the old one is hidden, so the page area is not left empty in
    // between.
    if (now) ShowWindow(now, SW_SHOW);
    if (old >= 0 && old != index && old < static_cast<int>(s->pages.size())) {
        HWND before = s->pages[static_cast<size_t>(old)].window;
        if (before && IsWindow(before)) ShowWindow(before, SW_HIDE);
    }
}

// A page change as a tab click makes it: PSN_KILLACTIVE to the current page
// (a TRUE answer refuses), the new page made if needed, PSN_SETACTIVE to it.
bool SetCurrentPage(HWND sheet, int index) {
    auto s = Sheet(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
    // Selecting the current page again succeeds without any notification.
    if (index == s->current) return true;
    if (s->current >= 0) {
        HWND page = s->pages[static_cast<size_t>(s->current)].window;
        if (NotifyPage(sheet, page, PSN_KILLACTIVE)) return false;
    }
    if (!EnsurePage(sheet, index)) return false;
    s = Sheet(sheet);
    if (!s) return false;
    // Sent while the page is still hidden, so it can fill its controls before it appears.
    // `current` still names the old page at this point, and the answer is not used.
    NotifyPage(sheet, s->pages[static_cast<size_t>(index)].window, PSN_SETACTIVE);
    ShowPage(sheet, index);
    return true;
}

void EnableButton(HWND sheet, int id, bool enable) {
    if (HWND b = GetDlgItem(sheet, id)) EnableWindow(b, enable ? TRUE : FALSE);
}

// Marks the sheet as ended and hides it without destroying it: PropertySheetW destroys a modal
// sheet, the owner a modeless one. A restart request outranks the plain result, which is 1 once
// changes were applied and 0 otherwise, so Cancel after a successful Apply still gives 1.
void EndSheet(HWND sheet) {
    auto s = Sheet(sheet);
    if (!s) return;
    s->ended = true;
    s->result = s->seen.restartFlags ? s->seen.restartFlags : (s->applied ? 1 : 0);
    if (s->modal) detail::EndModal(sheet, s->result);
    ShowWindow(sheet, SW_HIDE);
}

// OK (ok = true) or Apply: PSN_KILLACTIVE to the current page, then PSN_APPLY
// to every page made so far, in order, honouring PSNRET_INVALID (that page
// becomes current) and PSNRET_INVALID_NOCHANGEPAGE.
bool ApplySheet(HWND sheet, bool ok) {
    auto s = Sheet(sheet);
    if (!s || s->ended) return false;
    if (s->current >= 0 &&
        NotifyPage(sheet, s->pages[static_cast<size_t>(s->current)].window, PSN_KILLACTIVE))
        return false;
    // Fixed before the loop: pages appended while others apply are not asked in this round.
    const size_t count = s->pages.size();
    for (size_t i = 0; i < count; ++i) {
        // The previous page's PSN_APPLY may have destroyed the sheet or removed pages, so state
        // and index are checked again each time.
        s = Sheet(sheet);
        if (!s || i >= s->pages.size()) return false;
        HWND page = s->pages[i].window;
        if (!page || !IsWindow(page)) continue;
        const LRESULT r = NotifyPage(sheet, page, PSN_APPLY, ok ? TRUE : FALSE);
        if (r == PSNRET_INVALID) {
            // Pages before this one have already applied and are not undone. `applied` and the
            // changed pages stay as they were, so Apply can be pressed again.
            ShowPage(sheet, static_cast<int>(i));
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    s = Sheet(sheet);
    if (!s) return false;
    // Reached when no page refused. OK counts as applied even if no page reported a change.
    s->applied = true;
    s->changedPages.clear();
    s->seen.applyEnabled = false;
    EnableButton(sheet, IDC_APPLYNOW, false);
    if (ok) {
        EndSheet(sheet);
    } else if (s->current >= 0) {
        // After Apply the current page is active again.
        NotifyPage(sheet, s->pages[static_cast<size_t>(s->current)].window, PSN_SETACTIVE);
    }
    return true;
}

// Cancel: PSN_QUERYCANCEL to the current page (TRUE keeps the sheet open),
// then PSN_RESET to every page made so far.
bool CancelSheet(HWND sheet, bool closeBox) {
    auto s = Sheet(sheet);
    if (!s || s->ended) return false;
    if (s->current >= 0 &&
        NotifyPage(sheet, s->pages[static_cast<size_t>(s->current)].window, PSN_QUERYCANCEL))
        return false;
    s = Sheet(sheet);
    if (!s) return false;
    // The windows are gathered first because a page may alter the page list while it handles
    // PSN_RESET; NotifyPage skips those that have gone by then.
    std::vector<HWND> made;
    for (const PageSlot& p : s->pages)
        if (p.window && IsWindow(p.window)) made.push_back(p.window);
    for (HWND page : made) NotifyPage(sheet, page, PSN_RESET, closeBox ? TRUE : FALSE);
    EndSheet(sheet);
    return true;
}

// The -1 for a window that is no page goes back unchanged as the answer to PSM_HWNDTOINDEX.
int IndexOfWindow(const SheetState& s, HWND page) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].window == page) return static_cast<int>(i);
    return -1;
}

// The -1 for an unknown page makes SetCurrentPage and PSM_REMOVEPAGE refuse.
int IndexOfPage(const SheetState& s, HPROPSHEETPAGE page) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].page == page) return static_cast<int>(i);
    return -1;
}

// Takes the handles out of the slots before the window goes, so that the destructor of SheetState
// finds nothing left to release. Page procedures may read their description until their window is
// destroyed, hence the release at the end. If the state is already gone, there is nothing to
// release here.
void DestroySheet(HWND sheet) {
    auto s = Sheet(sheet);
    std::vector<HPROPSHEETPAGE> pages;
    if (s)
        for (PageSlot& p : s->pages) pages.push_back(std::exchange(p.page, nullptr));
    if (IsWindow(sheet)) DestroyWindow(sheet);
    // The sheet owns its pages: each is released once its window is gone.
    for (HPROPSHEETPAGE p : pages) ReleasePage(p);
}

// Window procedure of a sheet. Windows without sheet state are handled as ordinary dialogs.
LRESULT CALLBACK SheetProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = Sheet(h);
    if (!s) return DefDlgProcW(h, msg, w, l);
    switch (msg) {
        case PSM_CHANGED: {
            auto page = reinterpret_cast<HWND>(w);
            ++s->seen.changedCount;
            // A null page still counts as a change and enables Apply, but there is no window to
            // remember for PSM_UNCHANGED.
            if (page) s->changedPages.insert(page);
            s->seen.applyEnabled = true;
            EnableButton(h, IDC_APPLYNOW, true);
            return TRUE;
        }
        case PSM_UNCHANGED:
            ++s->seen.unchangedCount;
            s->changedPages.erase(reinterpret_cast<HWND>(w));
            // With two changed pages, one withdrawing its change leaves Apply enabled; the second
            // one disables it.
            if (s->changedPages.empty()) {
                s->seen.applyEnabled = false;
                EnableButton(h, IDC_APPLYNOW, false);
            }
            return TRUE;
        case PSM_CANCELTOCLOSE:
            // Marks changes that can no longer be cancelled: Cancel is disabled here, and WM_CLOSE
            // acts as OK from now on.
            s->seen.cancelToClose = true;
            EnableButton(h, IDCANCEL, false);
            if (HWND okButton = GetDlgItem(h, IDOK)) SetWindowTextW(okButton, u"Close");
            return TRUE;
        case PSM_RESTARTWINDOWS:
            s->seen.restartFlags |= ID_PSRESTARTWINDOWS;
            return TRUE;
        case PSM_REBOOTSYSTEM:
            s->seen.restartFlags |= ID_PSREBOOTSYSTEM;
            return TRUE;
        case PSM_QUERYSIBLINGS: {
            // Handles are copied first, since a page may change the list while answering. The
            // first nonzero answer ends the round.
            std::vector<HWND> made;
            for (const PageSlot& p : s->pages)
                if (p.window && IsWindow(p.window)) made.push_back(p.window);
            for (HWND page : made)
                if (LRESULT r = SendMessageW(page, PSM_QUERYSIBLINGS, w, l)) return r;
            return 0;
        }
        case PSM_SETCURSEL: {
            int index = static_cast<int>(w);
            // A page handle takes precedence over the index in wParam.
            if (l) index = IndexOfPage(*s, reinterpret_cast<HPROPSHEETPAGE>(l));
            return SetCurrentPage(h, index) ? TRUE : FALSE;
        }
        case PSM_SETCURSELID:
            for (size_t i = 0; i < s->pages.size(); ++i) {
                PROPSHEETPAGEW* p = s->pages[i].page->psp();
                // Matches pages whose template is named by a resource id; templates named by a
                // string are passed over.
                if (IS_INTRESOURCE(p->pszTemplate) &&
                    reinterpret_cast<uintptr_t>(p->pszTemplate) == static_cast<uintptr_t>(l))
                    return SetCurrentPage(h, static_cast<int>(i)) ? TRUE : FALSE;
            }
            return FALSE;
        case PSM_GETCURRENTPAGEHWND:
            // An owner's message loop polls this for a modeless sheet: 0 after the end tells it to
            // destroy the window.
            if (s->ended || s->current < 0) return 0;
            return reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->current)].window);
        case PSM_GETTABCONTROL:
            return reinterpret_cast<LRESULT>(GetDlgItem(h, kTabId));
        case PSM_INDEXTOHWND:
            if (static_cast<size_t>(w) >= s->pages.size()) return 0;
            return reinterpret_cast<LRESULT>(s->pages[w].window);
        case PSM_HWNDTOINDEX:
            return IndexOfWindow(*s, reinterpret_cast<HWND>(w));
        case PSM_INDEXTOPAGE:
            if (static_cast<size_t>(w) >= s->pages.size()) return 0;
            return reinterpret_cast<LRESULT>(s->pages[w].page);
        case PSM_PAGETOINDEX:
            return IndexOfPage(*s, reinterpret_cast<HPROPSHEETPAGE>(l));
        case PSM_ADDPAGE: {
            auto page = reinterpret_cast<HPROPSHEETPAGE>(l);
            if (!page) return FALSE;
            // The sheet owns the page from here on. Its window is made when it is first selected,
            // and the sheet's size does not change.
            s->pages.push_back(PageSlot{page});
            s->seen.pageCount = static_cast<int>(s->pages.size());
            return TRUE;
        }
        case PSM_REMOVEPAGE: {
            int index = static_cast<int>(w);
            if (l) index = IndexOfPage(*s, reinterpret_cast<HPROPSHEETPAGE>(l));
            if (index < 0 || index >= static_cast<int>(s->pages.size())) return 0;
            // A copy, because the vector changes below while the page's window and handle are
            // still needed.
            PageSlot slot = s->pages[static_cast<size_t>(index)];
            if (index == s->current) {
                // The next page takes over, or the previous one when the last page is removed.
                const int other =
                    index + 1 < static_cast<int>(s->pages.size()) ? index + 1 : index - 1;
                if (other >= 0) SetCurrentPage(h, other);
            }
            s = Sheet(h);
            if (!s) return 0;
            // Looked up again by handle, as the notifications above may have moved the page.
            // Removing current page 0 of three first selects page 1; after the erase that page
            // sits at 0, and `current` goes down from 1 to 0 to follow it.
            const int at = IndexOfPage(*s, slot.page);
            if (at >= 0) s->pages.erase(s->pages.begin() + at);
            if (s->current > at) --s->current;
            if (s->current >= static_cast<int>(s->pages.size())) s->current = -1;
            s->seen.pageCount = static_cast<int>(s->pages.size());
            s->seen.currentPage = s->current;
            // The window goes before the description it may still be reading.
            if (slot.window && IsWindow(slot.window)) DestroyWindow(slot.window);
            ReleasePage(slot.page);
            return 0;
        }
        case PSM_PRESSBUTTON: {
            // Pressed as a person would: after the current message is done.
            int id = 0;
            switch (static_cast<int>(w)) {
                case PSBTN_OK:
                    id = IDOK;
                    break;
                case PSBTN_CANCEL:
                    id = IDCANCEL;
                    break;
                case PSBTN_APPLYNOW:
                    id = IDC_APPLYNOW;
                    break;
                case PSBTN_HELP:
                    id = IDHELP;
                    break;
                default:
                    return 0;
            }
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
            return 0;
        }
        case PSM_APPLY:
            return ApplySheet(h, false) ? TRUE : FALSE;
        case PSM_SETTITLEW: {
            std::u16string title;
            auto text = reinterpret_cast<LPCWSTR>(l);
            if (text && !IS_INTRESOURCE(text)) title = WView(text);
            if (w & PSH_PROPTITLE) title = u"Properties for " + title;
            SetWindowTextW(h, title.c_str());
            return 0;
        }
        case PSM_ISDIALOGMESSAGE:
            return IsDialogMessageW(h, reinterpret_cast<LPMSG>(l));
        case PSM_GETRESULT:
            // The -1 means still open; 0 would not do, since it is the result of a cancelled
            // sheet.
            return s->ended ? s->result : -1;
        case WM_COMMAND: {
            const int id = LOWORD(w);
            HWND button = GetDlgItem(h, id);
            // Commands also arrive without a click, for example from PSM_PRESSBUTTON, so a
            // disabled button has to be checked for here too.
            if (button && !IsWindowEnabled(button)) return 0;
            switch (id) {
                case IDOK:
                    ApplySheet(h, true);
                    return 0;
                case IDCANCEL:
                    CancelSheet(h, false);
                    return 0;
                case IDC_APPLYNOW:
                    ApplySheet(h, false);
                    return 0;
                case IDHELP:
                    if (s->current >= 0)
                        NotifyPage(h, s->pages[static_cast<size_t>(s->current)].window, PSN_HELP);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_CLOSE:
            if (s->seen.cancelToClose)
                ApplySheet(h, true);
            else
                CancelSheet(h, true);
            return 0;
        default:
            return DefDlgProcW(h, msg, w, l);
    }
}

// Builds the hidden sheet window with its controls; no page window exists yet. On success the
// sheet owns the pages. On null they still belong to the caller, who must release them.
HWND MakeSheet(const PROPSHEETHEADERW& header, std::vector<HPROPSHEETPAGE> pages, bool modal) {
    // The sheet is as big as its largest page.
    int width = 200, height = 120;
    // A page whose template cannot be found does not count towards the size; the failure shows
    // when EnsurePage tries to make it.
    for (HPROPSHEETPAGE p : pages) {
        PROPSHEETPAGEW* psp = p->psp();
        std::optional<DialogTemplate> t;
        DWORD error = 0;
        if (psp->dwFlags & PSP_DLGINDIRECT) {
            if (const DialogTemplate* built = detail::FindInProcessTemplate(psp->pResource))
                t = *built;
        } else if (psp->pszTemplate) {
            t = detail::LoadDialogTemplate(psp->hInstance, psp->pszTemplate, &error);
        }
        if (t) {
            // A template of 200 by 100 units needs 300 by 163 pixels: 200 * 6 / 4 = 300, and 100 *
            // 13 / 8 = 162.5, which MulDiv rounds up.
            RECT r{0, 0, t->cx, t->cy};
            // Dialog units at the fixed base unit (6 x 13).
            width = std::max(
                width, MulDiv(r.right, LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits())), 4));
            height = std::max(
                height, MulDiv(r.bottom, HIWORD(static_cast<uintptr_t>(GetDialogBaseUnits())), 8));
        }
    }
    std::u16string caption;
    if (header.pszCaption) {
        if (IS_INTRESOURCE(header.pszCaption)) {
            const WCHAR* text = nullptr;
            const int n = LoadStringW(
                header.hInstance, static_cast<UINT>(reinterpret_cast<uintptr_t>(header.pszCaption)),
                reinterpret_cast<LPWSTR>(&text), 0);
            if (n > 0 && text) caption.assign(text, static_cast<size_t>(n));
        } else {
            caption = WView(header.pszCaption);
        }
    }
    if (header.dwFlags & PSH_PROPTITLE) caption = u"Properties for " + caption;
    WindowSpec spec;
    spec.className = u"#32770";
    spec.text = caption;
    spec.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    spec.exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
    spec.owner = header.hwndParent && IsWindow(header.hwndParent) ? header.hwndParent : nullptr;
    spec.module = header.hInstance;
    // The smallest page, 200 by 120, gives a sheet of 200 + 14 + 4 = 218 by 120 + 24 + 21 + 23 + 4
    // = 192 pixels.
    const int sheetWidth = width + 2 * kMargin + 4;
    const int sheetHeight = height + kTabHeight + 3 * kMargin + kButtonHeight + 4;
    spec.rect = {0, 0, sheetWidth, sheetHeight};
    HWND sheet = CreateWindowFromSpec(spec);
    if (!sheet) return nullptr;
    auto state = std::make_shared<SheetState>();
    state->flags = header.dwFlags;
    state->modal = modal;
    // Without the flag pfnCallback need not hold anything meaningful, so it is not kept.
    state->callback = (header.dwFlags & PSH_USECALLBACK) ? header.pfnCallback : nullptr;
    for (HPROPSHEETPAGE p : pages) state->pages.push_back(PageSlot{p});
    state->seen.pageCount = static_cast<int>(pages.size());
    {
        std::lock_guard lock(detail::WindowLock());
        if (QzWindow* w = detail::FindLiveWindow(sheet)) w->control = state;
    }
    // Set after the state is attached, so that SheetProc finds it from its first message on.
    SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetProc));

    auto child = [&](const char16_t* cls, const char16_t* text, int id, DWORD style, RECT r) {
        WindowSpec c;
        c.className = cls;
        c.text = text;
        c.id = id;
        c.style = WS_CHILD | style;
        c.parent = sheet;
        c.rect = r;
        return CreateWindowFromSpec(c);
    };
    child(u"SysTabControl32", u"", kTabId, WS_VISIBLE | WS_TABSTOP,
          {kMargin, kMargin, sheetWidth - kMargin, sheetHeight - 2 * kMargin - kButtonHeight});
    const int y = sheetHeight - kMargin - kButtonHeight;
    // Buttons are placed from the right edge leftwards. In a sheet 318 wide without Help, Apply
    // starts at 318 - 7 - 75 = 236, Cancel at 155 and OK at 74.
    int x = sheetWidth - kMargin - kButtonWidth;
    const bool help = (header.dwFlags & PSH_HASHELP) != 0;
    // Help and Apply are created even when they are not wanted, so GetDlgItem finds them; hidden
    // ones take no room, and the next button gets the same place.
    child(u"Button", u"Help", IDHELP, (help ? WS_VISIBLE : 0) | WS_TABSTOP,
          {x, y, x + kButtonWidth, y + kButtonHeight});
    if (help) x -= kButtonWidth + 6;
    const bool apply = !(header.dwFlags & PSH_NOAPPLYNOW);
    // Disabled until a page sends PSM_CHANGED.
    child(u"Button", u"&Apply", IDC_APPLYNOW, (apply ? WS_VISIBLE : 0) | WS_TABSTOP | WS_DISABLED,
          {x, y, x + kButtonWidth, y + kButtonHeight});
    if (apply) x -= kButtonWidth + 6;
    child(u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP,
          {x, y, x + kButtonWidth, y + kButtonHeight});
    x -= kButtonWidth + 6;
    child(u"Button", u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
          {x, y, x + kButtonWidth, y + kButtonHeight});
    // The callback sees the finished sheet before any page window is made.
    if (state->callback) state->callback(sheet, PSCB_INITIALIZED, 0);
    return sheet;
}

}  // namespace

// A copy of the state at this moment, or a default one for a window that is not a sheet.
PropertySheetState GetPropertySheetState(HWND sheet) {
    auto s = Sheet(sheet);
    return s ? s->seen : PropertySheetState{};
}

// Looks at the direct parent, so it works for a page's window but not for a control inside the
// page.
HWND SheetOfPage(HWND page) {
    HWND parent = GetParent(page);
    return Sheet(parent) ? parent : nullptr;
}

// Also null for a valid index whose page has not been made yet.
HWND SheetPageWindow(HWND sheet, int index) {
    auto s = Sheet(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return nullptr;
    return s->pages[static_cast<size_t>(index)].window;
}

// Read from the page's description, so it works for pages that were not shown yet.
std::u16string SheetPageTitle(HWND sheet, int index) {
    auto s = Sheet(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return {};
    return PageTitle(s->pages[static_cast<size_t>(index)].page);
}

void PushPropertySheetScript(PropertySheetScript script) {
    SheetScripts& t = Scripts();
    std::lock_guard lock(t.lock);
    t.queue.push_back(std::move(script));
}

void SetDefaultPropertySheetScript(PropertySheetScript script) {
    SheetScripts& t = Scripts();
    std::lock_guard lock(t.lock);
    t.fallback = std::move(script);
}

// A sheet already running keeps its script, since that was taken out before the run.
void ClearPropertySheetScripts() {
    SheetScripts& t = Scripts();
    std::lock_guard lock(t.lock);
    t.queue.clear();
    t.fallback = nullptr;
}

namespace detail {

void ResetSheets() {
    ClearPropertySheetScripts();
}

// Makes SheetProc, which is local to this source, reachable from the rest of the layer.
LRESULT CALLBACK PropertySheetProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    return SheetProc(h, msg, w, l);
}

bool PressSheetButton(HWND sheet, int id) {
    auto s = Sheet(sheet);
    if (!s || s->ended) return false;
    HWND button = GetDlgItem(sheet, id);
    // Refuses what a person could not click, such as a Help button created hidden.
    if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
    const bool before = s->applied;
    // The click is handled before this returns and may destroy the sheet, which counts as success.
    SendMessageW(button, BM_CLICK, 0, 0);
    s = Sheet(sheet);
    if (!s) return true;
    if (id == IDOK || id == IDCANCEL) return s->ended;
    // After an earlier Apply `applied` is already true and proves nothing, so success is then read
    // from the button: a completed Apply disables it, a refusing page leaves it enabled.
    if (id == IDC_APPLYNOW) return s->applied && (!before || !IsWindowEnabled(button));
    return true;
}

bool SwitchSheetPage(HWND sheet, int index) {
    return SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != FALSE;
}

}  // namespace detail

}  // namespace qz

// The handle belongs to the caller until a sheet takes it over.
HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer) {
    HPROPSHEETPAGE page = qz::CopyPage(constPropSheetPagePointer);
    if (!page) SetLastError(ERROR_INVALID_PARAMETER);
    return page;
}

// For pages not handed to a sheet; a sheet releases its own pages, and a second release would use
// freed memory.
BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
    if (!hPSPage) return FALSE;
    qz::ReleasePage(hPSPage);
    return TRUE;
}

// Answers -1 on failure, the sheet's window for a modeless sheet, and the result from EndSheet for
// a modal one. Once the header has passed the check, the pages are used up even on failure,
// handles passed in phpage included.
INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW h) {
    if (!h || h->dwSize < PROPSHEETHEADERW_V1_SIZE || h->nPages == 0 || h->nPages > 100 ||
        (!(h->dwFlags & PSH_PROPSHEETPAGE) && !h->phpage) ||
        ((h->dwFlags & PSH_PROPSHEETPAGE) && !h->ppsp))
        return qz::Fail<INT_PTR>(ERROR_INVALID_PARAMETER, -1);
    std::vector<HPROPSHEETPAGE> pages;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
        // Pages described one after the other, each as long as its own dwSize.
        const BYTE* at = reinterpret_cast<const BYTE*>(h->ppsp);
        for (UINT i = 0; i < h->nPages; ++i) {
            auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(at);
            HPROPSHEETPAGE page = qz::CopyPage(psp);
            if (!page) {
                for (HPROPSHEETPAGE p : pages) qz::ReleasePage(p);
                return qz::Fail<INT_PTR>(ERROR_INVALID_PARAMETER, -1);
            }
            pages.push_back(page);
            // The step is the page's own dwSize, so pages with extra data behind them line up.
            // CopyPage has already refused sizes that are too small, so the step cannot be 0.
            at += psp->dwSize;
        }
    } else {
        // Null handles are left out, so `pages` can be shorter than nPages; the start page is
        // therefore checked against its size.
        for (UINT i = 0; i < h->nPages; ++i)
            if (h->phpage[i]) pages.push_back(h->phpage[i]);
    }
    const bool modal = !(h->dwFlags & PSH_MODELESS);
    HWND sheet = qz::MakeSheet(*h, pages, modal);
    if (!sheet) {
        for (HPROPSHEETPAGE p : pages) qz::ReleasePage(p);
        return -1;
    }
    int start = 0;
    if ((h->dwFlags & PSH_USEPSTARTPAGE) && h->pStartPage) {
        // If several pages share the title, the last one is taken; if none has it, the sheet
        // starts at page 0.
        for (size_t i = 0; i < pages.size(); ++i)
            if (qz::PageTitle(pages[i]) == qz::WView(h->pStartPage)) start = static_cast<int>(i);
    } else if (h->nStartPage < pages.size()) {
        start = static_cast<int>(h->nStartPage);
    }
    // The start page, or the first that can be made.
    bool shown = false;
    // Wraps around: with three pages and start page 2, the order tried is 2, 0, 1.
    for (size_t k = 0; k < pages.size() && !shown; ++k)
        shown = qz::SetCurrentPage(
            sheet, static_cast<int>((static_cast<size_t>(start) + k) % pages.size()));
    if (!shown) {
        qz::DestroySheet(sheet);
        return qz::Fail<INT_PTR>(ERROR_INVALID_DATA, -1);
    }
    ShowWindow(sheet, SW_SHOW);
    // From here the owner destroys the window, and the destructor of SheetState releases the
    // pages.
    if (!modal) return reinterpret_cast<INT_PTR>(sheet);

    qz::detail::BeginModal(sheet);
    // Remembered so that an owner which was already disabled is not enabled at the end.
    const bool ownerEnabled = h->hwndParent && IsWindowEnabled(h->hwndParent);
    if (ownerEnabled) EnableWindow(h->hwndParent, FALSE);
    qz::PropertySheetScript script;
    {
        // The script is taken under the lock but run after it is released, so a script may itself
        // open a sheet or queue further scripts.
        qz::SheetScripts& t = qz::Scripts();
        std::lock_guard lock(t.lock);
        if (!t.queue.empty()) {
            script = std::move(t.queue.front());
            t.queue.pop_front();
        } else {
            script = t.fallback;
        }
    }
    qz::detail::RunModal(sheet, script);
    // Left open by the script: closed as by the close box.
    if (IsWindow(sheet) && !qz::detail::ModalEnded(sheet)) {
        SendMessageW(sheet, WM_CLOSE, 0, 0);
        // A page can refuse the close through PSN_QUERYCANCEL. No one is left to try again, so the
        // sheet is ended without asking.
        if (IsWindow(sheet) && !qz::detail::ModalEnded(sheet)) {
            if (auto s = qz::Sheet(sheet)) qz::EndSheet(sheet);
        }
    }
    // The result is fetched while the sheet window is still there to be asked about.
    const INT_PTR result = qz::detail::FinishModal(sheet);
    qz::DestroySheet(sheet);
    if (ownerEnabled && IsWindow(h->hwndParent)) EnableWindow(h->hwndParent, TRUE);
    return result;
}
