// Window subclassing of the controls: a window's procedure replaced by the
// control's own, which sees every message first and hands the rest to the
// procedure it replaced. Controls keep themselves in the window's user data;
// the kinds of CSubClassBase keep themselves in the window property
// "QzpfSubClassInfo". Procedures and objects are kept at full pointer width.
#pragma once

#include <memory>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/user/messages.h"

namespace Qzpf {

class CContextMenu;

// Installs `procedure` on `window` with `object` in its user data; the
// procedure it replaced (null for a null window).
WNDPROC SubclassWindow(HWND window, WNDPROC procedure, void* object);
// Puts `previous` back (when the window still runs `procedure`) and clears
// the user data.
void RestoreWindowProc(HWND window, WNDPROC procedure, WNDPROC previous);
// The object a control's procedure keeps in the window's user data.
template <typename T>
T* SubclassObject(HWND window);
// CallWindowProcW of `previous`, or E_FAIL when nothing was saved.
LRESULT CallSavedProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CSubClassBase {
  public:
    CSubClassBase() = default;
    virtual ~CSubClassBase();
    CSubClassBase(const CSubClassBase&) = delete;
    CSubClassBase& operator=(const CSubClassBase&) = delete;

    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // False for a null window. A window that already runs the shared
    // procedure keeps the procedure saved first.
    bool Attach(HWND window);
    // False when nothing is attached.
    bool Detach();
    LRESULT CallPrevWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND GetWindow() const { return window_; }
    WNDPROC GetPrevWndProc() const { return previous_; }

    // The procedure every attached window runs.
    static LRESULT CALLBACK SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  protected:
    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;
};

// The common UI's action button of a tree page: shows a caption of its own
// and grows to fit it when it is shown.
class CButtonSubClass : public CSubClassBase {
  public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetCaption(std::u16string caption) { caption_ = std::move(caption); }
    const std::u16string& GetCaption() const { return caption_; }

  private:
    std::u16string caption_;
};

// The tree view of a tree page: its own context menu, no selection by the
// right button, no help request of its own.
class CTreeViewSubClass : public CSubClassBase {
  public:
    CTreeViewSubClass();
    ~CTreeViewSubClass() override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The menu shown on a right click (the previous one is deleted).
    void SetContextMenu(std::unique_ptr<CContextMenu> menu);
    CContextMenu* GetContextMenu() const { return menu_.get(); }
    void SetHelpPath(std::u16string path) { helpPath_ = std::move(path); }
    const std::u16string& GetHelpPath() const { return helpPath_; }

  private:
    std::unique_ptr<CContextMenu> menu_;
    std::u16string helpPath_;
};

// The read-only summary box: the edit control's own context menu never shows.
class CSubClass_Summary : public CSubClassBase {
  public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

template <typename T>
T* SubclassObject(HWND window) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace Qzpf
