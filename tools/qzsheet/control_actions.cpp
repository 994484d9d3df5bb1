/*
 * Drives a page's controls through window messages and the qz::ui helpers, choosing the way to do
 * it by the control's window class. An action first asks Unusable whether the control can be
 * worked at all, then acts, and answers with the reason at the first step that fails. Posted
 * messages are pumped between the steps of a spin, a drag or a selection of several rows, so the
 * page has reacted to one step before the next arrives. Items are matched by exact text first and
 * by their place second, and a refusal lists what there was to pick. ControlDetails uses the same
 * tree and row readers, so its listing follows the order in which places count.
 */
#include "tools/qzsheet/control_actions.h"

#include <optional>

#include "platform/base/text.h"
#include "platform/user/commctrl.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qzsheet {
namespace {

// A failed call gives an empty name, which equals none of the class names compared in this file,
// so the callers refuse the control.
std::u16string ClassOf(HWND window) {
    WCHAR name[128] = {};
    const int n = GetClassNameW(window, name, 128);
    return std::u16string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Utf8(std::u16string_view text) {
    return qz::ToUtf8(text);
}

// Why a control takes no action, or empty.
std::string Unusable(HWND control) {
    // A control that is both disabled and hidden is reported as disabled.
    if (!qz::ui::IsEnabled(control)) return "the control is disabled";
    if (!qz::ui::IsVisible(control)) return "the control is hidden";
    return {};
}

// A whole non-negative number, or nothing.
std::optional<int> Number(std::u16string_view text) {
    // Six digits at most keep the value at 999999 or less, so the sum below cannot overflow an
    // int. A sign or a space also yields nothing: "-1" is not a number here.
    if (text.empty() || text.size() > 6) return std::nullopt;
    int n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        // For "42" n goes from 0 to 4, then to 4 * 10 + 2 = 42.
        n = n * 10 + (c - u'0');
    }
    return n;
}

std::string Offered(const std::vector<std::u16string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Utf8(items[i]);
    return "(items: " + out + ")";
}

std::u16string WithoutMarks(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the mark and lets the next character through unread, so "&Heavy" gives "Heavy" and
        // "&&" gives one "&". An "&" at the very end stays as it is.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        if (text[i] == u'\t') break;  // an accelerator's key name
        out += text[i];
    }
    return out;
}

// One tree item as read at the time of the call; depth is 0 for the top level.
struct TreeItem {
    HTREEITEM handle;
    std::u16string text;
    int depth;
};

// Walks siblings in the loop and children by recursion, adding each item before its children. The
// index in `out` is therefore the depth-first place that Pick counts by.
void CollectTree(HWND tree, HTREEITEM first, int depth, std::vector<TreeItem>& out) {
    for (HTREEITEM item = first; item;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        // Cleared for each item, so a query that writes nothing leaves an empty text and not the
        // one before. There is room for 255 characters and the ending null.
        WCHAR text[256] = {};
        TVITEMW query{};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = text;
        query.cchTextMax = 256;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
        out.push_back({item, text, depth});
        CollectTree(tree,
                    reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                             reinterpret_cast<LPARAM>(item))),
                    depth + 1, out);
    }
}

std::vector<TreeItem> TreeOf(HWND tree) {
    std::vector<TreeItem> items;
    // An empty tree has no root item; the null handle ends the walk at once and the list stays
    // empty.
    CollectTree(tree,
                reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0,
                items);
    return items;
}

// The spin button of a box: the one whose buddy it is, else the spin button
// that follows it on the page (its arrows beside it); null when none.
HWND SpinButtonOf(HWND page, HWND box) {
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == u"msctls_updown32" &&
            reinterpret_cast<HWND>(SendMessageW(child, UDM_GETBUDDY, 0, 0)) == box)
            return child;
    // Only the window directly after the box counts. A spin button further on could belong to
    // another box.
    HWND next = GetWindow(box, GW_HWNDNEXT);
    return next && ClassOf(next) == u"msctls_updown32" ? next : nullptr;
}

// The box of a spin button: its buddy, else the window before it.
HWND BoxOf(HWND spin) {
    if (auto buddy = reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0))) return buddy;
    HWND previous = GetWindow(spin, GW_HWNDPREV);
    return previous && ClassOf(previous) == u"Edit" ? previous : nullptr;
}

