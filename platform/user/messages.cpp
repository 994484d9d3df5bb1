/*
 * Emulates the Win32 window calls in process: window classes, sent and posted messages, window
 * data, focus, geometry, painting and timers. State sits in three places, each with its own lock:
 * the class table, the desktop record (queue, focus, timers, keys, cursor) and the window objects
 * behind WindowLock. Calls copy what they need under a lock, release it, and only then run a
 * window procedure, which may call back in or destroy the window; afterwards the window is looked
 * up again. Posted messages wait until PumpMessages or PeekMessageW takes them, and timers fire
 * through FireTimer.
 */
#include "platform/user/messages.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/file_dialog.h"
#include "platform/user/timer_clock.h"
#include "platform/user/user_internal.h"
#include "platform/user/user_seams.h"

using qz::detail::FindLiveWindow;
using qz::detail::WindowLock;

namespace qz {
namespace {

// Sets the last error and hands back the failure value, so a check can fail in one return
// statement. Callers name T when the literal's type differs from the return type, as with 0 for an
// ATOM.
template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

struct ClassTable {
    // Guards both the map and the flag below.
    std::mutex lock;
    std::map<std::u16string, detail::WindowClass> classes;  // key: upper-case name
    bool systemRegistered = false;
};

// Created on first use and never deleted, so the table can still be used by code that runs while
// static objects are being destroyed.
ClassTable& Classes() {
    static auto* table = new ClassTable;
    return *table;
}

std::u16string ClassKey(std::u16string_view name) {
    return ToUpper(name);
}

// The caller must hold the table's lock. The system flag is what UnregisterClassW and
// ResetUserInterface check before removing an entry.
void AddSystemClass(ClassTable& t, std::u16string name, WNDPROC proc, UINT style, int extra) {
    detail::WindowClass c;
    c.name = name;
    c.proc = proc;
    c.style = style;
    c.wndExtra = extra;
    c.system = true;
    t.classes[ClassKey(name)] = std::move(c);
}

// Fills in the built-in classes on first need; the caller must hold the table's lock. The flag
// makes later calls return at once.
void RegisterSystemClasses(ClassTable& t) {
    if (t.systemRegistered) return;
    t.systemRegistered = true;
    AddSystemClass(t, u"Button", detail::ButtonProc, CS_DBLCLKS | CS_PARENTDC, 0);
    AddSystemClass(t, u"Edit", detail::EditProc, CS_DBLCLKS | CS_PARENTDC, 0);
    AddSystemClass(t, u"ComboBox", detail::ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 0);
    AddSystemClass(t, u"ComboLBox", detail::ComboListProc, CS_DBLCLKS | CS_SAVEBITS, 0);
    AddSystemClass(t, u"ListBox", detail::ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0);
    AddSystemClass(t, u"Static", detail::StaticProc, CS_DBLCLKS | CS_PARENTDC, 0);
    // The dialog class reserves DLGWINDOWEXTRA bytes in each window for the dialog manager's own
    // values.
    AddSystemClass(t, u"#32770", DefDlgProcW, CS_SAVEBITS | CS_DBLCLKS, DLGWINDOWEXTRA);
    AddSystemClass(t, u"SysTreeView32", detail::TreeViewProc, CS_DBLCLKS, 0);
    AddSystemClass(t, u"msctls_updown32", detail::UpDownProc, 0, 0);
    AddSystemClass(t, u"msctls_trackbar32", detail::TrackbarProc, CS_DBLCLKS, 0);
    AddSystemClass(t, u"SysDateTimePick32", detail::DateTimeProc, CS_DBLCLKS, 0);
    AddSystemClass(t, u"tooltips_class32", detail::ToolTipProc, CS_DBLCLKS | CS_SAVEBITS, 0);
    AddSystemClass(t, u"SysListView32", detail::ListViewProc, CS_DBLCLKS, 0);
    AddSystemClass(t, u"SysTabControl32", detail::TabControlProc, CS_DBLCLKS, 0);
}

// --- Posted messages, timers, focus and other desktop state ---------------------

struct Desktop {
    // Guards all fields below. It is not recursive, so it must be released before calling anything
    // that takes it again, such as GetFocus or a window procedure that posts.
    std::mutex lock;
    std::deque<MSG> queue;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND foreground = nullptr;
    HWND capture = nullptr;
    // Keyed by window and timer id, so setting the same pair again replaces the callback. A null
    // callback means the window gets WM_TIMER instead.
    std::map<std::pair<HWND, UINT_PTR>, TIMERPROC> timers;
    std::set<int> keysDown;
    POINT cursor{0, 0};
    HCURSOR cursorShape = nullptr;
    std::vector<DWORD> commonControlsCalls;
};

Desktop& Desk() {
    static auto* d = new Desktop;
    return *d;
}

// Counts the SendMessageW calls now nested on this thread; being per thread, it needs no lock.
thread_local int sendDepth = 0;
// Deeper nesting than this is a procedure that keeps sending to itself: the
// message is dropped instead of overflowing the stack.
constexpr int kMaxSendDepth = 400;

}  // namespace

namespace detail {

// The pointer refers to the map's own entry and is used after the lock is released. Adding other
// classes does not move it, but erasing this class ends its life, so do not keep it.
const WindowClass* FindWindowClass(std::u16string_view name) {
    ClassTable& t = Classes();
    std::lock_guard lock(t.lock);
    RegisterSystemClasses(t);
    auto it = t.classes.find(ClassKey(name));
    return it == t.classes.end() ? nullptr : &it->second;
}

// A dead or null handle gives 0 here, which looks the same as a window with no style bits; use
// IsLive where the difference matters.
DWORD StyleOf(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    return w ? w->style : 0;
}

int IdOf(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    return w ? w->id : 0;
}

HWND ParentOf(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    return w ? w->parent : nullptr;
}

// Returns a copy, so the caller can use the text after the lock is gone and the window has
// changed.
std::u16string TextOf(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    return w ? w->text : std::u16string();
}

std::u16string ClassOf(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    return w ? w->className : std::u16string();
}

// Writes the text directly: no WM_SETTEXT is sent and no redraw is counted, so a control can call
// it from its own WM_SETTEXT handling without recursing.
void StoreText(HWND h, std::u16string text) {
    std::lock_guard lock(WindowLock());
    if (QzWindow* w = FindLiveWindow(h)) w->text = std::move(text);
}

bool IsInvalid(HWND h) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(h);
    return w && w->invalid;
}

bool IsLive(HWND h) {
    std::lock_guard lock(WindowLock());
    return FindLiveWindow(h) != nullptr;
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word: id 5 with
// code 2 gives wParam 0x00020005. Without a parent the result is 0.
LRESULT NotifyParent(HWND control, WORD code) {
    HWND parent = ParentOf(control);
    if (!parent) return 0;
    return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IdOf(control)), code),
                        reinterpret_cast<LPARAM>(control));
}

