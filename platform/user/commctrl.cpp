// The common controls: tree views, up-down controls, trackbars, date-time
// pickers, tool tips, list views and tab controls.
#include "platform/user/commctrl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/modules/resource.h"
#include "platform/user/commctrl_internal.h"
#include "platform/user/paint.h"
#include "platform/user/user_internal.h"

namespace qz::detail {
namespace {

// Shared by the controls for both paint messages. WM_PRINTCLIENT brings its device context in
// wParam and is drawn straight into it. WM_PAINT has to go through BeginPaint and EndPaint, even
// when there is no context to draw on, because that pair marks the window as painted; without it
// the message would keep coming back.
LRESULT PaintOrPrint(HWND h, UINT msg, WPARAM w) {
    if (msg == WM_PRINTCLIENT) {
        PaintWindow(h, reinterpret_cast<HDC>(w));
        return 0;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc) PaintWindow(h, dc);
    EndPaint(h, &ps);
    return 0;
}

// --- Tree view -------------------------------------------------------------------

struct TreeNode {
    std::u16string text;
    LPARAM param = 0;
    // TVIS_ bits. TVIS_EXPANDED decides whether the kids are shown, and TVIS_SELECTED is kept in
    // step with TreeState::selected by TreeSelect.
    UINT state = 0;
    // The children count is the caller's claim; FillItem reports it only while the node has no
    // real kids.
    int image = 0, selectedImage = 0, children = 0;
    // Null for a top-level item, which then stands in TreeState::roots.
    HTREEITEM parent = nullptr;
    // In display order. These are keys into TreeState::nodes, not owners.
    std::vector<HTREEITEM> kids;
};

// The map owns the items, while roots and the kids lists hold their order. An item must be in the
// map and in exactly one sibling list, so insertion and deletion have to update both sides.
struct TreeState : ControlState {
    std::map<HTREEITEM, TreeNode> nodes;
    std::vector<HTREEITEM> roots;
    HTREEITEM selected = nullptr;
    HTREEITEM firstVisible = nullptr;  // the row scrolled to the top
    // Source of new handles. It only grows, so the handle of a deleted item is not given out
    // again.
    uintptr_t next = 1;
    int itemHeight = 16;

    // Check a caller's handle with this before indexing nodes: operator[] on the map would quietly
    // create an empty item for an unknown handle.
    bool Valid(HTREEITEM i) const { return i && nodes.count(i) > 0; }
    // Gives the list itself, to be edited in place. The parent must be null or valid. The
    // reference survives insertions into the map, but not the removal of the parent.
    std::vector<HTREEITEM>& SiblingsOf(HTREEITEM parent) {
        return parent ? nodes[parent].kids : roots;
    }
    // Rows as shown: items whose parents are all expanded, depth first.
    void Visible(const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>& out) const {
        // A collapsed item is listed but hides its whole subtree, including descendants that are
        // expanded themselves. With A collapsed over B, and C after A, the rows are A and C.
        for (HTREEITEM i : level) {
            out.push_back(i);
            const TreeNode& n = nodes.at(i);
            if (n.state & TVIS_EXPANDED) Visible(n.kids, out);
        }
    }
};

// Answers a query about one item: the mask in `out` picks the fields, and the others keep what the
// caller had in them.
void FillItem(const TreeNode& n, HTREEITEM item, TVITEMW& out) {
    out.hItem = item;
    if (out.mask & TVIF_TEXT && out.pszText && out.cchTextMax > 0) {
        // One unit is kept for the terminator: with cchTextMax 4, "layout" comes out as "lay" and
        // a null.
        const size_t count = std::min(n.text.size(), static_cast<size_t>(out.cchTextMax - 1));
        std::copy_n(n.text.begin(), count, out.pszText);
        out.pszText[count] = 0;
    }
    if (out.mask & TVIF_PARAM) out.lParam = n.param;
    // A zero stateMask is taken as a request for the full state.
    if (out.mask & TVIF_STATE) out.state = n.state & (out.stateMask ? out.stateMask : ~0u);
    if (out.mask & TVIF_IMAGE) out.iImage = n.image;
    if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = n.selectedImage;
    // Real kids win over the stored claim, so a node with kids reports 1 whatever the caller set.
    if (out.mask & TVIF_CHILDREN) out.cChildren = n.kids.empty() ? n.children : 1;
}

// The reverse of FillItem: fields whose mask bit is missing keep their old value, which lets
// TVM_SETITEMW change one property alone. The callback marker is no real string and must not be
// read, so it is stored as empty text.
void StoreItem(TreeNode& n, const TVITEMW& in) {
    if (in.mask & TVIF_TEXT)
        n.text = in.pszText && in.pszText != LPSTR_TEXTCALLBACKW ? std::u16string(WView(in.pszText))
                                                                 : std::u16string();
    if (in.mask & TVIF_PARAM) n.param = in.lParam;
    // Replaces just the bits in stateMask: state 0x22 with mask 0x20 and new state 0 becomes 0x02.
    if (in.mask & TVIF_STATE) n.state = (n.state & ~in.stateMask) | (in.state & in.stateMask);
    if (in.mask & TVIF_IMAGE) n.image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) n.selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_CHILDREN) n.children = in.cChildren;
}

// Removes an item after its descendants, so TVN_DELETEITEMW reaches the parent for the deepest
// items first. Each item is still in the map while its own notification is sent. The handle must
// be valid.
void DeleteSubtree(HWND h, TreeState& s, HTREEITEM item) {
    // Walks a copy, because each recursive call erases its item from the original kids list.
    for (HTREEITEM k : std::vector<HTREEITEM>(s.nodes[item].kids)) DeleteSubtree(h, s, k);
    NMTREEVIEWW nm{};
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = item;
    nm.itemOld.lParam = s.nodes[item].param;
    NotifyParent(h, TVN_DELETEITEMW, &nm.hdr);
    // Both shortcuts are cleared, so neither names an item that no longer exists.
    if (s.selected == item) s.selected = nullptr;
    if (s.firstVisible == item) s.firstVisible = nullptr;
    // The parent is read from the node, so the sibling list has to be cleaned before the node
    // itself is erased.
    auto& siblings = s.SiblingsOf(s.nodes[item].parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    s.nodes.erase(item);
}

// Moves the selection: TVN_SELCHANGINGW (non-zero refuses), then TVN_SELCHANGEDW.
bool TreeSelect(HWND h, HTREEITEM item, UINT action) {
    auto s = StateOf<TreeState>(h);
    // A null item is allowed and clears the selection; an unknown handle is refused.
    if (!s || (item && !s->Valid(item))) return false;
    // Selecting the current item again succeeds without notifying the parent.
    if (s->selected == item) return true;
    NMTREEVIEWW nm{};
    nm.action = action;
    nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    // Both snapshots are taken before the change, so itemOld still carries its selected bit, and
    // the same values go out again with TVN_SELCHANGEDW.
    if (s->Valid(s->selected)) FillItem(s->nodes[s->selected], s->selected, nm.itemOld);
    if (item) FillItem(s->nodes[item], item, nm.itemNew);
    if (NotifyParent(h, TVN_SELCHANGINGW, &nm.hdr)) return false;
    // The parent's handler may have destroyed the control or deleted items, so the state is
    // fetched anew and both handles are checked again.
    s = StateOf<TreeState>(h);
    if (!s) return false;
    if (s->Valid(s->selected)) s->nodes[s->selected].state &= ~TVIS_SELECTED;
    // If the handler deleted the new item, the tree ends up with no selection.
    s->selected = s->Valid(item) ? item : nullptr;
    if (s->selected) s->nodes[s->selected].state |= TVIS_SELECTED;
    CountRedraw(h);
    NotifyParent(h, TVN_SELCHANGEDW, &nm.hdr);
    return true;
}

}  // namespace

// Lists the whole tree depth first, collapsed branches included, with two spaces of indent per
// level: "A" with a kid "B" gives "A" and "  B". It uses its own stack instead of recursion.
std::vector<std::u16string> TreeLines(HWND h) {
    std::vector<std::u16string> out;
    auto s = StateOf<TreeState>(h);
    if (!s) return out;
    std::vector<std::pair<HTREEITEM, int>> stack;
    // Pushed from last to first, so that the first item is popped first. The kids below follow the
    // same rule.
    for (auto it = s->roots.rbegin(); it != s->roots.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        const TreeNode& n = s->nodes[item];
        out.push_back(std::u16string(static_cast<size_t>(depth) * 2, u' ') + n.text);
        for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it)
            stack.push_back({*it, depth + 1});
    }
    return out;
}

