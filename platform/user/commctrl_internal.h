// What the user driver and the painter ask of the controls (not for use
// outside platform/user): the state a person sees and the actions a person takes.
#pragma once

#include <string>
#include <vector>

#include "platform/user/commctrl.h"
#include "platform/user/controls.h"

namespace qz::detail {

// Combo and list boxes
std::vector<std::u16string> ListItems(HWND h);
// The owner draws the items on `dc`: the DC of the paint (or picture) under way.
void PaintOwnerDrawList(HWND h, HDC dc);
void PaintOwnerDrawComboField(HWND h, HDC dc);
HANDLE StaticImage(HWND h, UINT* type);

// Tree views
std::vector<std::u16string> TreeLines(HWND h);
bool SelectTreeItemByUser(HWND tree, HTREEITEM item);

// Up-down controls and trackbars
bool SpinByUser(HWND h, int steps);
int UpDownPosition(HWND h);
bool TrackbarByUser(HWND h, WORD code, int position);
int TrackbarPos(HWND h);

// Date-time pickers
bool SetTimeByUser(HWND h, const SYSTEMTIME& time);
SYSTEMTIME PickerTime(HWND h);

// Tool tips
std::vector<HWND> ToolTipWindows();
bool HasTool(HWND tooltip, HWND toolWindow, UINT_PTR id, bool byWindow);
// The rectangle tool of `window` under a point of its client area.
bool ToolAt(HWND tooltip, HWND window, POINT client, UINT_PTR* id);
std::u16string HoverTool(HWND tooltip, HWND toolWindow, UINT_PTR id, bool byWindow);
int ToolTipMaxWidth(HWND tooltip);

// List views
bool ClickListView(HWND h, int item, bool doubleClick);
bool ListViewKeyDown(HWND h, WORD key);
// The rows' texts, one per column.
std::vector<std::vector<std::u16string>> ListViewRows(HWND h);

}  // namespace qz::detail