// Fills in the common header and sends WM_NOTIFY. The header may be the first member of a larger
// structure, since the parent gets its address; it has to live only until the send returns.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header) {
    HWND parent = ParentOf(control);
    if (!parent) return 0;
    header->hwndFrom = control;
    // Going through UINT keeps a negative id from being sign-extended: -1 becomes 0xFFFFFFFF in a
    // 64-bit idFrom.
    header->idFrom = static_cast<UINT_PTR>(static_cast<UINT>(IdOf(control)));
    header->code = code;
    return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// The parent picks the brush, or the default procedure when there is no parent. The answer is
// remembered for GetLastControlColorBrush; the control is looked up again afterwards because the
// parent's handler may have destroyed it.
HBRUSH AskControlColor(HWND control, UINT message, HDC dc) {
    HWND parent = ParentOf(control);
    LRESULT r = parent ? SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(control))
                       : DefWindowProcW(control, message, reinterpret_cast<WPARAM>(dc),
                                        reinterpret_cast<LPARAM>(control));
    auto brush = reinterpret_cast<HBRUSH>(r);
    std::lock_guard lock(WindowLock());
    if (QzWindow* w = FindLiveWindow(control)) w->lastCtlColor = brush;
    return brush;
}

// Marks the window as needing paint and counts the request; UpdateWindow reads the flag and
// GetRedrawCount the counter.
void CountRedraw(HWND h) {
    std::lock_guard lock(WindowLock());
    if (QzWindow* w = FindLiveWindow(h)) {
        ++w->redraws;
        w->invalid = true;
    }
}

// Takes the oldest message out under the lock and dispatches it after releasing it, so handlers
// are free to post more. Returns false only when the queue was empty.
bool PumpOne() {
    MSG m{};
    {
        Desktop& d = Desk();
        std::lock_guard lock(d.lock);
        if (d.queue.empty()) return false;
        m = d.queue.front();
        d.queue.pop_front();
    }
    // A message without a window, or whose window has died since, is dropped here but still counts
    // as pumped. WM_QUIT therefore does not end the pumping.
    if (m.hwnd && IsWindow(m.hwnd)) DispatchMessageW(&m);
    return true;
}

// Removes the handles from focus, activation, capture and timers. Posted messages stay in the
// queue; PumpOne discards those whose window is gone.
void ForgetWindows(const std::vector<HWND>& windows) {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    for (HWND h : windows) {
        if (d.focus == h) d.focus = nullptr;
        if (d.active == h) d.active = nullptr;
        if (d.foreground == h) d.foreground = nullptr;
        if (d.capture == h) d.capture = nullptr;
        for (auto it = d.timers.begin(); it != d.timers.end();)
            it = it->first.first == h ? d.timers.erase(it) : std::next(it);
    }
}

void ResetMessages() {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    d.queue.clear();
    d.focus = d.active = d.foreground = d.capture = nullptr;
    d.timers.clear();
    d.keysDown.clear();
    d.cursor = {0, 0};
    d.cursorShape = nullptr;
    d.commonControlsCalls.clear();
}

}  // namespace detail

// Messages posted by handlers during the run are pumped as well, so the limit is what ends the
// loop when a handler keeps posting to itself. Returns how many were taken.
size_t PumpMessages(size_t limit) {
    size_t n = 0;
    while (n < limit && detail::PumpOne()) ++n;
    return n;
}

std::vector<MSG> PendingMessages() {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    return {d.queue.begin(), d.queue.end()};
}

void DiscardPendingMessages() {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    d.queue.clear();
}

// Runs the timer now, whatever its interval, and returns false if it is not set. The timer stays
// set afterwards, as Windows timers repeat until killed.
bool FireTimer(HWND window, UINT_PTR id) {
    TIMERPROC proc = nullptr;
    {
        Desktop& d = Desk();
        std::lock_guard lock(d.lock);
        auto it = d.timers.find({window, id});
        if (it == d.timers.end()) return false;
        proc = it->second;
    }
    // Called outside the lock, so the callback may call SetTimer or KillTimer, even for this
    // timer. The time argument is 0.
    if (proc)
        proc(window, WM_TIMER, id, 0);
    else
        SendMessageW(window, WM_TIMER, id, 0);
    return true;
}

bool IsTimerSet(HWND window, UINT_PTR id) {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    return d.timers.count({window, id}) > 0;
}

void SetKeyDown(int virtualKey, bool down) {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    if (down)
        d.keysDown.insert(virtualKey);
    else
        d.keysDown.erase(virtualKey);
}

