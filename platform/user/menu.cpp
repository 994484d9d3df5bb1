/*
 * Keeps Win32 menus as plain data in one process-wide table and answers TrackPopupMenu from that
 * data instead of drawing anything. The creation and edit calls look a handle up in the table,
 * change its item list and give back Win32 style results. TrackPopupMenu snapshots the tree, takes
 * a queued answer or else calls the script, checks the result against the menu as it then stands,
 * logs it and reports it. One lock guards the table, but it is released while window procedures
 * and the script run, since these may call back into the menu functions.
 */
#include "platform/user/menu.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/user/user_internal.h"
#include "platform/user/user_seams.h"

// The object behind a menu handle. A submenu item stores just the child's handle; the child has
// its own entry in the table, so it can outlive the item or be gone before it.
struct QzMenu {
    struct Item {
        UINT type = MFT_STRING;
        UINT state = 0;
        UINT id = 0;
        HMENU submenu = nullptr;
        ULONG_PTR data = 0;
        std::u16string text;
        HBITMAP bitmap = nullptr;
    };
    std::vector<Item> items;
    bool popup = true;
};

namespace qz {
namespace {

struct MenuTable {
    // Find, Locate, Describe and DestroyTree take no lock of their own, so callers hold this one
    // for as long as they use a pointer obtained from them.
    std::recursive_mutex lock;
    std::map<HMENU, std::unique_ptr<QzMenu>> live;
    // Command IDs for coming TrackPopupMenu calls, oldest first; a shown menu uses up at most one.
    std::deque<UINT> answers;
    MenuScript script;
    std::vector<MenuRecord> log;
};

MenuTable& Menus() {
    // Never deleted, so menu calls made during static destruction at exit still find a live table.
    static auto* t = new MenuTable;
    return *t;
}

// Compares the handle without dereferencing it, so a null, stale or made-up handle gives null
// instead of a bad read.
QzMenu* Find(HMENU h) {
    auto& live = Menus().live;
    auto it = live.find(h);
    return it == live.end() ? nullptr : it->second.get();
}

template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

HMENU Make(bool popup) {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    auto m = std::make_unique<QzMenu>();
    m->popup = popup;
    // The handle is the object's own address, taken before the move below empties m. The
    // unique_ptr keeps that address stable while the map changes.
    HMENU h = m.get();
    t.live.emplace(h, std::move(m));
    return h;
}

// The item `item` names (a position, or a command ID searched in submenus too).
QzMenu::Item* Locate(HMENU menu, UINT item, bool byPosition, HMENU* owner = nullptr,
                     size_t* index = nullptr) {
    // The result points into an item vector, so it holds only until that vector changes or its
    // menu is destroyed.
    QzMenu* m = Find(menu);
    if (!m) return nullptr;
    if (byPosition) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = menu;
        if (index) *index = item;
        return &m->items[item];
    }
    // Depth first in item order, so the first match wins. With 101, a separator, 102 and a submenu
    // of 201 and 202, ID 202 is found by descending at position 3, giving the submenu as owner and
    // 1 as index.
    for (size_t i = 0; i < m->items.size(); ++i) {
        QzMenu::Item& it = m->items[i];
        // Separators and submenu titles can keep the default ID 0, so they must not match a search
        // by ID.
        if (!it.submenu && it.id == item && !(it.type & MFT_SEPARATOR)) {
            if (owner) *owner = menu;
            if (index) *index = i;
            return &it;
        }
        if (it.submenu)
            if (QzMenu::Item* found = Locate(it.submenu, item, false, owner, index)) return found;
    }
    return nullptr;
}

std::vector<MenuItemRecord> Describe(HMENU menu, int depth) {
    std::vector<MenuItemRecord> out;
    QzMenu* m = Find(menu);
    // Depths 0 to 32 are listed and anything deeper comes out empty, which also ends the recursion
    // when a menu contains itself.
    if (!m || depth > 32) return out;
    for (const auto& it : m->items) {
        MenuItemRecord r;
        r.id = it.id;
        r.type = it.type;
        r.state = it.state;
        r.text = it.text;
        if (it.submenu) r.submenu = Describe(it.submenu, depth + 1);
        out.push_back(std::move(r));
    }
    return out;
}

void DestroyTree(HMENU menu, int depth) {
    QzMenu* m = Find(menu);
    if (!m) return;
    // The child handles are copied first because the erase frees m and its items. As each menu
    // leaves the table before its children are visited, one reached a second time ends at the
    // failed lookup.
    std::vector<HMENU> subs;
    for (const auto& it : m->items)
        if (it.submenu) subs.push_back(it.submenu);
    Menus().live.erase(menu);
    if (depth < 32)
        for (HMENU s : subs) DestroyTree(s, depth + 1);
}

// MFS_GRAYED covers two bits, and either of them makes the item unavailable.
bool Choosable(HMENU menu, UINT id) {
    QzMenu::Item* it = Locate(menu, id, false);
    return it && !(it->type & MFT_SEPARATOR) && !(it->state & MFS_GRAYED) && !it->submenu;
}

// Copies just the fields named in fMask, so the same code fills a new item and partly updates an
// old one. The order matters: MIIM_FTYPE and MIIM_STRING override what MIIM_TYPE set.
void ApplyInfo(QzMenu::Item& it, const MENUITEMINFOW& mi) {
    if (mi.fMask & MIIM_TYPE) {
        // The old form: the type and the text (or bitmap) together.
        it.type = mi.fType;
        if (!(mi.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)))
            it.text = mi.dwTypeData ? std::u16string(WView(mi.dwTypeData)) : std::u16string();
        else
            it.text.clear();
    }
    if (mi.fMask & MIIM_FTYPE) it.type = mi.fType;
    if (mi.fMask & MIIM_STRING)
        it.text = mi.dwTypeData ? std::u16string(WView(mi.dwTypeData)) : std::u16string();
    if (mi.fMask & MIIM_STATE) it.state = mi.fState;
    if (mi.fMask & MIIM_ID) it.id = mi.wID;
    // Replacing the handle destroys nothing; the previous submenu stays live in the table.
    if (mi.fMask & MIIM_SUBMENU) it.submenu = mi.hSubMenu;
    if (mi.fMask & MIIM_DATA) it.data = mi.dwItemData;
    if (mi.fMask & MIIM_BITMAP) it.bitmap = mi.hbmpItem;
}

}  // namespace

