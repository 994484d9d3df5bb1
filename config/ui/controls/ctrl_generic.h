// The generic option controls other than combo boxes, radio groups and edit
// boxes: the list box of a feature's options (owner-drawn with constraint
// marks), the list view whose rows its kinds fill, the tree of layout nodes,
// the trackbar of a value feature and the hour-and-minute picker.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "platform/user/commctrl.h"

namespace Qzpf {

// A list box of the feature's shown options with the current one selected.
class CListBox : public CCtrlBase {
  public:
    CListBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void RefreshState() override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    INT_PTR OnDrawItem(DRAWITEMSTRUCT* item) override;

    virtual INT_PTR OnSelChange(CMsgInfo& message);
    virtual void SetItemTextColor(DRAWITEMSTRUCT* item, COLORREF& old);
    virtual void FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& old);
    virtual void DrawItemIcon(DRAWITEMSTRUCT* item);
    virtual void DrawItemText(DRAWITEMSTRUCT* item);
    virtual void SetItemHeight(HDC dc);
    // The text an owner-drawn row shows: its option's display text.
    virtual std::u16string GetItemText(int shown);

  protected:
    HICON warningIcon_ = nullptr;
    HICON infoIcon_ = nullptr;
};

// Shows the vertical scroll bar of `list` exactly when its rows (at least one
// per column, as GetListBoxInfo counts them) do not fit its client height.
// `rowHeight` is worked out once, from the list's font: MulDiv(text height
// - 3, LOGPIXELSY, 96). The list is redrawn when the bar comes or goes.
void FitListScrollBar(HWND list, int& rowHeight);

// A list view: its kinds fill and act on the rows.
class CListView : public CCtrlBase {
  public:
    CListView(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
    int GetUpdateFlags() override;
    INT_PTR OnClick(CMsgInfo&) override { return 1; }
    INT_PTR OnDblClk(CMsgInfo&) override { return 1; }
    INT_PTR OnItemChanged(CMsgInfo&) override { return 1; }
};

// One node of a tree view, with the nodes below it.
class CNodeItem : public CCtrlBase {
  public:
    CNodeItem(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, HWND treeWindow);
    ~CNodeItem() override;

    // Reads the node's text and makes its child nodes; false when the node
    // names a feature that is not available, or names none and has no children.
    bool Initialize(CToolTip* toolTip = nullptr) override;

    virtual void InsertInto(HTREEITEM parent);
    virtual void BuildChildren();
    virtual void GetNodeText(std::u16string& text);
    virtual void SetNodeText(const std::u16string& text) { nodeText_ = text; }
    virtual HWND GetTreeWindow() const { return treeWindow_; }
    virtual void SetTreeWindow(HWND window) { treeWindow_ = window; }
    virtual const std::list<std::unique_ptr<CNodeItem>>& GetChildren() const { return children_; }
    virtual void DeleteChildren();
    virtual HTREEITEM GetItemHandle() const { return item_; }

    const std::u16string& GetNodeTextValue() const { return nodeText_; }

  protected:
    HTREEITEM item_ = nullptr;
    HWND treeWindow_;
    std::u16string nodeText_;
    std::list<std::unique_ptr<CNodeItem>> children_;
};

// The root of a tree view: the tree is its own control window; built once.
class CTreeView : public CNodeItem {
  public:
    CTreeView(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    bool Initialize(CToolTip* toolTip = nullptr) override;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    int GetUpdateFlags() override { return 0; }
};

// A trackbar over a value feature's range: page steps by "*Frequency:".
class CSliderCtrl : public CCtrlBase {
  public:
    CSliderCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
    INT_PTR OnHScroll(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;

    virtual bool ApplyPosition(CMsgInfo& message);
    virtual int PositionToValue(int position) { return position; }
    virtual int ValueToPosition(int value) { return value; }
    virtual INT_PTR StepUp(CMsgInfo& message);
    virtual INT_PTR StepDown(CMsgInfo& message);
    virtual void ReadFrequency();
    virtual int GetFrequency() const { return step_; }

  private:
    INT_PTR Step(CMsgInfo& message, int direction);
    int step_ = 1;
};

// A time-of-day picker over one integer: hour x 256 + minute.
class CTimeCtrl : public CCtrlBase {
  public:
    CTimeCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    bool HasWindow(HWND window) const override;
    void OnShowDisplay(int argument) override;
    INT_PTR OnDateTimeChange(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;
    HWND GetChildWindow() const { return child_; }

  private:
    HWND child_ = nullptr;
};

}  // namespace Qzpf