// Walks all windows from the top-level ones down, using a stack instead of recursion, and collects
// those with a pending TrackMouseEvent request.
std::vector<HWND> MouseLeaveRequests() {
    std::lock_guard lock(WindowLock());
    std::vector<HWND> out;
    std::vector<HWND> stack = detail::ChildrenOf(nullptr);
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        QzWindow* w = FindLiveWindow(h);
        if (!w) continue;
        if (w->wantsMouseLeave) out.push_back(h);
        stack.insert(stack.end(), w->children.begin(), w->children.end());
    }
    return out;
}

void SetCursorPosition(POINT screen) {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    d.cursor = screen;
}

int GetRedrawCount(HWND window) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(window);
    return w ? w->redraws : 0;
}

HBRUSH GetLastControlColorBrush(HWND control) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(control);
    return w ? w->lastCtlColor : nullptr;
}

std::vector<DWORD> InitCommonControlsCalls() {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    return d.commonControlsCalls;
}

HCURSOR CurrentCursor() {
    Desktop& d = Desk();
    std::lock_guard lock(d.lock);
    return d.cursorShape;
}

// Windows are destroyed first, so that whatever their teardown leaves in the queue or the focus is
// cleared by the resets that follow.
void ResetUserInterface() {
    DestroyAllWindows();
    detail::ResetMessages();
    detail::ResetMenus();
    detail::ResetDialogs();
    detail::ResetSheets();
    ResetActivationAndHelp();
    ResetFileDialogs();
    ClassTable& t = Classes();
    std::lock_guard lock(t.lock);
    // Entries marked as system stay, because RegisterSystemClasses will not add them a second
    // time.
    for (auto it = t.classes.begin(); it != t.classes.end();)
        it = it->second.system ? std::next(it) : t.classes.erase(it);
}

}  // namespace qz

// --- Classes ------------------------------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* c) {
    // The size field must match exactly, the name must be a string and not an atom, and the extra
    // bytes must lie between 0 and 40000.
    if (!c || c->cbSize != sizeof(WNDCLASSEXW) || !c->lpszClassName ||
        IS_INTRESOURCE(c->lpszClassName) || c->cbWndExtra < 0 || c->cbWndExtra > 40000)
        return qz::Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
    qz::ClassTable& t = qz::Classes();
    std::lock_guard lock(t.lock);
    // Done before the lookup, so the check below can tell a built-in name from one the program
    // registered.
    qz::RegisterSystemClasses(t);
    std::u16string key = qz::ClassKey(qz::WView(c->lpszClassName));
    // Only a class registered by the program clashes. A built-in name passes and its entry is
    // overwritten further down.
    if (auto it = t.classes.find(key); it != t.classes.end() && !it->second.system)
        return qz::Fail<ATOM>(ERROR_CLASS_ALREADY_EXISTS, 0);
    qz::detail::WindowClass wc;
    wc.name = qz::WView(c->lpszClassName);
    wc.style = c->style;
    wc.proc = c->lpfnWndProc;
    wc.wndExtra = c->cbWndExtra;
    wc.clsExtra = c->cbClsExtra;
    wc.module = c->hInstance;
    wc.background = c->hbrBackground;
    wc.cursor = c->hCursor;
    t.classes[key] = std::move(wc);
    // Atoms of registered classes: a stable number in the atom range.
    return static_cast<ATOM>(0xC000 +
                             (std::distance(t.classes.begin(), t.classes.find(key)) & 0x3FFF));
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* c) {
    if (!c) return qz::Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
    // Zeroed first, so the small icon, which the older structure lacks, stays null.
    WNDCLASSEXW ex{};
    ex.cbSize = sizeof ex;
    ex.style = c->style;
    ex.lpfnWndProc = c->lpfnWndProc;
    ex.cbClsExtra = c->cbClsExtra;
    ex.cbWndExtra = c->cbWndExtra;
    ex.hInstance = c->hInstance;
    ex.hIcon = c->hIcon;
    ex.hCursor = c->hCursor;
    ex.hbrBackground = c->hbrBackground;
    ex.lpszMenuName = c->lpszMenuName;
    ex.lpszClassName = c->lpszClassName;
    return RegisterClassExW(&ex);
}

