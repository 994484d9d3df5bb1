// The tool-tip window of a display (tab, page or dialog). Controls register
// their windows with it; for those the tool-tip window asks the display
// (TTN_GETDISPINFOW) for the text each time it is about to show, so a tip
// always shows the current text. Pictures and combo boxes register
// rectangles or fixed texts instead.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/user/commctrl.h"

namespace Qzpf {

// The size of the tool records before Windows XP (without lpReserved) and after.
inline constexpr UINT kToolInfoSizeV2 = offsetof(TTTOOLINFOW, lpReserved);
inline constexpr UINT kToolInfoSizeV3 = sizeof(TTTOOLINFOW);

class CToolTip {
  public:
    CToolTip() = default;
    // Destroys the tool-tip window when it still exists.
    virtual ~CToolTip();
    CToolTip(const CToolTip&) = delete;
    CToolTip& operator=(const CToolTip&) = delete;

    // Creates the "tooltips_class32" window owned by `owner`; a non-zero
    // `maxWidth` makes longer texts wrap. False when the window cannot be made.
    virtual bool Create(HWND owner, int maxWidth);
    // A rectangle of the owner window with a fixed text, under a caller-chosen ID.
    virtual bool AddToolRect(UINT_PTR id, const RECT& rect, LPCWSTR text);
    // A window with a fixed text.
    virtual bool AddToolText(HWND window, LPCWSTR text);
    // A window whose text is asked for with TTN_GETDISPINFOW.
    virtual bool AddTool(HWND window);
    virtual void UpdateToolText(HWND window, LPCWSTR text);
    virtual void UpdateToolRectText(UINT_PTR id, LPCWSTR text);
    virtual void SetToolRect(UINT_PTR id, const RECT& rect);
    virtual void Update();

    HWND GetWindow() const { return window_; }
    HWND GetOwnerWindow() const { return owner_; }
    UINT GetToolInfoSize() const { return toolInfoSize_; }

  private:
    TTTOOLINFOW MakeToolInfo(UINT flags, UINT_PTR id) const;

    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    UINT toolInfoSize_ = kToolInfoSizeV3;
};

}  // namespace Qzpf
