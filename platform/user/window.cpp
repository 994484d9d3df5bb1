/*
 * Keeps the live windows of the headless window system in one process-wide table and answers the
 * Win32 calls that create, destroy, relate and read them. CreateWindowExW turns its arguments into
 * a WindowSpec, and CreateWindowFromSpec enters the window in the table and then lets its
 * procedure accept or refuse it. DestroyWindow goes the other way: it marks the whole group, sends
 * the farewell messages, and only then removes the entries. One recursive lock guards the table;
 * the functions here release it before they send messages and look handles up again afterwards,
 * since a procedure may have destroyed the window meanwhile.
 */
#include "platform/user/window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "platform/user/user_internal.h"
#include "platform/user/window_table.h"

namespace qz {
namespace {

// `live` owns the windows; `topLevel` and each window's `children` hold only handles. A window
// must stand in `live` and in exactly one of those lists, so both are changed under the same hold
// of `lock`.
struct WindowTable {
    std::recursive_mutex lock;
    std::map<HWND, std::unique_ptr<QzWindow>> live;
    std::vector<HWND> topLevel;  // in creation order
    uintptr_t nextSerial = 1;
};

// Never destroyed: windows may still be asked about by code running at exit.
WindowTable& Table() {
    static WindowTable* table = new WindowTable;
    return *table;
}

// Handles are even serial numbers above the integer-resource range, so they
// never look like a null handle or an atom and are never reused.
HWND NewHandle(WindowTable& t) {
    // The first serial, 1, gives 0x10002, the next 0x10004.
    return reinterpret_cast<HWND>(0x10000 + 2 * t.nextSerial++);
}

// Lets a refusal set the last error and return in one statement. Callers name T because a bare
// nullptr would not deduce to a handle type.
template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// The list that holds the window: its live parent's children, otherwise the top-level list. The
// reference points into the table, so it is good only under the lock and while that parent lives.
std::vector<HWND>& SiblingsOf(WindowTable& t, const QzWindow& w) {
    if (w.parent)
        if (QzWindow* p = detail::FindLiveWindow(w.parent)) return p->children;
    return t.topLevel;
}

// The top-level window at the root of `h`'s parent chain.
HWND RootOf(HWND h) {
    // Follows `parent` only, never `owner`: for a button in a group in a dialog the answer is the
    // dialog. A top-level or dead handle comes back unchanged.
    for (QzWindow* w = detail::FindLiveWindow(h); w && w->parent;
         w = detail::FindLiveWindow(w->parent))
        h = w->parent;
    return h;
}

// Removes a window and all that hangs on it without sending any message; DestroyWindow has sent
// them by then. The caller holds the lock.
void DestroyLocked(WindowTable& t, HWND h) {
    QzWindow* w = detail::FindLiveWindow(h);
    if (!w) return;
    // Owned windows first, then children (last made first), as Windows does.
    std::vector<HWND> owned;
    // The handles are gathered first because the recursion erases from `live`, which must not
    // happen while this loop walks it.
    for (const auto& [handle, other] : t.live)
        if (other->owner == h) owned.push_back(handle);
    for (HWND o : owned) DestroyLocked(t, o);
    while (!w->children.empty()) DestroyLocked(t, w->children.back());
    // Each destroyed window takes its handle out of its parent's list here, which is what ends the
    // parent's loop over `children`. It must come before the erase below, which frees `w`.
    std::vector<HWND>& siblings = SiblingsOf(t, *w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    t.live.erase(h);
}

// The window and everything that goes with it: owned windows (and theirs),
// then the window and its children, parents before children.
void CollectForDestroy(WindowTable& t, HWND h, std::vector<HWND>& out) {
    QzWindow* w = detail::FindLiveWindow(h);
    // A window reached by two paths is listed once, so it gets each destroy message once.
    if (!w || std::find(out.begin(), out.end(), h) != out.end()) return;
    std::vector<HWND> owned;
    for (const auto& [handle, other] : t.live)
        if (other->owner == h) owned.push_back(handle);
    for (HWND o : owned) CollectForDestroy(t, o, out);
    // For a window A with a child B and an owned popup P the list becomes P, A, B. DestroyWindow
    // sends WM_DESTROY in that order and WM_NCDESTROY in reverse: B, A, P.
    out.push_back(h);
    for (HWND c : std::vector<HWND>(w->children)) CollectForDestroy(t, c, out);
}

// `max` counts the terminator: "abcdef" with max 4 writes "abc" and a zero, and returns 3. With no
// buffer or no room nothing is written.
int CopyText(std::u16string_view text, LPWSTR out, int max) {
    if (!out || max <= 0) return 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
    return static_cast<int>(n);
}

}  // namespace

namespace detail {

std::recursive_mutex& WindowLock() {
    return Table().lock;
}

// Returns a copy, so the caller can walk it while windows come and go, but must expect handles in
// it to have died. Null asks for the top-level windows; a dead parent gives an empty list.
std::vector<HWND> ChildrenOf(HWND parent) {
    std::lock_guard lock(Table().lock);
    if (!parent) return Table().topLevel;
    QzWindow* w = FindLiveWindow(parent);
    return w ? w->children : std::vector<HWND>{};
}

// Takes no lock itself: the caller holds WindowLock() for the lookup and for as long as it uses
// the pointer, because destruction frees the window. Other insertions and removals do not move it.
QzWindow* FindLiveWindow(HWND h) {
    if (!h) return nullptr;
    WindowTable& t = Table();
    auto it = t.live.find(h);
    return it == t.live.end() ? nullptr : it->second.get();
}

}  // namespace detail

// The parent alone decides whether the window is a child: WS_CHILD is added when there is one and
// removed when there is none, whatever the spec's style says. An unregistered class does not fail
// here; the window then keeps the spec's class name, and procedure, class style and extra bytes
// are left unset.
HWND CreateWindowFromSpec(const WindowSpec& spec) {
    WindowTable& t = Table();
    const detail::WindowClass* cls = detail::FindWindowClass(spec.className);
    HWND h = nullptr;
    {
        std::lock_guard lock(t.lock);
        const bool child = spec.parent != nullptr;
        if (child && !detail::FindLiveWindow(spec.parent))
            return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
        if (spec.owner && !detail::FindLiveWindow(spec.owner))
            return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
        auto w = std::make_unique<QzWindow>();
        w->className = cls ? cls->name : spec.className;
        w->text = spec.text;
        w->style = child ? (spec.style | WS_CHILD) : (spec.style & ~WS_CHILD);
        w->exStyle = spec.exStyle;
        w->id = child ? spec.id : 0;
        w->rect = spec.rect;
        w->parent = spec.parent;
        // A child has no owner; an owned window is owned by the owner's root.
        w->owner = child || !spec.owner ? nullptr : RootOf(spec.owner);
        w->module = spec.module;
        w->invalid = true;  // a new window has everything to paint
        if (cls) {
            w->proc = cls->proc;
            w->classStyle = cls->style;
            // The extra bytes start at zero, and a negative size counts as none. Their number
            // bounds the indexes GetWindowLongPtrW accepts.
            w->extra.assign(static_cast<size_t>(std::max(cls->wndExtra, 0)), 0);
        }
        h = NewHandle(t);
        w->self = h;
        // Listed before the move on the next line, which leaves `w` empty. Both steps are under
        // one lock, so no other thread finds the handle in a list but not in `live`.
        SiblingsOf(t, *w).push_back(h);
        t.live.emplace(h, std::move(w));
    }
    // The window's procedure sees its creation, as on Windows; a refusal
    // (FALSE to WM_NCCREATE, -1 to WM_CREATE) destroys it again.
    CREATESTRUCTW cs{};
    cs.lpCreateParams = spec.createParam;
    cs.hInstance = spec.module;
    // The procedure sees the owner as the spec gave it, while the window itself records that
    // owner's root.
    cs.hwndParent = spec.parent ? spec.parent : spec.owner;
    cs.x = spec.rect.left;
    cs.y = spec.rect.top;
    cs.cx = spec.rect.right - spec.rect.left;
    cs.cy = spec.rect.bottom - spec.rect.top;
    cs.style = static_cast<LONG>(spec.parent ? (spec.style | WS_CHILD) : spec.style);
    // `cs` holds bare pointers into these two strings, so they must live until both messages have
    // been sent.
    const std::u16string name = spec.text;
    const std::u16string className = spec.className;
    cs.lpszName = name.c_str();
    cs.lpszClass = className.c_str();
    cs.dwExStyle = spec.exStyle;
    if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        // The procedure may have destroyed the window itself while refusing it.
        if (IsWindow(h)) DestroyWindow(h);
        return Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // A procedure can accept creation and still destroy the window; the caller then gets null
    // rather than a dead handle.
    return IsWindow(h) ? h : nullptr;
}

// Drops the windows without WM_DESTROY or WM_NCDESTROY. The serial counter is not reset, so
// handles from before stay dead and never name a later window.
void DestroyAllWindows() {
    WindowTable& t = Table();
    std::lock_guard lock(t.lock);
    t.live.clear();
    t.topLevel.clear();
}

size_t WindowCount() {
    WindowTable& t = Table();
    std::lock_guard lock(t.lock);
    return t.live.size();
}

}  // namespace qz

using qz::detail::FindLiveWindow;
using qz::detail::WindowLock;

// `hWndParent` and `hMenu` depend on WS_CHILD: with it they are the parent and the control ID,
// without it `hWndParent` is the owner. An atom such as 49152 becomes the class name "#49152".
HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    if (!lpClassName) return qz::Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    const bool child = (dwStyle & WS_CHILD) != 0;
    if (child && !hWndParent) return qz::Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    // CW_USEDEFAULT becomes 0 for positions and sizes alike, which also keeps it out of the sums
    // for the right and bottom edges.
    auto orZero = [](int v) { return v == CW_USEDEFAULT ? 0 : v; };
    qz::WindowSpec spec;
    // An atom (integer class) is kept as its "#n" name.
    spec.className =
        reinterpret_cast<uintptr_t>(lpClassName) < 0x10000
            ? u"#" + qz::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(lpClassName)))
            : std::u16string(qz::WView(lpClassName));
    if (lpWindowName) spec.text = qz::WView(lpWindowName);
    spec.style = dwStyle;
    spec.exStyle = dwExStyle;
    const int x = orZero(X), y = orZero(Y);
    spec.rect = {x, y, x + orZero(nWidth), y + orZero(nHeight)};
    if (child) {
        spec.parent = hWndParent;
        spec.id = static_cast<int>(reinterpret_cast<intptr_t>(hMenu));
    } else {
        spec.owner = hWndParent;
    }
    spec.module = hInstance;
    spec.createParam = lpParam;
    return qz::CreateWindowFromSpec(spec);
}

