// Makes the controls of a display and the entries of a popup menu from the
// names of their layout elements: a control of its own class for the names
// the specific table lists, otherwise the generic class of the element's
// layout type.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/menu.h"
#include "config/ui/creation/ctrl_table.h"

namespace Qzpf {

// Layout type identifiers of layout elements, as the layout handler reports them.
enum LayoutType : int {
    kLayoutRoot = 0,
    kLayoutTab = 1,
    kLayoutDialog = 2,
    kLayoutPropSheet = 3,
    kLayoutPropPage = 4,
    kLayoutStaticText = 5,
    kLayoutStaticTextWithGroup = 6,
    kLayoutStaticTextTitle = 7,
    kLayoutStaticTextDescription = 8,
    kLayoutComboBox = 9,
    kLayoutIconicComboBox = 10,
    kLayoutListBox = 11,
    kLayoutEditBox = 12,
    kLayoutEditComboBox = 13,
    kLayoutPushButton = 14,
    kLayoutRadioButtons = 15,
    kLayoutRadioButtonsWithGroup = 16,
    kLayoutRadioButton = 17,
    kLayoutCheckBox = 18,
    kLayoutSpinEditBox = 19,
    kLayoutBitmap = 20,
    kLayoutClickBitmap = 21,
    kLayoutIcon = 22,
    kLayoutClickIcon = 23,
    kLayoutDateTime = 24,
    kLayoutSlider = 25,
    kLayoutMenu = 26,
    kLayoutMenuItem = 27,
    kLayoutMenuSeparator = 28,
    kLayoutTree = 29,
    kLayoutNode = 30,
    kLayoutSubNode = 31,
    kLayoutStaticControl = 32,
};

// A value object made on the stack for one creation pass; everything it
// returns belongs to the caller.
class CCtrCreator {
  public:
    CCtrCreator(CSystemUIInfo* owner, IDataMgr* data) : owner_(owner), data_(data) {}
    virtual ~CCtrCreator() = default;

    // The control of a layout element: the specific table first, then the
    // generic class of its layout type; null when neither makes one.
    // `layoutName` is the display's layout name; `context` the object a
    // few dialogs keep for their controls (null for every other display).
    virtual std::unique_ptr<CCtrlBase> CreateControl(const std::string& name, HWND dialog,
                                                     const std::string& layoutName = {},
                                                     CtrlContext context = {});
    // A prepared menu entry: the specific entry of the name, else the
    // generic entry of the layout type; null when none is made.
    virtual std::unique_ptr<CMenuEntry> CreateMenuEntry(HWND parent, int type,
                                                        const std::string& name,
                                                        WORD firstCommandId);
    virtual std::unique_ptr<CMenuEntry> CreateGenericMenuEntry(HWND parent, int type,
                                                               const std::string& name,
                                                               WORD firstCommandId);
    virtual std::unique_ptr<CMenuEntry> CreateSpecificMenuEntry(HWND parent, int type,
                                                                const std::string& name,
                                                                WORD firstCommandId);
    virtual std::unique_ptr<CCtrlBase> CreateGenericControl(const std::string& name, HWND dialog,
                                                            const std::string& layoutName);

    // The control the specific table lists for the name; null when it lists
    // none (or needs a context object the display does not have).
    std::unique_ptr<CCtrlBase> CreateSpecificControl(const std::string& name, HWND dialog,
                                                     const std::string& layoutName,
                                                     CtrlContext context);
    // The generic edit box of the element's feature by its "*InputType:".
    std::unique_ptr<CCtrlBase> CreateEditBox(const std::string& name, HWND dialog);

  private:
    std::unique_ptr<CCtrlBase> CreateClickBitmap(const std::string& name, HWND dialog);
    // True when the feature of a menu item is hidden by a constraint.
    bool IsHiddenMenuFeature(const std::string& name);

    CSystemUIInfo* owner_;
    IDataMgr* data_;
};

}  // namespace Qzpf