// The rows of a list view, each its columns joined by " | ".
std::vector<std::u16string> RowTexts(HWND list) {
    std::vector<std::u16string> texts;
    for (const std::vector<std::u16string>& row : qz::ui::ListViewRows(list)) {
        std::u16string text;
        for (size_t i = 0; i < row.size(); ++i) text += (i ? u" | " : u"") + row[i];
        texts.push_back(std::move(text));
    }
    return texts;
}

bool RowSelected(HWND list, int row) {
    return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

// Selects the rows of a list view that `item` names ("+" between rows, each
// its first column's text or its place): the first as a click selects it,
// the others added as a Ctrl+click adds them.
std::string PickRows(HWND list, const std::u16string& item) {
    const std::vector<std::vector<std::u16string>> rows = qz::ui::ListViewRows(list);
    std::vector<int> chosen;
    size_t start = 0;
    // The test is <= so that an empty `item` or a trailing "+" still gives one empty name, which
    // then has to match a row. At least one name is looked up, so `chosen` has an entry when
    // front() is read. For "A+B" the names start at 0 and 2, and start becomes 4, past the size of
    // 3, which ends the loop.
    while (start <= item.size()) {
        size_t end = item.find(u'+', start);
        if (end == std::u16string::npos) end = item.size();
        const std::u16string name = item.substr(start, end - start);
        start = end + 1;
        int index = -1;
        for (size_t i = 0; i < rows.size() && index < 0; ++i)
            if (!rows[i].empty() && rows[i][0] == name) index = static_cast<int>(i);
        const std::optional<int> place = Number(name);
        // The text wins over the place: a row whose first column reads "2" is taken before the row
        // at place 2. Among rows with equal text the first is taken.
        if (index < 0 && place && *place < static_cast<int>(rows.size())) index = *place;
        if (index < 0)
            return "the list has no row \"" + Utf8(name) + "\" " + Offered(RowTexts(list));
        chosen.push_back(index);
    }
    if (!qz::ui::ClickListViewItem(list, chosen.front())) return "the list does not take the click";
    qz::PumpMessages();
    for (size_t i = 1; i < chosen.size(); ++i) {
        LVITEMW state{};
        state.state = LVIS_SELECTED;
        // The mask limits the change to the selected bit; the row's other states and the rows
        // already chosen are left alone.
        state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(chosen[i]),
                     reinterpret_cast<LPARAM>(&state));
        qz::PumpMessages();
    }
    // The list's owner may refuse or widen a selection (covers go in pairs).
    for (int row : chosen)
        if (!RowSelected(list, row))
            return "the list keeps row " + std::to_string(row) + " unselected";
    return {};
}

}  // namespace

std::string TypeInto(HWND page, HWND control, const std::u16string& text) {
    if (std::string why = Unusable(control); !why.empty()) return why;
    const std::u16string cls = ClassOf(control);
    if (cls == u"SysDateTimePick32") {
        const size_t colon = text.find(u':');
        // Without a colon the whole text is read as the hour, but the minute stays empty and the
        // text is refused. Leading zeros are optional: "9:5" is 9 hours and 5 minutes.
        const std::optional<int> hour = Number(std::u16string_view(text).substr(0, colon));
        const std::optional<int> minute = colon == std::u16string::npos
                                              ? std::nullopt
                                              : Number(std::u16string_view(text).substr(colon + 1));
        if (!hour || !minute || *hour > 23 || *minute > 59)
            return "a time picker takes a time as HH:MM";
        // Starts from the picker's present value, so that only the hour and the minute change.
        SYSTEMTIME time = qz::ui::Time(control);
        time.wHour = static_cast<WORD>(*hour);
        time.wMinute = static_cast<WORD>(*minute);
        return qz::ui::SetTime(control, time) ? "" : "the time picker does not take the time";
    }
    if (cls != u"Edit" && cls != u"ComboBox") return "a " + Utf8(cls) + " takes no typing";
    if (!qz::ui::Type(control, text)) return "the control does not take typing";
    qz::ui::Tab(page);
    return {};
}