// Works in three steps: collect and mark under the lock, send messages without it, then remove
// under it again. The windows stay live through both messages, so handlers can still read their
// text, parent and children.
BOOL WINAPI DestroyWindow(HWND hWnd) {
    std::vector<HWND> doomed;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        if (w->destroying) return TRUE;  // a WM_DESTROY handler destroying itself again
        qz::CollectForDestroy(qz::Table(), hWnd, doomed);
        // Marked under the same lock as the collecting, so a nested DestroyWindow on any of these
        // windows returns at once instead of sending the messages twice.
        for (HWND d : doomed) FindLiveWindow(d)->destroying = true;
    }
    qz::detail::ForgetWindows(doomed);
    // WM_DESTROY parents first, WM_NCDESTROY children first, as Windows sends them.
    for (HWND d : doomed) SendMessageW(d, WM_DESTROY, 0, 0);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        SendMessageW(*it, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(WindowLock());
    // Walks the tree as it stands now, so windows that handlers added below `hWnd` go too. The
    // loop after it takes whatever collected window the walk did not reach.
    qz::DestroyLocked(qz::Table(), hWnd);
    for (HWND d : doomed)
        if (FindLiveWindow(d)) qz::DestroyLocked(qz::Table(), d);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    std::lock_guard lock(WindowLock());
    return FindLiveWindow(hWnd) ? TRUE : FALSE;
}

