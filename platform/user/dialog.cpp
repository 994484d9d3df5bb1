/*
 * Builds dialogs from resource templates, runs the modal ones and supplies the default dialog
 * behaviour. A template is loaded, turned into a hidden window with its controls, and shown after
 * WM_INITDIALOG. DialogBoxParamW then registers a modal entry, disables the owner, runs the script
 * registered for the template along with the queued messages, and finally collects the result and
 * destroys the window. Entries, scripts and the log live in one table behind a mutex, which is not
 * held while a script or window procedure runs, because those may call back into functions that
 * take it. DefDlgProcW asks the dialog procedure first and fills in what it leaves unhandled.
 */
#include "platform/user/dialog.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/modules/dialog_template.h"
#include "platform/modules/module_table.h"
#include "platform/modules/resource.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/paint.h"
#include "platform/user/user_internal.h"
#include "platform/user/user_seams.h"

namespace qz {
namespace {

// Sets the last error and hands back the failure value, so an error path stays a single return.
// Callers name T, since nullptr or -1 alone would deduce another type than the one they return.
template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// State of one modal dialog. The result stays 0 unless EndModal sets it, so a dialog destroyed
// without EndDialog yields 0.
struct ModalLoop {
    bool ended = false;
    INT_PTR result = 0;
};

// The lock guards every field. It is not recursive, so code holding it must not call the functions
// below that take it, nor anything that may reach EndDialog.
struct DialogTable {
    std::mutex lock;
    // Bare addresses that are not owned; whoever registers a template has to remove it before the
    // template goes away.
    std::set<const DialogTemplate*> inProcess;
    // An entry exists from BeginModal to FinishModal, and its presence is what makes a dialog
    // modal for EndDialog.
    std::map<HWND, ModalLoop> modal;
    std::map<std::u16string, DialogScript> scripts;  // key: template name ("#123" for ids)
    DialogScript defaultScript;
    std::vector<ModalDialogRecord> log;
};

// The table is never deleted, so it can still be used while static objects are being destroyed at
// exit.
DialogTable& Dialogs() {
    static auto* t = new DialogTable;
    return *t;
}

// Builds the key under which scripts are stored and dialogs logged. The integer id 123 becomes
// #123, and a string name is put in upper case, so About and ABOUT share one key.
std::u16string TemplateName(LPCWSTR name) {
    if (IS_INTRESOURCE(name))
        return u"#" + ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(name)));
    return ToUpper(WView(name));
}

// Falls back to 96 when the device reports nothing usable, so the base units never become zero.
int DialogDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Width of the dialog base unit, 6 pixels at 96 dpi, scaled and rounded: at 120 dpi it is 7.5,
// which gives 8. The height in BaseY goes from 13 to 16 in the same way. The template's own font
// has no influence on either.
int BaseX() {
    return MulDiv(6, DialogDpi(), 96);
}
int BaseY() {
    return MulDiv(13, DialogDpi(), 96);
}

// Four horizontal units make one base width and eight vertical units one base height. The edges
// are converted, not the sizes, so neighbours that share an edge in the template share it in
// pixels. At 96 dpi x = 1 and cx = 1 give left 2 and right 3, a width of 1, where converting cx
// alone would give 2.
RECT ToPixels(int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    const int bx = BaseX(), by = BaseY();
    r.left = MulDiv(r.left, bx, 4);
    r.right = MulDiv(r.right, bx, 4);
    r.top = MulDiv(r.top, by, 8);
    r.bottom = MulDiv(r.bottom, by, 8);
    return r;
}

}  // namespace

namespace detail {

// The error is set first and serves both early returns; a template that does not parse replaces it
// with ERROR_INVALID_DATA. It means something only when the result is empty, because success does
// not reset it.
std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE module, LPCWSTR name, DWORD* error) {
    *error = ERROR_RESOURCE_NAME_NOT_FOUND;
    HRSRC info = FindResourceW(module, name, RT_DIALOG);
    if (!info) return std::nullopt;
    HGLOBAL data = LoadResource(module, info);
    const DWORD size = SizeofResource(module, info);
    if (!data) return std::nullopt;
    std::map<std::string, uint32_t> defines;
    {
        // The defines are copied while the module table is locked, so parsing can run without the
        // lock. A module that is not live, or has no resources, leaves them empty.
        std::lock_guard lock(ModuleLock());
        if (QzModule* m = FindLiveModule(module); m && m->resources)
            defines = m->resources->defines();
    }
    try {
        return ParseDialogTemplate(
            std::string_view(static_cast<const char*>(LockResource(data)), size), defines);
    } catch (const DialogTemplateError&) {
        *error = ERROR_INVALID_DATA;
        return std::nullopt;
    }
}

