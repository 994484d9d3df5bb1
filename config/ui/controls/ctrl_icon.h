// Icon controls: a background icon and a main icon from the layout resource
// DLL painted into a subclassed static window. The clickable kind is a
// button that steps its feature to the next selectable option on each click,
// with normal, hot and pressed backgrounds and the option's own icon.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

class CToolTip;

// Derived kinds change the look through the virtual position, size and RefreshMainIcon methods,
// and the behaviour through HandleMessage, which should pass on what it does not use.
class CIconCtrl : public CCtrlBase {
  public:
    CIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, UINT mainIconId,
              UINT backgroundIconId);
    ~CIconCtrl() override;

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    INT_PTR OnGetToolTipText(CMsgInfo& message) override;
    bool UseToolTip() override { return useToolTip_; }

    // Both setters store the id only; the window shows it after the next Redraw.
    virtual void SetMainIcon(UINT id) { mainIconId_ = id; }
    virtual void SetBackgroundIcon(UINT id) { backgroundIconId_ = id; }
    virtual LRESULT HandleMessage(CMsgInfo& message);
    virtual void Redraw();
    virtual void SetToolTip(CToolTip* toolTip) { toolTip_ = toolTip; }
    virtual CToolTip* GetToolTip() const { return toolTip_; }
    virtual void UpdateToolTipText();
    virtual POINT GetMainIconPosition();
    virtual POINT GetBackgroundIconPosition();
    virtual SIZE GetBackgroundIconSize();
    virtual SIZE GetMainIconSize();
    virtual void DrawOneIcon(HDC dc, HMODULE module, UINT id, POINT at, SIZE size);
    virtual int ScaleToDevice(HDC dc, int value, bool horizontal);
    virtual LRESULT OnPaint();
    virtual RECT GetRectInParent();
    // Asked at the end of UpdateDisplay; a kind that returns false must call Redraw itself when
    // its look changes.
    virtual bool NeedsRedraw() { return true; }
    virtual LRESULT CallSavedWindowProc(CMsgInfo& message);
    virtual void Subclass();
    // Hook for kinds whose main icon follows the value; UpdateDisplay calls it after reading the
    // value.
    virtual void RefreshMainIcon() {}

    UINT GetMainIconId() const { return mainIconId_; }
    UINT GetBackgroundIconId() const { return backgroundIconId_; }
    const std::u16string& GetToolTipText() const { return toolTipText_; }

  protected:
    // The window procedure from before subclassing; null until Subclass has run.
    WNDPROC previous_ = nullptr;
    UINT mainIconId_;
    UINT backgroundIconId_;
    // Not owned, and it may be null; UpdateToolTipText then does nothing.
    CToolTip* toolTip_ = nullptr;
    std::u16string toolTipText_;
    bool useToolTip_ = true;

  private:
    // Static because Windows calls a plain function without an object; the object is looked up
    // from the window.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Moves through its click states on mouse messages: hot on entry, pressed on button down, released
// on button up, and back to normal on leaving.
class CClickIconCtrl : public CIconCtrl {
  public:
    // Click states.
    static constexpr int kNormal = 0;
    static constexpr int kHot = 1;
    static constexpr int kPressed = 2;
    // Set after a completed click; the next mouse move turns it into kHot.
    static constexpr int kReleased = 3;

    // The main icon's place at 96 dpi.
    CClickIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                   int mainIconX, int mainIconY);

    void OnShowDisplay(int argument) override;
    LRESULT HandleMessage(CMsgInfo& message) override;
    POINT GetMainIconPosition() override;
    void RefreshMainIcon() override;

    virtual void RemoveDoubleClicks();
    virtual void OnSetCursor();
    virtual void OnLButtonDown();
    virtual void OnLButtonUp(CMsgInfo& message);
    virtual void OnMouseMove();
    virtual void OnMouseLeave();
    virtual int SelectNextOption();
    virtual void TrackMouseLeave();
    virtual UINT GetCurrentIconId();
    virtual void UpdateBackgroundIcon();
    // Decides whether the main icon is drawn one unit lower and to the right.
    virtual bool OffsetWhenPressed() { return clickState_ == kPressed; }

    POINT GetMainIconOffset() const { return {offsetX_, offsetY_}; }
    int GetClickState() const { return clickState_; }

  private:
    int clickState_ = kNormal;
    // Offsets are kept unscaled; scaling happens at drawing time.
    int offsetX_;
    int offsetY_;
};

}  // namespace Qzpf