// Plays a click on an item. A selection that fails, for an unknown handle or by the parent's
// refusal, returns false without sending NM_CLICK.
bool SelectTreeItemByUser(HWND tree, HTREEITEM item) {
    if (!TreeSelect(tree, item, TVC_BYMOUSE)) return false;
    NMHDR hdr{};
    NotifyParent(tree, NM_CLICK, &hdr);
    return true;
}

LRESULT CALLBACK TreeViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<TreeState>(h);
    if (!s) return 0;
    switch (msg) {
        case TVM_INSERTITEMW: {
            auto* in = reinterpret_cast<const TVINSERTSTRUCTW*>(l);
            if (!in) return 0;
            // TVI_ROOT and null both mean the top level, which the nodes store as a null parent.
            HTREEITEM parent = in->hParent == TVI_ROOT ? nullptr : in->hParent;
            if (parent && !s->Valid(parent)) return 0;
            // Handles are made up from the counter: the first is 0x100008, the next 0x100010.
            auto item = reinterpret_cast<HTREEITEM>(0x100000 + 8 * s->next++);
            TreeNode node;
            node.parent = parent;
            StoreItem(node, in->item);
            auto& siblings = s->SiblingsOf(parent);
            // Appending is the fallback, also for an hInsertAfter that is not among these
            // siblings.
            auto at = siblings.end();
            if (in->hInsertAfter == TVI_FIRST) {
                at = siblings.begin();
            } else if (in->hInsertAfter == TVI_SORT) {
                // Goes before the first sibling that compares greater, so equal texts keep their
                // order of insertion. This yields a sorted list only if the siblings were sorted
                // already: "b" added to "a", "c" lands at index 1.
                at = std::find_if(siblings.begin(), siblings.end(), [&](HTREEITEM o) {
                    return CompareNoCase(s->nodes[o].text, node.text) > 0;
                });
            } else if (in->hInsertAfter != TVI_LAST && in->hInsertAfter) {
                auto after = std::find(siblings.begin(), siblings.end(), in->hInsertAfter);
                if (after != siblings.end()) at = after + 1;
            }
            siblings.insert(at, item);
            s->nodes[item] = std::move(node);
            CountRedraw(h);
            return reinterpret_cast<LRESULT>(item);
        }
        case TVM_DELETEITEM: {
            auto item = reinterpret_cast<HTREEITEM>(l);
            // Null or TVI_ROOT empties the tree. The loop runs over a copy, since DeleteSubtree
            // takes each root out of the list.
            if (!item || item == TVI_ROOT) {
                for (HTREEITEM r : std::vector<HTREEITEM>(s->roots)) DeleteSubtree(h, *s, r);
                CountRedraw(h);
                return TRUE;
            }
            if (!s->Valid(item)) return FALSE;
            DeleteSubtree(h, *s, item);
            CountRedraw(h);
            return TRUE;
        }
        case TVM_GETCOUNT:
            return static_cast<LRESULT>(s->nodes.size());
        case TVM_EXPAND: {
            auto item = reinterpret_cast<HTREEITEM>(l);
            if (!s->Valid(item)) return FALSE;
            UINT& st = s->nodes[item].state;
            // The action sits in the low two bits; flags above them are ignored.
            const UINT code = static_cast<UINT>(w) & 3;
            if (code == TVE_EXPAND)
                st |= TVIS_EXPANDED;
            else if (code == TVE_COLLAPSE)
                st &= ~TVIS_EXPANDED;
            else if (code == TVE_TOGGLE)
                st ^= TVIS_EXPANDED;
            CountRedraw(h);
            return TRUE;
        }
        case TVM_GETNEXTITEM: {
            auto item = reinterpret_cast<HTREEITEM>(l);
            switch (static_cast<UINT>(w)) {
                case TVGN_ROOT:
                    return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
                case TVGN_CARET:
                    return reinterpret_cast<LRESULT>(s->selected);
                case TVGN_FIRSTVISIBLE:
                    // Until a row has been scrolled to the top, the first root counts as the first
                    // visible item.
                    if (s->firstVisible) return reinterpret_cast<LRESULT>(s->firstVisible);
                    return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
                case TVGN_CHILD:
                    // The child of nothing, or of TVI_ROOT, is the first top-level item.
                    if (!item || item == TVI_ROOT)
                        return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
                    if (!s->Valid(item) || s->nodes[item].kids.empty()) return 0;
                    return reinterpret_cast<LRESULT>(s->nodes[item].kids.front());
                case TVGN_PARENT:
                    // A top-level item has a null parent, so it answers 0 like an unknown handle.
                    return s->Valid(item) ? reinterpret_cast<LRESULT>(s->nodes[item].parent) : 0;
                case TVGN_NEXT:
                case TVGN_PREVIOUS: {
                    if (!s->Valid(item)) return 0;
                    // Previous and next stay among the items under the same parent; at either end
                    // the answer is 0 rather than a cousin.
                    auto& siblings = s->SiblingsOf(s->nodes[item].parent);
                    auto at = std::find(siblings.begin(), siblings.end(), item);
                    if (w == TVGN_NEXT)
                        return at + 1 < siblings.end() ? reinterpret_cast<LRESULT>(*(at + 1)) : 0;
                    return at != siblings.begin() ? reinterpret_cast<LRESULT>(*(at - 1)) : 0;
                }
                default:
                    return 0;
            }
        }
        case TVM_SELECTITEM:
            if (w == TVGN_FIRSTVISIBLE) {
                auto item = reinterpret_cast<HTREEITEM>(l);
                if (!s->Valid(item)) return FALSE;
                // Only recorded, for TVGN_FIRSTVISIBLE to report; the selection is untouched.
                s->firstVisible = item;
                return TRUE;
            }
            if (w != TVGN_CARET) return FALSE;
            return TreeSelect(h, reinterpret_cast<HTREEITEM>(l), TVC_UNKNOWN) ? TRUE : FALSE;
        case TVM_GETITEMW: {
            auto* item = reinterpret_cast<TVITEMW*>(l);
            if (!item || !s->Valid(item->hItem)) return FALSE;
            FillItem(s->nodes[item->hItem], item->hItem, *item);
            return TRUE;
        }
        case TVM_SETITEMW: {
            auto* item = reinterpret_cast<const TVITEMW*>(l);
            if (!item || !s->Valid(item->hItem)) return FALSE;
            StoreItem(s->nodes[item->hItem], *item);
            CountRedraw(h);
            return TRUE;
        }
        case TVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(l);
            if (!r) return FALSE;
            HTREEITEM item;
            // The caller passes the item's handle in the first bytes of the rectangle that will
            // receive the answer. It has to be copied out before the rectangle is overwritten, and
            // memcpy reads it without treating a RECT as a handle.
            std::memcpy(&item, r, sizeof item);
            std::vector<HTREEITEM> rows;
            s->Visible(s->roots, rows);
            auto at = std::find(rows.begin(), rows.end(), item);
            // An item below a collapsed parent has no row, hence no rectangle.
            if (at == rows.end()) return FALSE;
            RECT client{};
            GetClientRect(h, &client);
            // Rows have one fixed height: row 2 at height 16 spans 32 to 48, over the full client
            // width.
            const int row = static_cast<int>(at - rows.begin());
            *r = {0, row * s->itemHeight, client.right, (row + 1) * s->itemHeight};
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            SetFocus(h);
            std::vector<HTREEITEM> rows;
            s->Visible(s->roots, rows);
            // The inverse of the rectangle above: at height 16, y 40 falls in row 2.
            const int row = GET_Y_LPARAM(l) / s->itemHeight;
            if (row >= 0 && row < static_cast<int>(rows.size()))
                TreeSelect(h, rows[static_cast<size_t>(row)], TVC_BYMOUSE);
            // NM_CLICK goes out even when the click hit no row or the parent refused the
            // selection.
            NMHDR hdr{};
            NotifyParent(h, NM_CLICK, &hdr);
            return 0;
        }
        case WM_GETDLGCODE:
            // Tells a dialog to leave arrow keys and characters to the tree instead of using them
            // for navigation.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintOrPrint(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- Up-down control ---------------------------------------------------------------------