// Makes the window, attaches the procedure, sets the font, adds the controls, sends WM_INITDIALOG
// and shows the dialog, in that order. The procedure therefore finds all controls in place when it
// initialises. Null comes back when creation fails or when a handler destroys the dialog on the
// way.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE module, HWND parent, DLGPROC proc,
                              LPARAM param) {
    const bool child = (t.style & WS_CHILD) != 0;
    if (child && !IsWindow(parent)) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    // The dialog is made hidden; WS_VISIBLE shows it once it is set up.
    WindowSpec spec;
    spec.className = t.className.empty() ? u"#32770" : t.className;
    spec.text = t.caption;
    spec.style = t.style & ~WS_VISIBLE;
    spec.exStyle = t.exStyle;
    spec.module = module;
    RECT r = ToPixels(t.x, t.y, t.cx, t.cy);
    if (!child && parent) {
        // A top-level dialog sits relative to its owner's position.
        RECT o{};
        GetWindowRect(parent, &o);
        OffsetRect(&r, o.left, o.top);
    }
    spec.rect = r;
    // A child dialog lives inside its parent, while a top-level one is only owned by it; that is
    // also why only the latter was moved by the owner's screen position.
    if (child)
        spec.parent = parent;
    else
        spec.owner = parent;
    HWND dlg = CreateWindowFromSpec(spec);
    if (!dlg) return nullptr;
    // Attached after creation, so the procedure does not see the messages sent while the window
    // was being made.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

    HFONT font = nullptr;
    if (t.fontSize > 0) {
        LOGFONTW lf{};
        // Points become pixels, and the minus sign asks for character height instead of cell
        // height. 8 points at 96 dpi are 10.67, so the height is -11.
        lf.lfHeight = -MulDiv(t.fontSize, DialogDpi(), 72);
        lf.lfWeight = t.fontWeight;
        lf.lfItalic = t.fontItalic ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(t.fontCharset);
        // Cuts the face name to 31 characters. The structure was zeroed, so the last place stays
        // the terminator.
        const size_t n = std::min<size_t>(t.fontFace.size(), LF_FACESIZE - 1);
        std::copy_n(t.fontFace.begin(), n, lf.lfFaceName);
        font = CreateFontIndirectW(&lf);
        SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The property keeps the font with the dialog, whose controls use it too; DefDlgProcW
        // takes it out and deletes it at WM_NCDESTROY.
        SetPropW(dlg, u"QzDialogFont", font);
    }
    for (const DialogControl& c : t.controls) {
        WindowSpec cs;
        cs.className = c.className;
        // A control with a textId names a resource instead of a caption, so its text is left empty
        // and the image is loaded below.
        cs.text = c.textId ? std::u16string() : c.text;
        cs.style = c.style | WS_CHILD;
        cs.exStyle = c.exStyle;
        cs.id = c.id;
        cs.rect = ToPixels(c.x, c.y, c.cx, c.cy);
        cs.parent = dlg;
        cs.module = module;
        HWND control = CreateWindowFromSpec(cs);
        if (!control)
            continue;  // a control refusing its creation is left out, as DS_NOFAILCREATE allows
        if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.textId && EqualsNoCase(c.className, u"Static")) {
            const DWORD type = c.style & SS_TYPEMASK;
            LPCWSTR id = MAKEINTRESOURCEW(*c.textId);
            if (type == SS_ICON) {
                if (HICON icon = LoadIconW(module, id))
                    SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            } else if (type == SS_BITMAP) {
                if (HBITMAP bmp = LoadBitmapW(module, id))
                    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP,
                                 reinterpret_cast<LPARAM>(bmp));
            }
        }
        // Creating a control and sending it messages runs window procedures that may destroy the
        // dialog, so the handle is tested again before the next control is added.
        if (!IsWindow(dlg)) return nullptr;
    }
    // TabStop looks at each control's own style, so this works while the dialog itself is still
    // hidden. It is null when there is no tab stop.
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    const LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg)) return nullptr;
    // TRUE gives the focus to the first tab stop; FALSE means the dialog set it.
    if (focus && first && IsWindow(first)) SetFocus(first);
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