std::string Spin(HWND page, HWND control, int steps) {
    if (std::string why = Unusable(control); !why.empty()) return why;
    const std::u16string cls = ClassOf(control);
    // One click at a time, with what each click posted handled before the next.
    const int clicks = steps < 0 ? -steps : steps;
    if (cls == u"msctls_trackbar32") {
        for (int i = 0; i < clicks; ++i) {
            if (!qz::ui::PageTrackbar(control, steps < 0)) return "the slider does not move";
            qz::PumpMessages();
        }
        return {};
    }
    // Either the arrows or their box may be named; from here on `spin` is the window that gets the
    // clicks.
    HWND spin = cls == u"msctls_updown32" ? control : SpinButtonOf(page, control);
    if (!spin) return "a " + Utf8(cls) + " has no spin button";
    // The arrows can be disabled or hidden while their box is not, so they are asked separately.
    if (std::string why = Unusable(spin); !why.empty()) return why;
    // The arrows turn the box that has the focus: the user is in the box first.
    HWND box = spin == control ? BoxOf(spin) : control;
    // Arrows with no box beside them are still clicked, only without moving the focus.
    if (box) qz::ui::SetFocusTo(box);
    for (int i = 0; i < clicks; ++i) {
        // Clicks made before a refusal are not taken back.
        if (!qz::ui::Spin(spin, steps < 0 ? -1 : 1)) return "the spin button does not turn";
        qz::PumpMessages();
    }
    return {};
}

