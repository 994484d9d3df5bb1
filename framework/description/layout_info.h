// The layout element kinds of the description (keyword, element type id and
// table level) and the information kept for each element of a layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/description/description_plugin.h"

namespace Qzpf {

struct LayoutElementRow {
    int32_t type;
    int32_t level;
    const char* keyword;
};

// Order matters: rows are walked in this order, and "*Menu:" and "*Tree:"
// appear twice (at the top level and inside another element).
inline constexpr std::array<LayoutElementRow, 35> kLayoutElementTable{{
    {0, 0, "Root"},
    {1, 1, "*Tab:"},
    {2, 1, "*Dialog:"},
    {3, 1, "*PropSheet:"},
    {4, 1, "*PropPage:"},
    {26, 1, "*Menu:"},
    {29, 1, "*Tree:"},
    {26, 2, "*Menu:"},
    {27, 2, "*MenuItem:"},
    {28, 2, "*MenuSeparator:"},
    {29, 2, "*Tree:"},
    {30, 2, "*Node:"},
    {15, 2, "*RadioButtons:"},
    {16, 2, "*RadioButtonsWithGroup:"},
    {6, 2, "*StaticTextWithGroup:"},
    {5, 3, "*StaticText:"},
    {7, 3, "*StaticTextTitle:"},
    {8, 3, "*StaticTextDescription:"},
    {9, 3, "*ComboBox:"},
    {10, 3, "*IconicComboBox:"},
    {11, 3, "*ListBox:"},
    {12, 3, "*EditBox:"},
    {13, 3, "*EditComboBox:"},
    {14, 3, "*PushButton:"},
    {17, 3, "*RadioButton:"},
    {18, 3, "*CheckBox:"},
    {19, 3, "*SpinEditBox:"},
    {20, 3, "*Bitmap:"},
    {21, 3, "*ClickBitmap:"},
    {22, 3, "*Icon:"},
    {23, 3, "*ClickIcon:"},
    {24, 3, "*DateTime:"},
    {25, 3, "*Slider:"},
    {31, 3, "*SubNode:"},
    {32, 3, "*StaticControl:"},
}};

// True when a row of `level` is walked for `level` (or, with `deeper`, for
// any level from it down).
inline bool RowOnLevel(const LayoutElementRow& row, int level, bool deeper) {
    return deeper ? row.level >= level : row.level == level;
}

// One element of the layout: its description entry, the element it lies in
// (null at the top level), its table row and its name (the entry's value).
class CLayoutInfo {
  public:
    CLayoutInfo(const DqdNodeRef& node, const CLayoutInfo* parent, int row, std::string name);
    virtual ~CLayoutInfo();

    virtual int GetTableRow() const;
    virtual const std::string& GetName() const;

    const DqdNodeRef& Node() const { return node_; }
    const CLayoutInfo* Parent() const { return parent_; }
    const LayoutElementRow& Row() const { return kLayoutElementTable[static_cast<size_t>(row_)]; }

  private:
    DqdNodeRef node_;
    const CLayoutInfo* parent_;
    int row_;
    std::string name_;
};

}  // namespace Qzpf