void RememberInProcessTemplate(const DialogTemplate* t) {
    DialogTable& d = Dialogs();
    std::lock_guard lock(d.lock);
    d.inProcess.insert(t);
}

void ForgetInProcessTemplate(const DialogTemplate* t) {
    DialogTable& d = Dialogs();
    std::lock_guard lock(d.lock);
    d.inProcess.erase(t);
}

// The address is only compared and never read, so any pointer may be asked about. The result is
// valid as long as its owner keeps the template registered.
const DialogTemplate* FindInProcessTemplate(const void* address) {
    DialogTable& d = Dialogs();
    std::lock_guard lock(d.lock);
    auto it = d.inProcess.find(static_cast<const DialogTemplate*>(address));
    return it == d.inProcess.end() ? nullptr : *it;
}

// Overwrites an entry left under the same handle value, so a reused handle does not start out as
// ended.
void BeginModal(HWND h) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    t.modal[h] = ModalLoop{};
}

bool IsModal(HWND h) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    return t.modal.count(h) > 0;
}

// A window without an entry counts as ended, so RunModal stops at once for a dialog that was not
// registered with BeginModal.
bool ModalEnded(HWND h) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    auto it = t.modal.find(h);
    return it == t.modal.end() || it->second.ended;
}

// Only marks the entry; the loop in RunModal notices the mark and leaves. If called twice, the
// later result wins.
void EndModal(HWND h, INT_PTR result) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    auto it = t.modal.find(h);
    if (it == t.modal.end()) return;
    it->second.ended = true;
    it->second.result = result;
}

// Takes the result and removes the entry. It needs only the handle value, so it also works after
// the window has been destroyed.
INT_PTR FinishModal(HWND h) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    auto it = t.modal.find(h);
    if (it == t.modal.end()) return 0;
    INT_PTR r = it->second.result;
    t.modal.erase(it);
    return r;
}

// Runs the script and then the queued messages. It does not wait for input: it stops when the
// dialog has ended or is gone, or when PumpOne returns false. The bound of 100000 rounds stops a
// dialog that keeps posting messages to itself. The dialog may still be open on return, and
// DialogBoxParamW deals with that.
void RunModal(HWND h, const std::function<void(HWND)>& script) {
    if (script && IsWindow(h) && !ModalEnded(h)) script(h);
    // What the script posted runs until the dialog ends.
    for (size_t n = 0; n < 100000 && IsWindow(h) && !ModalEnded(h); ++n)
        if (!PumpOne()) break;
}

// The registered template addresses stay, since they go only through ForgetInProcessTemplate.
void ResetDialogs() {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    t.modal.clear();
    t.scripts.clear();
    t.defaultScript = nullptr;
    t.log.clear();
}

}  // namespace detail

void SetDialogScript(int templateId, DialogScript script) {
    SetDialogScript(u"#" + ToUtf16(std::to_string(templateId)), std::move(script));
}

// Names are put in upper case to match the key TemplateName builds; one starting with # is taken
// as an id key and kept as it is. A second script for the same name replaces the first.
void SetDialogScript(std::u16string templateName, DialogScript script) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    if (templateName.empty() || templateName[0] != u'#') templateName = ToUpper(templateName);
    t.scripts[templateName] = std::move(script);
}

void SetDefaultDialogScript(DialogScript script) {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    t.defaultScript = std::move(script);
}

// Unlike ResetDialogs this leaves running modal dialogs and the log untouched.
void ClearDialogScripts() {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    t.scripts.clear();
    t.defaultScript = nullptr;
}

// Empties the log while reading it, so each record is handed out once.
std::vector<ModalDialogRecord> TakeModalDialogLog() {
    DialogTable& t = Dialogs();
    std::lock_guard lock(t.lock);
    return std::exchange(t.log, {});
}

}  // namespace qz

using qz::detail::StyleOf;

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!lpTemplateName) return qz::Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    DWORD error = 0;
    auto t = qz::detail::LoadDialogTemplate(hInstance, lpTemplateName, &error);
    if (!t) return qz::Fail<HWND>(error, nullptr);
    return qz::detail::CreateDialogFromTemplate(*t, hInstance, hWndParent, lpDialogFunc,
                                                dwInitParam);
}

