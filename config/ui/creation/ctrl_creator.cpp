/*
 * Turns the names of a layout into control and menu entry objects. Both paths work in two stages:
 * a name with a class of its own is tried first, and a null result falls through to a generic
 * class chosen by layout type. Where the type alone does not decide, as for edit boxes, clickable
 * bitmaps and menu items, the attributes of the name's feature are asked from the data manager. A
 * null result at the end means that the name gets no object, and callers have to allow for it. The
 * caller owns what is returned.
 */
#include "config/ui/creation/ctrl_creator.h"

#include <stdexcept>
#include <vector>

#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/creation/ctrl_creator_seams.h"
#include "config/ui/creation/ctrl_table.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// The cached constraint state of a feature the constraints hide.
constexpr LONG kConstraintHidden = 10;

// Holds the one factory shared by all creators. As a local static it is constructed on first use,
// so it can be set at any time, even while other statics are being initialised.
TestControlFactory& TestFactory() {
    static TestControlFactory factory;
    return factory;
}

}  // namespace

// Replaces the former factory; an empty one switches the hook off again, since
// CreateSpecificControl tests it before the call.
void SetTestControlFactory(TestControlFactory factory) {
    TestFactory() = std::move(factory);
}

// The context goes to the specific stage only. When the table yields nothing for a name, the
// generic class is made without it.
std::unique_ptr<CCtrlBase> CCtrCreator::CreateControl(const std::string& name, HWND dialog,
                                                      const std::string& layoutName,
                                                      CtrlContext context) {
    if (auto control = CreateSpecificControl(name, dialog, layoutName, context)) return control;
    return CreateGenericControl(name, dialog, layoutName);
}

std::unique_ptr<CCtrlBase> CCtrCreator::CreateSpecificControl(const std::string& name, HWND dialog,
                                                              const std::string& layoutName,
                                                              CtrlContext context) {
    // A set factory goes before the table and can take over any name; returning null leaves that
    // name to the table. It is not given the context.
    if (const TestControlFactory& test = TestFactory(); test)
        if (auto control = test(owner_, data_, dialog, name, layoutName)) return control;
    return CreateFromSpecificTable({owner_, data_, dialog, name, layoutName, context});
}

// Asks the layout for the type of the name and makes the matching class. The type stays -1 until
// the lookup succeeds, and only std::invalid_argument is taken as an unknown name; any other
// exception reaches the caller.
std::unique_ptr<CCtrlBase> CCtrCreator::CreateGenericControl(const std::string& name, HWND dialog,
                                                             const std::string& layoutName) {
    int type = -1;
    try {
        type = data_->GetLayoutTypeID(name.c_str());
    } catch (const std::invalid_argument&) {
        // A name the layout does not know has no control.
        return nullptr;
    }
    switch (type) {
        case kLayoutStaticText:
            return std::make_unique<CStaticText>(owner_, data_, dialog, name, layoutName, 0);
        case kLayoutStaticTextWithGroup:
            return std::make_unique<CStaticTextWithGroup>(owner_, data_, dialog, name, layoutName,
                                                          0);
        case kLayoutStaticTextTitle:
            return std::make_unique<CStaticTextTitle>(owner_, data_, dialog, name, layoutName, 3);
        case kLayoutStaticTextDescription:
            return std::make_unique<CStaticTextDescription>(owner_, data_, dialog, name,
                                                            layoutName);
        case kLayoutComboBox:
            return std::make_unique<CComboBox>(owner_, data_, dialog, name);
        case kLayoutIconicComboBox:
            return std::make_unique<CIconicComboBox>(owner_, data_, dialog, name);
        case kLayoutListBox:
            return std::make_unique<CListBox>(owner_, data_, dialog, name);
        case kLayoutEditBox:
            // The type does not say whether the box takes text or a number, so the feature's input
            // type decides, and the result may still be null.
            return CreateEditBox(name, dialog);
        case kLayoutEditComboBox:
            return std::make_unique<CEditComboBox>(owner_, data_, dialog, name);
        case kLayoutPushButton:
            return std::make_unique<CButton>(owner_, data_, dialog, name, layoutName, 0);
        case kLayoutRadioButtons:
            return std::make_unique<CRadioButtons>(owner_, data_, dialog, name, 3);
        case kLayoutRadioButtonsWithGroup:
            return std::make_unique<CRadioButtons_withGroupBox>(owner_, data_, dialog, name);
        case kLayoutCheckBox:
            return std::make_unique<CCheckBox>(owner_, data_, dialog, name);
        case kLayoutSpinEditBox:
            return std::make_unique<CSpinEditBox>(owner_, data_, dialog, name);
        case kLayoutBitmap:
            return std::make_unique<CBitmapCtrl>(owner_, data_, dialog, name);
        case kLayoutClickBitmap:
            // Three classes share this layout type; the feature's action and options tell them
            // apart.
            return CreateClickBitmap(name, dialog);
        case kLayoutIcon:
            return std::make_unique<CIconCtrl>(owner_, data_, dialog, name, 0, 0);
        case kLayoutClickIcon:
            return std::make_unique<CClickIconCtrl>(owner_, data_, dialog, name, 8, 8);
        case kLayoutDateTime:
            return std::make_unique<CTimeCtrl>(owner_, data_, dialog, name);
        case kLayoutSlider:
            return std::make_unique<CSliderCtrl>(owner_, data_, dialog, name);
        case kLayoutTree:
            return std::make_unique<CTreeView>(owner_, data_, dialog, name);
        case kLayoutStaticControl:
            return std::make_unique<CStaticControl>(owner_, data_, dialog, name);
        default:
            // Pages, dialogs, menus and their entries, single radio buttons
            // (their group handles them) and tree nodes have no control here.
            return nullptr;
    }
}