// An owned window with neither WS_CHILD nor WS_POPUP gives null here, although GetWindow with
// GW_OWNER still names its owner.
HWND WINAPI GetParent(HWND hWnd) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    if (uCmd == GW_OWNER) return w->owner;
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    // A live window is in its own sibling list, so the list is not empty and `at` is valid. With
    // siblings A, B, C, next of B is C, previous of B is A, and next of C is null.
    const std::vector<HWND>& siblings = qz::SiblingsOf(qz::Table(), *w);
    auto at = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return at + 1 < siblings.end() ? *(at + 1) : nullptr;
        case GW_HWNDPREV:
            return at != siblings.begin() ? *(at - 1) : nullptr;
        default:
            return qz::Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hwnd);
    if (!w) return nullptr;
    switch (gaFlags) {
        case GA_PARENT:
            // Null for a top-level window, and unlike GetParent never the owner.
            return w->parent;
        case GA_ROOT:
            return qz::RootOf(hwnd);
        // Alternates between climbing to the root and stepping to its owner: from a button in a
        // dialog owned by a main window it goes to the dialog, then to the main window.
        case GA_ROOTOWNER: {
            HWND h = qz::RootOf(hwnd);
            // Owners are fixed at creation and must exist then, so the chain ends.
            while (QzWindow* r = FindLiveWindow(h)) {
                if (!r->owner) break;
                h = qz::RootOf(r->owner);
            }
            return h;
        }
        default:
            return nullptr;
    }
}

