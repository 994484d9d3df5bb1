// The standard controls: state kept per window, notifications to the parent.
#include "platform/user/controls.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl_internal.h"
#include "platform/user/paint.h"
#include "platform/user/user_internal.h"

namespace qz::detail {
namespace {

// A null lParam reads as empty text, so the message handlers below need no null check of their
// own. Anything else has to point at a zero-terminated string.
std::u16string TextParam(LPARAM l) {
    auto p = reinterpret_cast<LPCWSTR>(l);
    return p ? std::u16string(WView(p)) : std::u16string();
}

// `size` counts the terminator, the result does not: "Duplex" with a size of 4 writes "Dup" and a
// zero and returns 3. A null buffer or a size of 0 writes nothing, which also keeps `size - 1`
// from wrapping round.
LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer) {
    auto out = reinterpret_cast<LPWSTR>(buffer);
    if (!out || size == 0) return 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Paints on WM_PAINT (into the window's DC) and on WM_PRINTCLIENT (into the given one).
LRESULT PaintMessage(HWND h, UINT msg, WPARAM w) {
    if (msg == WM_PRINTCLIENT) {
        // The device context belongs to the sender here, so there is no BeginPaint or EndPaint and
        // nothing to release.
        PaintWindow(h, reinterpret_cast<HDC>(w));
        return 0;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc) PaintWindow(h, dc);
    // Called even when BeginPaint gave no context. The pair is what marks the window as painted;
    // without it WM_PAINT would keep coming back.
    EndPaint(h, &ps);
    return 0;
}

// --- Button ---------------------------------------------------------------------

struct ButtonState : ControlState {
    // One of the BST_ values 0, 1 and 2 (unchecked, checked, indeterminate). ButtonClicked counts
    // on these numbers when it steps a three-state box.
    UINT check = BST_UNCHECKED;
    // True from a press to its release. WM_LBUTTONUP and WM_KEYUP make a click only when it is
    // set, so clearing it cancels a press that is under way.
    bool pushed = false;
    bool focused = false;
    // The caller's handle, kept as given; the button hands it back when it is replaced and does
    // not delete it.
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};

DWORD ButtonType(HWND h) {
    return StyleOf(h) & BS_TYPEMASK;
}

// The types that have a check state. For the others BM_GETCHECK answers unchecked and BM_SETCHECK
// does nothing.
bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
           type == BS_3STATE || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// The auto radio buttons of h's group: siblings from the WS_GROUP before it to the next one.
std::vector<HWND> RadioGroup(HWND h) {
    // Works on the order of the siblings. With A, B, C, D where A and D have WS_GROUP, asking for
    // C walks back to A, collects A, B and C, and stops at D. If no earlier sibling has the style,
    // the group starts at the first child.
    std::vector<HWND> siblings = ChildrenOf(ParentOf(h));
    auto at = std::find(siblings.begin(), siblings.end(), h);
    // Not among its parent's children: the button forms a group of its own, so a click still
    // checks it.
    if (at == siblings.end()) return {h};
    auto first = at;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
    std::vector<HWND> group;
    for (auto it = first; it != siblings.end(); ++it) {
        // The first button is exempt from the test, since its own WS_GROUP opens the group and
        // must not end it.
        if (it != first && (StyleOf(*it) & WS_GROUP)) break;
        if (ClassOf(*it) == u"Button" && (StyleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            group.push_back(*it);
    }
    return group;
}

// Carries out a finished click: the auto types change their check state first and the parent is
// told last, so a BN_CLICKED handler that asks for the state gets the new one. The types without
// "auto" only notify and leave the check mark to the parent.
void ButtonClicked(HWND h) {
    const DWORD type = ButtonType(h);
    auto s = StateOf<ButtonState>(h);
    if (!s) return;
    if (type == BS_AUTOCHECKBOX) {
        SendMessageW(h, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        // Steps 0, 1, 2 and back to 0: unchecked, checked, indeterminate, unchecked.
        SendMessageW(h, BM_SETCHECK, (s->check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        // The others are cleared before this one is set, so at no moment do two buttons of the
        // group show as checked.
        for (HWND other : RadioGroup(h))
            if (other != h) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    }
    NotifyParent(h, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // Fetched for every message. When there is no state the message is answered with 0 and does
    // not reach DefWindowProcW.
    auto s = EnsureState<ButtonState>(h);
    if (!s) return 0;
    const DWORD type = ButtonType(h);
    switch (msg) {
        case BM_GETCHECK:
            return IsCheckType(type) ? s->check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (!IsCheckType(type)) return 0;
            // Compared before the new value is stored, so setting the state the button already has
            // counts no redraw.
            if (s->check != (w & 3)) CountRedraw(h);
            s->check = static_cast<UINT>(w & 3);
            // A two-state box keeps only checked or unchecked.
            if (s->check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                s->check = BST_CHECKED;
            return 0;
        case BM_GETSTATE:
            // Packs three things into one value: the check state in the low bits, then the pushed
            // and focus flags. Types without a check state contribute 0 for the first part.
            return (IsCheckType(type) ? s->check : 0) | (s->pushed ? BST_PUSHED : 0) |
                   (s->focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            s->pushed = w != 0;
            CountRedraw(h);
            return 0;
        case BM_SETSTYLE:
            // Only the low word, which holds the button's type and BS_ flags, comes from wParam;
            // the WS_ styles in the high word stay. A style of 0x50010000 with a wParam of 1
            // becomes 0x50010001.
            SetWindowLongPtrW(h, GWL_STYLE,
                              static_cast<LONG_PTR>((StyleOf(h) & ~0xFFFFu) | (w & 0xFFFF)));
            if (LOWORD(static_cast<uintptr_t>(l))) CountRedraw(h);
            return 0;
        case BM_CLICK:
            if (!IsWindowEnabled(h)) return 0;
            // Goes through the same press and release as the mouse, so focus, capture and
            // notifications follow in the usual order. The lParam of 0 is the point (0, 0), which
            // the release takes as inside a client area of at least one pixel.
            SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageW(h, WM_LBUTTONUP, 0, 0);
            return 0;
        case BM_SETIMAGE: {
            HANDLE old = s->image;
            s->image = reinterpret_cast<HANDLE>(l);
            s->imageType = static_cast<UINT>(w);
            CountRedraw(h);
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE:
            // Asking for another kind of image than the one held gives 0, so a caller cannot take
            // an icon handle for a bitmap.
            return s->imageType == w ? reinterpret_cast<LRESULT>(s->image) : 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // These buttons report a double click instead of a second press. The rest fall through
            // and treat it as another press, so two quick clicks on a check box toggle it twice.
            if (msg == WM_LBUTTONDBLCLK && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
                                            type == BS_OWNERDRAW || (StyleOf(h) & BS_NOTIFY))) {
                NotifyParent(h, BN_DOUBLECLICKED);
                return 0;
            }
            if (type != BS_GROUPBOX) SetFocus(h);
            // With the mouse captured, the release arrives here even when the pointer has left the
            // button; without it the button could stay pushed.
            SetCapture(h);
            s->pushed = true;
            CountRedraw(h);
            return 0;
        case WM_LBUTTONUP:
        case WM_KEYUP:
            if (msg == WM_KEYUP && w != VK_SPACE) return 0;
            // A release without a press here is ignored, for example when the mouse went down on
            // another window or the focus left in between.
            if (!s->pushed) return 0;
            s->pushed = false;
            ReleaseCapture();
            CountRedraw(h);
            // A button released outside itself is no click.
            if (msg == WM_LBUTTONUP) {
                // Only the mouse has a position to test; the space bar skips this and clicks
                // directly. The right and bottom edges are outside: in a client area 80 wide, x =
                // 79 clicks and x = 80 does not. The pushed look and the capture are already
                // undone by now, whichever way the test goes.
                RECT r{};
                GetClientRect(h, &r);
                const POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
                if (at.x < 0 || at.y < 0 || at.x >= r.right || at.y >= r.bottom) return 0;
            }
            // Comes after the state is reset and the capture released, because the parent's
            // handler may do anything with the button, such as disable it or open a dialog.
            if (type != BS_GROUPBOX) ButtonClicked(h);
            return 0;
        case WM_KEYDOWN:
            if (w == VK_SPACE) {
                s->pushed = true;
                CountRedraw(h);
                return 0;
            }
            return DefWindowProcW(h, msg, w, l);
        case WM_SETFOCUS:
            s->focused = true;
            if (StyleOf(h) & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            // Losing the focus cancels a press under way, so the key or mouse release that follows
            // finds `pushed` clear and makes no click.
            if (s->pushed) {
                s->pushed = false;
                ReleaseCapture();
            }
            if (StyleOf(h) & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            // The dialog code tells the dialog manager which button is the default one, so that it
            // can move the default border and find the button that Enter presses.
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcW(h, msg, w, l);
            CountRedraw(h);
            return r;
        }
        case WM_ENABLE:
            CountRedraw(h);
            return 0;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintMessage(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- Edit -----------------------------------------------------------------------------

namespace {

struct EditState : ControlState {
    size_t limit = 0;  // 0: not set yet (the default applies)
    // Character offsets into the text, the end exclusive; equal values are a caret. They may lie
    // past the end after the text has changed, so ClampSelection comes before they are used to cut
    // or replace text.
    size_t selStart = 0, selEnd = 0;
    // The whole earlier text, not a difference; it means something only while canUndo is true.
    std::u16string undo;
    bool canUndo = false;
    // Characters typed one after another are one undo step, as on Windows:
    // the undo text stays the one from before the run.
    bool typing = false;
    bool modified = false;
    WCHAR passwordChar = 0;
    // The formatting rectangle the text is laid out in; the client area until set.
    bool formatSet = false;
    RECT format{};
};

// A limit of 0 stands for "never set", so the default follows the window's present style: the
// larger value for multiline edits, the smaller one for single-line ones.
size_t EditLimit(HWND h, const EditState& s) {
    if (s.limit) return s.limit;
    return (StyleOf(h) & ES_MULTILINE) ? 0xFFFFFFFEu : 0x7FFFFFFEu;
}

// Brings both ends inside the text and into order. For a text of 4 characters, a start of 9 and an
// end of 2 become 4 and 2, and are then swapped to 2 and 4.
void ClampSelection(EditState& s, size_t length) {
    s.selStart = std::min(s.selStart, length);
    s.selEnd = std::min(s.selEnd, length);
    if (s.selStart > s.selEnd) std::swap(s.selStart, s.selEnd);
}

// EN_UPDATE goes out before EN_CHANGE, as on Windows. Both are sent at once, so the text and the
// selection have to be final before this is called.
void EditChanged(HWND h) {
    CountRedraw(h);
    NotifyParent(h, EN_UPDATE);
    NotifyParent(h, EN_CHANGE);
}

// Replaces the selection with `insert` as typing or EM_REPLACESEL does;
// false (and EN_MAXTEXT) when the limit leaves no room.
bool ReplaceSelection(HWND h, EditState& s, std::u16string insert, bool keepUndo) {
    std::u16string text = TextOf(h);
    ClampSelection(s, text.size());
    // The length of what stays once the selection is gone. The limit is checked against this, so
    // typing over selected text works even in a full edit.
    const size_t kept = text.size() - (s.selEnd - s.selStart);
    const size_t limit = EditLimit(h, s);
    if (kept + insert.size() > limit) {
        // Guarded against unsigned wrap-round, since text set by WM_SETTEXT is not held to the
        // limit and may already be longer. An empty insert passes in any case, so deleting works
        // in an overfull edit too.
        const size_t room = limit > kept ? limit - kept : 0;
        if (room == 0 && !insert.empty()) {
            NotifyParent(h, EN_MAXTEXT);
            return false;
        }
        // A partial fit is cut and still succeeds: with a limit of 5 and "abcd" in the edit,
        // inserting "xyz" at the end stores "abcdx".
        insert.resize(std::min(insert.size(), room));
    }
    if (keepUndo) {
        // Has to be taken before the replacement below, while `text` is still the old one.
        s.undo = text;
        s.canUndo = true;
    }
    text.replace(s.selStart, s.selEnd - s.selStart, insert);
    // Leaves a caret behind the inserted text, so the next character typed follows it.
    s.selStart = s.selEnd = s.selStart + insert.size();
    StoreText(h, text);
    s.modified = true;
    EditChanged(h);
    return true;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<EditState>(h);
    if (!s) return 0;
    // A run of typing ends with anything that edits, moves the caret or
    // undoes.
    if (msg != WM_CHAR && msg != WM_GETTEXT && msg != WM_GETTEXTLENGTH && msg != EM_GETSEL &&
        msg != EM_CANUNDO && msg != EM_GETMODIFY && msg != EM_GETLIMITTEXT && msg != WM_KEYUP)
        s->typing = false;
    // An edit made with ES_PASSWORD shows its text as asterisks from the start.
    if (msg == WM_CREATE && (StyleOf(h) & ES_PASSWORD)) s->passwordChar = u'*';
    switch (msg) {
        case WM_SETTEXT: {
            // The text is replaced and the undo, modified and selection fields are reset before
            // the parent hears of it, so a handler that queries the edit finds it as a fresh,
            // unmodified text.
            StoreText(h, TextParam(l));
            s->undo.clear();
            s->canUndo = false;
            s->modified = false;
            s->selStart = s->selEnd = 0;
            // A single-line edit reports programmatic changes too.
            if (!(StyleOf(h) & ES_MULTILINE))
                EditChanged(h);
            else
                CountRedraw(h);
            return TRUE;
        }
        case WM_CHAR: {
            const DWORD style = StyleOf(h);
            if (style & ES_READONLY) return 0;
            auto ch = static_cast<char16_t>(w);
            if (ch == VK_BACK) {
                s->typing = false;
                std::u16string text = TextOf(h);
                ClampSelection(*s, text.size());
                // With nothing selected, the selection is widened by one character to the left and
                // then removed like any other. At the start of the text there is nothing to
                // remove, and the parent gets no notification.
                if (s->selStart == s->selEnd) {
                    if (s->selStart == 0) return 0;
                    --s->selStart;
                }
                ReplaceSelection(h, *s, u"", true);
                return 0;
            }
            // Enter adds no text to a single-line edit; control characters other than Enter and
            // Tab are dropped below.
            if (ch == u'\r' && !(style & ES_MULTILINE)) return 0;
            if (ch < 0x20 && ch != u'\r' && ch != u'\t') return 0;
            if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
                MessageBeep(0);
                return 0;
            }
            if (style & ES_UPPERCASE) ch = ToUpper(std::u16string(1, ch))[0];
            if (style & ES_LOWERCASE) ch = ToLower(std::u16string(1, ch))[0];
            // Read before the replacement, which overwrites the undo text. Typing "abc" into an
            // empty edit: "a" stores an empty undo text; "b" stores "a", and the empty text is put
            // back over it; "c" does the same. One undo then removes all three letters.
            const bool continuing = s->typing && s->canUndo;
            std::u16string runStart = s->undo;
            // A line break is stored as a single line feed, the character that EM_GETLINECOUNT
            // counts.
            ReplaceSelection(h, *s, std::u16string(1, ch == u'\r' ? u'\n' : ch), true);
            if (continuing) s->undo = std::move(runStart);
            s->typing = true;
            return 0;
        }
        case WM_KEYDOWN: {
            const size_t length = TextOf(h).size();
            ClampSelection(*s, length);
            switch (w) {
                case VK_DELETE:
                    if (StyleOf(h) & ES_READONLY) return 0;
                    // The mirror of Backspace: a bare caret is widened by one character to the
                    // right, and at the end of the text nothing happens.
                    if (s->selStart == s->selEnd) {
                        if (s->selEnd >= length) return 0;
                        ++s->selEnd;
                    }
                    ReplaceSelection(h, *s, u"", true);
                    return 0;
                case VK_HOME:
                    s->selStart = s->selEnd = 0;
                    return 0;
                case VK_END:
                    s->selStart = s->selEnd = length;
                    return 0;
                case VK_LEFT:
                    s->selEnd = s->selStart = s->selStart > 0 ? s->selStart - 1 : 0;
                    return 0;
                case VK_RIGHT:
                    s->selStart = s->selEnd = std::min(length, s->selEnd + 1);
                    return 0;
                default:
                    return DefWindowProcW(h, msg, w, l);
            }
        }
        case EM_LIMITTEXT:
            // A wParam of 0 asks for the default. It is stored as that number rather than as 0, so
            // from then on it no longer follows a change of style.
            s->limit = w ? static_cast<size_t>(w)
                         : ((StyleOf(h) & ES_MULTILINE) ? 0xFFFFFFFEu : 0x7FFFFFFEu);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(EditLimit(h, *s));
        case EM_SETSEL: {
            const size_t length = TextOf(h).size();
            const auto start = static_cast<intptr_t>(static_cast<int>(w));
            const auto end = static_cast<intptr_t>(static_cast<int>(l));
            // A start of -1 only drops the selection and leaves the caret at its end. Otherwise a
            // negative position means the end of the text, so 0 and -1 select everything.
            if (start == -1) {
                s->selStart = s->selEnd = std::min(s->selEnd, length);
                return 0;
            }
            s->selStart = start < 0 ? length : static_cast<size_t>(start);
            s->selEnd = end < 0 ? length : static_cast<size_t>(end);
            ClampSelection(*s, length);
            return 0;
        }
        case EM_GETSEL: {
            ClampSelection(*s, TextOf(h).size());
            // Either pointer may be null. They receive the full offsets, while the packed result
            // has 16 bits for each end and stops at 65535.
            if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(s->selStart);
            if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(s->selEnd);
            return MAKELRESULT(static_cast<WORD>(std::min<size_t>(s->selStart, 0xFFFF)),
                               static_cast<WORD>(std::min<size_t>(s->selEnd, 0xFFFF)));
        }
        case EM_REPLACESEL:
            // wParam decides whether the edit can be undone. The result of the replacement is not
            // passed on; a full edit is reported through EN_MAXTEXT.
            ReplaceSelection(h, *s, TextParam(l), w != 0);
            return 0;
        case EM_UNDO:
        case WM_UNDO: {
            if (!s->canUndo) return FALSE;
            // One level: undoing again brings the undone text back.
            std::u16string current = TextOf(h);
            // The current and the kept text change places. If "abc" was typed into an empty edit,
            // the first undo leaves it empty and keeps "abc", and the second brings "abc" back;
            // canUndo therefore stays true.
            StoreText(h, s->undo);
            s->undo = std::move(current);
            s->selStart = s->selEnd = TextOf(h).size();
            s->modified = true;
            EditChanged(h);
            return TRUE;
        }
        case EM_CANUNDO:
            return s->canUndo ? TRUE : FALSE;
        case EM_EMPTYUNDOBUFFER:
            s->undo.clear();
            s->canUndo = false;
            return 0;
        case EM_GETMODIFY:
            return s->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            s->modified = w != 0;
            return 0;
        case EM_SETREADONLY: {
            const DWORD style = StyleOf(h);
            SetWindowLongPtrW(
                h, GWL_STYLE,
                static_cast<LONG_PTR>(w ? (style | ES_READONLY) : (style & ~ES_READONLY)));
            CountRedraw(h);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            s->passwordChar = static_cast<WCHAR>(w);
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP: {
            const auto* r = reinterpret_cast<const RECT*>(l);
            // A null rectangle goes back to using the client area. The two messages differ only in
            // that EM_SETRECT also asks for a redraw.
            s->formatSet = r != nullptr;
            if (r) s->format = *r;
            if (msg == EM_SETRECT) CountRedraw(h);
            return 0;
        }
        case EM_GETRECT: {
            auto* r = reinterpret_cast<RECT*>(l);
            if (!r) return 0;
            if (s->formatSet)
                *r = s->format;
            else
                GetClientRect(h, r);
            return 0;
        }
        case EM_GETPASSWORDCHAR:
            return s->passwordChar;
        case EM_GETLINECOUNT: {
            const std::u16string text = TextOf(h);
            // Line feeds plus one, so an empty text has one line and a trailing line feed counts
            // as the start of another. Wrapped lines are not counted.
            return 1 + std::count(text.begin(), text.end(), u'\n');
        }
        case WM_CLEAR:
            if (!(StyleOf(h) & ES_READONLY)) ReplaceSelection(h, *s, u"", true);
            return 0;
        case WM_SETFOCUS:
            NotifyParent(h, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(h, EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(h);
            return 0;
        case WM_GETDLGCODE:
            // Tells the dialog manager to leave characters and arrow keys to the edit, and to
            // select its text when the user tabs into it.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintMessage(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- List items shared by list boxes and combo boxes ----------------------------------

namespace {

// One row. Both kinds of list use the same record, though combo boxes have no use for the selected
// flag.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;  // multiple-selection list boxes
};

struct ItemList {
    std::vector<Item> items;
    // The current item, or -1 for none. The methods that insert and delete keep it on the same
    // item as rows move; whoever clears `items` directly has to reset it as well.
    int cur = -1;
    // Index of the first row shown; the item rectangles and the mouse hit tests are counted from
    // it.
    int top = 0;
    int itemHeight = 16;
    int horizontalExtent = 0;  // LB_SETHORIZONTALEXTENT (list boxes only)

    // Adds an item and returns its index. When sorted, it goes before the first item that compares
    // greater without regard to case, so equal texts keep the order they were added in. With "a"
    // and "c" in the list, "b" gets index 1.
    int Add(std::u16string text, bool sorted) {
        auto at = items.end();
        if (sorted)
            at = std::find_if(items.begin(), items.end(),
                              [&](const Item& i) { return CompareNoCase(i.text, text) > 0; });
        // Worked out before the insertion, because inserting into a vector makes the iterator
        // invalid.
        const int index = static_cast<int>(at - items.begin());
        items.insert(at, Item{std::move(text)});
        // A selected item at or below the new row has moved down by one, and the selection goes
        // with it.
        if (cur >= index) ++cur;
        return index;
    }
    int Insert(int index, std::u16string text) {
        // -1 means append and the item count itself is also allowed; anything beyond returns -1
        // and leaves the list alone. Sorting plays no part here.
        if (index < -1 || index > static_cast<int>(items.size())) return -1;
        if (index == -1) index = static_cast<int>(items.size());
        items.insert(items.begin() + index, Item{std::move(text)});
        if (cur >= index) ++cur;
        return index;
    }
    bool Delete(int index) {
        if (!Valid(index)) return false;
        items.erase(items.begin() + index);
        // Deleting the selected item leaves nothing selected, rather than passing the selection to
        // its neighbour. An item further down moves up by one.
        if (cur == index)
            cur = -1;
        else if (cur > index)
            --cur;
        return true;
    }
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
    // Items whose text starts with `prefix` (or equals it), after `start`, wrapping.
    int Find(int start, std::u16string_view prefix, bool exact) const {
        const int n = static_cast<int>(items.size());
        if (n == 0) return -1;
        // An index outside the list counts as -1, which makes the search begin at item 0.
        if (start < -1 || start >= n) start = -1;
        for (int k = 1; k <= n; ++k) {
            // Starts behind `start`, wraps round and tries `start` itself last. With three items
            // and a start of 1 the order is 2, 0, 1. A caller can therefore step through several
            // matches by passing the last one found.
            const int i = (start + k) % n;
            const std::u16string& t = items[static_cast<size_t>(i)].text;
            if (exact ? EqualsNoCase(t, prefix)
                      : (t.size() >= prefix.size() &&
                         EqualsNoCase(t.substr(0, prefix.size()), prefix)))
                return i;
        }
        return -1;
    }
};

// Asks the parent to draw an item of an owner-drawn list or combo box.
// The item is drawn on `dc` when one is given, else on a DC of `surface`.
void DrawItem(HWND control, HWND surface, UINT ctlType, int item, UINT action, UINT state, RECT rc,
              ULONG_PTR data, HDC dc = nullptr) {
    HWND parent = ParentOf(control);
    if (!parent) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ctlType;
    dis.CtlID = static_cast<UINT>(IdOf(control));
    dis.itemID = static_cast<UINT>(item);
    dis.itemAction = action;
    // The caller need not care about the enabled state; a disabled control adds its flag to every
    // item drawn.
    dis.itemState = state | (IsWindowEnabled(control) ? 0 : ODS_DISABLED);
    dis.hwndItem = control;
    // A context passed in stays the caller's. Only one fetched here is released below, after
    // SendMessageW has returned and the parent has finished drawing.
    dis.hDC = dc ? dc : GetDC(surface);
    dis.rcItem = rc;
    dis.itemData = data;
    SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    if (!dc) ReleaseDC(surface, dis.hDC);
}

// Asks the parent for the height of an item. `height` goes in as the suggestion and is replaced
// only by an answer from 1 to 255, so a parent that does not handle the message leaves the default
// in place.
void MeasureItem(HWND control, UINT ctlType, int item, int* height) {
    HWND parent = ParentOf(control);
    if (!parent) return;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ctlType;
    mis.CtlID = static_cast<UINT>(IdOf(control));
    mis.itemID = static_cast<UINT>(item);
    RECT r{};
    GetClientRect(control, &r);
    mis.itemWidth = static_cast<UINT>(r.right);
    mis.itemHeight = static_cast<UINT>(*height);
    SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0 && mis.itemHeight <= 255) *height = static_cast<int>(mis.itemHeight);
}

}  // namespace

// --- Combo box ---------------------------------------------------------------------------

namespace {

struct ComboState : ControlState {
    ItemList list;
    // Separate from the row height in the list: CB_SETITEMHEIGHT with -1 changes this one, other
    // indexes the rows.
    int fieldHeight = 18;  // the selection field (CB_SETITEMHEIGHT -1)
    bool dropped = false;
    int droppedWidth = 0;
    // The most rows the open list shows. It has to stay at least 1, because it is the upper bound
    // of a clamp whose lower bound is 1; CB_SETMINVISIBLE refuses anything smaller.
    int minVisible = 30;
    bool extendedUi = false;
    // Null for a drop-down list, which has no edit field. Many messages use this to tell the two
    // forms apart.
    HWND edit = nullptr;
    HWND listWindow = nullptr;
    // True while the combo box itself writes into its edit. A single-line edit also reports such
    // changes, and without this flag the parent would take them for typing.
    bool settingText = false;
};

DWORD ComboKind(HWND h) {
    // The low two style bits hold the kind: simple, drop-down or drop-down list.
    return StyleOf(h) & 3;
}

bool OwnerDrawCombo(HWND h) {
    return (StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

// The place of an item within the drop-down list, counted from the first visible row. With top 2
// and rows 16 high, item 4 spans 32 to 48. The width is that of the combo box or the dropped
// width, whichever is larger.
RECT ComboItemRect(HWND h, const ComboState& s, int index) {
    RECT r{};
    GetClientRect(h, &r);
    const int width = std::max<int>(r.right, s.droppedWidth);
    const int row = index - s.list.top;
    return {0, row * s.list.itemHeight, width, (row + 1) * s.list.itemHeight};
}

// Copies the selected item's text into the edit and selects all of it; without a selection the
// edit is emptied. A drop-down list has no edit and needs nothing.
void SyncComboEdit(HWND, ComboState& s) {
    if (!s.edit) return;
    s.settingText = true;
    const std::u16string text =
        s.list.Valid(s.list.cur) ? s.list.items[static_cast<size_t>(s.list.cur)].text : u"";
    SetWindowTextW(s.edit, text.c_str());
    SendMessageW(s.edit, EM_SETSEL, 0, -1);
    s.settingText = false;
}

// Changes the selection as a user does while the list is open (owner-drawn
// boxes redraw the old and the new item).
void ComboSelect(HWND h, ComboState& s, int index) {
    const int old = s.list.cur;
    if (old == index) return;
    // Stored before the items are redrawn, so a parent that asks for the selection while drawing
    // gets the new one. Telling the parent about the change is left to the caller.
    s.list.cur = index;
    if (OwnerDrawCombo(h) && s.dropped) {
        if (s.list.Valid(old))
            DrawItem(h, s.listWindow, ODT_COMBOBOX, old, ODA_SELECT, 0, ComboItemRect(h, s, old),
                     s.list.items[static_cast<size_t>(old)].data);
        if (s.list.Valid(index))
            DrawItem(h, s.listWindow, ODT_COMBOBOX, index, ODA_SELECT, ODS_SELECTED,
                     ComboItemRect(h, s, index), s.list.items[static_cast<size_t>(index)].data);
    }
    SyncComboEdit(h, s);
    CountRedraw(h);
}

void ShowDropDown(HWND h, ComboState& s, bool show) {
    // Opening an open list or closing a closed one does nothing, so the parent does not get a
    // second notification.
    if (show == s.dropped) return;
    if (show) {
        // Sent before the items are counted, so a parent that fills the list only when it is
        // opened gets a list of the right height.
        NotifyParent(h, CBN_DROPDOWN);
        s.dropped = true;
        if (s.listWindow) {
            RECT r{};
            GetWindowRect(h, &r);
            // At least one row, even when empty, and at most minVisible: 50 items with a limit of
            // 30 and rows of 16 give a list 480 high.
            const int rows =
                std::clamp<int>(static_cast<int>(s.list.items.size()), 1, s.minVisible);
            // Placed in screen coordinates directly below the combo box. SWP_NOACTIVATE matters:
            // activating the popup would take the focus from the combo box, and its focus handling
            // closes an open list.
            SetWindowPos(s.listWindow, nullptr, r.left, r.bottom,
                         std::max<int>(r.right - r.left, s.droppedWidth), rows * s.list.itemHeight,
                         SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        }
        if (OwnerDrawCombo(h))
            for (int i = 0; i < static_cast<int>(s.list.items.size()); ++i)
                DrawItem(h, s.listWindow, ODT_COMBOBOX, i, ODA_DRAWENTIRE,
                         i == s.list.cur ? ODS_SELECTED : 0, ComboItemRect(h, s, i),
                         s.list.items[static_cast<size_t>(i)].data);
    } else {
        // Cleared before the parent is told, so a CBN_CLOSEUP handler sees a closed list and a
        // further request to close it ends at the check above.
        s.dropped = false;
        if (s.listWindow) ShowWindow(s.listWindow, SW_HIDE);
        NotifyParent(h, CBN_CLOSEUP);
        CountRedraw(h);
    }
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<ComboState>(h);
    if (!s) return 0;
    const bool sorted = (StyleOf(h) & CBS_SORT) != 0;
    switch (msg) {
        case WM_CREATE: {
            RECT r{};
            GetClientRect(h, &r);
            const DWORD kind = ComboKind(h);
            // Only these two kinds let the user type, so only they get an edit child.
            if (kind == CBS_DROPDOWN || kind == CBS_SIMPLE) {
                WindowSpec edit;
                edit.className = u"Edit";
                edit.style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
                edit.id = 1001;
                edit.parent = h;
                edit.rect = {3, 3, std::max<LONG>(3, r.right - 20),
                             std::max<LONG>(3, s->fieldHeight - 3)};
                s->edit = CreateWindowFromSpec(edit);
            }
            WindowSpec list;
            list.className = u"ComboLBox";
            list.style = WS_POPUP | WS_BORDER;
            list.owner = h;
            // Hands the combo box to the list's own WM_CREATE, which stores it as a window
            // property for later clicks.
            list.createParam = h;
            s->listWindow = CreateWindowFromSpec(list);
            if (OwnerDrawCombo(h)) {
                // Two questions to the parent: item -1 asks for the height of the selection field,
                // item 0 for the height of the list rows. They come before the resizing below,
                // which uses the field height.
                MeasureItem(h, ODT_COMBOBOX, -1, &s->fieldHeight);
                MeasureItem(h, ODT_COMBOBOX, 0, &s->list.itemHeight);
            }
            // A drop-down combo box is as high as its selection field; the
            // height it was made with is its list's, which drops below it.
            if (kind != CBS_SIMPLE && r.bottom > s->fieldHeight)
                SetWindowPos(h, nullptr, 0, 0, r.right, s->fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY:
            // The popup is no child of the combo box, so it has to be destroyed by hand. The edit
            // is a child and goes with its parent.
            if (s->listWindow) DestroyWindow(s->listWindow);
            return 0;
        case CB_ADDSTRING: {
            int i = s->list.Add(TextParam(l), sorted);
            if (!OwnerDrawCombo(h) || (StyleOf(h) & CBS_HASSTRINGS)) return i;
            // Owner-drawn boxes without CBS_HASSTRINGS keep lParam as item data.
            s->list.items[static_cast<size_t>(i)].text.clear();
            s->list.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(l);
            return i;
        }
        case CB_INSERTSTRING: {
            int i = s->list.Insert(static_cast<int>(w), TextParam(l));
            return i < 0 ? CB_ERR : i;
        }
        case CB_DELETESTRING:
            if (!s->list.Delete(static_cast<int>(w))) return CB_ERR;
            return static_cast<LRESULT>(s->list.items.size());
        case CB_RESETCONTENT:
            s->list.items.clear();
            s->list.cur = -1;
            s->list.top = 0;
            SyncComboEdit(h, *s);
            CountRedraw(h);
            return CB_OKAY;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(s->list.items.size());
        case CB_GETCURSEL:
            return s->list.cur;
        case CB_SETCURSEL: {
            const int i = static_cast<int>(w);
            // An index outside the list, such as -1, clears the selection and also gives CB_ERR as
            // the result. The parent gets no CBN_SELCHANGE, since the change comes from the
            // program and not from the user.
            s->list.cur = s->list.Valid(i) ? i : -1;
            SyncComboEdit(h, *s);
            CountRedraw(h);
            return s->list.Valid(i) ? i : CB_ERR;
        }
        case CB_GETLBTEXT: {
            const int i = static_cast<int>(w);
            if (!s->list.Valid(i)) return CB_ERR;
            auto out = reinterpret_cast<LPWSTR>(l);
            const std::u16string& t = s->list.items[static_cast<size_t>(i)].text;
            // The message carries no buffer size, so the caller has to make room for
            // CB_GETLBTEXTLEN characters and a terminator. A null buffer only gets the length
            // back.
            if (out) {
                std::copy(t.begin(), t.end(), out);
                out[t.size()] = 0;
            }
            return static_cast<LRESULT>(t.size());
        }
        case CB_GETLBTEXTLEN: {
            const int i = static_cast<int>(w);
            if (!s->list.Valid(i)) return CB_ERR;
            return static_cast<LRESULT>(s->list.items[static_cast<size_t>(i)].text.size());
        }
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT: {
            int i = s->list.Find(static_cast<int>(w), TextParam(l), msg == CB_FINDSTRINGEXACT);
            return i < 0 ? CB_ERR : i;
        }
        case CB_SELECTSTRING: {
            int i = s->list.Find(static_cast<int>(w), TextParam(l), false);
            if (i < 0) return CB_ERR;
            s->list.cur = i;
            SyncComboEdit(h, *s);
            CountRedraw(h);
            return i;
        }
        case CB_GETITEMDATA: {
            const int i = static_cast<int>(w);
            return s->list.Valid(i)
                       ? static_cast<LRESULT>(s->list.items[static_cast<size_t>(i)].data)
                       : CB_ERR;
        }
        case CB_SETITEMDATA: {
            const int i = static_cast<int>(w);
            if (!s->list.Valid(i)) return CB_ERR;
            s->list.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(l);
            return TRUE;
        }
        case CB_SETITEMHEIGHT: {
            const int i = static_cast<int>(w);
            const int height = static_cast<int>(l);
            if (height <= 0 || height > 255) return CB_ERR;
            // -1 sets the selection field. Any index from 0 up sets the one height that all rows
            // share, whether or not such an item exists.
            if (i == -1)
                s->fieldHeight = height;
            else if (i >= 0)
                s->list.itemHeight = height;
            else
                return CB_ERR;
            CountRedraw(h);
            return 0;
        }
        case CB_GETITEMHEIGHT:
            return static_cast<int>(w) == -1 ? s->fieldHeight : s->list.itemHeight;
        case CB_SETDROPPEDWIDTH: {
            RECT r{};
            GetClientRect(h, &r);
            // The list cannot be made narrower than the combo box; the width actually in force is
            // returned.
            s->droppedWidth = std::max<int>(static_cast<int>(w), r.right);
            return s->droppedWidth;
        }
        case CB_GETDROPPEDWIDTH: {
            RECT r{};
            GetClientRect(h, &r);
            return std::max<int>(s->droppedWidth, r.right);
        }
        case CB_SETMINVISIBLE:
            if (static_cast<int>(w) <= 0) return FALSE;
            s->minVisible = static_cast<int>(w);
            return TRUE;
        case CB_GETMINVISIBLE:
            return s->minVisible;
        case CB_LIMITTEXT:
            if (!s->edit) return CB_ERR;
            SendMessageW(s->edit, EM_LIMITTEXT, w, 0);
            return TRUE;
        case CB_SETEDITSEL:
            if (!s->edit) return CB_ERR;
            // Going through SHORT keeps the sign: 0xFFFF in either half becomes -1, which
            // EM_SETSEL reads as "drop the selection" for the start and "end of the text" for the
            // end.
            SendMessageW(s->edit, EM_SETSEL,
                         static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)))),
                         static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l))));
            return TRUE;
        case CB_GETEDITSEL:
            if (!s->edit) return CB_ERR;
            return SendMessageW(s->edit, EM_GETSEL, w, l);
        case CB_SHOWDROPDOWN:
            ShowDropDown(h, *s, w != 0);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return s->dropped ? TRUE : FALSE;
        case CB_SETEXTENDEDUI:
            s->extendedUi = w != 0;
            return CB_OKAY;
        case CB_GETEXTENDEDUI:
            return s->extendedUi ? TRUE : FALSE;
        case CB_GETTOPINDEX:
            return s->list.top;
        case CB_SETTOPINDEX:
            if (!s->list.Valid(static_cast<int>(w))) return CB_ERR;
            s->list.top = static_cast<int>(w);
            return 0;
        case CB_GETDROPPEDCONTROLRECT: {
            auto* r = reinterpret_cast<RECT*>(l);
            if (!r) return FALSE;
            GetWindowRect(h, r);
            // The window rectangle, widened and extended by the rows the open list would show. A
            // combo box at 10,10 to 110,28 with five rows of 16 and a dropped width of 150 gives a
            // right edge of 160 and a bottom of 108. It does not matter whether the list is open.
            r->right = std::max<LONG>(r->right, r->left + s->droppedWidth);
            r->bottom += s->list.itemHeight *
                         std::clamp<int>(static_cast<int>(s->list.items.size()), 1, s->minVisible);
            return TRUE;
        }
        case CB_GETCOMBOBOXINFO:
            return GetComboBoxInfo(h, reinterpret_cast<PCOMBOBOXINFO>(l));
        case WM_SETTEXT:
            if (s->edit) {
                s->settingText = true;
                SetWindowTextW(s->edit, reinterpret_cast<LPCWSTR>(l));
                s->settingText = false;
                return TRUE;
            } else {
                // A drop-down list shows only its items: the text selects one.
                int i = s->list.Find(-1, TextParam(l), true);
                if (i < 0) return CB_ERR;
                s->list.cur = i;
                CountRedraw(h);
                return TRUE;
            }
        case WM_GETTEXT:
            // With an edit field the text is whatever was typed there, which need not be one of
            // the items; without one it is the selected item's text.
            if (s->edit) return SendMessageW(s->edit, WM_GETTEXT, w, l);
            return CopyOut(s->list.Valid(s->list.cur)
                               ? s->list.items[static_cast<size_t>(s->list.cur)].text
                               : std::u16string(),
                           w, l);
        case WM_GETTEXTLENGTH:
            if (s->edit) return SendMessageW(s->edit, WM_GETTEXTLENGTH, 0, 0);
            return s->list.Valid(s->list.cur)
                       ? static_cast<LRESULT>(
                             s->list.items[static_cast<size_t>(s->list.cur)].text.size())
                       : 0;
        case WM_SETFONT:
            if (s->edit) SendMessageW(s->edit, WM_SETFONT, w, l);
            return DefWindowProcW(h, msg, w, l);
        case WM_COMMAND:
            // Notifications of the edit field become the combo box's own.
            if (reinterpret_cast<HWND>(l) == s->edit && s->edit) {
                switch (HIWORD(w)) {
                    case EN_UPDATE:
                        // These two are held back while the combo box fills the edit itself, so
                        // the parent hears of typing only.
                        if (!s->settingText) NotifyParent(h, CBN_EDITUPDATE);
                        break;
                    case EN_CHANGE:
                        if (!s->settingText) NotifyParent(h, CBN_EDITCHANGE);
                        break;
                    case EN_SETFOCUS:
                        NotifyParent(h, CBN_SETFOCUS);
                        break;
                    case EN_KILLFOCUS:
                        // The edit holds the focus for the whole combo box, so losing it closes an
                        // open list first. The parent sees cancel, close-up and then the loss of
                        // focus.
                        if (s->dropped) {
                            NotifyParent(h, CBN_SELENDCANCEL);
                            ShowDropDown(h, *s, false);
                        }
                        NotifyParent(h, CBN_KILLFOCUS);
                        break;
                }
            }
            return 0;
        case WM_SETFOCUS:
            if (s->edit) {
                // Passed on without notifying here: the edit answers with EN_SETFOCUS, which
                // WM_COMMAND above turns into CBN_SETFOCUS, and the parent would otherwise get it
                // twice.
                SetFocus(s->edit);
                return 0;
            }
            NotifyParent(h, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (s->dropped) {
                NotifyParent(h, CBN_SELENDCANCEL);
                ShowDropDown(h, *s, false);
            }
            NotifyParent(h, CBN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(h);
            ShowDropDown(h, *s, !s->dropped);
            return 0;
        case WM_KEYDOWN: {
            if (w == VK_F1) return DefWindowProcW(h, msg, w, l);
            // With nothing selected this is -1, so Down goes to item 0. In an empty list Down and
            // End also give -1, which equals the current value, and Home and Up give 0, which is
            // not a valid index; nothing changes in any of these cases.
            int next = s->list.cur;
            if (w == VK_DOWN)
                next = std::min<int>(next + 1, static_cast<int>(s->list.items.size()) - 1);
            else if (w == VK_UP)
                next = std::max(next - 1, 0);
            else if (w == VK_HOME)
                next = 0;
            else if (w == VK_END)
                next = static_cast<int>(s->list.items.size()) - 1;
            else if (w == VK_RETURN && s->dropped) {
                NotifyParent(h, CBN_SELENDOK);
                ShowDropDown(h, *s, false);
                return 0;
            } else if (w == VK_ESCAPE && s->dropped) {
                NotifyParent(h, CBN_SELENDCANCEL);
                ShowDropDown(h, *s, false);
                return 0;
            } else {
                return 0;
            }
            if (next != s->list.cur && s->list.Valid(next)) {
                // The selection changes before the parent is told, so a CBN_SELCHANGE handler
                // reads the new item.
                ComboSelect(h, *s, next);
                NotifyParent(h, CBN_SELCHANGE);
                // With the list closed, each move by key is final and is confirmed at once. With
                // it open, the confirmation waits for Enter.
                if (!s->dropped) NotifyParent(h, CBN_SELENDOK);
            }
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintMessage(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

LRESULT CALLBACK ComboListProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // The drop-down list of a combo box: a click picks the item under the mouse.
    HWND combo = GetWindow(h, GW_OWNER);
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
            // The owner of a popup is the combo's root window; remember the combo itself.
            SetPropW(h, u"QzCombo", cs ? cs->lpCreateParams : nullptr);
            return 0;
        }
        case WM_LBUTTONUP: {
            combo = static_cast<HWND>(GetPropW(h, u"QzCombo"));
            auto s = StateOf<ComboState>(combo);
            if (!s || !s->dropped) return 0;
            // The row under the mouse, counted from the first one shown: with top 2 and rows of
            // 16, y = 35 is row 2 on the screen and item 4. The divisor is kept at 1 or more.
            const int index = s->list.top + GET_Y_LPARAM(l) / std::max(1, s->list.itemHeight);
            if (s->list.Valid(index)) {
                // Clicking the item already selected sends no CBN_SELCHANGE, but it still confirms
                // with CBN_SELENDOK and closes the list.
                if (index != s->list.cur) {
                    ComboSelect(combo, *s, index);
                    NotifyParent(combo, CBN_SELCHANGE);
                }
                NotifyParent(combo, CBN_SELENDOK);
            } else {
                NotifyParent(combo, CBN_SELENDCANCEL);
            }
            ShowDropDown(combo, *s, false);
            return 0;
        }
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- List box ------------------------------------------------------------------------------

namespace {

struct ListState : ControlState {
    ItemList list;
    int anchor = -1;
};

bool MultiSelect(HWND h) {
    return (StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

bool OwnerDrawList(HWND h) {
    return (StyleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Rows are counted from the first visible one, so an item scrolled out above gets negative
// coordinates: item 1 with top 3 and rows of 16 spans -32 to -16.
RECT ListItemRect(HWND h, const ListState& s, int index) {
    RECT r{};
    GetClientRect(h, &r);
    const int row = index - s.list.top;
    return {0, row * s.list.itemHeight, r.right, (row + 1) * s.list.itemHeight};
}

// Moves the single selection and has an owner-drawn list repaint just the two rows concerned, the
// old one without and the new one with ODS_SELECTED. Pass -1 to clear it. LBN_SELCHANGE is left to
// the caller, because only user actions send it.
void ListSelect(HWND h, ListState& s, int index) {
    const int old = s.list.cur;
    if (old == index) return;
    s.list.cur = index;
    if (OwnerDrawList(h)) {
        if (s.list.Valid(old))
            DrawItem(h, h, ODT_LISTBOX, old, ODA_SELECT, 0, ListItemRect(h, s, old),
                     s.list.items[static_cast<size_t>(old)].data);
        if (s.list.Valid(index))
            DrawItem(h, h, ODT_LISTBOX, index, ODA_SELECT, ODS_SELECTED, ListItemRect(h, s, index),
                     s.list.items[static_cast<size_t>(index)].data);
    }
    CountRedraw(h);
}

}  // namespace

// Has the parent draw the visible rows into `dc`. It does nothing for a window without list state
// or a list that is not owner-drawn.
void PaintOwnerDrawList(HWND h, HDC dc) {
    auto s = StateOf<ListState>(h);
    if (!s || !OwnerDrawList(h)) return;
    RECT client{};
    GetClientRect(h, &client);
    for (int i = s->list.top; i < static_cast<int>(s->list.items.size()); ++i) {
        RECT r = ListItemRect(h, *s, i);
        // Stops at the first row below the client area; a row that is partly visible is still
        // drawn. A client height of 0 sets no bound, and then all rows from the top one on are
        // drawn.
        if (r.top >= client.bottom && client.bottom > 0) break;
        DrawItem(h, h, ODT_LISTBOX, i, ODA_DRAWENTIRE, i == s->list.cur ? ODS_SELECTED : 0, r,
                 s->list.items[static_cast<size_t>(i)].data, dc);
    }
}

// Draws the selection field, not the list: the width of the drop-down button is left free on the
// right. ODS_COMBOBOXEDIT lets the parent tell this from a list row. Without a selection the item
// number is -1 and the data 0, so the parent has to expect an item that does not exist.
void PaintOwnerDrawComboField(HWND h, HDC dc) {
    auto s = StateOf<ComboState>(h);
    if (!s || !OwnerDrawCombo(h)) return;
    RECT r{};
    GetClientRect(h, &r);
    r.right = std::max<LONG>(0, r.right - GetSystemMetrics(SM_CXVSCROLL));
    r.bottom = s->fieldHeight;
    const bool focus = GetFocus() == h;
    DrawItem(h, h, ODT_COMBOBOX, s->list.cur, ODA_DRAWENTIRE,
             ODS_COMBOBOXEDIT | (focus ? ODS_SELECTED | ODS_FOCUS : 0), r,
             s->list.Valid(s->list.cur) ? s->list.items[static_cast<size_t>(s->list.cur)].data : 0,
             dc);
}

// Gives the item texts of a combo box or a list box, and nothing for other windows. It relies on
// StateOf returning null when the window's state is of another type.
std::vector<std::u16string> ListItems(HWND h) {
    std::vector<std::u16string> out;
    if (auto s = StateOf<ComboState>(h))
        for (const Item& i : s->list.items) out.push_back(i.text);
    else if (auto l = StateOf<ListState>(h))
        for (const Item& i : l->list.items) out.push_back(i.text);
    return out;
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<ListState>(h);
    if (!s) return 0;
    const bool notify = (StyleOf(h) & LBS_NOTIFY) != 0;
    switch (msg) {
        case WM_CREATE:
            // Asked once at creation, for item 0. The answer serves for all rows, as the list
            // keeps a single row height.
            if (OwnerDrawList(h)) MeasureItem(h, ODT_LISTBOX, 0, &s->list.itemHeight);
            return 0;
        case LB_ADDSTRING: {
            int i = s->list.Add(TextParam(l), (StyleOf(h) & LBS_SORT) != 0);
            CountRedraw(h);
            return i;
        }
        case LB_INSERTSTRING: {
            int i = s->list.Insert(static_cast<int>(w), TextParam(l));
            CountRedraw(h);
            return i < 0 ? LB_ERR : i;
        }
        case LB_DELETESTRING:
            if (!s->list.Delete(static_cast<int>(w))) return LB_ERR;
            CountRedraw(h);
            return static_cast<LRESULT>(s->list.items.size());
        case LB_RESETCONTENT:
            s->list.items.clear();
            s->list.cur = -1;
            s->list.top = 0;
            CountRedraw(h);
            return 0;
        case LB_GETCOUNT:
            return static_cast<LRESULT>(s->list.items.size());
        case LB_SETCURSEL: {
            if (MultiSelect(h)) return LB_ERR;
            const int i = static_cast<int>(w);
            // A bad index clears the selection and the result is then LB_ERR, so a caller that
            // clears with -1 should not take that for a failure.
            ListSelect(h, *s, s->list.Valid(i) ? i : -1);
            return s->list.Valid(i) ? i : LB_ERR;
        }
        case LB_GETCURSEL:
            return s->list.cur;
        case LB_GETTEXT: {
            const int i = static_cast<int>(w);
            if (!s->list.Valid(i)) return LB_ERR;
            auto out = reinterpret_cast<LPWSTR>(l);
            const std::u16string& t = s->list.items[static_cast<size_t>(i)].text;
            if (out) {
                std::copy(t.begin(), t.end(), out);
                out[t.size()] = 0;
            }
            return static_cast<LRESULT>(t.size());
        }
        case LB_GETTEXTLEN: {
            const int i = static_cast<int>(w);
            return s->list.Valid(i)
                       ? static_cast<LRESULT>(s->list.items[static_cast<size_t>(i)].text.size())
                       : LB_ERR;
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT: {
            int i = s->list.Find(static_cast<int>(w), TextParam(l), msg == LB_FINDSTRINGEXACT);
            return i < 0 ? LB_ERR : i;
        }
        case LB_SELECTSTRING: {
            int i = s->list.Find(static_cast<int>(w), TextParam(l), false);
            if (i < 0) return LB_ERR;
            ListSelect(h, *s, i);
            return i;
        }
        case LB_GETITEMDATA: {
            const int i = static_cast<int>(w);
            return s->list.Valid(i)
                       ? static_cast<LRESULT>(s->list.items[static_cast<size_t>(i)].data)
                       : LB_ERR;
        }
        case LB_SETITEMDATA: {
            const int i = static_cast<int>(w);
            if (!s->list.Valid(i)) return LB_ERR;
            s->list.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(l);
            return TRUE;
        }
        case LB_SETITEMHEIGHT: {
            const int height = static_cast<int>(LOWORD(static_cast<uintptr_t>(l)));
            if (height <= 0 || height > 255) return LB_ERR;
            s->list.itemHeight = height;
            CountRedraw(h);
            return 0;
        }
        case LB_GETITEMHEIGHT:
            return s->list.itemHeight;
        case LB_SETHORIZONTALEXTENT:
            // Limited to 65535 before it is narrowed to int, so a very large wParam cannot turn
            // negative.
            s->list.horizontalExtent = static_cast<int>(std::min<WPARAM>(w, 0xFFFF));
            return 0;
        case LB_GETHORIZONTALEXTENT:
            return s->list.horizontalExtent;
        case LB_SETSEL: {
            if (!MultiSelect(h)) return LB_ERR;
            // The index is in lParam and the new state in wParam, the other way round from most
            // list messages. An index of -1 sets or clears all items and leaves the current one
            // where it is.
            const int i = static_cast<int>(l);
            if (i == -1) {
                for (Item& it : s->list.items) it.selected = w != 0;
            } else if (s->list.Valid(i)) {
                s->list.items[static_cast<size_t>(i)].selected = w != 0;
                s->list.cur = i;
            } else {
                return LB_ERR;
            }
            CountRedraw(h);
            return 0;
        }
        case LB_GETSEL: {
            const int i = static_cast<int>(w);
            if (!s->list.Valid(i)) return LB_ERR;
            if (MultiSelect(h)) return s->list.items[static_cast<size_t>(i)].selected ? 1 : 0;
            return i == s->list.cur ? 1 : 0;
        }
        case LB_GETSELCOUNT:
            if (!MultiSelect(h)) return LB_ERR;
            return std::count_if(s->list.items.begin(), s->list.items.end(),
                                 [](const Item& i) { return i.selected; });
        case LB_GETSELITEMS: {
            if (!MultiSelect(h)) return LB_ERR;
            auto* out = reinterpret_cast<int*>(l);
            int n = 0;
            // wParam is the room in the caller's array, so at most that many indexes are written,
            // in ascending order. A null array only counts, up to the same bound.
            for (int i = 0; i < static_cast<int>(s->list.items.size()) && n < static_cast<int>(w);
                 ++i)
                if (s->list.items[static_cast<size_t>(i)].selected) {
                    if (out) out[n] = i;
                    ++n;
                }
            return n;
        }
        case LB_GETTOPINDEX:
            return s->list.top;
        case LB_SETTOPINDEX:
            if (!s->list.Valid(static_cast<int>(w))) return LB_ERR;
            s->list.top = static_cast<int>(w);
            return 0;
        case LB_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(l);
            if (!r || !s->list.Valid(static_cast<int>(w))) return LB_ERR;
            *r = ListItemRect(h, *s, static_cast<int>(w));
            return 1;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            SetFocus(h);
            // Found as in the combo box's list: the first visible item plus the whole rows above
            // the mouse. A click below the last item takes the focus and nothing more.
            const int index = s->list.top + GET_Y_LPARAM(l) / std::max(1, s->list.itemHeight);
            if (!s->list.Valid(index)) return 0;
            if (msg == WM_LBUTTONDBLCLK) {
                if (notify) NotifyParent(h, LBN_DBLCLK);
                return 0;
            }
            if (MultiSelect(h)) {
                Item& it = s->list.items[static_cast<size_t>(index)];
                // Each click toggles its own item and leaves the others alone, so LBN_SELCHANGE
                // goes out for every click. In a single-selection list it goes out only when
                // another item is hit.
                it.selected = !it.selected;
                s->list.cur = index;
                CountRedraw(h);
                if (notify) NotifyParent(h, LBN_SELCHANGE);
            } else if (index != s->list.cur) {
                ListSelect(h, *s, index);
                if (notify) NotifyParent(h, LBN_SELCHANGE);
            }
            return 0;
        }
        case WM_KEYDOWN: {
            // Computed as in the combo box: -1 leads Down to item 0, and an empty list gives no
            // valid target. Keys other than these four go to DefWindowProcW.
            int next = s->list.cur;
            if (w == VK_DOWN)
                next = std::min<int>(next + 1, static_cast<int>(s->list.items.size()) - 1);
            else if (w == VK_UP)
                next = std::max(next - 1, 0);
            else if (w == VK_HOME)
                next = 0;
            else if (w == VK_END)
                next = static_cast<int>(s->list.items.size()) - 1;
            else
                return DefWindowProcW(h, msg, w, l);
            if (next != s->list.cur && s->list.Valid(next) && !MultiSelect(h)) {
                ListSelect(h, *s, next);
                if (notify) NotifyParent(h, LBN_SELCHANGE);
            }
            return 0;
        }
        case WM_SETFOCUS:
            if (notify) NotifyParent(h, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (notify) NotifyParent(h, LBN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintMessage(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

// --- Static ---------------------------------------------------------------------------------

namespace {
struct StaticState : ControlState {
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};
}  // namespace

// Lets the painting code read the image and its type without a message. `type` may be null, and it
// is left untouched when the window has no static state.
HANDLE StaticImage(HWND h, UINT* type) {
    auto s = StateOf<StaticState>(h);
    if (!s) return nullptr;
    if (type) *type = s->imageType;
    return s->image;
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = EnsureState<StaticState>(h);
    if (!s) return 0;
    switch (msg) {
        case STM_SETICON: {
            HANDLE old = s->image;
            s->image = reinterpret_cast<HANDLE>(w);
            s->imageType = IMAGE_ICON;
            CountRedraw(h);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
            return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
        case STM_SETIMAGE: {
            // Any other image type is refused before the stored image is touched.
            if (w != IMAGE_BITMAP && w != IMAGE_ICON && w != IMAGE_CURSOR) return 0;
            // The old handle is returned only if it is of the type being set, so the caller does
            // not free it as the wrong kind. The control deletes neither the old nor the new
            // image.
            HANDLE old = s->imageType == w ? s->image : nullptr;
            s->image = reinterpret_cast<HANDLE>(l);
            s->imageType = static_cast<UINT>(w);
            // A bitmap static takes the bitmap's size unless it keeps its own.
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
            BITMAP bitmap{};
            // Resizes only for a bitmap in an SS_BITMAP control without SS_REALSIZECONTROL, and
            // only when GetObjectW fills the whole structure. A null or unusable handle therefore
            // leaves the size as it was.
            if (w == IMAGE_BITMAP && (style & SS_TYPEMASK) == SS_BITMAP &&
                !(style & SS_REALSIZECONTROL) && s->image &&
                GetObjectW(static_cast<HGDIOBJ>(s->image), sizeof bitmap, &bitmap) == sizeof bitmap)
                SetWindowPos(h, nullptr, 0, 0, bitmap.bmWidth, bitmap.bmHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            CountRedraw(h);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
            return s->imageType == w ? reinterpret_cast<LRESULT>(s->image) : 0;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcW(h, msg, w, l);
            CountRedraw(h);
            return r;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Without SS_NOTIFY a static is silent: the click is swallowed and the parent hears
            // nothing.
            if (StyleOf(h) & SS_NOTIFY)
                NotifyParent(h, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintMessage(h, msg, w);
        default:
            return DefWindowProcW(h, msg, w, l);
    }
}

}  // namespace qz::detail

BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi) {
    auto s = qz::detail::StateOf<qz::detail::ComboState>(hwndCombo);
    // The caller has to fill in cbSize beforehand. On failure nothing is written to the structure.
    if (!s || !pcbi || pcbi->cbSize != sizeof(COMBOBOXINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT r{};
    GetClientRect(hwndCombo, &r);
    const int button = GetSystemMetrics(SM_CXVSCROLL);
    // Both rectangles are in client coordinates, with the button taking the width of a scroll bar
    // at the right. For a client width of 100 and a button of 17, the item runs from 3 to 81 and
    // the button from 82 to 99. The max calls keep a very narrow combo box from getting inverted
    // rectangles.
    pcbi->rcItem = {3, 3, std::max<LONG>(3, r.right - button - 2), std::max<LONG>(3, r.bottom - 3)};
    pcbi->rcButton = {std::max<LONG>(0, r.right - button - 1), 1, std::max<LONG>(0, r.right - 1),
                      std::max<LONG>(1, r.bottom - 1)};
    // A simple combo box has no drop-down button, so it reports an invisible one; otherwise the
    // button counts as pressed for as long as the list is open.
    pcbi->stateButton = qz::detail::ComboKind(hwndCombo) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE
                        : s->dropped                                   ? STATE_SYSTEM_PRESSED
                                                                       : 0;
    pcbi->hwndCombo = hwndCombo;
    // A drop-down list has no edit field, so the combo box itself stands in for it.
    pcbi->hwndItem = s->edit ? s->edit : hwndCombo;
    pcbi->hwndList = s->listWindow;
    return TRUE;
}