namespace {

// The ends may stand in either order, and the order decides which way the up arrow counts. Code
// that needs real bounds must take the minimum and maximum of the two.
struct UpDownState : ControlState {
    int low = 100, high = 0;  // the default range runs backwards, as on Windows
    int pos = 0;
    // The window whose text shows the position under UDS_SETBUDDYINT; null when there is none.
    HWND buddy = nullptr;
    int base = 10;
};

std::u16string FormatBuddy(int value, bool thousands) {
    // Widened before the sign is changed, because the negative of the smallest int does not fit in
    // an int.
    const std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: for 1234567
        // that is before the 2 and before the 5, giving "1,234,567".
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return ToUtf16(out);
}

// The buddy's number (separators ignored); false when it is not one.
bool ParseBuddy(const std::u16string& text, int* value) {
    // Wider than the result, so one digit too many can be added and then noticed.
    int64_t v = 0;
    bool negative = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A minus sign counts only as the very first character; elsewhere it makes the text no
        // number.
        if (c == u'-' && i == 0) {
            negative = true;
        } else if (c >= u'0' && c <= u'9') {
            v = v * 10 + (c - u'0');
            // Tested after each digit, so the sum can't run away on long input. The bound is on
            // the magnitude, so "-2147483648" is refused as well.
            if (v > INT32_MAX) return false;
            any = true;
        } else if (c != u',' && c != u' ' && c != u'.') {
            return false;
        }
    }
    // Empty text, a lone "-" or separators alone are not numbers; *value is then left untouched.
    if (!any) return false;
    *value = static_cast<int>(negative ? -v : v);
    return true;
}

// Stores a position, forced into the range, and mirrors it in the buddy. Sorting the ends first
// makes a backwards range work: with low 100 and high 0, position 150 becomes 100.
void SetUpDownPos(HWND h, UpDownState& s, int pos) {
    const int lo = std::min(s.low, s.high), hi = std::max(s.low, s.high);
    s.pos = std::clamp(pos, lo, hi);
    if (s.buddy && (StyleOf(h) & UDS_SETBUDDYINT))
        SetWindowTextW(s.buddy, FormatBuddy(s.pos, !(StyleOf(h) & UDS_NOTHOUSANDS)).c_str());
}

}  // namespace

// Plays `steps` arrow clicks, up for positive and down for negative. Each click is a full round of
// its own: read the buddy, ask the parent, move, then report by scroll messages. Zero steps do
// nothing and return true.
bool SpinByUser(HWND h, int steps) {
    for (int n = 0; n < std::abs(steps); ++n) {
        // Looked up on each round, because handlers called in the previous one may have destroyed
        // the control.
        auto s = StateOf<UpDownState>(h);
        if (!s) return false;
        // The buddy's text is the current position when it holds a number.
        if (s->buddy && (StyleOf(h) & UDS_SETBUDDYINT)) {
            int v;
            // Text that does not parse leaves the last position in force.
            if (ParseBuddy(TextOf(s->buddy), &v)) s->pos = v;
        }
        // The up arrow moves toward the high end of the range.
        int delta = steps > 0 ? 1 : -1;
        // With the default range, low 100 and high 0, an up click therefore counts down by one.
        if (s->high < s->low) delta = -delta;
        NMUPDOWN nm{};
        nm.iPos = s->pos;
        nm.iDelta = delta;
        // A non-zero answer cancels this click alone; the remaining ones are still tried.
        if (NotifyParent(h, UDN_DELTAPOS, &nm.hdr)) continue;  // refused
        s = StateOf<UpDownState>(h);
        if (!s) return false;
        const int lo = std::min(s->low, s->high), hi = std::max(s->low, s->high);
        // The delta is read back from the structure, so the parent may have changed it while
        // handling UDN_DELTAPOS. The sum is 64-bit because such a delta could overflow an int.
        int64_t next = static_cast<int64_t>(s->pos) + nm.iDelta;
        if (next < lo || next > hi) {
            // Wrapping lands on the opposite end however far the step overshot: in a range of 0 to
            // 10, position 10 plus 3 gives 0.
            if (StyleOf(h) & UDS_WRAP)
                next = next < lo ? hi : lo;
            else
                next = std::clamp<int64_t>(next, lo, hi);
        }
        SetUpDownPos(h, *s, static_cast<int>(next));
        // The parent hears the move as a thumb position followed by the end of scrolling, along
        // the axis of the control. The position travels in a 16-bit word, so larger values arrive
        // cut.
        const UINT scroll = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        if (HWND parent = ParentOf(h)) {
            SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s->pos)),
                         reinterpret_cast<LPARAM>(h));
            SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s->pos)),
                         reinterpret_cast<LPARAM>(h));
        }
    }
    return true;
}

