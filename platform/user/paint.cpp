/*
 * Paints windows by class and composes a window tree into one bitmap. RenderWindow creates the
 * bitmap, and RenderInto draws a window on a surface of its own, copies that into the picture and
 * then recurses into the visible children, so they land on top of their parent. PaintWindow
 * selects the window's font and picks a painter by class name. Most painters first fill the
 * background and settle the text colour through ControlColors, then read the control's state by
 * messages or helpers and draw over that fill.
 */
#include "platform/user/paint.h"

#include <algorithm>
#include <string>

#include "platform/base/text.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/user/commctrl_internal.h"
#include "platform/user/controls.h"
#include "platform/user/user_internal.h"
#include "platform/user/user_seams.h"

namespace qz {
namespace detail {
namespace {

// Creates and deletes its brush on each call, so callers have nothing to release. The right and
// bottom edges of r are not painted, as with FillRect.
void Fill(HDC dc, RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The border lies just inside r and leaves the interior alone, so a background has to be filled
// before its frame is drawn.
void Frame(HDC dc, RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// Selects the window's font into the DC for the painting's length.
struct FontScope {
    HDC dc;
    // Stays null when the window has no font; the destructor then leaves the DC as it is.
    HGDIOBJ old = nullptr;
    FontScope(HWND h, HDC d) : dc(d) {
        if (auto f = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)))
            old = SelectObject(dc, f);
    }
    // PaintWindow returns from many places, and this puts the former font back on each of them.
    ~FontScope() {
        if (old) SelectObject(dc, old);
    }
};

// The transparent mode lets the filled background show between the strokes. The mode and the
// colour stay set in the DC afterwards.
void Text(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF color) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// The parent's colours for a control: the brush fills, the DC keeps the text colour.
COLORREF ControlColors(HWND h, UINT message, HDC dc, COLORREF fallback) {
    // Sets a default first, so the colour read back at the end is valid even if nobody answering
    // the message sets one.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    HBRUSH brush = AskControlColor(h, message, dc);
    RECT r{};
    GetClientRect(h, &r);
    // The brush belongs to whoever answered, so it is used but not deleted.
    if (brush)
        FillRect(dc, &r, brush);
    else
        Fill(dc, r, fallback);
    // The DC is the return channel for the colour: what the parent set there while answering is
    // picked up here.
    return GetTextColor(dc);
}

void PaintButton(HWND h, HDC dc, RECT r) {
    const DWORD style = StyleOf(h);
    const DWORD type = style & BS_TYPEMASK;
    const bool enabled = IsWindowEnabled(h);
    const std::u16string text = TextOf(h);
    // The parent draws the whole button, so neither colours nor background are prepared here.
    // Without a parent nothing is drawn.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(IdOf(h));
        dis.itemAction = ODA_DRAWENTIRE;
        // The bits add up: an enabled button that is pushed and has the focus gives ODS_SELECTED |
        // ODS_FOCUS.
        dis.itemState = (enabled ? 0 : ODS_DISABLED) |
                        ((SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED) ? ODS_SELECTED : 0) |
                        (GetFocus() == h ? ODS_FOCUS : 0);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = r;
        if (HWND parent = ParentOf(h))
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Every type other than the two push buttons and the group box is drawn as a square mark with
    // text beside it, radio buttons included.
    const bool box = type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX;
    // The condition groups as (box or group box), so those ask with the static message and push
    // buttons with the button one.
    COLORREF color =
        ControlColors(h, box || type == BS_GROUPBOX ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN, dc,
                      GetSysColor(COLOR_BTNFACE));
    // Grey replaces the parent's text colour, while the background it chose stays.
    if (!enabled) color = GetSysColor(COLOR_GRAYTEXT);
    if (type == BS_GROUPBOX) {
        // The top line sits 6 down, so that it runs through the middle of the 13 high caption.
        Frame(dc, {r.left, r.top + 6, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
        if (!text.empty()) {
            // The caption interrupts the frame's top line.
            RECT extent{0, 0, 0, 0};
            // DT_CALCRECT only measures: it writes the size into extent and draws nothing.
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent,
                      DT_SINGLELINE | DT_CALCRECT);
            // The gap leaves 2 on either side of the text. With r.left at 0 and a caption 40 wide
            // it runs from 6 to 50 and the text from 8 to 48. The limit at r.right - 6 keeps the
            // frame's corner.
            Fill(dc,
                 {r.left + 6, r.top, std::min<LONG>(r.left + 10 + extent.right, r.right - 6),
                  r.top + 13},
                 GetSysColor(COLOR_BTNFACE));
        }
        Text(dc, text, {r.left + 8, r.top, r.right - 8, r.top + 13}, DT_SINGLELINE, color);
        return;
    }
    if (!box) {
        Frame(
            dc, r,
            type == BS_DEFPUSHBUTTON ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNSHADOW));
        HANDLE image = reinterpret_cast<HANDLE>(SendMessageW(h, BM_GETIMAGE, IMAGE_ICON, 0));
        // Both the style and an image are needed; a button with BS_ICON but no icon falls back to
        // its text. The icon is centred as 16 by 16: in a button 100 wide it starts at 42.
        if ((style & BS_ICON) && image) {
            DrawIconEx(dc, (r.right - 16) / 2, (r.bottom - 16) / 2, static_cast<HICON>(image), 16,
                       16, 0, nullptr, DI_NORMAL);
            return;
        }
        Text(dc, text, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER, color);
        return;
    }
    const int size = 13;
    // Centres the mark vertically: in a control 20 high it starts at 3 and ends at 16.
    const int top = (r.bottom - size) / 2;
    RECT mark{r.left, top, r.left + size, top + size};
    Fill(dc, mark, GetSysColor(COLOR_WINDOW));
    Frame(dc, mark, GetSysColor(COLOR_WINDOWTEXT));
    const UINT check = static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0));
    // An inset of 3 leaves a 7 by 7 square inside the mark. It takes the text colour, so it turns
    // grey with a disabled control.
    if (check == BST_CHECKED)
        Fill(dc, {mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, color);
    if (check == BST_INDETERMINATE)
        Fill(dc, {mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3},
             GetSysColor(COLOR_GRAYTEXT));
    Text(dc, text, {r.left + size + 4, r.top, r.right, r.bottom}, DT_SINGLELINE | DT_VCENTER,
         color);
}

void PaintEdit(HWND h, HDC dc, RECT r) {
    // A disabled edit asks for its colours like a read-only one, with the static message.
    const bool readOnly = (StyleOf(h) & ES_READONLY) || !IsWindowEnabled(h);
    COLORREF color = ControlColors(h, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc,
                                   GetSysColor(COLOR_WINDOW));
    if (!IsWindowEnabled(h)) color = GetSysColor(COLOR_GRAYTEXT);
    Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
    // A masked edit (a passcode) shows one mask character per character, never its text.
    std::u16string text = TextOf(h);
    // Zero means that no mask is set and the text is shown. Otherwise the text is overwritten at
    // equal length before any drawing, so "abc" with '*' becomes "***".
    if (const auto mask = static_cast<char16_t>(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0)))
        text.assign(text.size(), mask);
    // A multi-line edit shows its lines from the top, broken at its line breaks.
    const UINT format = (StyleOf(h) & ES_MULTILINE) ? DT_NOPREFIX | DT_WORDBREAK
                                                    : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // The inset keeps the text clear of the frame drawn above.
    Text(dc, text, {r.left + 2, r.top + 1, r.right - 2, r.bottom - 1}, format, color);
}

void PaintCombo(HWND h, HDC dc, RECT r) {
    COLORREF color = ControlColors(h, WM_CTLCOLOREDIT, dc, GetSysColor(COLOR_WINDOW));
    if (!IsWindowEnabled(h)) color = GetSysColor(COLOR_GRAYTEXT);
    Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
    const int button = GetSystemMetrics(SM_CXVSCROLL);
    Fill(dc, {r.right - button, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_BTNFACE));
    // Background, frame and button are already painted here, so the owner draws over them.
    if (StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        PaintOwnerDrawComboField(h, dc);
        return;
    }
    const int length = static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
    // One extra character holds the terminator, and a negative length counts as zero, which still
    // leaves a valid buffer of one.
    std::u16string text(static_cast<size_t>(std::max(0, length)) + 1, u'\0');
    const int n = static_cast<int>(
        SendMessageW(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    // Cuts the terminator and any unused rest: for a text of 3 the buffer has 4, WM_GETTEXT
    // returns 3 and 3 remain.
    text.resize(static_cast<size_t>(std::max(0, n)));
    Text(dc, text, {r.left + 3, r.top, r.right - button, r.bottom},
         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, color);
}

void PaintList(HWND h, HDC dc, RECT r) {
    COLORREF color = ControlColors(h, WM_CTLCOLORLISTBOX, dc, GetSysColor(COLOR_WINDOW));
    Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
    if (StyleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        PaintOwnerDrawList(h, dc);
        return;
    }
    const int height = static_cast<int>(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0));
    // LB_ERR is negative when nothing is selected; it then matches no index below and no row is
    // highlighted.
    const int cur = static_cast<int>(SendMessageW(h, LB_GETCURSEL, 0, 0));
    int y = r.top + 1;
    const std::vector<std::u16string> items = ListItems(h);
    // Stops at the first row that would start at or below the bottom, so a row cut off by the edge
    // is still drawn. With height 16 and bottom 40, rows start at 1, 17 and 33.
    for (size_t i = 0; i < items.size() && y < r.bottom; ++i, y += height) {
        RECT row{r.left + 1, y, r.right - 1, y + height};
        if (static_cast<int>(i) == cur) Fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
        Text(dc, items[i], {row.left + 2, row.top, row.right, row.bottom},
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
             static_cast<int>(i) == cur ? GetSysColor(COLOR_HIGHLIGHTTEXT) : color);
    }
}

void PaintStatic(HWND h, HDC dc, RECT r) {
    const DWORD style = StyleOf(h);
    const DWORD type = style & SS_TYPEMASK;
    // As with owner-draw buttons, the parent paints everything, so this returns before any colour
    // is asked for.
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(IdOf(h));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = r;
        if (HWND parent = ParentOf(h))
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    COLORREF color = ControlColors(h, WM_CTLCOLORSTATIC, dc, GetSysColor(COLOR_BTNFACE));
    if (!IsWindowEnabled(h)) color = GetSysColor(COLOR_GRAYTEXT);
    UINT imageType = 0;
    HANDLE image = StaticImage(h, &imageType);
    // Any image that is not a bitmap goes this way whatever the style says. An SS_ICON control
    // without an image keeps just its background.
    if (type == SS_ICON || (image && imageType != IMAGE_BITMAP)) {
        // With zero sizes and no DI_DEFAULTSIZE, the icon is drawn at its own size.
        if (image) DrawIconEx(dc, 0, 0, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    if (type == SS_BITMAP) {
        if (image) {
            // BitBlt needs a DC as its source, so the bitmap is selected into a temporary one. It
            // is deselected again before that DC goes and is not deleted, since it remains the
            // control's image.
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, static_cast<HGDIOBJ>(image));
            BITMAP bm{};
            GetObjectW(static_cast<HGDIOBJ>(image), sizeof bm, &bm);
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        return;
    }
    if (type == SS_ETCHEDHORZ || type == SS_ETCHEDFRAME || type == SS_GRAYFRAME ||
        type == SS_BLACKFRAME) {
        Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    UINT format = DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    if (type == SS_CENTER) format |= DT_CENTER;
    if (type == SS_RIGHT) format |= DT_RIGHT;
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format = DT_SINGLELINE;
    // DT_VCENTER works only together with DT_SINGLELINE, so word breaking has to go.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // SS_WORDELLIPSIS is made of two bits, one of which is SS_ENDELLIPSIS. Comparing the whole
    // value first keeps a word ellipsis from being taken for an end ellipsis.
    if ((style & SS_WORDELLIPSIS) == SS_WORDELLIPSIS)
        format |= DT_WORD_ELLIPSIS;
    else if (style & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
    Text(dc, TextOf(h), r, format, color);
}

void PaintTrackbar(HWND h, HDC dc, RECT r) {
    // There is no text to draw, so the call serves for the background and its colour is dropped.
    ControlColors(h, WM_CTLCOLORSTATIC, dc, GetSysColor(COLOR_BTNFACE));
    const int mid = (r.bottom - r.top) / 2;
    Fill(dc, {r.left + 8, mid - 2, r.right - 8, mid + 2}, GetSysColor(COLOR_BTNSHADOW));
    const int min = static_cast<int>(SendMessageW(h, TBM_GETRANGEMIN, 0, 0));
    const int max = static_cast<int>(SendMessageW(h, TBM_GETRANGEMAX, 0, 0));
    const int pos = TrackbarPos(h);
    // At least 1, so that an empty range does not divide by zero.
    const int span = std::max(1, max - min);
    // The track leaves 8 free at either end. With a width of 116, a range of 0 to 10 and position
    // 5, x is 8 + 5 * 100 / 10 = 58.
    const int x = r.left + 8 + MulDiv(pos - min, std::max<int>(0, r.right - r.left - 16), span);
    Fill(dc, {x - 5, mid - 9, x + 6, mid + 9}, GetSysColor(COLOR_HIGHLIGHT));
}

// A property sheet's tab control: one tab per page with its title along the
// top, the current one raised and joined to the page frame below.
void PaintTabs(HWND h, HDC dc, RECT r) {
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    constexpr int kRow = 20;
    Frame(dc, {r.left, r.top + kRow, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
    HWND sheet = ParentOf(h);
    // The titles and the current page come from the parent sheet, not from the tab control.
    const PropertySheetState state = GetPropertySheetState(sheet);
    int x = r.left + 2;
    for (int i = 0; i < state.pageCount && x < r.right; ++i) {
        const std::u16string title = SheetPageTitle(sheet, i);
        RECT extent{0, 0, 0, 0};
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &extent,
                  DT_SINGLELINE | DT_CALCRECT);
        const bool current = i == state.currentPage;
        // Tabs that are not current start 2 lower and so look set back. The bottom reaches one
        // past kRow to cover the page frame's top line. A title 30 wide gives a tab of 42, 6 on
        // each side.
        RECT tab{x, r.top + (current ? 0 : 2), x + extent.right + 12, r.top + kRow + 1};
        Fill(dc, tab, GetSysColor(COLOR_BTNFACE));
        Frame(dc, tab, GetSysColor(COLOR_BTNSHADOW));
        // Wipes the tab's bottom line between its side borders, and with it the part of the page
        // frame beneath.
        if (current)  // the current tab opens onto its page
            Fill(dc, {tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom},
                 GetSysColor(COLOR_BTNFACE));
        Text(dc, title, {tab.left + 6, tab.top + 2, tab.right - 6, tab.bottom},
             DT_SINGLELINE | DT_VCENTER, GetSysColor(COLOR_BTNTEXT));
        x = tab.right;
    }
}

void PaintGeneric(HWND h, HDC dc, RECT r, UINT ctlColor, int sysColor) {
    ControlColors(h, ctlColor, dc, GetSysColor(sysColor));
    Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
}

}  // namespace

void PaintWindow(HWND h, HDC dc) {
    RECT r{};
    GetClientRect(h, &r);
    const std::u16string cls = ClassOf(h);
    // Selected before any painter runs, so measuring and drawing use the same font; it lasts until
    // this function returns.
    FontScope font(h, dc);
    if (EqualsNoCase(cls, u"Button")) return PaintButton(h, dc, r);
    if (EqualsNoCase(cls, u"Edit")) return PaintEdit(h, dc, r);
    if (EqualsNoCase(cls, u"ComboBox")) return PaintCombo(h, dc, r);
    if (EqualsNoCase(cls, u"ListBox")) return PaintList(h, dc, r);
    if (EqualsNoCase(cls, u"Static")) return PaintStatic(h, dc, r);
    if (EqualsNoCase(cls, u"msctls_trackbar32")) return PaintTrackbar(h, dc, r);
    if (EqualsNoCase(cls, u"SysTabControl32")) return PaintTabs(h, dc, r);
    if (EqualsNoCase(cls, u"SysTreeView32")) {
        COLORREF color = ControlColors(h, WM_CTLCOLOREDIT, dc, GetSysColor(COLOR_WINDOW));
        Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
        int y = 2;
        // Lines are 16 apart, starting at 2, 18 and 34.
        for (const auto& line : TreeLines(h)) {
            Text(dc, line, {r.left + 4, y, r.right, y + 16}, DT_SINGLELINE | DT_NOPREFIX, color);
            y += 16;
        }
        return;
    }
    if (EqualsNoCase(cls, u"SysDateTimePick32")) {
        COLORREF color = ControlColors(h, WM_CTLCOLOREDIT, dc, GetSysColor(COLOR_WINDOW));
        Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
        WCHAR text[64] = {};
        // The buffer holds 63 characters and the terminator; longer text is cut.
        GetWindowTextW(h, text, 64);
        Text(dc, text, {r.left + 3, r.top, r.right, r.bottom},
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, color);
        return;
    }
    if (EqualsNoCase(cls, u"msctls_updown32")) {
        Fill(dc, r, GetSysColor(COLOR_BTNFACE));
        // Two frames stacked at half the height, one per arrow: a height of 21 splits at 10.
        Frame(dc, {r.left, r.top, r.right, r.bottom / 2}, GetSysColor(COLOR_BTNSHADOW));
        Frame(dc, {r.left, r.bottom / 2, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    if (EqualsNoCase(cls, u"SysListView32"))
        return PaintGeneric(h, dc, r, WM_CTLCOLOREDIT, COLOR_WINDOW);
    // Dialogs, sheets and any other window: the parent's (or the system's) background.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageW(h, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    if (brush)
        FillRect(dc, &r, brush);
    else
        Fill(dc, r, GetSysColor(COLOR_BTNFACE));
}

}  // namespace detail

namespace {

// A window whose procedure is no longer its class's.
bool IsSubclassed(HWND h) {
    // Compares the window's procedure with its class's, so a window whose original procedure was
    // put back no longer counts as subclassed.
    return GetWindowLongPtrW(h, GWLP_WNDPROC) !=
           static_cast<LONG_PTR>(GetClassLongPtrW(h, GCLP_WNDPROC));
}

// origin is where the window's upper left corner falls in target. Each level adds the child's
// offset to it.
void RenderInto(HWND h, HDC target, POINT origin) {
    RECT r{};
    GetClientRect(h, &r);
    // Returns before the children are visited, so an empty window takes its whole subtree out of
    // the picture.
    if (r.right <= 0 || r.bottom <= 0) return;
    HDC mem = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a surface
    // compatible with that would have no colours.
    HBITMAP surface = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, surface);
    // What lies below the window shows where it paints nothing.
    BitBlt(mem, 0, 0, r.right, r.bottom, target, origin.x, origin.y, SRCCOPY);
    if (IsSubclassed(h)) {
        // A subclassed window paints itself on WM_PAINT: its window DCs draw
        // on the picture's surface meanwhile.
        SelectObject(mem, old);
        // The surface has just been taken out of mem, since a bitmap can be selected into one DC
        // at a time and the window's own DCs need it now.
        SetWindowSurface(h, surface);
        SendMessageW(h, WM_PAINT, 0, 0);
        // Detached before the surface is deleted below, so the window does not keep a dead bitmap.
        SetWindowSurface(h, nullptr);
        old = SelectObject(mem, surface);
    } else {
        SendMessageW(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), 0);
    }
    BitBlt(target, origin.x, origin.y, r.right, r.bottom, mem, 0, 0, SRCCOPY);
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(surface);
    DeleteDC(mem);
    // Runs after the copy above, so children cover their parent and later children cover earlier
    // ones.
    for (HWND c : detail::ChildrenOf(h)) {
        // Skipping a hidden child skips everything inside it too.
        if (!(detail::StyleOf(c) & WS_VISIBLE)) continue;
        RECT cr{};
        GetWindowRect(c, &cr);
        RECT pr{};
        GetWindowRect(h, &pr);
        // The offset is the difference of the screen corners: a parent at 100, 50 and a child at
        // 110, 70 add 10, 20 to the origin.
        RenderInto(c, target, {origin.x + cr.left - pr.left, origin.y + cr.top - pr.top});
    }
}

}  // namespace

// Returns null for a root that is hidden or has no area. Otherwise the caller owns the bitmap and
// has to delete it.
HBITMAP RenderWindow(HWND root) {
    RECT r{};
    if (!IsWindowVisible(root) || !GetClientRect(root, &r) || r.right <= 0 || r.bottom <= 0)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP out = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, out);
    RenderInto(root, dc, {0, 0});
    // Deselects the picture, so the caller can select it into a DC of its own.
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

}  // namespace qz