// True at any depth, but a window is not its own child, and owned windows do not count.
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    std::lock_guard lock(WindowLock());
    for (QzWindow* w = FindLiveWindow(hWnd); w && w->parent; w = FindLiveWindow(w->parent))
        if (w->parent == hWndParent) return TRUE;
    return FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!IsWindow(hWnd)) {
        if (lpString && nMaxCount > 0) lpString[0] = 0;
        return qz::Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    }
    if (!lpString || nMaxCount <= 0) return 0;
    // Emptied first, so the caller has a terminated string even when the procedure writes nothing.
    lpString[0] = 0;
    // Controls answer for themselves (a combo box gives its edit's text).
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
    if (!IsWindow(hWnd)) return qz::Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // A null text is sent as an empty string, so the procedure gets a real pointer to read.
    static const WCHAR empty[1] = {0};
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : empty))
               ? TRUE
               : FALSE;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    return qz::CopyText(w->className, lpClassName, nMaxCount);
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    return w->id;
}

// Looks at direct children only, whereas the driver's FindControl searches the whole tree. When
// several share an ID the first in the list wins.
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hDlg);
    if (!w) return qz::Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    for (HWND c : w->children)
        if (QzWindow* cw = FindLiveWindow(c); cw && cw->id == nIDDlgItem) return c;
    return qz::Fail<HWND>(ERROR_CONTROL_ID_NOT_FOUND, nullptr);
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!lpRect) return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    *lpRect = w->rect;
    // A child's rectangle is kept in its parent's client coordinates.
    for (QzWindow* p = FindLiveWindow(w->parent); p; p = FindLiveWindow(p->parent)) {
        // A child at (10,20)-(60,40) in a top-level window at (100,200) gives (110,220)-(160,240).
        // For a top-level window the loop does not run, and its rectangle is already final.
        lpRect->left += p->rect.left;
        lpRect->right += p->rect.left;
        lpRect->top += p->rect.top;
        lpRect->bottom += p->rect.top;
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
    switch (nIndex) {
        case GWL_STYLE:
            // Going through LONG extends the sign: where LONG_PTR is 64 bits, a style with the top
            // bit set (WS_POPUP) comes back negative.
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_ID:
            return w->id;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->module);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_USERDATA:
            return w->userData;
        default: {
            // The sign is tested first because the sum would wrap: -4 plus 8 is 4 and would pass.
            // With 8 extra bytes and an 8-byte LONG_PTR only index 0 fits.
            if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size())
                return qz::Fail<LONG_PTR>(ERROR_INVALID_INDEX, 0);
            LONG_PTR v = 0;
            // Copied by bytes, since the index need not be aligned for a LONG_PTR.
            std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
            return v;
        }
    }
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    if (nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT || nIndex == GWLP_WNDPROC)
        return qz::Fail<LONG>(ERROR_INVALID_INDEX, 0);  // pointers do not fit
    // Extra bytes are read here rather than through GetWindowLongPtrW, whose check wants room for
    // a whole LONG_PTR: with 8 extra bytes, index 4 holds a LONG (4 + 4) but not an 8-byte value.
    if (nIndex >= 0) {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<LONG>(ERROR_INVALID_WINDOW_HANDLE, 0);
        if (static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size())
            return qz::Fail<LONG>(ERROR_INVALID_INDEX, 0);
        LONG v = 0;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
    // The remaining negative indexes are cut to 32 bits, so GWLP_USERDATA gives only the low half
    // of a 64-bit value.
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

UINT WINAPI GetWindowModuleFileNameW(HWND hwnd, LPWSTR pszFileName, UINT cchFileNameMax) {
    // Copied out under the lock, so the module lookup runs without holding the window table.
    HINSTANCE module = nullptr;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hwnd);
        if (!w) return qz::Fail<UINT>(ERROR_INVALID_WINDOW_HANDLE, 0);
        module = w->module;
    }
    // A window made without a module belongs to the process's image (the null
    // instance names it); a module freed since gives 0.
    return GetModuleFileNameW(module, pszFileName, cchFileNameMax);
}