std::vector<MenuItemRecord> DescribeMenu(HMENU menu) {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    return Describe(menu, 0);
}

// Queued answers go before the script, and a queued 0 counts as an answer that dismisses the menu.
void PushMenuAnswer(UINT commandId) {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    t.answers.push_back(commandId);
}

void SetMenuScript(MenuScript script) {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    t.script = std::move(script);
}

std::vector<MenuRecord> TakeMenuLog() {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    return std::exchange(t.log, {});
}

// Submenus and detached menus count too, so a test can use this to notice menus left undestroyed.
size_t LiveMenuCount() {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    return t.live.size();
}

namespace detail {
void ResetMenus() {
    MenuTable& t = Menus();
    std::lock_guard lock(t.lock);
    t.live.clear();
    t.answers.clear();
    t.script = nullptr;
    t.log.clear();
}
}  // namespace detail

}  // namespace qz

HMENU WINAPI CreatePopupMenu() {
    return qz::Make(true);
}

HMENU WINAPI CreateMenu() {
    return qz::Make(false);
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    // Checked here because DestroyTree silently ignores an unknown handle.
    if (!qz::Find(hMenu)) return qz::Fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
    qz::DestroyTree(hMenu, 0);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    return qz::Find(hMenu) ? TRUE : FALSE;
}