// Picks the edit class by the first "*InputType:" value of the feature, compared exactly: "Text"
// gives CEditBox and "Integer" gives CEditBox_Value. Any other value, no value, or a result other
// than S_OK gives no control.
std::unique_ptr<CCtrlBase> CCtrCreator::CreateEditBox(const std::string& name, HWND dialog) {
    std::string feature;
    // A failed lookup may have left something in the string, so it is cleared; the attribute query
    // then runs with an empty feature name.
    if (!data_->GetLayoutFeature(name.c_str(), feature)) feature.clear();
    std::vector<std::string> input;
    if (data_->GetFeatureAttributeValues(feature, "*InputType:", input) != S_OK || input.empty())
        return nullptr;
    if (input.front() == "Text") return std::make_unique<CEditBox>(owner_, data_, dialog, name);
    if (input.front() == "Integer")
        return std::make_unique<CEditBox_Value>(owner_, data_, dialog, name);
    return nullptr;
}

// The order of the tests sets the precedence: an action first, then selectable options, then the
// plain clickable bitmap, so this method always returns a control.
std::unique_ptr<CCtrlBase> CCtrCreator::CreateClickBitmap(const std::string& name, HWND dialog) {
    std::string feature;
    if (!data_->GetLayoutFeature(name.c_str(), feature)) feature.clear();
    std::vector<std::string> action;
    // Exactly two values are needed for an action. A feature with one "*Action:" value and three
    // options fails here and becomes a CSelectOptionBitmap below.
    if (data_->GetFeatureAttributeValues(feature, "*Action:", action) == S_OK && action.size() == 2)
        return std::make_unique<CActionBitmap>(owner_, data_, dialog, name);
    std::vector<std::string> options;
    // Any success code will do here, unlike the S_OK asked for above, but an empty list of options
    // still falls through.
    if (SUCCEEDED(data_->GetOptionNames(feature, options, 0)) && !options.empty())
        return std::make_unique<CSelectOptionBitmap>(owner_, data_, dialog, name);
    return std::make_unique<CClickBitmap>(owner_, data_, dialog, name);
}

// ---- Menu entries -----------------------------------------------------------------------------

std::unique_ptr<CMenuEntry> CCtrCreator::CreateMenuEntry(HWND parent, int type,
                                                         const std::string& name,
                                                         WORD firstCommandId) {
    std::unique_ptr<CMenuEntry> entry = CreateSpecificMenuEntry(parent, type, name, firstCommandId);
    if (!entry) entry = CreateGenericMenuEntry(parent, type, name, firstCommandId);
    if (!entry) return nullptr;
    // Prepare runs once the entry is fully constructed and before the caller sees it, so both
    // stages only have to construct and none of their entries can miss this step.
    entry->Prepare();
    return entry;
}

// Compares the feature's constraint state with the one value that means hidden; a feature in any
// other state keeps its entry.
bool CCtrCreator::IsHiddenMenuFeature(const std::string& name) {
    std::string feature;
    if (!data_->GetLayoutFeature(name.c_str(), feature)) feature.clear();
    return data_->GetFeatureConstraintState(feature.c_str()) == kConstraintHidden;
}

std::unique_ptr<CMenuEntry> CCtrCreator::CreateGenericMenuEntry(HWND parent, int type,
                                                                const std::string& name,
                                                                WORD firstCommandId) {
    switch (type) {
        case kLayoutMenu:
            return std::make_unique<CMenu>(owner_, data_, parent, name, firstCommandId);
        case kLayoutMenuSeparator:
            return std::make_unique<CMenuSeparator>(owner_, data_, parent, name, firstCommandId);
        case kLayoutMenuItem: {
            // The test is repeated here because the specific stage returns null both for a hidden
            // item and for a name it does not list. Without it a hidden item would come back as a
            // generic entry.
            if (IsHiddenMenuFeature(name)) return nullptr;
            std::string feature;
            if (!data_->GetLayoutFeature(name.c_str(), feature)) feature.clear();
            std::vector<std::string> action;
            // It is enough that the attribute query returns S_OK; the number of values is not
            // checked here, as it is for the clickable bitmaps. Items without an action become
            // CMenuItems.
            if (data_->GetFeatureAttributeValues(feature, "*Action:", action) == S_OK)
                return std::make_unique<CMenuAction>(owner_, data_, parent, name, firstCommandId);
            return std::make_unique<CMenuItems>(owner_, data_, parent, name, firstCommandId);
        }
        default:
            return nullptr;
    }
}