// The built-in classes need not be registered first: a built-in name gives the same error whether
// it is found or missing.
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    if (!lpClassName || IS_INTRESOURCE(lpClassName))
        return qz::Fail<BOOL>(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    qz::ClassTable& t = qz::Classes();
    std::lock_guard lock(t.lock);
    auto it = t.classes.find(qz::ClassKey(qz::WView(lpClassName)));
    if (it == t.classes.end() || it->second.system)
        return qz::Fail<BOOL>(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    t.classes.erase(it);
    return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR lpszClass, WNDCLASSEXW* lpwcx) {
    if (!lpszClass || IS_INTRESOURCE(lpszClass) || !lpwcx)
        return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    const qz::detail::WindowClass* c = qz::detail::FindWindowClass(qz::WView(lpszClass));
    if (!c) return qz::Fail<BOOL>(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    *lpwcx = {};
    // The icons and the menu name stay null, since RegisterClassExW does not keep them.
    lpwcx->cbSize = sizeof *lpwcx;
    lpwcx->style = c->style;
    lpwcx->lpfnWndProc = c->proc;
    lpwcx->cbWndExtra = c->wndExtra;
    lpwcx->cbClsExtra = c->clsExtra;
    lpwcx->hInstance = c->module;
    lpwcx->hbrBackground = c->background;
    lpwcx->hCursor = c->cursor;
    // This is the caller's own pointer, valid only as long as the string that was passed in.
    lpwcx->lpszClassName = lpszClass;
    return TRUE;
}

// The style comes from the window, the other values from the class table. If the class has been
// unregistered meanwhile, those others are 0.
ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
    std::u16string cls = qz::detail::ClassOf(hWnd);
    if (!qz::detail::IsLive(hWnd)) return qz::Fail<ULONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
    const qz::detail::WindowClass* c = qz::detail::FindWindowClass(cls);
    switch (nIndex) {
        // Read from the window because SetClassLongPtrW changes the copies in the windows and
        // leaves the class table alone.
        case GCL_STYLE: {
            std::lock_guard lock(WindowLock());
            QzWindow* w = FindLiveWindow(hWnd);
            return w ? w->classStyle : 0;
        }
        case GCLP_WNDPROC:
            return c ? reinterpret_cast<ULONG_PTR>(c->proc) : 0;
        case GCL_CBWNDEXTRA:
            return c ? static_cast<ULONG_PTR>(c->wndExtra) : 0;
        case GCL_CBCLSEXTRA:
            return c ? static_cast<ULONG_PTR>(c->clsExtra) : 0;
        default:
            return qz::Fail<ULONG_PTR>(ERROR_INVALID_INDEX, 0);
    }
}

DWORD WINAPI GetClassLongW(HWND hWnd, int nIndex) {
    // A procedure address does not fit in 32 bits, so it is refused instead of being cut.
    if (nIndex == GCLP_WNDPROC) return qz::Fail<DWORD>(ERROR_INVALID_INDEX, 0);
    return static_cast<DWORD>(GetClassLongPtrW(hWnd, nIndex));
}

DWORD WINAPI SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex == GCLP_WNDPROC) return qz::Fail<DWORD>(ERROR_INVALID_INDEX, 0);
    return static_cast<DWORD>(SetClassLongPtrW(hWnd, nIndex, dwNewLong));
}

ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    // The style is the one class value that can be changed here; other indexes fail before the
    // window is looked at.
    if (nIndex != GCL_STYLE) return qz::Fail<ULONG_PTR>(ERROR_INVALID_INDEX, 0);
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<ULONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
    // The style belongs to the class: every window of it sees the change.
    const UINT old = w->classStyle;
    const std::u16string cls = w->className;
    // Starts at the top-level windows and visits the whole tree, since windows of one class can
    // sit under different parents.
    std::vector<HWND> stack = qz::detail::ChildrenOf(nullptr);
    while (!stack.empty()) {
        QzWindow* o = FindLiveWindow(stack.back());
        stack.pop_back();
        if (!o) continue;
        if (qz::EqualsNoCase(o->className, cls)) o->classStyle = static_cast<UINT>(dwNewLong);
        stack.insert(stack.end(), o->children.begin(), o->children.end());
    }
    return old;
}

// --- Messages -------------------------------------------------------------------------

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        // Only the procedure is read under the lock. It must be released before the call, because
        // the procedure can run for long, send further messages or destroy its own window.
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
        proc = w->proc;
    }
    // A dropped message returns 0 and leaves the last error alone, so the sender cannot tell it
    // from an ordinary 0 answer.
    if (qz::sendDepth >= qz::kMaxSendDepth) return 0;
    ++qz::sendDepth;
    LRESULT r = proc ? proc(hWnd, Msg, wParam, lParam) : DefWindowProcW(hWnd, Msg, wParam, lParam);
    --qz::sendDepth;
    return r;
}

// A null window is accepted and queues a message that belongs to no window. The handle is checked
// at posting only; the window may be gone by the time the message is taken out.
BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !IsWindow(hWnd)) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    MSG m{};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // The cursor position at the time of posting, not at the time of dispatch.
    m.pt = d.cursor;
    d.queue.push_back(m);
    return TRUE;
}