BOOL WINAPI InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi) {
    if (!lpmi || lpmi->cbSize != sizeof(MENUITEMINFOW))
        return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu* m = qz::Find(hmenu);
    if (!m) return qz::Fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
    // A submenu must be live when it is attached; a null handle is accepted and gives a plain
    // item.
    if ((lpmi->fMask & MIIM_SUBMENU) && lpmi->hSubMenu && !qz::Find(lpmi->hSubMenu))
        return qz::Fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
    QzMenu::Item it;
    qz::ApplyInfo(it, *lpmi);
    size_t at = m->items.size();
    if (fByPosition) {
        // Clamping lets AppendMenuW pass -1, the largest UINT, as its position: with 4 items, at
        // becomes 4.
        at = std::min<size_t>(item, m->items.size());
    } else {
        HMENU owner = nullptr;
        size_t index = 0;
        // An ID that is missing, or is found inside a submenu, leaves at on the end of this menu.
        if (qz::Locate(hmenu, item, false, &owner, &index) && owner == hmenu) at = index;
    }
    m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), std::move(it));
    return TRUE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    mi.fType = (uFlags & MF_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
    // MF_GRAYED is 1 and MF_DISABLED is 2, while MFS_GRAYED is 3, so either flag gives the same
    // greyed state.
    mi.fState = (uFlags & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0) |
                (uFlags & MF_CHECKED ? MFS_CHECKED : 0);
    if (uFlags & MF_POPUP) {
        mi.fMask |= MIIM_SUBMENU;
        // With MF_POPUP the ID argument carries the submenu handle, so the item's own ID stays 0.
        mi.hSubMenu = reinterpret_cast<HMENU>(uIDNewItem);
    } else {
        mi.wID = static_cast<UINT>(uIDNewItem);
    }
    if (!(uFlags & MF_SEPARATOR) && lpNewItem) {
        mi.fMask |= MIIM_STRING;
        mi.dwTypeData = const_cast<LPWSTR>(lpNewItem);
    }
    return InsertMenuItemW(hMenu, static_cast<UINT>(-1), TRUE, &mi);
}

