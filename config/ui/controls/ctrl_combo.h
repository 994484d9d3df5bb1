// The drop-down lists bound to pick-one features: an owner-drawn list that
// marks constrained options with a state icon (and, in the iconic kind, shows
// each option's own picture), widens its dropped list to the widest option,
// and writes the user's pick through the constraint engine; and the combo box
// with an editable text field besides its options.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

class CToolTip;

class CComboBox : public CCtrlBase {
  public:
    CComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CComboBox() override;

    bool Initialize(CToolTip* toolTip = nullptr) override;
    // The combo box and its dropped list.
    bool HasWindow(HWND window) const override;
    void OnShowDisplay(int argument) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    INT_PTR OnDrawItem(DRAWITEMSTRUCT* item) override;
    bool UseToolTip() override;
    void ApplyUpdate(int flags, bool valueChanged) override;

    virtual INT_PTR OnSelEndOK(CMsgInfo& message);
    // Sets the item's text colour; the previous one in `old`.
    virtual void SetItemTextColor(DRAWITEMSTRUCT* item, COLORREF& old);
    virtual void FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& old);
    virtual void DrawItemIcons(DRAWITEMSTRUCT* item);
    // The state icon of the option behind the item.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void DrawOptionIcon(DRAWITEMSTRUCT* item);
    virtual void DrawItemText(DRAWITEMSTRUCT* item);
    virtual void SetItemHeights();
    virtual void AdjustStateIconRect(RECT& rect);
    virtual void AdjustOptionIconRect(RECT& rect);
    virtual void AdjustTextRect(RECT& rect);
    virtual int GetItemHeight();
    virtual int MeasureTextHeight(HDC dc);
    virtual void SetToolTip(CToolTip* toolTip);
    virtual CToolTip* GetToolTip() const { return toolTip_; }
    virtual void UpdateToolTipText();
    virtual std::u16string GetCurrentOptionDisplayName();
    virtual HICON LoadStateIcon(UINT systemIcon, int width, int height);
    virtual int LimitIconSize(int size);
    virtual INT_PTR OnDropDown();
    virtual void SetDroppedWidth(int widest);
    virtual int MeasureTextWidth(const std::u16string& text);

    int GetDroppedWidth() const { return droppedWidth_; }
    bool IsTextTruncated() const { return truncated_; }
    const std::u16string& GetToolTipText() const { return toolTipText_; }

  protected:
    bool IsOwnerDrawn() const;
    // Pixels at 96 dpi scaled to the combo box's screen.
    int ScaleX(int pixels);
    int ScaleY(int pixels);
    // The list of the shown options (and the widest text) refilled.
    int FillList();
    bool SettingIsOn(const char* setting);
    static bool IsInformationState(int state);
    static bool IsWarningState(int state);

    int droppedWidth_ = 0;
    bool truncated_ = false;
    HICON warningIcon_ = nullptr;
    HICON infoIcon_ = nullptr;
    CToolTip* toolTip_ = nullptr;
    std::u16string toolTipText_;
};

// A combo box whose options carry pictures of their own ("*Icon:").
class CIconicComboBox : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void DrawItemIcons(DRAWITEMSTRUCT* item) override;
    void DrawOptionIcon(DRAWITEMSTRUCT* item) override;
    void AdjustStateIconRect(RECT& rect) override;
    void AdjustOptionIconRect(RECT& rect) override;
    void AdjustTextRect(RECT& rect) override;
    int GetItemHeight() override;
};

// A combo box with an edit field for a free text besides the options; the
// field is subclassed so that the hot keys see its keystrokes.
class CEditComboBox : public CComboBox {
  public:
    CEditComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CEditComboBox() override;

    int UpdateDisplay() override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void RefreshState() override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void OnCloseDisplay(int argument) override;
    void OnShowDisplay(int argument) override;

    virtual std::u16string GetEditText();
    virtual INT_PTR OnEditUpdate(CMsgInfo& message);
    virtual INT_PTR OnKillFocus(CMsgInfo& message);
    virtual bool ShouldValidate(CMsgInfo* message);
    virtual void SubclassEdit();
    virtual LRESULT EditWndProc(CMsgInfo& message);

    HWND GetEditWindow() const { return edit_; }

  protected:
    // Flag bits: 1 the display is closing.
    static constexpr BYTE kClosing = 2;
    WNDPROC previous_ = nullptr;
    HWND edit_ = nullptr;
    BYTE flags_ = 0;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace Qzpf