// Answers 0 when the window has no up-down state, which looks the same as a real position 0.
int UpDownPosition(HWND h) {
    auto s = StateOf<UpDownState>(h);
    return s ? s->pos : 0;
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<UpDownState>(h);
    if (!s) return 0;
    switch (msg) {
        case WM_CREATE:
            if (StyleOf(h) & UDS_AUTOBUDDY) {
                // The window made just before it.
                std::vector<HWND> siblings = ChildrenOf(ParentOf(h));
                auto at = std::find(siblings.begin(), siblings.end(), h);
                // As the first child the control has nothing before it, and the buddy stays as it
                // was.
                if (at != siblings.begin() && at != siblings.end()) s->buddy = *(at - 1);
            }
            return 0;
        case UDM_SETRANGE:
            // The high end is in the low word. The casts to SHORT keep the sign, so 0xFFFB is read
            // as -5. The position is not adjusted here; it is clamped when it is next set.
            s->high = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)));
            s->low = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l)));
            return 0;
        case UDM_GETRANGE:
            // Packed like UDM_SETRANGE, with both ends cut to 16 bits; UDM_GETRANGE32 gives them
            // whole.
            return MAKELONG(static_cast<WORD>(s->high), static_cast<WORD>(s->low));
        case UDM_SETRANGE32:
            s->low = static_cast<int>(w);
            s->high = static_cast<int>(l);
            return 0;
        case UDM_GETRANGE32:
            // Either pointer may be null when the caller wants just one end.
            if (w) *reinterpret_cast<int*>(w) = s->low;
            if (l) *reinterpret_cast<int*>(l) = s->high;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            const int old = s->pos;
            // UDM_SETPOS carries a signed 16-bit position, UDM_SETPOS32 a full int. Both are
            // clamped and answer the position held before.
            SetUpDownPos(h, *s,
                         msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)))
                                           : static_cast<int>(l));
            return old;
        }
        case UDM_GETPOS:
            return MAKELONG(static_cast<WORD>(s->pos), 0);
        case UDM_GETPOS32:
            // The optional flag reports an error; the stored position can always be given, so it
            // is set to FALSE.
            if (l) *reinterpret_cast<BOOL*>(l) = FALSE;
            return s->pos;
        case UDM_SETBUDDY: {
            HWND old = s->buddy;
            s->buddy = reinterpret_cast<HWND>(w);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(s->buddy);
        case UDM_SETBASE: {
            // Only decimal and hexadecimal are accepted. Another base changes nothing and answers
            // 0, while success answers the previous base.
            if (w != 10 && w != 16) return 0;
            const int old = s->base;
            s->base = static_cast<int>(w);
            return old;
        }
        case UDM_GETBASE:
            return s->base;
        case UDM_SETACCEL:
            return TRUE;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintOrPrint(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- Trackbar ---------------------------------------------------------------------------------

namespace {

struct TrackbarState : ControlState {
    int min = 0, max = 100, pos = 0;
    int page = 20, line = 1, ticFreq = 1;
    // Ticks set one by one with TBM_SETTIC; the two at the ends are not in here.
    std::vector<int> tics;
};

// Tells the parent about a movement, as a vertical or horizontal scroll message chosen by the
// control's style. The position is cut to 16 bits, and without a parent nothing is sent.
void TrackbarScroll(HWND h, WORD code, int pos) {
    const UINT msg = (StyleOf(h) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    if (HWND parent = ParentOf(h))
        SendMessageW(parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)),
                     reinterpret_cast<LPARAM>(h));
}

}  // namespace

// Plays one user action: moves the thumb, clamps it and then notifies the parent, so a handler
// that asks for the position sees the new one. `position` matters only for TB_THUMBTRACK; an
// unknown code returns false before anything is changed or sent.
bool TrackbarByUser(HWND h, WORD code, int position) {
    auto s = StateOf<TrackbarState>(h);
    if (!s) return false;
    switch (code) {
        case TB_LINEUP:
            s->pos -= s->line;
            break;
        case TB_LINEDOWN:
            s->pos += s->line;
            break;
        case TB_PAGEUP:
            s->pos -= s->page;
            break;
        case TB_PAGEDOWN:
            s->pos += s->page;
            break;
        case TB_TOP:
            s->pos = s->min;
            break;
        case TB_BOTTOM:
            s->pos = s->max;
            break;
        case TB_THUMBTRACK:
            s->pos = position;
            break;
        default:
            return false;
    }
    // std::clamp needs its bounds in order, which the inner max ensures: with min 50 and max 10
    // the position becomes 50.
    s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
    CountRedraw(h);
    // Copied, because a handler of the first message may destroy the control before the second is
    // sent.
    const int pos = s->pos;
    // A drag reports the position twice, as tracking and as the final place. Other codes carry 0,
    // so the parent has to ask with TBM_GETPOS.
    if (code == TB_THUMBTRACK) {
        TrackbarScroll(h, TB_THUMBTRACK, pos);
        TrackbarScroll(h, TB_THUMBPOSITION, pos);
    } else {
        TrackbarScroll(h, code, 0);
    }
    TrackbarScroll(h, TB_ENDTRACK, 0);
    return true;
}

int TrackbarPos(HWND h) {
    auto s = StateOf<TrackbarState>(h);
    return s ? s->pos : 0;
}

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<TrackbarState>(h);
    if (!s) return 0;
    // Run after each change of the position or the range, so the position stays inside; an
    // inverted range collapses to its minimum.
    auto clampPos = [&] { s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max)); };
    switch (msg) {
        case TBM_GETPOS:
            return s->pos;
        case TBM_SETPOS:
            s->pos = static_cast<int>(l);
            clampPos();
            // wParam is the caller's redraw flag; the position is stored either way.
            if (w) CountRedraw(h);
            return 0;
        case TBM_GETRANGEMIN:
            return s->min;
        case TBM_GETRANGEMAX:
            return s->max;
        case TBM_SETRANGE:
            // Here the low word is the minimum, the other way round from UDM_SETRANGE. Both are
            // signed 16-bit values.
            s->min = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)));
            s->max = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l)));
            clampPos();
            return 0;
        case TBM_SETRANGEMIN:
            s->min = static_cast<int>(l);
            clampPos();
            return 0;
        case TBM_SETRANGEMAX:
            s->max = static_cast<int>(l);
            clampPos();
            return 0;
        case TBM_SETPAGESIZE:
            // Answers the size that was in force before, as TBM_SETLINESIZE does.
            return std::exchange(s->page, static_cast<int>(l));
        case TBM_GETPAGESIZE:
            return s->page;
        case TBM_SETLINESIZE:
            return std::exchange(s->line, static_cast<int>(l));
        case TBM_GETLINESIZE:
            return s->line;
        case TBM_SETTICFREQ:
            // Kept at 1 or more, because TBM_GETNUMTICS divides by it.
            s->ticFreq = std::max(1, static_cast<int>(w));
            return 0;
        case TBM_SETTIC:
            // A tick outside the range is refused; one on either end is accepted.
            if (static_cast<int>(l) < s->min || static_cast<int>(l) > s->max) return FALSE;
            s->tics.push_back(static_cast<int>(l));
            return TRUE;
        case TBM_CLEARTICS:
            s->tics.clear();
            return 0;
        case TBM_GETNUMTICS:
            if (StyleOf(h) & TBS_NOTICKS) return 0;
            // Counts the tick at the minimum too: a range of 0 to 100 at frequency 10 has 11.
            if (StyleOf(h) & TBS_AUTOTICKS) return (s->max - s->min) / std::max(1, s->ticFreq) + 1;
            // The two end ticks are added to those set by hand.
            return static_cast<LRESULT>(s->tics.size()) + 2;
        case WM_KEYDOWN: {
            WORD code;
            switch (w) {
                case VK_PRIOR:
                    code = TB_PAGEUP;
                    break;
                case VK_NEXT:
                    code = TB_PAGEDOWN;
                    break;
                case VK_LEFT:
                case VK_UP:
                    code = TB_LINEUP;
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    code = TB_LINEDOWN;
                    break;
                case VK_HOME:
                    code = TB_TOP;
                    break;
                case VK_END:
                    code = TB_BOTTOM;
                    break;
                default:
                    return DefWindowProcW(h, msg, w, l);
            }
            // Keys take the same path as other user actions, so the clamping and the scroll
            // messages to the parent are the same.
            TrackbarByUser(h, code, 0);
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintOrPrint(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- Date-time picker
// -------------------------------------------------------------------------------

namespace {

struct DateTimeState : ControlState {
    SYSTEMTIME time{};
    // False stands for "no date chosen"; `time` then still holds the last one.
    bool valid = true;
    // The caller's picture; while it is empty, the window style picks one.
    std::u16string format;
};

// The gate for times from callers and users. The weekday field is not looked at.
bool ValidTime(const SYSTEMTIME& t) {
    // The February entry is not read, since month 2 gets its length from the leap-year test.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Besides bounding the year, this must come first so that the month is a valid index into the
    // table.
    if (t.wYear < 1601 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1)
        return false;
    // Every fourth year, except centuries not divisible by 400: 2000 is a leap year, 1900 is not.
    const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    const int maxDay = t.wMonth == 2 ? (leap ? 29 : 28) : days[t.wMonth - 1];
    return t.wDay <= maxDay && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

// Fills up with leading zeros but doesn't cut: 7 at width 2 gives "07", and 2024 at width 2 stays
// "2024".
std::u16string Pad(int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return ToUtf16(s);
}

// The text of a time under a picture such as "HH':'mm" or "M/d/yyyy".
std::u16string FormatTime(const SYSTEMTIME& t, std::u16string_view f) {
    std::u16string out;
    for (size_t i = 0; i < f.size();) {
        const char16_t c = f[i];
        if (c == u'\'') {
            // Quoted text is copied as it stands, so letters in it are not taken for fields. A
            // missing closing quote lets the text run to the end of the picture. At 9:05,
            // "HH':'mm" gives "09", ":" and "05".
            size_t end = f.find(u'\'', i + 1);
            if (end == std::u16string_view::npos) end = f.size();
            out += f.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // The length of a run of one letter selects the form of the field, so the whole run is
        // consumed at once.
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        // Twelve-hour clock: hours 0 and 12 both show as 12, and 13 shows as 1.
        const int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        switch (c) {
            case u'h':
                out += Pad(hour12, n >= 2 ? 2 : 1);
                break;
            case u'H':
                out += Pad(t.wHour, n >= 2 ? 2 : 1);
                break;
            case u'm':
                out += Pad(t.wMinute, n >= 2 ? 2 : 1);
                break;
            case u's':
                out += Pad(t.wSecond, n >= 2 ? 2 : 1);
                break;
            case u't':
                out += n >= 2 ? (t.wHour < 12 ? u"AM" : u"PM") : (t.wHour < 12 ? u"A" : u"P");
                break;
            case u'd':
                out += Pad(t.wDay, n >= 2 ? 2 : 1);
                break;
            case u'M':
                out += Pad(t.wMonth, n >= 2 ? 2 : 1);
                break;
            case u'y':
                // For 2005, three or more letters give "2005", two give "05" and one gives "5".
                out += n >= 3 ? Pad(t.wYear, 4) : Pad(t.wYear % 100, n >= 2 ? 2 : 1);
                break;
            default:
                // Separators and letters without a meaning here are copied, the whole run.
                out.append(n, c);
                break;
        }
        i += n;
    }
    return out;
}

std::u16string DefaultFormat(DWORD style) {
    // DTS_TIMEFORMAT consists of several bits and shares one with DTS_UPDOWN, so all of them must
    // be present; a plain non-zero test would turn date pickers with an up-down into time pickers.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return u"h:mm:ss tt";
    if (style & DTS_LONGDATEFORMAT) return u"d MMMM yyyy";
    return u"M/d/yyyy";
}

}  // namespace

// Plays the user choosing a time. The state is updated before the parent is notified, so a handler
// that queries the picker gets the new value. An invalid time changes nothing, whereas
// DTM_SETSYSTEMTIME changes the time without notifying.
bool SetTimeByUser(HWND h, const SYSTEMTIME& time) {
    auto s = StateOf<DateTimeState>(h);
    if (!s || !ValidTime(time)) return false;
    s->time = time;
    s->valid = true;
    CountRedraw(h);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = GDT_VALID;
    nm.st = time;
    NotifyParent(h, DTN_DATETIMECHANGE, &nm.nmhdr);
    return true;
}

// Gives the stored time even while the picker is set to "none"; without a picker state the result
// is all zeros.
SYSTEMTIME PickerTime(HWND h) {
    auto s = StateOf<DateTimeState>(h);
    return s ? s->time : SYSTEMTIME{};
}

LRESULT CALLBACK DateTimeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<DateTimeState>(h);
    if (!s) return 0;
    switch (msg) {
        case WM_CREATE: {
            GetLocalTime(&s->time);
            s->time.wMilliseconds = 0;
            // The picker's own part: an up-down control (code looking for the
            // picker's children finds it).
            RECT r{};
            GetClientRect(h, &r);
            WindowSpec spin;
            spin.className = u"msctls_updown32";
            // The child is made in either case, but shown only when the style asks for an up-down.
            spin.style = WS_CHILD | ((StyleOf(h) & DTS_UPDOWN) ? WS_VISIBLE : 0);
            spin.parent = h;
            // Takes the right 16 units at full height; in a narrower picker the left edge stops at
            // 0.
            spin.rect = {std::max<LONG>(0, r.right - 16), 0, r.right, r.bottom};
            CreateWindowFromSpec(spin);
            return 0;
        }
        case DTM_GETSYSTEMTIME: {
            auto* out = reinterpret_cast<SYSTEMTIME*>(l);
            if (!out) return GDT_ERROR;
            // With no date chosen, the caller's structure is left unwritten.
            if (!s->valid) return GDT_NONE;
            *out = s->time;
            return GDT_VALID;
        }
        case DTM_SETSYSTEMTIME: {
            if (w == GDT_NONE) {
                // Clearing the date is allowed only for pickers whose style offers it.
                if (!(StyleOf(h) & DTS_SHOWNONE)) return FALSE;
                s->valid = false;
                CountRedraw(h);
                return TRUE;
            }
            auto* in = reinterpret_cast<const SYSTEMTIME*>(l);
            // The time is checked before it is stored, so a refused one leaves the old value and
            // its validity alone.
            if (w != GDT_VALID || !in || !ValidTime(*in)) return FALSE;
            s->time = *in;
            s->valid = true;
            CountRedraw(h);
            return TRUE;
        }
        case DTM_SETFORMATW: {
            auto f = reinterpret_cast<LPCWSTR>(l);
            // The text is copied, so the caller's string may go away. A null or empty picture
            // brings the style's default back.
            s->format = f ? std::u16string(WView(f)) : std::u16string();
            CountRedraw(h);
            return TRUE;
        }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            // The text is worked out from the time on each request, so it can't lag behind a
            // change. A picker set to "none" has empty text.
            const std::u16string text =
                s->valid
                    ? FormatTime(s->time, s->format.empty() ? DefaultFormat(StyleOf(h)) : s->format)
                    : u"";
            if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
            auto out = reinterpret_cast<LPWSTR>(l);
            if (!out || w == 0) return 0;
            // wParam counts the terminator: a size of 5 lets four units of text through, and the
            // answer is the number copied without the null.
            const size_t n = std::min(text.size(), static_cast<size_t>(w - 1));
            std::copy_n(text.begin(), n, out);
            out[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintOrPrint(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- Tool tips
// -----------------------------------------------------------------------------------------

namespace {

// One registered tool, identified by the pair of hwnd and id. Its text has a single source, tried
// in this order: the callback, the string resource, then the stored text.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    // With TTF_IDISHWND this is a window handle stored as a number, otherwise an id of the owner's
    // choosing.
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    // Zero when the text is not a string resource; otherwise the id to load from hinst.
    UINT_PTR resourceId = 0;
    std::u16string text;
    LPARAM lParam = 0;
};

struct ToolTipState : ControlState {
    std::vector<Tool> tools;
    // -1 until a caller sets a width.
    int maxWidth = -1;
    bool active = true;
    // Raised by TTM_UPDATE and by each text change that found its tool.
    int updates = 0;
};

// The shortest structure accepted: it may end just before lParam, so callers built with a smaller
// layout still pass.
constexpr UINT kToolInfoMinSize = offsetof(TTTOOLINFOW, lParam);

// The first match in the order of adding, or the end iterator. The result is valid only until the
// list of tools changes.
std::vector<Tool>::iterator FindTool(ToolTipState& s, HWND hwnd, UINT_PTR id) {
    return std::find_if(s.tools.begin(), s.tools.end(),
                        [&](const Tool& t) { return t.hwnd == hwnd && t.id == id; });
}

// Resets all three text sources first, so nothing of an earlier text survives an update.
void StoreToolText(Tool& t, const TTTOOLINFOW& in) {
    t.callback = in.lpszText == LPSTR_TEXTCALLBACKW;
    t.resourceId = 0;
    t.text.clear();
    // The callback marker is neither a resource id nor a readable string, so it must be sorted out
    // before the pointer is looked at.
    if (t.callback) return;
    if (in.lpszText && IS_INTRESOURCE(in.lpszText))
        t.resourceId = reinterpret_cast<UINT_PTR>(in.lpszText);
    else if (in.lpszText)
        t.text = WView(in.lpszText);
}

std::u16string ResourceText(HINSTANCE module, UINT_PTR id) {
    const WCHAR* p = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself instead of
    // copying. That text need not end in a null, so the returned length must be used.
    const int n = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 && p ? std::u16string(p, static_cast<size_t>(n)) : std::u16string();
}

}  // namespace

// Searches from the windows listed under a null parent down through their children, and finds tips
// by class name without regard to case. The order follows the stack, not the order of creation.
std::vector<HWND> ToolTipWindows() {
    std::vector<HWND> out;
    std::vector<HWND> stack = ChildrenOf(nullptr);
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        if (EqualsNoCase(ClassOf(h), u"tooltips_class32")) out.push_back(h);
        for (HWND c : ChildrenOf(h)) stack.push_back(c);
    }
    return out;
}

// Two ways to ask: by window, which matches tools whose id is that window's handle, or by the pair
// of owner window and id. In the first case `id` is ignored.
bool HasTool(HWND tooltip, HWND toolWindow, UINT_PTR id, bool byWindow) {
    auto s = StateOf<ToolTipState>(tooltip);
    if (!s) return false;
    for (const Tool& t : s->tools) {
        if (byWindow && (t.flags & TTF_IDISHWND) && t.id == reinterpret_cast<UINT_PTR>(toolWindow))
            return true;
        if (!byWindow && t.hwnd == toolWindow && t.id == id) return true;
    }
    return false;
}

// Finds the rectangle tool under a point in the client area. Where rectangles overlap, the tool
// added first wins. The right and bottom edges lie outside, as usual for PtInRect. *id is written
// only when a tool is found.
bool ToolAt(HWND tooltip, HWND window, POINT client, UINT_PTR* id) {
    auto s = StateOf<ToolTipState>(tooltip);
    if (!s) return false;
    for (const Tool& t : s->tools)
        if (!(t.flags & TTF_IDISHWND) && t.hwnd == window && PtInRect(&t.rect, client)) {
            *id = t.id;
            return true;
        }
    return false;
}

// Plays the tip appearing over a tool and returns what it would show: finds the tool, gets its
// text from whichever source it uses, then sends TTN_SHOW to the owner. An unknown tool gives
// empty text and no notification.
std::u16string HoverTool(HWND tooltip, HWND toolWindow, UINT_PTR id, bool byWindow) {
    auto s = StateOf<ToolTipState>(tooltip);
    if (!s) return {};
    auto it = std::find_if(s->tools.begin(), s->tools.end(), [&](const Tool& t) {
        if (byWindow)
            return (t.flags & TTF_IDISHWND) && t.id == reinterpret_cast<UINT_PTR>(toolWindow);
        return t.hwnd == toolWindow && t.id == id;
    });
    if (it == s->tools.end()) return {};
    // A copy, because the owner's handlers below may add or delete tools and so invalidate the
    // iterator.
    Tool tool = *it;
    std::u16string text;
    if (tool.callback) {
        NMTTDISPINFOW nm{};
        // Points at the built-in buffer, which starts zeroed, so an owner that does not answer
        // yields empty text. The owner may fill this buffer or set a pointer or resource id of its
        // own.
        nm.lpszText = nm.szText;
        nm.uFlags = tool.flags;
        nm.lParam = tool.lParam;
        nm.hdr.hwndFrom = tooltip;
        nm.hdr.idFrom = tool.id;
        nm.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&nm));
        // Has to come before the pointer is used as text, because a small value is a string id
        // within the module the owner named.
        if (nm.lpszText && IS_INTRESOURCE(nm.lpszText)) {
            text = ResourceText(nm.hinst, reinterpret_cast<UINT_PTR>(nm.lpszText));
        } else if (nm.lpszText == nm.szText) {
            // The answer's own buffer: never past its 80 units.
            const WCHAR* end = std::find(nm.szText, nm.szText + 80, u'\0');
            text.assign(nm.szText, static_cast<size_t>(end - nm.szText));
        } else if (nm.lpszText) {
            text = WView(nm.lpszText);
        }
        // The owner asks for its answer to be kept: the tool becomes a plain text tool, and later
        // hovers skip the question. The tool is looked up again, since it may be gone by now.
        if (nm.uFlags & TTF_DI_SETITEM) {
            if (auto st = StateOf<ToolTipState>(tooltip)) {
                auto again = FindTool(*st, tool.hwnd, tool.id);
                if (again != st->tools.end()) {
                    again->callback = false;
                    again->text = text;
                }
            }
        }
    } else if (tool.resourceId) {
        text = ResourceText(tool.hinst, tool.resourceId);
    } else {
        text = tool.text;
    }
    // Sent after the text is settled, and also when that text is empty.
    NMHDR show{};
    show.hwndFrom = tooltip;
    show.idFrom = tool.id;
    show.code = TTN_SHOW;
    SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&show));
    return text;
}

LRESULT CALLBACK ToolTipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<ToolTipState>(h);
    if (!s) return 0;
    // Only the tool messages carry a TTTOOLINFOW in lParam.
    const bool toolMessage = msg == TTM_ADDTOOLW || msg == TTM_DELTOOLW ||
                             msg == TTM_UPDATETIPTEXTW || msg == TTM_NEWTOOLRECTW ||
                             msg == TTM_GETTOOLINFOW || msg == TTM_GETTEXTW;
    auto* info = toolMessage ? reinterpret_cast<TTTOOLINFOW*>(l) : nullptr;
    // The size is read only after the null check, and the handlers below test this before using
    // further fields.
    const bool infoOk = info && info->cbSize >= kToolInfoMinSize;
    switch (msg) {
        case TTM_ADDTOOLW: {
            if (!infoOk) return FALSE;
            Tool t;
            t.flags = info->uFlags;
            t.hwnd = info->hwnd;
            t.id = info->uId;
            t.rect = info->rect;
            t.hinst = info->hinst;
            // lParam is optional: it is read only when the stated size covers it, which is the
            // full structure less its last pointer.
            if (info->cbSize >= sizeof(TTTOOLINFOW) - sizeof(void*)) t.lParam = info->lParam;
            StoreToolText(t, *info);
            // Added without a search, so a second tool with the same window and id stays behind
            // the first, which FindTool returns.
            s->tools.push_back(std::move(t));
            return TRUE;
        }
        case TTM_DELTOOLW: {
            if (!infoOk) return 0;
            auto it = FindTool(*s, info->hwnd, info->uId);
            if (it != s->tools.end()) s->tools.erase(it);
            return 0;
        }
        case TTM_UPDATETIPTEXTW: {
            if (!infoOk) return 0;
            auto it = FindTool(*s, info->hwnd, info->uId);
            if (it == s->tools.end()) return 0;
            // The module goes with the text, because a resource id means nothing without it.
            it->hinst = info->hinst;
            StoreToolText(*it, *info);
            ++s->updates;
            return 0;
        }
        case TTM_NEWTOOLRECTW: {
            if (!infoOk) return 0;
            auto it = FindTool(*s, info->hwnd, info->uId);
            if (it != s->tools.end()) it->rect = info->rect;
            return 0;
        }
        case TTM_GETTOOLINFOW: {
            if (!infoOk) return FALSE;
            auto it = FindTool(*s, info->hwnd, info->uId);
            if (it == s->tools.end()) return FALSE;
            info->uFlags = it->flags;
            info->rect = it->rect;
            info->hinst = it->hinst;
            if (it->callback) info->lpszText = LPSTR_TEXTCALLBACKW;
            // Written under the same size rule as in TTM_ADDTOOLW, so a shorter structure is not
            // overrun.
            if (info->cbSize >= sizeof(TTTOOLINFOW) - sizeof(void*)) info->lParam = it->lParam;
            return TRUE;
        }
        case TTM_GETTEXTW: {
            if (!infoOk || !info->lpszText || IS_INTRESOURCE(info->lpszText)) return 0;
            auto it = FindTool(*s, info->hwnd, info->uId);
            std::u16string text = it == s->tools.end() ? u""
                                  : it->resourceId     ? ResourceText(it->hinst, it->resourceId)
                                                       : it->text;
            // wParam gives the buffer size; without it the buffer holds 80 units.
            const size_t room = w ? static_cast<size_t>(w) : 80;
            // One unit is set aside for the null. The room is at least 1 here, so the subtraction
            // can't wrap; a room of 1 yields just the terminator.
            const size_t n = std::min(text.size(), room - 1);
            std::copy_n(text.begin(), n, info->lpszText);
            info->lpszText[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(s->tools.size());
        case TTM_SETMAXTIPWIDTH:
            // Answers the previous width, -1 the first time.
            return std::exchange(s->maxWidth, static_cast<int>(l));
        case TTM_GETMAXTIPWIDTH:
            return s->maxWidth;
        case TTM_UPDATE:
            ++s->updates;
            CountRedraw(h);
            return 0;
        case TTM_ACTIVATE:
            s->active = w != 0;
            return 0;
        case TTM_POP:
        case TTM_SETDELAYTIME:
        case TTM_RELAYEVENT:
            return 0;
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

int ToolTipMaxWidth(HWND tooltip) {
    auto s = StateOf<ToolTipState>(tooltip);
    return s ? s->maxWidth : -1;
}

// --- List view
// -----------------------------------------------------------------------------------------

namespace {

struct ListColumn {
    std::u16string text;
    int width = 0;
    int format = LVCFMT_LEFT;
};

struct ListRow {
    // May be shorter than the number of columns, in which case the missing cells count as empty.
    // CellText lengthens it on demand.
    std::vector<std::u16string> texts;  // one per column, the item's text first
    // LVIS_ bits. Selection and focus live here alone, so they move and vanish with the row.
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;  // in the list's small image list
};

struct ListViewState : ControlState {
    // Kept apart from the rows: a row may hold texts for columns that don't exist yet.
    std::vector<ListColumn> columns;
    std::vector<ListRow> rows;
    DWORD exStyle = 0;
    HWND tooltip = nullptr;
    LPARAM imageLists[3] = {};  // LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE; not owned
    // Run this on indexes from callers before casting them to size_t, where a negative one would
    // become huge.
    bool Valid(int item) const { return item >= 0 && static_cast<size_t>(item) < rows.size(); }
};

// The layout the hit test and the item rectangles share: a header row over
// rows of one height, the columns side by side.
constexpr int kListRowHeight = 16;
constexpr int kListHeaderHeight = 20;
// The room a column keeps around its widest text when it is sized to it.
constexpr int kListTextPadding = 12;

int HeaderHeight(HWND h) {
    return (StyleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : kListHeaderHeight;
}

// The width that counts as "on a row" for both the item rectangle and the hit test; space to the
// right of the last column belongs to no row.
int RowsWidth(const ListViewState& s) {
    int width = 0;
    for (const ListColumn& c : s.columns) width += c.width;
    return width;
}

// Measures on a context borrowed from the window, which must be handed back on the way out.
// Without a context the width is taken as 0.
int TextWidth(HWND h, const std::u16string& text) {
    if (text.empty()) return 0;
    HDC dc = GetDC(h);
    if (!dc) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(h, dc);
    return size.cx;
}

// Grows the row until the column exists, so even a read may lengthen it. The reference is good
// until the row's texts or the rows themselves change.
std::u16string& CellText(ListRow& row, size_t column) {
    if (row.texts.size() <= column) row.texts.resize(column + 1);
    return row.texts[column];
}

// Copies `text` into a caller's buffer of `room` units; the units copied.
LRESULT CopyOut(const std::u16string& text, LPWSTR out, int room) {
    if (!out || room <= 0) return 0;
    // The null takes one unit: "layout" into a room of 4 gives "lay", and the answer is 3.
    const size_t n = std::min(text.size(), static_cast<size_t>(room) - 1);
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Changes the state bits of `mask` of one row and tells the parent when they changed.
void SetRowState(HWND h, ListViewState& s, int item, UINT state, UINT mask) {
    UINT& current = s.rows[static_cast<size_t>(item)].state;
    const UINT old = current;
    // Bits outside the mask stay: old state 1 with mask 3 and new state 2 becomes 2, while with
    // mask 2 it becomes 3.
    const UINT now = (old & ~mask) | (state & mask);
    // Silence on no change also stops a handler that sets the same state again from being called
    // without end.
    if (now == old) return;
    current = now;
    CountRedraw(h);
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.uOldState = old;
    nm.uNewState = now;
    nm.uChanged = LVIF_STATE;
    nm.lParam = s.rows[static_cast<size_t>(item)].param;
    // Must stay the last step: the handler may change or destroy the list, after which `s` and
    // `current` can't be relied on. Callers that go on fetch the state again.
    NotifyParent(h, LVN_ITEMCHANGED, &nm.hdr);
}

// Applies LVM_SETITEMSTATE's item to one row, or to every row for item -1.
LRESULT SetItemState(HWND h, int item, const LVITEMW* in) {
    if (!in) return FALSE;
    auto s = StateOf<ListViewState>(h);
    if (!s) return FALSE;
    if (item == -1) {
        // The size is read on each pass, so rows removed by a handler are not visited.
        for (size_t i = 0; i < s->rows.size(); ++i) {
            SetRowState(h, *s, static_cast<int>(i), in->state, in->stateMask);
            s = StateOf<ListViewState>(h);  // the parent may have changed the list
            if (!s) return FALSE;
        }
        return TRUE;
    }
    if (!s->Valid(item)) return FALSE;
    SetRowState(h, *s, item, in->state, in->stateMask);
    return TRUE;
}

// Answers the index the column really got, or -1 for a missing structure or a negative index.
LRESULT InsertColumn(HWND h, ListViewState& s, int index, const LVCOLUMNW* in) {
    if (!in || index < 0) return -1;
    ListColumn column;
    if ((in->mask & LVCF_TEXT) && in->pszText) column.text = WView(in->pszText);
    if (in->mask & LVCF_WIDTH) column.width = std::max(0, in->cx);
    if (in->mask & LVCF_FMT) column.format = in->fmt;
    // An index past the end appends.
    const size_t at = std::min(static_cast<size_t>(index), s.columns.size());
    s.columns.insert(s.columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(column));
    // Moves existing texts along with their columns: with "a", "b" and a new column at 1, the row
    // becomes "a", "", "b". Rows too short to reach the column need no change.
    for (ListRow& row : s.rows)
        if (row.texts.size() > at)
            row.texts.insert(row.texts.begin() + static_cast<std::ptrdiff_t>(at), u"");
    CountRedraw(h);
    return static_cast<LRESULT>(at);
}

LRESULT SetColumnWidth(HWND h, ListViewState& s, int index, int width) {
    if (index < 0 || static_cast<size_t>(index) >= s.columns.size()) return FALSE;
    ListColumn& column = s.columns[static_cast<size_t>(index)];
    // The two automatic widths are negative codes, so they must be recognised before negative
    // widths are raised to 0.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int widest = width == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(h, column.text) : 0;
        // Measures each cell of the column; the header's text counts only if it was asked for. A
        // widest text of 50 units gives a column of 62.
        for (ListRow& row : s.rows)
            widest = std::max(widest, TextWidth(h, CellText(row, static_cast<size_t>(index))));
        width = widest + kListTextPadding;
    }
    column.width = std::max(0, width);
    CountRedraw(h);
    return TRUE;
}

LRESULT InsertRow(HWND h, ListViewState& s, const LVITEMW* in) {
    // A row is created through its first cell; further cells are filled with LVM_SETITEMW or
    // LVM_SETITEMTEXTW. Failure answers -1, since 0 is a valid index.
    if (!in || in->iItem < 0 || in->iSubItem != 0) return -1;
    ListRow row;
    if ((in->mask & LVIF_TEXT) && in->pszText) CellText(row, 0) = WView(in->pszText);
    if (in->mask & LVIF_STATE) row.state = in->state & in->stateMask;
    if (in->mask & LVIF_PARAM) row.param = in->lParam;
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    // An iItem beyond the end appends, so callers may pass a large number and must use the
    // returned index.
    const size_t at = std::min(static_cast<size_t>(in->iItem), s.rows.size());
    s.rows.insert(s.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    CountRedraw(h);
    return static_cast<LRESULT>(at);
}

// Stores the masked fields of one cell. Parameter, image and state belong to the whole row and are
// taken only with sub-item 0; for other cells they are skipped without an error.
LRESULT SetRow(HWND h, int item, const LVITEMW* in) {
    auto s = StateOf<ListViewState>(h);
    if (!s || !in || !s->Valid(item) || in->iSubItem < 0) return FALSE;
    ListRow& row = s->rows[static_cast<size_t>(item)];
    if (in->mask & LVIF_TEXT)
        CellText(row, static_cast<size_t>(in->iSubItem)) =
            in->pszText ? std::u16string(WView(in->pszText)) : std::u16string();
    if ((in->mask & LVIF_PARAM) && in->iSubItem == 0) row.param = in->lParam;
    if ((in->mask & LVIF_IMAGE) && in->iSubItem == 0) row.image = in->iImage;
    CountRedraw(h);
    // Done last, because it may notify the parent, whose handler can change the rows and leave
    // `row` dangling.
    if ((in->mask & LVIF_STATE) && in->iSubItem == 0)
        SetRowState(h, *s, item, in->state, in->stateMask);
    return TRUE;
}

LRESULT GetRow(ListViewState& s, int item, LVITEMW* out) {
    if (!out || !s.Valid(item) || out->iSubItem < 0) return FALSE;
    ListRow& row = s.rows[static_cast<size_t>(item)];
    if (out->mask & LVIF_TEXT)
        CopyOut(CellText(row, static_cast<size_t>(out->iSubItem)), out->pszText, out->cchTextMax);
    // Unlike in the tree view, a zero stateMask yields no state bits at all.
    if (out->mask & LVIF_STATE) out->state = row.state & out->stateMask;
    if (out->mask & LVIF_PARAM) out->lParam = row.param;
    // The image belongs to the first cell; the others report 0.
    if (out->mask & LVIF_IMAGE) out->iImage = out->iSubItem == 0 ? row.image : 0;
    return TRUE;
}

// Looks forward from the row after `after`, so -1 starts at the top. Given both flags, a row must
// be selected and focused; without flags the next row qualifies. Ends with -1, which lets callers
// loop until it comes back.
LRESULT NextItem(const ListViewState& s, int after, UINT flags) {
    for (size_t i = static_cast<size_t>(std::max(after + 1, 0)); i < s.rows.size(); ++i) {
        const UINT st = s.rows[i].state;
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
        return static_cast<LRESULT>(i);
    }
    return -1;
}

LRESULT HitTest(HWND h, const ListViewState& s, LVHITTESTINFO* info) {
    if (!info) return -1;
    // The miss is written first, so the early returns below leave a complete answer.
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = LVHT_NOWHERE;
    const int top = HeaderHeight(h);
    const POINT p = info->pt;
    if (p.y < top || p.x < 0 || p.x >= RowsWidth(s)) return -1;
    // Below a header of 20, y 40 falls in row (40 - 20) / 16 = 1.
    const int row = (p.y - top) / kListRowHeight;
    if (row >= static_cast<int>(s.rows.size())) return -1;
    int left = 0;
    for (size_t c = 0; c < s.columns.size(); ++c) {
        // Walks the right edges of the columns: with widths 50 and 80, x 60 is past 50 but short
        // of 130, so it is column 1. The width test above guarantees a hit, and a column of width
        // 0 can't be chosen.
        if (p.x < left + s.columns[c].width) {
            info->iSubItem = static_cast<int>(c);
            break;
        }
        left += s.columns[c].width;
    }
    info->iItem = row;
    info->flags = LVHT_ONITEMLABEL;
    return row;
}

}  // namespace

// Plays a click: takes the focus, updates the selection and sends the click last, so a click
// handler sees the new selection. The state is fetched again after steps that may run foreign
// handlers, and false means the list was gone.
bool ClickListView(HWND h, int item, bool doubleClick) {
    auto s = StateOf<ListViewState>(h);
    if (!s) return false;
    SetFocus(h);
    if ((s = StateOf<ListViewState>(h)) == nullptr) return false;
    // A click selects its row alone and gives it the focus; a click on no
    // row (or on an empty list) reports the row it was aimed at.
    if (s->Valid(item)) {
        // The other rows are cleared before the clicked one is set, so the parent hears of the
        // deselections first and doesn't see two rows selected by this click.
        for (size_t i = 0; i < s->rows.size(); ++i) {
            if (static_cast<int>(i) == item) continue;
            SetRowState(h, *s, static_cast<int>(i), 0, LVIS_SELECTED | LVIS_FOCUSED);
            if ((s = StateOf<ListViewState>(h)) == nullptr) return false;
        }
        // The handlers just called may have removed rows, so the index is checked again.
        if (s->Valid(item))
            SetRowState(h, *s, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
        NMLISTVIEW on{};
        on.iItem = item;
        on.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
        on.uChanged = LVIF_STATE;
        NotifyParent(h, LVN_ITEMCHANGED, &on.hdr);
    }
    NMITEMACTIVATE click{};
    click.iItem = item;
    NotifyParent(h, doubleClick ? NM_DBLCLK : NM_CLICK, &click.hdr);
    return true;
}

// Only reports the key to the parent; the selection and the focus do not move.
bool ListViewKeyDown(HWND h, WORD key) {
    if (!StateOf<ListViewState>(h)) return false;
    NMLVKEYDOWN nm{};
    nm.wVKey = key;
    NotifyParent(h, LVN_KEYDOWN, &nm.hdr);
    return true;
}

std::vector<std::vector<std::u16string>> ListViewRows(HWND h) {
    std::vector<std::vector<std::u16string>> out;
    auto s = StateOf<ListViewState>(h);
    if (!s) return out;
    // Works on a copy of each row, so filling it up to the number of columns leaves the list
    // itself unchanged.
    for (ListRow row : s->rows) {
        row.texts.resize(std::max(row.texts.size(), s->columns.size()));
        out.push_back(std::move(row.texts));
    }
    return out;
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<ListViewState>(h);
    if (!s) return 0;
    // Many messages carry a row or column index in wParam. Going through the signed type keeps -1,
    // which stands for all rows or for a start before the first.
    const int item = static_cast<int>(static_cast<INT_PTR>(w));
    switch (msg) {
        case WM_CREATE: {
            // Its own tip window: one window tool for the whole list, whose
            // text the list asks of itself (TTN_GETDISPINFOW).
            WindowSpec spec;
            spec.className = u"tooltips_class32";
            spec.style = WS_POPUP | TTS_ALWAYSTIP;
            spec.owner = h;
            HWND tip = CreateWindowFromSpec(spec);
            // Creating the tip may run other code, so the state is looked up again. Answering -1
            // makes the creation of the list fail.
            if ((s = StateOf<ListViewState>(h)) == nullptr) return -1;
            s->tooltip = tip;
            if (tip) {
                TTTOOLINFOW tool{};
                tool.cbSize = sizeof tool;
                tool.uFlags = TTF_IDISHWND;
                tool.hwnd = h;
                // TTF_IDISHWND makes the id a window handle, here the list's own.
                tool.uId = reinterpret_cast<UINT_PTR>(h);
                tool.lpszText = LPSTR_TEXTCALLBACKW;
                SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            }
            return 0;
        }
        case WM_DESTROY:
            // Cleared before the tip is destroyed, so nothing called meanwhile can get the dying
            // handle from LVM_GETTOOLTIPS.
            if (HWND tip = std::exchange(s->tooltip, nullptr)) DestroyWindow(tip);
            return 0;
        case LVM_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(s->tooltip);
        case LVM_INSERTCOLUMNW:
            return InsertColumn(h, *s, item, reinterpret_cast<const LVCOLUMNW*>(l));
        case LVM_GETCOLUMNW: {
            auto* out = reinterpret_cast<LVCOLUMNW*>(l);
            if (!out || item < 0 || static_cast<size_t>(item) >= s->columns.size()) return FALSE;
            const ListColumn& c = s->columns[static_cast<size_t>(item)];
            if (out->mask & LVCF_TEXT) CopyOut(c.text, out->pszText, out->cchTextMax);
            if (out->mask & LVCF_WIDTH) out->cx = c.width;
            if (out->mask & LVCF_FMT) out->fmt = c.format;
            if (out->mask & LVCF_SUBITEM) out->iSubItem = item;
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            return item >= 0 && static_cast<size_t>(item) < s->columns.size()
                       ? s->columns[static_cast<size_t>(item)].width
                       : 0;
        case LVM_SETCOLUMNWIDTH:
            // The width is a signed 16-bit value; the cast keeps the negative codes for automatic
            // sizing intact.
            return SetColumnWidth(h, *s, item, static_cast<short>(LOWORD(l)));
        case LVM_GETITEMCOUNT:
            return static_cast<LRESULT>(s->rows.size());
        case LVM_GETSELECTEDCOUNT:
            // Counted from the rows' state on each call, so there is no separate total to keep in
            // step.
            return std::count_if(s->rows.begin(), s->rows.end(),
                                 [](const ListRow& r) { return (r.state & LVIS_SELECTED) != 0; });
        case LVM_INSERTITEMW:
            return InsertRow(h, *s, reinterpret_cast<const LVITEMW*>(l));
        case LVM_DELETEITEM:
            if (!s->Valid(item)) return FALSE;
            s->rows.erase(s->rows.begin() + item);
            CountRedraw(h);
            return TRUE;
        case LVM_DELETEALLITEMS:
            s->rows.clear();
            CountRedraw(h);
            return TRUE;
        case LVM_SETITEMW: {
            auto* in = reinterpret_cast<const LVITEMW*>(l);
            return in ? SetRow(h, in->iItem, in) : FALSE;
        }
        case LVM_GETITEMW: {
            auto* out = reinterpret_cast<LVITEMW*>(l);
            return out ? GetRow(*s, out->iItem, out) : FALSE;
        }
        case LVM_SETITEMTEXTW: {
            auto* in = reinterpret_cast<const LVITEMW*>(l);
            if (!in) return FALSE;
            // This message takes its row from wParam and means the text whatever the mask says.
            // The mask is set on a copy, as the caller's structure is const.
            LVITEMW text = *in;
            text.mask = LVIF_TEXT;
            return SetRow(h, item, &text);
        }
        case LVM_GETITEMTEXTW: {
            auto* out = reinterpret_cast<LVITEMW*>(l);
            if (!out || !s->Valid(item) || out->iSubItem < 0) return 0;
            // The answer is the number of units copied, or 0 without a usable buffer.
            return CopyOut(
                CellText(s->rows[static_cast<size_t>(item)], static_cast<size_t>(out->iSubItem)),
                out->pszText, out->cchTextMax);
        }
        case LVM_SETITEMSTATE:
            return SetItemState(h, item, reinterpret_cast<const LVITEMW*>(l));
        case LVM_GETITEMSTATE:
            return s->Valid(item) ? s->rows[static_cast<size_t>(item)].state & static_cast<UINT>(l)
                                  : 0;
        case LVM_GETNEXTITEM:
            return NextItem(*s, item, LOWORD(l));
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(l);
            if (!r || !s->Valid(item)) return FALSE;
            const int top = HeaderHeight(h) + item * kListRowHeight;
            *r = RECT{0, top, RowsWidth(*s), top + kListRowHeight};
            return TRUE;
        }
        case LVM_HITTEST:
            return HitTest(h, *s, reinterpret_cast<LVHITTESTINFO*>(l));
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            // A zero mask means the whole style is replaced; otherwise bits outside the mask keep
            // their value. The old style is answered.
            const DWORD mask = w ? static_cast<DWORD>(w) : ~DWORD{0};
            const DWORD old = s->exStyle;
            s->exStyle = (old & ~mask) | (static_cast<DWORD>(l) & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return s->exStyle;
        case LVM_SETIMAGELIST:
            // The list view keeps the image list, not owned; the one before is answered.
            if (w > LVSIL_STATE) return 0;
            // The check above keeps the index within the three slots.
            return std::exchange(s->imageLists[w], l);
        case LVM_GETIMAGELIST:
            return w <= LVSIL_STATE ? s->imageLists[w] : 0;
        case WM_NOTIFY:
            return 0;  // its tip's questions: no text of its own
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintOrPrint(h, msg, w);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// Keeps no state of its own: painting goes through the shared helper, and the rest, tab messages
// included, is left to the default procedure.
LRESULT CALLBACK TabControlProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT || msg == WM_PRINTCLIENT) return PaintOrPrint(h, msg, w);
    return DefWindowProcW(h, msg, w, l);
}

}  // namespace qz::detail