// WM_QUIT is queued like any other message, without a window, so it waits behind those posted
// before it.
void WINAPI PostQuitMessage(int nExitCode) {
    PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                   LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

// Finds the oldest message that passes both filters and leaves the ones before it in place. A
// window filter also accepts messages for its children, but not those without a window.
BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    for (auto it = d.queue.begin(); it != d.queue.end(); ++it) {
        if (hWnd && it->hwnd != hWnd && !IsChild(hWnd, it->hwnd)) continue;
        // Two zeros mean no message filter. With 0x200 to 0x209, a queued 0x201 matches and 0x100
        // is passed over.
        if ((wMsgFilterMin || wMsgFilterMax) &&
            (it->message < wMsgFilterMin || it->message > wMsgFilterMax))
            continue;
        *lpMsg = *it;
        // Erasing makes the iterator invalid, which is harmless only because the function returns
        // right after it.
        if (wRemoveMsg & PM_REMOVE) d.queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    // A WM_TIMER with a callback in lParam goes straight to that callback and bypasses the window
    // procedure.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Only reports whether the message is a key press; no character message is queued.
BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    return lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN);
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam) {
    // Calls the given procedure directly, so this does not add to the nesting count of
    // SendMessageW.
    if (!lpPrevWndFunc) return DefWindowProcW(hWnd, Msg, wParam, lParam);
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

// The fallback for messages a window procedure does not handle. It works on the window object
// itself, and for some messages asks the parent. Unlisted messages return 0.
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE:
            return TRUE;
        case WM_SETTEXT: {
            std::lock_guard lock(WindowLock());
            QzWindow* w = FindLiveWindow(hWnd);
            if (!w) return FALSE;
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            // A null pointer sets an empty text. No redraw is counted here.
            w->text = text ? std::u16string(qz::WView(text)) : std::u16string();
            return TRUE;
        }
        case WM_GETTEXT: {
            auto out = reinterpret_cast<LPWSTR>(lParam);
            if (!out || wParam == 0) return 0;
            std::u16string text = qz::detail::TextOf(hWnd);
            // The size in wParam includes the terminating NUL: for the text "Hello" and wParam 4,
            // n is min(5, 3) = 3, so "Hel" and a NUL are written and 3 is returned. The zero check
            // above keeps the subtraction from wrapping.
            const size_t n = std::min(text.size(), static_cast<size_t>(wParam - 1));
            std::copy_n(text.begin(), n, out);
            out[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(qz::detail::TextOf(hWnd).size());
        case WM_SETFONT: {
            std::lock_guard lock(WindowLock());
            if (QzWindow* w = FindLiveWindow(hWnd)) {
                w->font = reinterpret_cast<HFONT>(wParam);
                // The low word of lParam is the redraw flag; without it the new font is stored but
                // the window is not marked for painting.
                if (LOWORD(static_cast<uintptr_t>(lParam))) {
                    ++w->redraws;
                    w->invalid = true;
                }
            }
            return 0;
        }
        case WM_GETFONT: {
            std::lock_guard lock(WindowLock());
            QzWindow* w = FindLiveWindow(hWnd);
            return w ? reinterpret_cast<LRESULT>(w->font) : 0;
        }
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            auto dc = reinterpret_cast<HDC>(wParam);
            // Edit fields and list boxes get the window colour, the other kinds the button face.
            // Background colour and returned brush must agree, or text would stand on patches of
            // another shade.
            const bool window = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX;
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(
                GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        case WM_CONTEXTMENU:
        case WM_HELP:
        case WM_MOUSEWHEEL: {
            // Unhandled, these go up to the parent.
            if (!(qz::detail::StyleOf(hWnd) & WS_CHILD)) return 0;
            // The parent's own default handling repeats this step, so the message climbs until a
            // procedure handles it or a window without WS_CHILD is reached.
            HWND parent = qz::detail::ParentOf(hWnd);
            return parent
                       ? SendMessageW(parent, Msg, Msg == WM_CONTEXTMENU ? wParam : wParam, lParam)
                       : 0;
        }
        // The parent is asked first, and TRUE from it stops the child from setting a cursor of its
        // own.
        case WM_SETCURSOR: {
            if (qz::detail::StyleOf(hWnd) & WS_CHILD) {
                HWND parent = qz::detail::ParentOf(hWnd);
                if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            }
            return FALSE;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint clears the invalid flag. Without it the window would stay marked and each
            // UpdateWindow would send WM_PAINT again.
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_KEYDOWN:
            // F1 asks for help on the window with the focus; WM_HELP then goes up to its parents.
            if (wParam == VK_F1) {
                HELPINFO hi{};
                hi.cbSize = sizeof hi;
                hi.iContextType = HELPINFO_WINDOW;
                hi.iCtrlId = qz::detail::IdOf(hWnd);
                hi.hItemHandle = hWnd;
                GetCursorPos(&hi.MousePos);
                // The structure is on the stack, which works because SendMessageW returns only
                // after the handlers are done with it.
                SendMessageW(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
            }
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_NOTIFYFORMAT:
            return 2;  // NFR_UNICODE
        case WM_GETDLGCODE:
        case WM_MOUSEACTIVATE:
            return 0;
        default:
            return 0;
    }
}

// --- Window data ------------------------------------------------------------------------

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    // These carry the style change out of the locked block, so that WM_STYLECHANGED is sent
    // without the lock held.
    DWORD oldStyle = 0, newStyle = 0;
    bool styleChange = false;
    LONG_PTR old = 0;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
        switch (nIndex) {
            case GWLP_WNDPROC:
                old = reinterpret_cast<LONG_PTR>(w->proc);
                w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
                break;
            case GWLP_USERDATA:
                old = w->userData;
                w->userData = dwNewLong;
                break;
            case GWL_STYLE:
                old = static_cast<LONG>(w->style);
                oldStyle = w->style;
                newStyle = static_cast<DWORD>(dwNewLong);
                // WS_CHILD stays as the window was made.
                newStyle = (newStyle & ~WS_CHILD) | (w->style & WS_CHILD);
                // With a child of style 0x48000000 and a new value of 0x10000000, 0x50000000 is
                // stored: WS_CHILD is kept, WS_DISABLED goes and WS_VISIBLE comes.
                w->style = newStyle;
                styleChange = true;
                break;
            case GWL_EXSTYLE:
                old = static_cast<LONG>(w->exStyle);
                w->exStyle = static_cast<DWORD>(dwNewLong);
                break;
            case GWLP_ID:
                old = w->id;
                w->id = static_cast<int>(dwNewLong);
                break;
            case GWLP_HINSTANCE:
                old = reinterpret_cast<LONG_PTR>(w->module);
                w->module = reinterpret_cast<HINSTANCE>(dwNewLong);
                break;
            default:
                // Indexes from 0 up are byte offsets into the window's extra bytes, and the whole
                // value must fit. With 16 extra bytes and 8-byte pointers, offset 8 works and 9 is
                // refused.
                if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size())
                    return qz::Fail<LONG_PTR>(ERROR_INVALID_INDEX, 0);
                // Copied bytewise because an offset need not be aligned for a pointer-sized value.
                std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
                std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
                break;
        }
    }
    // An old value of 0 looks like a failure, so the last error is cleared to let the caller tell
    // the two apart.
    SetLastError(ERROR_SUCCESS);
    // Sent only when the bits really differ; the structure matches STYLESTRUCT, old style first.
    if (styleChange && oldStyle != newStyle) {
        struct {
            DWORD styleOld, styleNew;
        } ss{oldStyle, newStyle};
        SendMessageW(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE),
                     reinterpret_cast<LPARAM>(&ss));
    }
    return old;
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT)
        return qz::Fail<LONG>(ERROR_INVALID_INDEX, 0);  // pointers do not fit
    // Extra bytes are handled here and not passed on, because SetWindowLongPtrW would write a
    // pointer-sized value and overwrite the bytes after this LONG.
    if (nIndex >= 0) {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<LONG>(ERROR_INVALID_WINDOW_HANDLE, 0);
        if (static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size())
            return qz::Fail<LONG>(ERROR_INVALID_INDEX, 0);
        LONG old = 0;
        std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

namespace {
// Property names compare without case; an atom is kept as "#n".
std::u16string PropKey(LPCWSTR name) {
    // Atom 18 becomes "#18" and the name "Icon" becomes "ICON".
    if (IS_INTRESOURCE(name))
        return u"#" + qz::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(name)));
    return qz::ToUpper(qz::WView(name));
}
}  // namespace

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
    if (!lpString) return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // Setting a name that exists replaces its handle; the old one is neither returned nor
    // released.
    w->props[PropKey(lpString)] = hData;
    return TRUE;
}

