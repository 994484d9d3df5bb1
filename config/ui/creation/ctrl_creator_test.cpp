/*
 * Checks which class the control creator makes for a layout element and what the made object
 * holds, with layout and feature data kept in the fields of a LayoutDataMgr. A test fills that
 * data, registers an element with its type and feature, asks the creator for it and compares the
 * exact class of the result, or expects null. The creator reads the same data object the test
 * writes to, so the data must be in place before each creation. Controls go through Create, while
 * menu entries come straight from CreateMenuEntry, where the command IDs are checked as well.
 */
#include "config/ui/creation/ctrl_creator.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/controls/menu_specific.h"

namespace qztest {
namespace {

using namespace Qzpf;

constexpr char kCreatorLayoutName[] = "TAB_T003_PaperOutput";
// Stored as the state of the feature Hidden, which also gets an option and an option list, so that
// the state is the only thing that can keep its menu item from being made.
constexpr LONG kHiddenByConstraint = 10;

// Takes a reference to the base, so typeid gives the class the object really has. The comparison
// is exact: a subclass of the expected class fails, which a dynamic_cast would not show. Menu
// entries go through it too, as they are also CCtrlBase objects.
const std::type_info& MadeTypeOf(const CCtrlBase& control) {
    return typeid(control);
}

class CreatorTest : public ::testing::Test {
  protected:
    // Gives the default feature Choice a current option, three options and a text input type. The
    // generic cases lean on this: without the input type no edit box is made, and without the
    // options a click bitmap would be a CClickBitmap and not a CSelectOptionBitmap.
    void SetUp() override {
        data_.options["Choice"] = "B";
        data_.optionLists["Choice"] = {"A", "B", "C"};
        data_.featureAttributes[{"Choice", "*InputType:"}] = {"Text"};
    }
    // An element of the type, bound to `feature`.
    std::string Element(const std::string& name, int type, const std::string& feature = "Choice") {
        // Overwrites what an earlier call stored for the name, so one name can be tried with
        // several types. An empty feature is still stored as an entry; a test that wants no entry
        // has to erase it afterwards.
        data_.layoutTypes[name] = type;
        data_.layoutFeature[name] = feature;
        return name;
    }
    std::unique_ptr<CCtrlBase> Create(const std::string& name, CtrlContext context = {}) {
        return creator_.CreateControl(name, nullptr, kCreatorLayoutName, context);
    }