namespace {

// Gives each entry class a plain function of one common signature, since the address of a
// constructor cannot be taken. The result is converted to the base pointer, so a class used here
// must derive from CMenuEntry and take these five arguments.
template <typename Entry>
std::unique_ptr<CMenuEntry> MakeEntry(CSystemUIInfo* owner, IDataMgr* data, HWND parent,
                                      const std::string& name, WORD firstCommandId) {
    return std::make_unique<Entry>(owner, data, parent, name, firstCommandId);
}

using EntryFactory = std::unique_ptr<CMenuEntry> (*)(CSystemUIInfo*, IDataMgr*, HWND,
                                                     const std::string&, WORD);

// Ties an exact layout name to the function that makes its entry.
struct MenuItemClass {
    const char* name;
    EntryFactory make;
};

// Searched from the top, with the first equal name winning, so a name should be listed once.
// Several names may share a class: the twelve cover, back cover, insert and exception paper items
// all become CMenuItems_SPPaper, and the name passed to the constructor is what sets them apart. A
// new special item needs only a row here, provided its class fits MakeEntry.
constexpr MenuItemClass kMenuItemClasses[] = {
    {"MI_PaperSize", &MakeEntry<CMenuItems_PaperSize>},
    {"MI_InputBin", &MakeEntry<CMenuItems_InputBin>},
    {"MI_TransparencySeparators", &MakeEntry<CMenuAction_TransparencySeparators>},
    {"MI_MixedSizeSettings", &MakeEntry<CMenuAction_MixedSizeSettings>},
    {"MI_SeparatorsCovers", &MakeEntry<CMenuAction_SeparatorsCovers>},
    {"MI_PaperInDevice", &MakeEntry<CMenuItems_PaperInDevice>},
    {"MI_SPPaperInDevice", &MakeEntry<CMenuItems_SPPaperInDevice>},
    {"MI_SPPaperInDevice2nd", &MakeEntry<CMenuItems_SPPaperInDevice>},
    {"MI_SPNoChange", &MakeEntry<CMenuAction_SPNoChange>},
    {"MI_SPTray8Inserter", &MakeEntry<CMenuAction_SPTray8Inserter>},
    {"MI_SPTray8Inserter2nd", &MakeEntry<CMenuAction_SPTray8Inserter>},
    {"MI_CoverPaperSize", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_CoverPaperColor", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_CoverPaperType", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_BackCoverPaperSize", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_BackCoverPaperColor", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_BackCoverPaperType", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_InsertPaperSize", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_InsertPaperColor", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_InsertPaperType", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_ExceptionPaperSize", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_ExceptionPaperColor", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_ExceptionPaperType", &MakeEntry<CMenuItems_SPPaper>},
    {"MI_Watermark", &MakeEntry<CMenuItems_Watermark>},
    {"MI_NewWatermark", &MakeEntry<CMenuAction_NewWM>},
    {"MI_EditWatermark", &MakeEntry<CMenuAction_EditWM>},
    {"MI_DeleteWatermark", &MakeEntry<CMenuAction_DelWM>},
};

// Menus that are made as CMenu_SPSelectPaper; a menu with another name becomes a plain CMenu in
// the generic stage.
constexpr const char* kPaperMenus[] = {"MN_CoverSelectPaper", "MN_BackCoverSelectPaper",
                                       "MN_InsertSelectPaper", "MN_ExceptionSelectPaper"};

}  // namespace

// Finds the class for a menu or menu item that has one of its own. Separators and other types
// return null at once and are left to CreateGenericMenuEntry.
std::unique_ptr<CMenuEntry> CCtrCreator::CreateSpecificMenuEntry(HWND parent, int type,
                                                                 const std::string& name,
                                                                 WORD firstCommandId) {
    // Menus are matched by name alone; the hidden state is looked up for items only.
    if (type == kLayoutMenu) {
        for (const char* menu : kPaperMenus)
            if (name == menu)
                return std::make_unique<CMenu_SPSelectPaper>(owner_, data_, parent, name,
                                                             firstCommandId);
        return nullptr;
    }
    if (type != kLayoutMenuItem) return nullptr;
    // A hidden feature has no entry at all, whatever its name.
    if (IsHiddenMenuFeature(name)) return nullptr;
    // The comparison is exact and case-sensitive, so "MI_SPPaperInDevice2nd" needs its own row
    // beside "MI_SPPaperInDevice".
    for (const MenuItemClass& item : kMenuItemClasses)
        if (name == item.name) return item.make(owner_, data_, parent, name, firstCommandId);
    return nullptr;
}

}  // namespace Qzpf