// Returns what EndDialog was given, or -1 with no record in the log when the dialog cannot be
// made. The call returns only after the window has been destroyed.
INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!lpTemplateName) return qz::Fail<INT_PTR>(ERROR_INVALID_PARAMETER, -1);
    DWORD error = 0;
    auto t = qz::detail::LoadDialogTemplate(hInstance, lpTemplateName, &error);
    if (!t) return qz::Fail<INT_PTR>(error, -1);
    // A modal dialog is a top-level window owned by the parent's root.
    t->style &= ~WS_CHILD;
    t->style |= WS_POPUP;
    // Remembers whether this call is the one that disables the owner. An owner that was disabled
    // before, say by an outer dialog, is then not enabled too early.
    const bool ownerEnabled = hWndParent && IsWindowEnabled(hWndParent);
    HWND dlg =
        qz::detail::CreateDialogFromTemplate(*t, hInstance, hWndParent, lpDialogFunc, dwInitParam);
    if (!dlg) return -1;
    // Has to come before RunModal: without the entry ModalEnded would answer true at once and
    // EndDialog could not store a result.
    qz::detail::BeginModal(dlg);
    if (ownerEnabled) EnableWindow(hWndParent, FALSE);
    // A modal dialog is shown even if its template lacks WS_VISIBLE.
    if (IsWindow(dlg) && !(StyleOf(dlg) & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
    const std::u16string name = qz::TemplateName(lpTemplateName);
    qz::DialogScript script;
    {
        qz::DialogTable& d = qz::Dialogs();
        std::lock_guard lock(d.lock);
        auto it = d.scripts.find(name);
        // Copied under the lock and run after its release, because a script that calls EndDialog
        // needs the same mutex. A script for this very template goes before the default one.
        script = it != d.scripts.end() ? it->second : d.defaultScript;
    }
    qz::detail::RunModal(dlg, script);
    qz::ModalDialogRecord record;
    record.templateName = name;
    record.owner = hWndParent;
    if (IsWindow(dlg) && !qz::detail::ModalEnded(dlg)) {
        // Nobody ended it: it goes as by Escape.
        record.abandoned = true;
        EndDialog(dlg, IDCANCEL);
    }
    // Read after the script and any EndDialog above, so it holds the final result. An abandoned
    // dialog gives IDCANCEL here.
    const INT_PTR result = qz::detail::FinishModal(dlg);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (ownerEnabled && IsWindow(hWndParent)) EnableWindow(hWndParent, TRUE);
    record.result = result;
    {
        qz::DialogTable& d = qz::Dialogs();
        std::lock_guard lock(d.lock);
        d.log.push_back(record);
    }
    return result;
}

// Hides the window but does not destroy it. For a modal dialog the result is stored and
// DialogBoxParamW destroys the window once the loop has stopped; any other dialog is merely
// hidden, and its owner has to destroy it.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    if (!IsWindow(hDlg)) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (qz::detail::IsModal(hDlg)) qz::detail::EndModal(hDlg, nResult);
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

namespace {

// For messages not listed here the procedure's TRUE only means handled, and the answer is read
// from DWLP_MSGRESULT. The colour messages have consecutive numbers, which is why a range check
// covers them.
bool ReturnsDirectly(UINT msg) {
    // Messages whose answer is the dialog procedure's return value itself.
    return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
           msg == 0x0039 /* WM_COMPAREITEM */ || msg == 0x002E /* WM_VKEYTOITEM */ ||
           msg == 0x002F /* WM_CHARTOITEM */ || msg == 0x0037 /* WM_QUERYDRAGICON */;
}

}  // namespace

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
    INT_PTR handled = proc ? proc(hDlg, Msg, wParam, lParam) : FALSE;
    // The procedure may have destroyed the dialog, and then its window data can no longer be read.
    if (!IsWindow(hDlg)) return handled;
    // A procedure answering FALSE to WM_INITDIALOG has set the focus itself.
    if (proc && Msg == WM_INITDIALOG) return handled;
    if (handled) {
        if (ReturnsDirectly(Msg)) return handled;
        return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
    }
    switch (Msg) {
        // Reached only without a dialog procedure. TRUE makes CreateDialogFromTemplate focus the
        // first tab stop.
        case WM_INITDIALOG:
            return TRUE;
        // Closing acts like pressing Cancel, and a disabled Cancel button blocks it. Without such
        // a button the command is still posted, with a null handle. Nothing is destroyed here; the
        // dialog procedure decides what to do with the command.
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hDlg, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) return 0;
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_NCDESTROY:
            // Removing the property hands back the font made with the dialog, so it is deleted
            // once. Dialogs without a template font have no such property.
            if (HFONT font = static_cast<HFONT>(RemovePropW(hDlg, u"QzDialogFont")))
                DeleteObject(font);
            return 0;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            // Here the caller supplies the device context in wParam, so BeginPaint and EndPaint
            // must not be used.
            if (Msg == WM_PRINTCLIENT) {
                qz::detail::PaintWindow(hDlg, reinterpret_cast<HDC>(wParam));
                return 0;
            }
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hDlg, &ps);
            if (dc) qz::detail::PaintWindow(hDlg, dc);
            EndPaint(hDlg, &ps);
            return 0;
        }
        case WM_NEXTDLGCTL: {
            // A nonzero low word of lParam says that wParam is the window to focus. Otherwise
            // wParam is a direction, where nonzero means the previous tab stop, counted from the
            // current focus.
            HWND target = LOWORD(static_cast<uintptr_t>(lParam))
                              ? reinterpret_cast<HWND>(wParam)
                              : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
            if (target) SetFocus(target);
            return 0;
        }
        case DM_GETDEFID: {
            for (HWND c : qz::detail::ChildrenOf(hDlg))
                if (qz::detail::ClassOf(c) == u"Button" &&
                    (StyleOf(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    return MAKELRESULT(static_cast<WORD>(qz::detail::IdOf(c)), DC_HASDEFID);
            // With no default push button among the direct children the answer is IDOK, so Enter
            // then sends IDOK.
            return MAKELRESULT(IDOK, DC_HASDEFID);
        }
        case WM_GETDLGCODE:
        case WM_NOTIFY:
            return 0;
        // The dialog itself does not keep the focus while it has a tab stop to pass it to.
        case WM_SETFOCUS: {
            HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
            if (first) SetFocus(first);
            return 0;
        }
        default:
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

// TRUE means the message has been dealt with, so the caller must not dispatch it again. Tab,
// Escape and Enter are turned into messages to the dialog and do not reach the focused control;
// everything else for the dialog or its children is dispatched here.
BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !IsWindow(hDlg)) return FALSE;
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
    if (lpMsg->message == WM_KEYDOWN) {
        switch (lpMsg->wParam) {
            case VK_TAB:
                SendMessageW(hDlg, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                return TRUE;
            case VK_ESCAPE:
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
                return TRUE;
            case VK_RETURN: {
                const WORD id =
                    LOWORD(static_cast<uintptr_t>(SendMessageW(hDlg, DM_GETDEFID, 0, 0)));
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
                return TRUE;
            }
            default:
                break;
        }
    }
    DispatchMessageW(lpMsg);
    return TRUE;
}

// Converts in place by the same rule as ToPixels, so it agrees with the layout of the controls. At
// 96 dpi the rectangle 4, 8, 8, 16 becomes 6, 13, 12, 26.
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (!IsWindow(hDlg)) return qz::Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!lpRect) return qz::Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    const int bx = qz::BaseX(), by = qz::BaseY();
    lpRect->left = MulDiv(lpRect->left, bx, 4);
    lpRect->right = MulDiv(lpRect->right, bx, 4);
    lpRect->top = MulDiv(lpRect->top, by, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, by, 8);
    return TRUE;
}