    LayoutDataMgr data_;
    // Declared after data_, whose address it keeps, so it is destroyed first. Tests may go on
    // changing data_, since the creator holds a pointer and not a copy.
    CCtrCreator creator_{nullptr, &data_};
};

// A null type stands for "nothing is created".
struct TypeCase {
    int type;
    const std::type_info* cls;
    int textId;
};

// The names ELM_T003_Type0 to ELM_T003_Type32 are not in the specific table, so the layout type
// alone decides. Null is expected for 0 to 4, 17, 26 to 28, 30 and 31.
TEST_F(CreatorTest, EveryLayoutTypeGetsItsGenericClass) {
    const TypeCase cases[] = {
        {0, nullptr, 0},
        {1, nullptr, 0},
        {2, nullptr, 0},
        {3, nullptr, 0},
        {4, nullptr, 0},
        {5, &typeid(CStaticText), 0},
        {6, &typeid(CStaticTextWithGroup), 0},
        {7, &typeid(CStaticTextTitle), 3},
        {8, &typeid(CStaticTextDescription), 0},
        {9, &typeid(CComboBox), 3},
        {10, &typeid(CIconicComboBox), 3},
        {11, &typeid(CListBox), 3},
        {12, &typeid(CEditBox), 3},
        {13, &typeid(CEditComboBox), 3},
        {14, &typeid(CButton), 0},
        {15, &typeid(CRadioButtons), 3},
        {16, &typeid(CRadioButtons_withGroupBox), 0},
        {17, nullptr, 0},
        {18, &typeid(CCheckBox), 0},
        {19, &typeid(CSpinEditBox), 3},
        {20, &typeid(CBitmapCtrl), 3},
        {21, &typeid(CSelectOptionBitmap), 3},
        {22, &typeid(CIconCtrl), 3},
        {23, &typeid(CClickIconCtrl), 3},
        {24, &typeid(CTimeCtrl), 3},
        {25, &typeid(CSliderCtrl), 3},
        {26, nullptr, 0},
        {27, nullptr, 0},
        {28, nullptr, 0},
        {29, &typeid(CTreeView), 3},
        {30, nullptr, 0},
        {31, nullptr, 0},
        {32, &typeid(CStaticControl), 3},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        auto control = Create(Element("ELM_T003_Type" + std::to_string(c.type), c.type));
        if (!c.cls) {
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(MadeTypeOf(*control), *c.cls);
        // For these four types only the class and the name are compared; the textId in their rows
        // is not used.
        if (c.type != 9 && c.type != 10 && c.type != 13 && c.type != 18)
            EXPECT_EQ(control->GetTextID(), c.textId);
        EXPECT_EQ(control->GetName(), "ELM_T003_Type" + std::to_string(c.type));
    }
}

TEST_F(CreatorTest, ControlsKeepTheirConstructionData) {
    auto text = Create(Element("TXT_T003_Note", kLayoutStaticText));
    // The layout name given to Create comes back under different getters: as the text key of a
    // static text here, and as the target name of a push button below.
    EXPECT_EQ(dynamic_cast<CStaticText&>(*text).GetTextKey(), kCreatorLayoutName);
    auto button = Create(Element("BTN_T003_More", kLayoutPushButton));
    EXPECT_EQ(dynamic_cast<CButton&>(*button).GetTargetName(), kCreatorLayoutName);
    auto icon = Create(Element("CLI_T003_Icon", kLayoutIcon));
    EXPECT_EQ(dynamic_cast<CIconCtrl&>(*icon).GetMainIconId(), 0u);
    EXPECT_EQ(dynamic_cast<CIconCtrl&>(*icon).GetBackgroundIconId(), 0u);
    auto click = Create(Element("CLI_T003_Click", kLayoutClickIcon));
    const POINT offset = dynamic_cast<CClickIconCtrl&>(*click).GetMainIconOffset();
    EXPECT_EQ(offset.x, 8);
    EXPECT_EQ(offset.y, 8);
    auto tree = Create(Element("TV_T003_Tree", kLayoutTree));
    EXPECT_EQ(dynamic_cast<CTreeView&>(*tree).GetTreeWindow(), tree->GetWindow());
}

TEST_F(CreatorTest, EditBoxesFollowTheFeaturesInputType) {
    struct Case {
        const char* what;
        std::vector<std::string> input;  // empty: no "*InputType:"
        const std::type_info* cls;
    };
    // The input type is compared with its case, and a value that is not recognised makes no box at
    // all, not a plain one: Text gives a CEditBox, text gives null.
    const Case cases[] = {
        {"text", {"Text"}, &typeid(CEditBox)},
        {"integer", {"Integer"}, &typeid(CEditBox_Value)},
        {"another kind", {"PickOne"}, nullptr},
        {"lower case", {"text"}, nullptr},
        {"none", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data outlives one pass of the loop, so the old input type is removed first.
        // Otherwise the last row, which sets none, would still see the value of the row before it.
        data_.featureAttributes.erase({"Field", "*InputType:"});
        if (!c.input.empty()) data_.featureAttributes[{"Field", "*InputType:"}] = c.input;
        auto control = Create(Element("EDT_T003_Field", kLayoutEditBox, "Field"));
        if (!c.cls) {
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(MadeTypeOf(*control), *c.cls);
    }
    // An edit box bound to no feature has no input type.
    EXPECT_EQ(creator_.CreateEditBox(Element("EDT_T003_Free", kLayoutEditBox, ""), nullptr),
              nullptr);
}

// An action of exactly two values wins over any options. With another count, a feature that has
// options gives CSelectOptionBitmap and one without gives CClickBitmap. Three action values with
// the options A and B therefore end as CSelectOptionBitmap.
TEST_F(CreatorTest, ClickBitmapsFollowTheActionAndTheOptions) {
    struct Case {
        const char* what;
        std::vector<std::string> action;  // empty: no "*Action:"
        std::vector<std::string> options;
        const std::type_info& cls;
    };
    const Case cases[] = {
        {"two action values, no options", {"OpenDialog", "DLG_D001_X"}, {}, typeid(CActionBitmap)},
        {"two action values and options",
         {"OpenDialog", "DLG_D001_X"},
         {"A"},
         typeid(CActionBitmap)},
        {"one action value, no options", {"Default"}, {}, typeid(CClickBitmap)},
        {"three action values, no options",
         {"OpenPropSheet", "PS_X", "PAGE_2"},
         {},
         typeid(CClickBitmap)},
        {"three action values and options",
         {"OpenPropSheet", "PS_X", "PAGE_2"},
         {"A", "B"},
         typeid(CSelectOptionBitmap)},
        {"options only", {}, {"A"}, typeid(CSelectOptionBitmap)},
        {"nothing", {}, {}, typeid(CClickBitmap)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.featureAttributes.erase({"Picture", "*Action:"});
        data_.optionLists.erase("Picture");
        if (!c.action.empty()) data_.featureAttributes[{"Picture", "*Action:"}] = c.action;
        if (!c.options.empty()) data_.optionLists["Picture"] = c.options;
        auto control = Create(Element("BMP_T003_Picture", kLayoutClickBitmap, "Picture"));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(MadeTypeOf(*control), c.cls);
    }
}

// CMB_D018_SaveSettingName is in the specific table but needs the favourites information. Create
// passes an empty context here, so the table gives null and the layout type decides. The
// lower-case names are not found in the table at all, as it compares the exact text.
TEST_F(CreatorTest, TheLayoutTypeDecidesWhateverTheNameSays) {
    struct Case {
        const char* name;
        int type;
        const std::type_info& cls;
    };
    const Case cases[] = {
        // The kind prefix of a name is a naming habit only.
        {"EDT_T001_PaperSize", kLayoutComboBox, typeid(CComboBox)},
        {"CMB_T001_Copies", kLayoutCheckBox, typeid(CCheckBox)},
        // Names of particular controls, in lower case.
        {"btn_t005_defaults", kLayoutPushButton, typeid(CButton)},
        {"cmb_d018_savesettingname", kLayoutComboBox, typeid(CComboBox)},
        // A favourites name on a display without its context object.
        {"CMB_D018_SaveSettingName", kLayoutEditComboBox, typeid(CEditComboBox)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = Create(Element(c.name, c.type));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(MadeTypeOf(*control), c.cls);
    }
    // A name the layout does not know has no control.
    EXPECT_EQ(Create("CMB_T001_Unknown"), nullptr);
}

TEST_F(CreatorTest, MenuEntriesByTypeAndName) {
    data_.options["Paper"] = "A4";
    data_.optionLists["Paper"] = {"A4", "A3"};
    data_.featureAttributes[{"OpenDlg", "*Action:"}] = {"OpenDialog", "DLG_D001_X"};
    data_.options["OpenDlg"] = "";
    data_.featureStates["Hidden"] = kHiddenByConstraint;
    data_.options["Hidden"] = "A";
    data_.optionLists["Hidden"] = {"A"};
    struct Case {
        std::string name;
        int type;
        std::string feature;
        const std::type_info* cls;
    };
    // MI_PaperSize appears with three results: its own class as a menu item on Paper, nothing on
    // the hidden feature, and the generic CMenu as a kLayoutMenu. The constraint and the type thus
    // both count before the name can choose a class.
    const Case cases[] = {
        {"MN_T001_Paper", kLayoutMenu, "", &typeid(CMenu)},
        {"MN_CoverSelectPaper", kLayoutMenu, "", &typeid(CMenu_SPSelectPaper)},
        {"MN_ExceptionSelectPaper", kLayoutMenu, "", &typeid(CMenu_SPSelectPaper)},
        {"mn_coverselectpaper", kLayoutMenu, "", &typeid(CMenu)},
        {"SEP_T001_One", kLayoutMenuSeparator, "", &typeid(CMenuSeparator)},
        {"MI_T001_Paper", kLayoutMenuItem, "Paper", &typeid(CMenuItems)},
        {"MI_T001_Open", kLayoutMenuItem, "OpenDlg", &typeid(CMenuAction)},
        {"MI_T001_Hidden", kLayoutMenuItem, "Hidden", nullptr},
        {"MI_PaperSize", kLayoutMenuItem, "Paper", &typeid(CMenuItems_PaperSize)},
        {"MI_InputBin", kLayoutMenuItem, "Paper", &typeid(CMenuItems_InputBin)},
        {"MI_PaperInDevice", kLayoutMenuItem, "Paper", &typeid(CMenuItems_PaperInDevice)},
        {"MI_SPPaperInDevice2nd", kLayoutMenuItem, "Paper", &typeid(CMenuItems_SPPaperInDevice)},
        {"MI_BackCoverPaperColor", kLayoutMenuItem, "Paper", &typeid(CMenuItems_SPPaper)},
        {"MI_Watermark", kLayoutMenuItem, "Paper", &typeid(CMenuItems_Watermark)},
        {"MI_SPTray8Inserter2nd", kLayoutMenuItem, "Paper", &typeid(CMenuAction_SPTray8Inserter)},
        {"MI_MixedSizeSettings", kLayoutMenuItem, "Paper", &typeid(CMenuAction_MixedSizeSettings)},
        {"MI_DeleteWatermark", kLayoutMenuItem, "Paper", &typeid(CMenuAction_DelWM)},
        // A specific name whose feature the constraints hide has no entry at all.
        {"MI_PaperSize", kLayoutMenuItem, "Hidden", nullptr},
        // A specific name of another type: the generic rule.
        {"MI_PaperSize", kLayoutMenu, "", &typeid(CMenu)},
        // Types that are no menu entries.
        {"MI_T001_Combo", kLayoutComboBox, "Paper", nullptr},
        {"MI_T001_Radio", kLayoutRadioButton, "Paper", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.type));
        Element(c.name, c.type, c.feature);
        // Element has stored an empty feature. Erasing the entry turns the menu and separator rows
        // into elements with no feature at all.
        if (c.feature.empty()) data_.layoutFeature.erase(c.name);
        auto entry = creator_.CreateMenuEntry(nullptr, c.type, c.name, 5);
        if (!c.cls) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(MadeTypeOf(*entry), *c.cls);
        EXPECT_EQ(entry->GetFirstCommandID(), 5);
        // Made entries are prepared: each took its command IDs, but for the
        // paper in the trays of a device the driver may not talk to.
        if (dynamic_cast<CMenuItems_PaperInDevice*>(entry.get()))
            EXPECT_EQ(entry->GetNextCommandID(), 5);
        else
            EXPECT_GT(entry->GetNextCommandID(), 5);
    }
}

TEST_F(CreatorTest, AnOptionMenuChecksTheCurrentOptionWithOneIdPerOption) {
    data_.options["Paper"] = "A3";
    data_.optionLists["Paper"] = {"A4", "A3", "A5"};
    data_.optionNames[{"Paper", "A4"}] = u"A4 Paper";
    data_.optionNames[{"Paper", "A3"}] = u"A3 Paper";
    data_.optionNames[{"Paper", "A5"}] = u"A5 Paper";
    auto entry = creator_.CreateMenuEntry(nullptr, kLayoutMenuItem,
                                          Element("MI_T001_Paper", kLayoutMenuItem, "Paper"), 7);
    ASSERT_NE(entry, nullptr);
    const auto& items = entry->GetItems();
    ASSERT_EQ(items.size(), 3u);
    // Each option takes one ID from the first ID on: A4 gets 7, A3 gets 8, A5 gets 9, and 10 is
    // left for the next entry.
    EXPECT_EQ(entry->GetNextCommandID(), 10);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].wID, 7 + i);
        EXPECT_EQ(items[i].fMask, MIIM_STATE | MIIM_ID | MIIM_TYPE);
        // Index 1 is A3, the current option, so it alone carries the check mark.
        EXPECT_EQ(items[i].fState, i == 1 ? MFS_CHECKED : 0u);
    }
    EXPECT_EQ(std::u16string(items[0].dwTypeData), u"A4 Paper");
    EXPECT_EQ(std::u16string(items[2].dwTypeData), u"A5 Paper");
}

// SEP_1 goes because nothing stands before it, SEP_3 because it follows SEP_2, and SEP_5 because
// nothing comes after it. MI_Hidden makes no entry, so SEP_4 also counts as following SEP_2 and
// goes too.
TEST_F(CreatorTest, MenusDropLeadingDoubledAndTrailingSeparators) {
    data_.options["Paper"] = "A4";
    data_.optionLists["Paper"] = {"A4", "A3"};
    data_.featureAttributes[{"OpenDlg", "*Action:"}] = {"OpenDialog", "DLG_D001_X"};
    data_.options["OpenDlg"] = "";
    data_.featureStates["Hidden"] = kHiddenByConstraint;
    data_.options["Hidden"] = "A";
    data_.optionLists["Hidden"] = {"A"};
    Element("MN_T001_Menu", kLayoutMenu, "");
    data_.layoutFeature.erase("MN_T001_Menu");
    data_.layoutResources[{"MN_T001_Menu", "Name"}] = 1;
    data_.layoutChildren["MN_T001_Menu"] = {"SEP_1",     "MI_Paper", "SEP_2",   "SEP_3",
                                            "MI_Hidden", "SEP_4",    "MI_Open", "SEP_5"};
    for (const char* separator : {"SEP_1", "SEP_2", "SEP_3", "SEP_4", "SEP_5"})
        data_.layoutTypes[separator] = kLayoutMenuSeparator;
    Element("MI_Paper", kLayoutMenuItem, "Paper");
    Element("MI_Hidden", kLayoutMenuItem, "Hidden");
    Element("MI_Open", kLayoutMenuItem, "OpenDlg");

    auto entry = creator_.CreateMenuEntry(nullptr, kLayoutMenu, "MN_T001_Menu", 1);
    ASSERT_NE(entry, nullptr);
    auto& menu = dynamic_cast<CMenu&>(*entry);
    std::vector<std::string> made;
    for (const auto& child : menu.GetEntries()) made.push_back(child->GetName());
    // The hidden item is left out; so is the separator that would follow another.
    EXPECT_EQ(made, (std::vector<std::string>{"MI_Paper", "SEP_2", "MI_Open"}));
    // The menu's own item (1), two options (2, 3), a separator (4), the action (5).
    ASSERT_EQ(menu.GetItems().size(), 1u);
    EXPECT_EQ(menu.GetItems()[0].wID, 1u);
    EXPECT_EQ(menu.GetItems()[0].fMask, MIIM_STATE | MIIM_ID | MIIM_TYPE | MIIM_SUBMENU);
    EXPECT_EQ(menu.GetEntries()[1]->GetItems()[0].fType, MFT_SEPARATOR);
    // The action can start at 5 only if the dropped separators and the hidden item took no IDs.
    // Had SEP_1 kept one, it would hold 2 and the two options would have moved to 3 and 4.
    EXPECT_EQ(menu.GetEntries()[2]->GetFirstCommandID(), 5);
    EXPECT_EQ(menu.GetNextCommandID(), 6);
}

}  // namespace
}  // namespace qztest
