/*
 * Puts a control's own procedure in front of a window's, in two ways. The free functions keep the
 * object in the window's user data and leave the saved procedure with the caller. CSubClassBase
 * keeps itself in a window property: one shared static procedure looks the object up there and
 * calls its virtual WindowProc, which passes on what it does not consume through CallPrevWndProc.
 * Destroying the window detaches the object.
 */
#include "config/ui/controls/subclass.h"

#include <algorithm>

#include "config/ui/controls/context_menu.h"
#include "config/ui/controls/ctrl_base.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr WCHAR kPropertyName[] = u"QzpfSubClassInfo";

}  // namespace

WNDPROC SubclassWindow(HWND window, WNDPROC procedure, void* object) {
    if (!window) return nullptr;
    // The object goes in before the procedure, so the procedure finds it from its first message
    // on.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

void RestoreWindowProc(HWND window, WNDPROC procedure, WNDPROC previous) {
    if (!window || !previous || !IsWindow(window)) return;
    // If another procedure was installed on top later, putting the old one back would cut that one
    // out of the chain, so nothing is changed.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) != procedure) return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

LRESULT CallSavedProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!previous) return E_FAIL;
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

// ---- CSubClassBase ----------------------------------------------------------------------------

CSubClassBase::~CSubClassBase() {
    // Takes the pointer to this object off the window, or the shared procedure would go on calling
    // a deleted object.
    Detach();
}

bool CSubClassBase::Attach(HWND window) {
    if (!window) return false;
    window_ = window;
    // Set before the procedure is swapped, because the shared procedure finds its object only
    // through this property.
    SetPropW(window, kPropertyName, this);
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // Saving the shared procedure as the previous one would make CallPrevWndProc call back into
    // itself without end.
    if (current != &SharedWndProc) {
        previous_ = current;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SharedWndProc));
    }
    return true;
}

bool CSubClassBase::Detach() {
    if (!window_) return false;
    // The window may already be gone; then only the members are cleared.
    if (IsWindow(window_)) {
        if (previous_)
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropW(window_, kPropertyName);
    }
    window_ = nullptr;
    previous_ = nullptr;
    return true;
}

LRESULT CSubClassBase::CallPrevWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (previous_) return CallWindowProcW(previous_, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK CSubClassBase::SharedWndProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    auto* object = static_cast<CSubClassBase*>(GetPropW(window, kPropertyName));
    if (!object) return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = object->WindowProc(window, message, wParam, lParam);
    // Detaching waits until WindowProc has returned, because the handlers of WM_DESTROY still pass
    // the message to the saved procedure.
    if (message == WM_DESTROY) object->Detach();
    return result;
}

// ---- Kinds ------------------------------------------------------------------------------------

LRESULT CButtonSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            // Whatever text is being set, the button gets its own caption instead.
            if (!caption_.empty())
                return CallPrevWndProc(window, message, wParam,
                                       reinterpret_cast<LPARAM>(caption_.c_str()));
            break;
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            // Only a change that shows the window can resize it; without a caption there is
            // nothing to fit.
            if (!pos || !(pos->flags & SWP_SHOWWINDOW) || caption_.empty()) break;
            const SIZE text = MeasureText(window, window, caption_);
            if (text.cx == 0 && text.cy == 0) break;  // no DC to measure on
            RECT rect{};
            GetWindowRect(window, &rect);
            const int width = rect.right - rect.left, height = rect.bottom - rect.top;
            const int wanted = std::max<int>(width, text.cx);
            // The button only grows: a 100 by 20 button with a text of 120 by 16 becomes 120 by
            // 21, as 16 + 5 exceeds 20.
            const int high = std::max<int>(height, text.cy + 5);
            if (wanted == width && high == height) break;
            pos->cx = wanted;
            pos->cy = high;
            // With this flag left set, the system would ignore the new width and height.
            pos->flags &= ~SWP_NOSIZE;
            break;
        }
        case WM_DESTROY:
            caption_.clear();
            break;
        default:
            break;
    }
    return CallPrevWndProc(window, message, wParam, lParam);
}

// Defined here, where CContextMenu is complete; the header only declares it, and the unique_ptr
// member needs the full type to delete the menu.
CTreeViewSubClass::CTreeViewSubClass() = default;
CTreeViewSubClass::~CTreeViewSubClass() = default;

void CTreeViewSubClass::SetContextMenu(std::unique_ptr<CContextMenu> menu) {
    menu_ = std::move(menu);
}

LRESULT CTreeViewSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CONTEXTMENU:
            // The message gives screen coordinates, passed on as they are. Without a menu the
            // click is still consumed.
            if (menu_) menu_->TrackAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_HELP:
        case WM_RBUTTONDOWN:
            return 0;
        case WM_DESTROY:
            menu_.reset();
            break;
        default:
            break;
    }
    return CallPrevWndProc(window, message, wParam, lParam);
}

LRESULT CSubClass_Summary::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The button messages are stopped too, since a right button release is what leads to the
    // context menu request.
    if (message == WM_CONTEXTMENU || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) return 1;
    return CallPrevWndProc(window, message, wParam, lParam);
}

}  // namespace Qzpf