// Null is the answer for a missing window, a missing property and a stored null alike, and the
// last error is not set.
HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
    if (!lpString) return nullptr;
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return nullptr;
    auto it = w->props.find(PropKey(lpString));
    return it == w->props.end() ? nullptr : it->second;
}

// Takes the entry out and returns its handle; the object behind the handle is not freed here.
HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
    if (!lpString) return nullptr;
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return nullptr;
    auto it = w->props.find(PropKey(lpString));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// --- Finding windows ---------------------------------------------------------------------

namespace {
// Lists each child right before its own descendants. A null parent starts from the top-level
// windows.
void Descendants(HWND parent, std::vector<HWND>& out) {
    for (HWND c : qz::detail::ChildrenOf(parent)) {
        out.push_back(c);
        Descendants(c, out);
    }
}
}  // namespace

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    std::vector<HWND> all;
    // The list is complete before the first callback, so windows created by a callback are not
    // visited.
    Descendants(hWndParent, all);
    for (HWND h : all) {
        if (!IsWindow(h)) continue;  // destroyed by an earlier call
        // A callback that returns FALSE ends the walk, but the function still returns TRUE.
        if (!lpEnumFunc(h, lParam)) break;
    }
    return TRUE;
}

// Looks at direct children only, or at top-level windows for a null parent. A null class or title
// matches anything; class names compare without case, titles exactly.
HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass,
                          LPCWSTR lpszWindow) {
    if (hWndParent && !IsWindow(hWndParent))
        return qz::Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    std::vector<HWND> children = qz::detail::ChildrenOf(hWndParent);
    auto it = children.begin();
    if (hWndChildAfter) {
        it = std::find(children.begin(), children.end(), hWndChildAfter);
        if (it == children.end()) return qz::Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
        // The search begins behind the given child, so passing in the last result again and again
        // steps through all matches.
        ++it;
    }
    std::u16string wantClass;
    if (lpszClass) {
        // An atom is turned into its "#n" name: 32770 becomes "#32770", the name of the dialog
        // class in the table.
        if (IS_INTRESOURCE(lpszClass))
            wantClass = u"#" + qz::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(lpszClass)));
        else
            wantClass = qz::WView(lpszClass);
    }
    for (; it != children.end(); ++it) {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(*it);
        if (!w) continue;
        if (lpszClass && !qz::EqualsNoCase(w->className, wantClass)) continue;
        if (lpszWindow && w->text != qz::WView(lpszWindow)) continue;
        return *it;
    }
    return qz::Fail<HWND>(ERROR_FILE_NOT_FOUND, nullptr);
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
    RECT client;
    // A point outside the client area gives null, while a point inside that hits no child gives
    // the window itself.
    if (!GetClientRect(hwnd, &client)) return nullptr;
    if (!PtInRect(&client, pt)) return nullptr;
    for (HWND c : qz::detail::ChildrenOf(hwnd)) {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(c);
        if (!w) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
        // A child's rectangle is kept in its parent's client coordinates, the same as pt, so no
        // conversion is needed. The first hit in child order wins and its own children are not
        // searched.
        if (PtInRect(&w->rect, pt)) return c;
    }
    return hwnd;
}

HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