BOOL WINAPI GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) {
    if (!lpmii || lpmii->cbSize != sizeof(MENUITEMINFOW))
        return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    if (!qz::Find(hmenu)) return qz::Fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
    QzMenu::Item* it = qz::Locate(hmenu, item, fByPosition != FALSE);
    if (!it) return qz::Fail<BOOL>(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    if (lpmii->fMask & (MIIM_TYPE | MIIM_FTYPE)) lpmii->fType = it->type;
    if (lpmii->fMask & MIIM_STATE) lpmii->fState = it->state;
    if (lpmii->fMask & MIIM_ID) lpmii->wID = it->id;
    if (lpmii->fMask & MIIM_SUBMENU) lpmii->hSubMenu = it->submenu;
    if (lpmii->fMask & MIIM_DATA) lpmii->dwItemData = it->data;
    if (lpmii->fMask & MIIM_BITMAP) lpmii->hbmpItem = it->bitmap;
    if (lpmii->fMask & (MIIM_STRING | MIIM_TYPE)) {
        // cch in: the buffer's size; out: the text's length.
        if (lpmii->dwTypeData && lpmii->cch > 0) {
            // One unit is kept for the terminating NUL, and the test for cch above 0 stops the
            // subtraction from wrapping. A text of 17 units with cch 8 copies 7, ends at index 7
            // and reports 17.
            const size_t n = std::min<size_t>(it->text.size(), lpmii->cch - 1);
            std::copy_n(it->text.begin(), n, lpmii->dwTypeData);
            lpmii->dwTypeData[n] = 0;
        }
        lpmii->cch = static_cast<UINT>(it->text.size());
    }
    return TRUE;
}

BOOL WINAPI SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii) {
    if (!lpmii || lpmii->cbSize != sizeof(MENUITEMINFOW))
        return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu::Item* it = qz::Locate(hmenu, item, fByPositon != FALSE);
    // An unknown menu handle gives this error too, since Locate returns null in both cases.
    if (!it) return qz::Fail<BOOL>(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    qz::ApplyInfo(*it, *lpmii);
    return TRUE;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu* m = qz::Find(hMenu);
    return m ? static_cast<int>(m->items.size()) : qz::Fail<int>(ERROR_INVALID_MENU_HANDLE, -1);
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu* m = qz::Find(hMenu);
    // A bad handle, a position out of range and a submenu title all give -1, and the last error is
    // left alone.
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size())
        return static_cast<UINT>(-1);
    const auto& it = m->items[static_cast<size_t>(nPos)];
    return it.submenu ? static_cast<UINT>(-1) : it.id;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu* m = qz::Find(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(nPos)].submenu;
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu::Item* it = qz::Locate(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0);
    if (!it) return static_cast<DWORD>(-1);
    const DWORD old = (it->state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
    it->state = (uCheck & MF_CHECKED) ? (it->state | MFS_CHECKED) : (it->state & ~MFS_CHECKED);
    return old;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    QzMenu::Item* it = qz::Locate(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0);
    if (!it) return -1;
    // The old state is 0 for an enabled item and nonzero for a greyed one, while -1 above means no
    // such item, so a plain truth test cannot tell the last two apart.
    const BOOL old = static_cast<BOOL>(it->state & MFS_GRAYED);
    it->state =
        (it->state & ~MFS_GRAYED) | ((uEnable & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0);
    return old;
}

// The item's submenu stays live, so the caller can attach it elsewhere and has to destroy it
// otherwise; DeleteMenu destroys it.
BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    HMENU owner = nullptr;
    size_t index = 0;
    if (!qz::Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &owner, &index))
        return qz::Fail<BOOL>(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    // A search by ID may have ended in a submenu, so the erase goes to the owner and not to hMenu.
    QzMenu* m = qz::Find(owner);
    m->items.erase(m->items.begin() + static_cast<ptrdiff_t>(index));
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    qz::MenuTable& t = qz::Menus();
    std::lock_guard lock(t.lock);
    HMENU owner = nullptr;
    size_t index = 0;
    QzMenu::Item* it = qz::Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &owner, &index);
    if (!it) return qz::Fail<BOOL>(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    // Read before the erase invalidates the item. It is set only for a deletion by position,
    // because a search by ID skips submenu titles.
    HMENU sub = it->submenu;
    QzMenu* m = qz::Find(owner);
    m->items.erase(m->items.begin() + static_cast<ptrdiff_t>(index));
    if (sub) qz::DestroyTree(sub, 0);
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
    qz::MenuRecord record;
    qz::MenuScript script;
    std::optional<UINT> queued;
    {
        qz::MenuTable& t = qz::Menus();
        std::lock_guard lock(t.lock);
        // Tested before an answer is taken, so a failed call leaves the queue as it was.
        if (!qz::Find(hMenu)) return qz::Fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
        record.items = qz::Describe(hMenu, 0);
        if (!t.answers.empty()) {
            queued = t.answers.front();
            t.answers.pop_front();
        } else {
            // Copied so that it can run after the lock is released.
            script = t.script;
        }
    }
    record.owner = hWnd;
    record.at = {x, y};
    record.flags = uFlags;
    if (hWnd && IsWindow(hWnd) && !(uFlags & TPM_NONOTIFY)) {
        // The handler may fill or change the menu before it is shown. SendMessageW returns once it
        // is done, so the tree is described again for the log.
        SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
        record.items = qz::DescribeMenu(hMenu);
    }
    // The optional keeps a queued 0 apart from an empty queue; only the latter falls through to
    // the script.
    UINT chosen = queued ? *queued : (script ? script(hMenu, hWnd, POINT{x, y}) : 0);
    {
        qz::MenuTable& t = qz::Menus();
        // The handler or the script may have changed or destroyed the menu meanwhile, so the
        // choice is tested against its present state.
        std::lock_guard lock(t.lock);
        // A person cannot pick what is greyed, a separator or a submenu's title.
        if (chosen && (!qz::Find(hMenu) || !qz::Choosable(hMenu, chosen))) chosen = 0;
        record.chosen = chosen;
        t.log.push_back(record);
    }
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted and not sent, so the command arrives only when the owner's messages are next pumped.
    if (chosen && hWnd && !(uFlags & TPM_NONOTIFY))
        PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return chosen ? TRUE : FALSE;
}

BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPVOID) {
    return TrackPopupMenu(hMenu, uFlags, x, y, 0, hwnd, nullptr);
}
