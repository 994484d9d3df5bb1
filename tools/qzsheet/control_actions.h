// What qzsheet does to a page's controls as a user would, beyond giving a
// value: typing, spinning, picking an item, choosing from a menu a click
// opens; and what it reads back of the controls that show more than a text
// (trees, sliders). Each action answers an empty text when it was done, else
// why not.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qzsheet {

// Types `text` into an edit box (or the edit of a combo box) and leaves it
// with Tab, so the box takes it; a time picker takes "HH:MM".
std::string TypeInto(HWND page, HWND control, const std::u16string& text);
// Clicks the arrows of a spin button `steps` times (negative: down); the
// control is the spin button or the box it belongs to. A slider moves by as
// many pages (negative: towards its start).
std::string Spin(HWND page, HWND control, int steps);
// Presses the left button on the control's centre, moves the pointer `dx`
// and `dy` pixels (right and down) with the button held, and releases it
// there; what each step posted is handled before the next.
std::string Drag(HWND control, int dx, int dy);
// Picks the item `item` of a combo box, list box or tree: the item with that
// text, else, when it is a number, the item at that place (from 0; trees
// count their items depth first). In a list view `item` names one or more
// rows, "+" between them, each by its first column's text or its place: the
// first is clicked, the others added to the selection as Ctrl+click adds them.
std::string Pick(HWND control, const std::u16string& item);
// Clicks a button (or right-clicks any other control) and chooses the item
// `item` of the menu that opens (its text without the "&" marks). `shown`
// gets the menu's items.
std::string ChooseFromMenu(HWND control, const std::u16string& item,
                           std::vector<std::u16string>* shown);
// More of a control than its text, for the page listing: the items of a
// tree (the selected one marked "*", each level below the first led by
// "> "), the rows of a list view (its columns joined by " | ", the selected
// rows marked "*"), the position and range of a slider; empty for other
// controls.
std::string ControlDetails(HWND control);

}  // namespace qzsheet