// --- State ---------------------------------------------------------------------------------

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    bool wasVisible = false, show = nCmdShow != SW_HIDE;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        wasVisible = (w->style & WS_VISIBLE) != 0;
    }
    // Nothing changes, so no message is sent. The result is the earlier visibility, not success.
    if (wasVisible == show) return wasVisible ? TRUE : FALSE;
    SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    WINDOWPOS pos{};
    pos.hwnd = hWnd;
    // SWP_NOSIZE is set at the start; a WM_WINDOWPOSCHANGING handler that clears it and fills in
    // cx and cy resizes the window below.
    pos.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    {
        std::lock_guard lock(WindowLock());
        // Looked up again because either of the two messages may have destroyed the window.
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return FALSE;
        // The window's procedure may have asked for another size on the way.
        if (!(pos.flags & SWP_NOSIZE))
            w->rect = {w->rect.left, w->rect.top, w->rect.left + std::max(0, pos.cx),
                       w->rect.top + std::max(0, pos.cy)};
        if (show) {
            w->style |= WS_VISIBLE;
            ++w->redraws;
            w->invalid = true;
        } else {
            w->style &= ~WS_VISIBLE;
        }
    }
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // Hiding the window that has the focus (or holds it) moves the focus away.
    if (!show) {
        // The focus is cleared directly in the desktop record, so no WM_KILLFOCUS is sent on this
        // path, unlike in EnableWindow.
        HWND f = GetFocus();
        if (f && (f == hWnd || IsChild(hWnd, f))) {
            qz::Desktop& d = qz::Desk();
            std::lock_guard lock(d.lock);
            d.focus = nullptr;
        }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    // Visible only when it and all its parents are.
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return FALSE;
    // Climbs from the window to its top-level parent; one hidden window on the way is enough for
    // FALSE.
    for (; w; w = FindLiveWindow(w->parent))
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled = false;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Already in the wanted state, so no WM_ENABLE is sent. For a disabled window and bEnable
        // FALSE, both sides are true.
        if (wasDisabled == !bEnable) return wasDisabled ? TRUE : FALSE;
        if (bEnable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        ++w->redraws;
    }
    // A window being disabled loses the focus.
    if (!bEnable) {
        // SetFocus is called without the lock held, since it sends WM_KILLFOCUS; that message
        // arrives before WM_ENABLE.
        HWND f = GetFocus();
        if (f && (f == hWnd || IsChild(hWnd, f))) SetFocus(nullptr);
    }
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Stores the new focus, tells the old window, then the new one, and returns the old one. The
// desktop lock is taken in short steps because both messages run handlers that may call SetFocus
// themselves.
HWND WINAPI SetFocus(HWND hWnd) {
    if (hWnd && !IsWindow(hWnd)) return qz::Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    qz::Desktop& d = qz::Desk();
    HWND old;
    {
        std::lock_guard lock(d.lock);
        old = d.focus;
    }
    if (old == hWnd) return old;
    // As on Windows, the window losing the focus already sees the new one
    // with GetFocus while it handles WM_KILLFOCUS.
    HWND next = hWnd && IsWindow(hWnd) ? hWnd : nullptr;
    {
        std::lock_guard lock(d.lock);
        d.focus = next;
        // The top-level window around the focus becomes active. Clearing the focus leaves the
        // active window as it was.
        if (next) d.active = GetAncestor(next, GA_ROOT);
    }
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    {
        std::lock_guard lock(d.lock);
        // A kill-focus handler that moved the focus itself wins.
        if (d.focus != next) return old;
    }
    // Checked once more, as the kill-focus handler may have destroyed the window.
    if (next && IsWindow(next)) SendMessageW(next, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus() {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    return d.focus;
}

HWND WINAPI GetActiveWindow() {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    return d.active;
}

// Only records the handle: no activation message is sent and the focus does not move.
HWND WINAPI SetActiveWindow(HWND hWnd) {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    HWND old = d.active;
    d.active = hWnd;
    return old;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) return FALSE;
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    // The foreground window also becomes the active one, but the focus stays where it is.
    d.foreground = hWnd;
    d.active = hWnd;
    return TRUE;
}

HWND WINAPI GetForegroundWindow() {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    return d.foreground;
}

HWND WINAPI SetCapture(HWND hWnd) {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    // The previous holder is returned but gets no message about losing the capture.
    HWND old = d.capture;
    d.capture = hWnd;
    return old;
}

BOOL WINAPI ReleaseCapture() {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    d.capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture() {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    return d.capture;
}

// --- Geometry ---------------------------------------------------------------------------------

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    // Windows have no frame in this model, so the client area is as large as the window's
    // rectangle. A rectangle with right below left gives a width of 0.
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(hWnd);
    if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!lpRect) return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    *lpRect = {0, 0, std::max(0, w->rect.right - w->rect.left),
               std::max(0, w->rect.bottom - w->rect.top)};
    return TRUE;
}

// The insert-after argument is ignored. The order is WM_WINDOWPOSCHANGING, the new rectangle,
// showing or hiding, WM_WINDOWPOSCHANGED, then WM_SIZE if the size changed.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    WINDOWPOS pos{};
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        pos.hwnd = hWnd;
        // Values the flags exclude are filled with the current ones, so the handler sees a
        // complete position and the rectangle can be stored from it without further checks.
        pos.x = (uFlags & SWP_NOMOVE) ? w->rect.left : X;
        pos.y = (uFlags & SWP_NOMOVE) ? w->rect.top : Y;
        pos.cx = (uFlags & SWP_NOSIZE) ? w->rect.right - w->rect.left : cx;
        pos.cy = (uFlags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : cy;
        pos.flags = uFlags;
    }
    SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool sized = false;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return FALSE;
        const RECT before = w->rect;
        // Taken from pos and not from the arguments, because the handler may have changed it.
        w->rect = {pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        // Going from 100 by 50 to 100 by 60 counts as sized; a pure move does not and sends no
        // WM_SIZE.
        sized = before.right - before.left != pos.cx || before.bottom - before.top != pos.cy;
        if (!(uFlags & SWP_NOREDRAW)) {
            ++w->redraws;
            w->invalid = true;
        }
    }
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (sized)
        SendMessageW(hWnd, WM_SIZE, 0,
                     MAKELPARAM(static_cast<WORD>(pos.cx), static_cast<WORD>(pos.cy)));
    return TRUE;
}

namespace {
// The screen position of a window's client origin.
bool ClientOrigin(HWND h, POINT* origin) {
    // Without a frame, the client origin is the window's top left corner on the screen.
    RECT r;
    if (!GetWindowRect(h, &r)) return false;
    *origin = {r.left, r.top};
    return true;
}
}  // namespace

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    POINT o;
    if (!lpPoint || !ClientOrigin(hWnd, &o)) return FALSE;
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    POINT o;
    if (!lpPoint || !ClientOrigin(hWnd, &o)) return FALSE;
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom && !ClientOrigin(hWndFrom, &from)) return 0;
    if (hWndTo && !ClientOrigin(hWndTo, &to)) return 0;
    // From a window at (100, 50) to one at (30, 20) the shift is (70, 30), so (5, 5) becomes (75,
    // 35). A null window stands for the screen, with origin (0, 0).
    const int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // Two windows with the same origin give 0, the same as a failure; the cleared last error tells
    // them apart.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) return FALSE;
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    *lpPoint = d.cursor;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
    qz::SetCursorPosition({X, Y});
    return TRUE;
}

// --- Rectangles -------------------------------------------------------------------------------

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = {xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT lprc) {
    return SetRect(lprc, 0, 0, 0, 0);
}

BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    // Both sides move, so the width grows by 2 * dx; negative values shrink the rectangle and can
    // turn it inside out.
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* lprc) {
    // Null, zero-sized and inverted rectangles all count as empty.
    return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

BOOL WINAPI PtInRect(const RECT* lprc, POINT pt) {
    // Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 10} holds (9, 9)
    // but not (10, 10).
    return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top &&
           pt.y < lprc->bottom;
}

BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst || !a || !b) return FALSE;
    // Built in a local first, so the destination may be one of the sources. Rectangles that only
    // touch, such as 0 to 10 and 10 to 20, give an empty result.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *lprcDst = {0, 0, 0, 0};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst || !a || !b) return FALSE;
    // An empty rectangle adds nothing, so its coordinates must not stretch the result. Two empty
    // ones give zeros and FALSE.
    if (IsRectEmpty(a)) {
        *lprcDst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
        return !IsRectEmpty(b);
    }
    if (IsRectEmpty(b)) {
        *lprcDst = *a;
        return TRUE;
    }
    *lprcDst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

// --- Painting -----------------------------------------------------------------------------------

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (!lpPaint || !IsWindow(hWnd)) return nullptr;
    *lpPaint = {};
    {
        std::lock_guard lock(WindowLock());
        // Cleared at the start of painting, so an InvalidateRect made while painting still leads
        // to another paint.
        if (QzWindow* w = FindLiveWindow(hWnd)) w->invalid = false;
    }
    // The whole client area is reported as the part to paint, since no smaller update region is
    // kept.
    GetClientRect(hWnd, &lpPaint->rcPaint);
    lpPaint->hdc = GetDC(hWnd);
    return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    // Releases the device context that BeginPaint took, so the two calls must be paired.
    if (lpPaint && lpPaint->hdc) ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
    if (!hWnd) return TRUE;  // the whole desktop
    if (!IsWindow(hWnd)) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // The rectangle is not used: a call marks the whole window and counts as one redraw.
    qz::detail::CountRedraw(hWnd);
    return TRUE;
}

namespace {

// With RDW_ALLCHILDREN the children under the invalidated part need painting too.
void InvalidateChildren(HWND parent, const RECT* area) {
    for (HWND child : qz::detail::ChildrenOf(parent)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        // A RECT is laid out as two points, so both corners are moved from screen to the parent's
        // client coordinates, where the area is given.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        RECT common{};
        if (area && !IntersectRect(&common, &rect, area)) continue;
        qz::detail::CountRedraw(child);
        // Below a child that was hit, all descendants are marked; the area is not carried further
        // down.
        InvalidateChildren(child, nullptr);
    }
}

}  // namespace

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
    if (!hWnd) return TRUE;
    if (!IsWindow(hWnd)) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME)) {
        qz::detail::CountRedraw(hWnd);
        if (flags & RDW_ALLCHILDREN) InvalidateChildren(hWnd, lprcUpdate);
    }
    // Comes last, so it sees the mark set just above and paints at once.
    if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    bool invalid = false;
    {
        std::lock_guard lock(WindowLock());
        QzWindow* w = FindLiveWindow(hWnd);
        if (!w) return FALSE;
        invalid = w->invalid;
    }
    // Paints only a marked window, by sending WM_PAINT directly instead of queueing it.
    if (invalid) SendMessageW(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

// --- Timers, mouse, keys ------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd && !IsWindow(hWnd)) return qz::Fail<UINT_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
    {
        qz::Desktop& d = qz::Desk();
        std::lock_guard lock(d.lock);
        if (!hWnd) {
            // A timer without a window gets an id of its own.
            static UINT_PTR next = 0x7000;
            // These ids start at 0x7001; the counter is protected by the desktop lock held here.
            nIDEvent = ++next;
        }
        d.timers[{hWnd, nIDEvent}] = lpTimerFunc;
    }
    // Called after the desktop lock is released and the timer is stored, so the timer can already
    // be found once it is armed.
    qz::ArmTimerOnClock(hWnd, nIDEvent, uElapse);
    // 0 would mean failure, so a window's timer with id 0 returns 1, although it is stored under
    // 0.
    return nIDEvent ? nIDEvent : 1;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    // Once the entry is gone, FireTimer returns false for this id.
    return d.timers.erase({hWnd, uIDEvent}) ? TRUE : FALSE;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT e) {
    if (!e || e->cbSize != sizeof(TRACKMOUSEEVENT))
        return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard lock(WindowLock());
    QzWindow* w = FindLiveWindow(e->hwndTrack);
    // A query overwrites the flags with the current state and succeeds even for a dead window,
    // which reports no request.
    if (e->dwFlags & TME_QUERY) {
        e->dwFlags = w && w->wantsMouseLeave ? TME_LEAVE : 0;
        return TRUE;
    }
    if (!w) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // TME_LEAVE alone sets the request and TME_LEAVE with TME_CANCEL withdraws it. Only the wish
    // is noted here.
    if (e->dwFlags & TME_LEAVE) w->wantsMouseLeave = !(e->dwFlags & TME_CANCEL);
    return TRUE;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    // The top bit means the key is down and makes the SHORT negative, so callers may test for
    // below 0. The low toggle bit is not set.
    return d.keysDown.count(nVirtKey) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
    return GetKeyState(vKey);
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    HCURSOR old = d.cursorShape;
    d.cursorShape = hCursor;
    return old;
}

HCURSOR WINAPI GetCursor() {
    return qz::CurrentCursor();
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    // The structure must have the exact size; a refused call is not recorded.
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    qz::Desktop& d = qz::Desk();
    std::lock_guard lock(d.lock);
    d.commonControlsCalls.push_back(picce->dwICC);
    return TRUE;
}

void WINAPI InitCommonControls() {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}

BOOL WINAPI MessageBeep(UINT) {
    return TRUE;
}