std::string Drag(HWND control, int dx, int dy) {
    if (std::string why = Unusable(control); !why.empty()) return why;
    RECT client{};
    GetClientRect(control, &client);
    // Client coordinates start at 0, so right and bottom are the width and height. For a control
    // of 100 by 40 with dx 10 and dy -5 the drag runs from (50, 20) to (60, 15).
    const POINT from{client.right / 2, client.bottom / 2};
    const POINT to{from.x + dx, from.y + dy};
    // Sets the pointer as well as sending the message, so that a handler asking for the cursor
    // position finds the same point. The cursor takes screen coordinates, the message client ones.
    auto send = [&](UINT message, POINT at, WPARAM keys) {
        POINT screen = at;
        ClientToScreen(control, &screen);
        qz::SetCursorPosition(screen);
        SendMessageW(control, message, keys,
                     MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
        qz::PumpMessages();
    };
    send(WM_LBUTTONDOWN, from, MK_LBUTTON);
    send(WM_MOUSEMOVE, to, MK_LBUTTON);
    // The key state is 0 here because the button is already up when this message arrives.
    send(WM_LBUTTONUP, to, 0);
    return {};
}

std::string Pick(HWND control, const std::u16string& item) {
    if (std::string why = Unusable(control); !why.empty()) return why;
    const std::u16string cls = ClassOf(control);
    const std::optional<int> place = Number(item);
    if (cls == u"SysTreeView32") {
        const std::vector<TreeItem> tree = TreeOf(control);
        std::vector<std::u16string> texts;
        // All texts are compared before the number is tried, so an item that is itself called "2"
        // wins over place 2. The texts gathered on the way are for the refusal.
        for (size_t i = 0; i < tree.size(); ++i) {
            if (tree[i].text == item)
                return qz::ui::SelectTreeItem(control, tree[i].handle) ? ""
                                                                       : "the tree keeps its item";
            texts.push_back(tree[i].text);
        }
        // In a tree of Media Profile, its child Feed Speed, and Fuser Heat, "2" picks Fuser Heat,
        // since children take part in the count.
        if (place && *place < static_cast<int>(tree.size()))
            return qz::ui::SelectTreeItem(control, tree[*place].handle) ? ""
                                                                        : "the tree keeps its item";
        return "the tree has no item \"" + Utf8(item) + "\" " + Offered(texts);
    }
    if (cls == u"SysListView32") return PickRows(control, item);
    if (cls != u"ComboBox" && cls != u"ListBox") return "a " + Utf8(cls) + " has no items";
    const std::vector<std::u16string> items = qz::ui::Items(control);
    int index = -1;
    for (size_t i = 0; i < items.size() && index < 0; ++i)
        if (items[i] == item) index = static_cast<int>(i);
    if (index < 0 && place && *place < static_cast<int>(items.size())) index = *place;
    if (index < 0) return "no item \"" + Utf8(item) + "\" " + Offered(items);
    const bool picked = cls == u"ComboBox" ? qz::ui::PickComboItem(control, index)
                                           : qz::ui::PickListItem(control, index);
    return picked ? "" : "the control does not take the pick";
}

// Installs a script that answers in the user's place when the menu opens, then makes the click
// that opens it. The script runs during that click, reads the menu and returns the id of the item
// to choose.
std::string ChooseFromMenu(HWND control, const std::u16string& item,
                           std::vector<std::u16string>* shown) {
    if (std::string why = Unusable(control); !why.empty()) return why;
    bool opened = false;
    bool found = false;
    std::vector<std::u16string> texts;
    qz::SetMenuScript([&](HMENU menu, HWND, POINT) -> UINT {
        opened = true;
        UINT chosen = 0;
        std::vector<std::vector<qz::MenuItemRecord>> levels{qz::DescribeMenu(menu)};
        while (!levels.empty()) {
            // Moved out of the stack before the pop, because the push_back below may reallocate
            // the storage that back() refers to.
            const std::vector<qz::MenuItemRecord> level = std::move(levels.back());
            levels.pop_back();
            for (const qz::MenuItemRecord& entry : level) {
                if (entry.type & MFT_SEPARATOR) continue;
                const std::u16string text = WithoutMarks(entry.text);
                texts.push_back(text);
                // Takes the first enabled entry with this text that opens no submenu. Disabled
                // entries and submenu titles are listed in `texts` but not chosen.
                if (!found && text == item && entry.submenu.empty() &&
                    !(entry.state & MFS_DISABLED)) {
                    found = true;
                    chosen = entry.id;
                }
                // Submenus wait until the present level is read, so the list holds a whole level
                // before anything below it.
                if (!entry.submenu.empty()) levels.push_back(entry.submenu);
            }
        }
        // Still 0 when nothing matched, which stands for no choice.
        return chosen;
    });
    const bool button = ClassOf(control) == u"Button";
    RECT area{};
    GetClientRect(control, &area);
    const bool acted = button ? qz::ui::Click(control)
                              : qz::ui::RightClick(control, {area.right / 2, area.bottom / 2});
    // The script refers to this function's locals, so it has to be removed before any return
    // below.
    qz::SetMenuScript(nullptr);
    // Filled on failure too, so a caller can show what the menu offered; null when the caller does
    // not want it.
    if (shown) *shown = texts;
    // The reasons follow the order of the steps, so the answer names the earliest one that failed.
    if (!acted) return "the control does not take the click";
    if (!opened) return "no menu opened";
    if (!found) return "the menu has no item \"" + Utf8(item) + "\" " + Offered(texts);
    return {};
}

// Each text starts with a space, as it is meant to follow the control's own text on the listing
// line.
std::string ControlDetails(HWND control) {
    const std::u16string cls = ClassOf(control);
    if (cls == u"SysTreeView32") {
        const auto selected =
            reinterpret_cast<HTREEITEM>(SendMessageW(control, TVM_GETNEXTITEM, TVGN_CARET, 0));
        std::string out = " [";
        bool first = true;
        for (const TreeItem& item : TreeOf(control)) {
            out += first ? "" : ", ";
            first = false;
            for (int i = 0; i < item.depth; ++i) out += "> ";
            // The mark comes after the level marks, so a selected child reads "> *Feed Speed".
            // With nothing selected the handle is null and no item is marked.
            if (item.handle == selected) out += "*";
            out += Utf8(item.text);
        }
        return out + "]";
    }
    if (cls == u"SysListView32") {
        const std::vector<std::u16string> rows = RowTexts(control);
        std::string out = " [";
        for (size_t i = 0; i < rows.size(); ++i)
            out += (i ? ", " : "") +
                   std::string(RowSelected(control, static_cast<int>(i)) ? "*" : "") +
                   Utf8(rows[i]);
        return out + "]";
    }
    if (cls == u"msctls_trackbar32")
        return " position " + std::to_string(qz::ui::TrackbarPosition(control)) + " of " +
               std::to_string(SendMessageW(control, TBM_GETRANGEMIN, 0, 0)) + ".." +
               std::to_string(SendMessageW(control, TBM_GETRANGEMAX, 0, 0));
    return {};
}

}  // namespace qzsheet