// Packs the width into the low word and the height into the high word: 0x000D0006 at 96 dpi.
LONG WINAPI GetDialogBaseUnits() {
    return static_cast<LONG>(
        MAKELONG(static_cast<WORD>(qz::BaseX()), static_cast<WORD>(qz::BaseY())));
}

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) {
        // Leaves an empty string for a missing item, so the caller does not read an uninitialised
        // buffer.
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

// The same bits read differently: 0xFFFFFFFF is written as -1 when signed and as 4294967295 when
// not.
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    const std::string text =
        bSigned ? std::to_string(static_cast<int32_t>(uValue)) : std::to_string(uValue);
    const std::u16string wide = qz::ToUtf16(text);
    return SetDlgItemTextW(hDlg, nIDDlgItem, wide.c_str());
}

// Returns 0 for any failure, so only lpTranslated tells a real 0 from text that is no number.
// Blanks around the number are skipped, and a minus sign counts only when bSigned is set. Signed
// -12 comes back as 0xFFFFFFF4.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    if (lpTranslated) *lpTranslated = FALSE;
    WCHAR buffer[64] = {};
    if (!GetDlgItemTextW(hDlg, nIDDlgItem, buffer, 64) && !GetDlgItem(hDlg, nIDDlgItem)) return 0;
    std::u16string_view text = qz::WView(buffer);
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && text[0] == u'-' && bSigned) {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        // The range is checked after every digit, so v stays below 2^32 before the next
        // multiplication and cannot overflow. A negative number may reach 2147483648, one more
        // than a positive one.
        v = v * 10 + static_cast<uint64_t>(c - u'0');
        // Out of range for the type: not translated, as Windows answers.
        if ((bSigned && v > (negative ? 2147483648ull : 2147483647ull)) ||
            (!bSigned && v > 0xFFFFFFFFull))
            return 0;
    }
    if (lpTranslated) *lpTranslated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) return FALSE;
    SendMessageW(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Goes by id alone among the direct children and ignores WS_GROUP. If nIDCheckButton lies outside
// the range, every button in it is unchecked.
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    if (!IsWindow(hDlg)) return FALSE;
    for (HWND c : qz::detail::ChildrenOf(hDlg)) {
        const int id = qz::detail::IdOf(c);
        if (id < nIDFirstButton || id > nIDLastButton) continue;
        SendMessageW(c, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

namespace {

bool TabStop(HWND h) {
    const DWORD s = StyleOf(h);
    return (s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The dialog's controls in tab order, descending into child dialogs (WS_EX_CONTROLPARENT).
void TabOrder(HWND parent, std::vector<HWND>& out) {
    for (HWND c : qz::detail::ChildrenOf(parent)) {
        DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_EXSTYLE));
        // A visible container is replaced by its own controls and does not appear in the order
        // itself. A hidden one is added as a plain entry, which TabStop then rejects, so its
        // controls are left out.
        if ((ex & WS_EX_CONTROLPARENT) && (StyleOf(c) & WS_VISIBLE)) {
            TabOrder(c, out);
            continue;
        }
        out.push_back(c);
    }
}

}  // namespace

// Walks the whole tab order and not just the tab stops, so it can start from a control that is no
// stop itself. Without a known start it gives the first stop, or the last when going back. If
// there are no stops it returns hCtl, which may be null.
HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    if (!IsWindow(hDlg)) return nullptr;
    std::vector<HWND> order;
    TabOrder(hDlg, order);
    std::vector<HWND> stops;
    for (HWND h : order)
        if (TabStop(h)) stops.push_back(h);
    if (stops.empty()) return hCtl;
    auto at = std::find(order.begin(), order.end(), hCtl);
    if (!hCtl || at == order.end()) return bPrevious ? stops.back() : stops.front();
    const size_t n = order.size();
    size_t i = static_cast<size_t>(at - order.begin());
    for (size_t k = 1; k <= n; ++k) {
        // Adding n before subtracting k keeps the unsigned index from wrapping below zero. With
        // three controls, going back from index 0 gives (0 + 3 - 1) % 3 = 2. At k = n the walk is
        // back at hCtl, so a lone tab stop finds itself.
        const size_t j = bPrevious ? (i + n - k) % n : (i + k) % n;
        if (TabStop(order[j])) return order[j];
    }
    return hCtl;
}

// The group runs from the nearest WS_GROUP control at or before hCtl up to the next one, or to the
// ends of the list. Only direct children are looked at. With a (WS_GROUP), b and c (WS_GROUP), the
// next item after b is a again.
HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> siblings = qz::detail::ChildrenOf(hDlg);
    auto at = std::find(siblings.begin(), siblings.end(), hCtl);
    if (at == siblings.end()) return nullptr;
    auto first = at;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
    auto last = at + 1;
    while (last != siblings.end() && !(StyleOf(*last) & WS_GROUP)) ++last;
    std::vector<HWND> group(first, last);
    auto pos = std::find(group.begin(), group.end(), hCtl);
    const size_t n = group.size();
    size_t i = static_cast<size_t>(pos - group.begin());
    for (size_t k = 1; k <= n; ++k) {
        const size_t j = bPrevious ? (i + n - k) % n : (i + k) % n;
        const DWORD s = StyleOf(group[j]);
        // Hidden and disabled items are skipped, but WS_TABSTOP is not required, as the buttons of
        // a group need not all be tab stops.
        if ((s & WS_VISIBLE) && !(s & WS_DISABLED)) return group[j];
    }
    return hCtl;
}
