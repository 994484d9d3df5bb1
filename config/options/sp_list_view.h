// The list of special pages (covers, inserts and exception pages) on the
// special-pages tab and dialog: one row per element of the sheet's
// special-pages list with its position, kind and paper, the rows' selection
// kept equal to the elements', a double click that edits the selection and
// a tip naming the row under the mouse. The list is looked up each time it
// is needed; destroying the control empties it.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_generic.h"

namespace Qzpf {

class CSP_ListViewDisplayInfo;

class CListView_SP_Summary : public CListView {
  public:
    // Makes the three columns (position, kind, paper).
    CListView_SP_Summary(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    // Gives the window its procedure back and empties the sheet's list.
    ~CListView_SP_Summary() override;

    int UpdateDisplay() override;
    // The user changed the selection: the elements follow the rows.
    INT_PTR OnItemChanged(CMsgInfo& message) override;
    // A key that moves the selection: the next refresh reads the rows.
    INT_PTR OnKeyDown(CMsgInfo& message) override;
    // Opens the dialog that edits the selected kind.
    INT_PTR OnDblClk(CMsgInfo& message) override;

    // The tip of the row at a point of the list's client area; empty off the rows.
    std::u16string TipTextAt(POINT client);
    const std::u16string& GetToolTipTextValue() const { return tipText_; }

  protected:
    WNDPROC previousProc_ = nullptr;
    std::u16string tipText_;
    bool keyboard_ = false;
    int lastState_ = 0;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Copies the rows' selection into the elements.
    void ReadRowSelection(CSP_ListViewDisplayInfo& list);
    void FillRows(CSP_ListViewDisplayInfo& list, bool inPlace);
    void ShowElementSelection(CSP_ListViewDisplayInfo& list);
    void RefreshTabTexts(CSP_ListViewDisplayInfo& list);
    int RowCount() const;
    // True while the control itself changes rows: the notifications this
    // causes are not the user's.
    bool filling_ = false;
};

}  // namespace Qzpf
