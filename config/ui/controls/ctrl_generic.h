// The generic control classes of the layout element types: each binds its
// dialog control to the element's feature through the control base and shows
// the feature's value in the plainest way its window allows.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"

namespace Qzpf {

// A combo box whose options carry pictures of their own.
class CIconicComboBox : public CComboBox {
  public:
    CIconicComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
};

// A combo box with an edit field for a free text besides the options.
class CEditComboBox : public CComboBox {
  public:
    CEditComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
};

// A list box of the feature's shown options with the current one selected.
class CListBox : public CCtrlBase {
  public:
    CListBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
    void RefreshText() override;
    void RefreshState() override;
};

// A trackbar over an integer feature's range.
class CSliderCtrl : public CCtrlBase {
  public:
    CSliderCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
    void RefreshText() override;
    void RefreshState() override;
    virtual int GetFrequency() const { return step_; }

  private:
    int step_ = 1;
};

// A time-of-day picker over one integer: hour x 256 + minute.
class CTimeCtrl : public CCtrlBase {
  public:
    CTimeCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
    void RefreshState() override;
};

// One node of a tree view.
class CNodeItem : public CCtrlBase {
  public:
    CNodeItem(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, HWND treeWindow);
    virtual HWND GetTreeWindow() const { return treeWindow_; }
    virtual void SetTreeWindow(HWND window) { treeWindow_ = window; }

  private:
    HWND treeWindow_;
};

// The root of a tree view: the tree is its own control window.
class CTreeView : public CNodeItem {
  public:
    CTreeView(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
};

}  // namespace Qzpf
