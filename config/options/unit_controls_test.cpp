// The unit groups, labels and measurement boxes that follow another setting:
// the state each override gives the feature, as a dialog shows it; the tab
// margin shift's templates and units; the creep paper type's sizes; the
// creep margin's widened range; the print position's Defaults.
#include "config/options/unit_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/core/prop_sheet.h"
#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "framework/constraints/cst_info.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// ---- the overrides' rules ---------------------------------------------------------------------

TEST(FeatureStateOverrides, RewriteTheStateFromTheirSettingOnly) {
    // The enumerators double as indexes into `settings` below, so both lists must keep the same
    // order: kBookletText is 2 and picks "CenterMargin".
    enum Handler { kPrintPosition, kBookletUnits, kBookletText, kTabMargin, kCreep };
    struct Case {
        Handler handler;
        const char* value;  // null: the setting cannot be read
        LONG expected;      // the inner state is 8 (checked)
    };
    // Three things are told apart here: a rule that fires on a match ("NotAdjust" gives 10), one
    // that fires on a difference (any page layout but "Booklet", such as "None", gives 9), and an
    // unreadable setting, which leaves the 8 alone except for the tab margin, where it gives 9.
    // The "notadjust" row shows that values are compared with regard to case.
    const Case cases[] = {
        {kPrintPosition, "NotAdjust", 10},
        {kPrintPosition, "Adjust", 8},
        {kPrintPosition, nullptr, 8},
        {kPrintPosition, "notadjust", 8},
        {kBookletUnits, "Booklet", 8},
        {kBookletUnits, "None", 9},
        {kBookletUnits, nullptr, 8},
        {kBookletText, "Off", 9},
        {kBookletText, "On", 8},
        {kBookletText, nullptr, 8},
        {kTabMargin, "Custom", 8},
        {kTabMargin, "NoShift", 9},
        {kTabMargin, "LetterTemplate", 9},
        {kTabMargin, nullptr, 9},
        {kCreep, "Off", 9},
        {kCreep, "On", 8},
        {kCreep, nullptr, 8},
    };
    const char* settings[] = {"PrintPosition", "PageLayout", "CenterMargin", "TabMarginShift",
                              "Creep"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(settings[c.handler]) + "=" + (c.value ? c.value : "(none)"));
        FakeDataMgr data;
        data.featureStates["Units"] = 8;
        // A null value leaves the setting out of the data manager altogether, which is how the
        // unreadable case is made; storing an empty text would test a different thing.
        if (c.value) data.options[settings[c.handler]] = c.value;
        ControlCstHandler inner(data);
        // The override keeps plain pointers to `inner` and `data` and owns neither. Declared after
        // both, it is destroyed before them.
        std::unique_ptr<Qzpf::ICstHandler> handler;
        switch (c.handler) {
            case kPrintPosition:
                handler = std::make_unique<Qzpf::CCstHandler_PrintPositionUnits>(&inner, &data);
                break;
            case kBookletUnits:
                handler = std::make_unique<Qzpf::CCstHandler_BookletFinishingUnits>(&inner, &data);
                break;
            case kBookletText:
                handler =
                    std::make_unique<Qzpf::CCstHandler_BookletFinishingUnitsText>(&inner, &data);
                break;
            case kTabMargin:
                handler = std::make_unique<Qzpf::CCstHandler_TabMarginShift>(&inner, &data);
                break;
            case kCreep:
                handler = std::make_unique<Qzpf::CCstHandler_CreepSettingUnits>(&inner, &data);
                break;
        }
        // "Units" is the bound feature, not the setting the rule reads. With "PageLayout" at
        // "None" the inner 8 is replaced by 9; with "Booklet" the rule does not fire and the 8
        // comes through.
        EXPECT_EQ(handler->GetFeatureConstraintState("Units"), c.expected);
        // Every other question goes to the sheet's handler unchanged.
        data.featureStates["Other"] = 3;
        EXPECT_EQ(inner.GetFeatureConstraintState("Other"), 3);
    }
}

// Works on plain numbers, without a control: the limits are in stored units, and `shown` is how
// many decimals the box displays of those that `scale` stores.
TEST(CreepMarginRange, IsWidenedByHalfTheFirstDecimalNotShown) {
    struct Case {
        LONG maximum, minimum, scale;
        int shown;
        LONG wantMaximum, wantMinimum;
    };
    // The step is half of one shown unit. At scale 100 with one decimal shown that unit is 10
    // stored ones, so 100 and -50 move by 5 to 105 and -55; with none shown they move by 50 to 150
    // and -100. The direction follows each limit's own sign: a minimum of 1 rises to 6 and a
    // maximum of -1 falls to -6, while 0 stays. Where no stored decimal is hidden (scale 10 with
    // one shown, scale 1, or three shown of two stored) nothing moves.
    const Case cases[] = {
        {100, 0, 10, 0, 105, 0},      {100, 0, 10, 1, 100, 0},  {100, -50, 100, 0, 150, -100},
        {100, -50, 100, 1, 105, -55}, {100, 1, 10, 0, 105, 6},  {-1, -20, 10, 0, -6, -25},
        {100, 0, 1, 0, 100, 0},       {100, 0, 100, 3, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximum) + "/" + std::to_string(c.minimum) + " scale " +
                     std::to_string(c.scale) + " shown " + std::to_string(c.shown));
        // The function changes both limits in place, so it works on copies and the case keeps its
        // input for the trace. The maximum comes first in the argument list.
        LONG maximum = c.maximum, minimum = c.minimum;
        Qzpf::WidenRangeForShownDecimals(maximum, minimum, c.scale, c.shown);
        EXPECT_EQ(maximum, c.wantMaximum);
        EXPECT_EQ(minimum, c.wantMinimum);
    }
}

// ---- the controls on a dialog -----------------------------------------------------------------

constexpr char kUnitScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    GROUPBOX        "Units", 10, 5, 5, 150, 40
    AUTORADIOBUTTON "mm", 11, 10, 15, 100, 8, WS_GROUP
    AUTORADIOBUTTON "in", 12, 10, 25, 100, 8
    LTEXT           "", 20, 5, 50, 50, 8
    EDITTEXT        30, 5, 62, 50, 12
    COMBOBOX        40, 5, 80, 100, 60, CBS_DROPDOWNLIST
END
)rc";

// Puts the layout entries and settings of three dialogs into one data manager over a single small
// dialog. Several layout names share an item: both unit groups use 10 to 12, both labels 20 and
// both combo boxes 40. That works because each test creates controls for one of the dialogs only.
class UnitControlsTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kUnitScript, "unit_test");
        // Makes `inner_` the sheet's constraint handler, so it is what an override asks first; a
        // test sets the inner state through `featureStates`.
        data_.cstHandler = &inner_;
        data_.options["Units"] = "Millimeter";
        data_.optionLists["Units"] = {"Millimeter", "Inches"};
        data_.featureAttributes[{"Units", "DefaultOption"}] = {"Millimeter"};
        data_.layoutTypes["RBN_D046_Units"] = 15;
        data_.layoutFeature["RBN_D046_Units"] = "Units";
        // The resource numbers must match the item ids in kUnitScript: 10 is the group box, 11 and
        // 12 are its radio buttons.
        data_.layoutResources[{"RBN_D046_Units", "Resource"}] = 10;
        data_.layoutChildren["RBN_D046_Units"] = {"RBT_mm", "RBT_in"};
        data_.layoutResources[{"RBT_mm", "Resource"}] = 11;
        data_.layoutResources[{"RBT_in", "Resource"}] = 12;
        for (const char* label : {"TXT_D024_LeftRightShift", "TXT_D046_TabMarginShiftUnit"}) {
            data_.layoutFeature[label] = "Units";
            data_.layoutResources[{label, "Resource"}] = 20;
        }
        data_.layoutFeature["RBN_D024_Units"] = "Units";
        data_.layoutResources[{"RBN_D024_Units", "Resource"}] = 10;
        data_.layoutChildren["RBN_D024_Units"] = {"RBT_mm", "RBT_in"};
        data_.options["TabMarginShift"] = "Custom";
        data_.optionLists["TabMarginShift"] = {"LetterTemplate", "A4Template", "NoShift", "Custom"};
        data_.layoutFeature["CMB_D046_TabMarginShift"] = "TabMarginShift";
        data_.layoutResources[{"CMB_D046_TabMarginShift", "Resource"}] = 40;
        // 50 is neither of the values a template stores (127 or 0), so a template that wrote its
        // value by mistake would show.
        data_.options["TabMarginShiftValue"] = "50";
        data_.options["PaperWeight"] = "Normal";
        data_.optionLists["PaperWeight"] = {"Normal", "Thick"};
        data_.layoutFeature["CMB_D078_CreepPaperType"] = "PaperWeight";
        data_.layoutResources[{"CMB_D078_CreepPaperType", "Resource"}] = 40;
        // 7 differs from both paper sizes the creep test uses at first, 3 and 12, so an unwanted
        // copy can be seen.
        data_.options["CreepSize"] = "7";
    }
    // The user picks `option` of the combo box on item 40.
    INT_PTR Pick(Qzpf::CComboBox& box, const std::string& option) {
        const auto& list = data_.optionLists[data_.layoutFeature[box.GetName()]];
        const auto at = std::find(list.begin(), list.end(), option) - list.begin();
        SendMessageW(Item(40), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        // CB_SETCURSEL sends the parent no notification, so the selection message is built here
        // and handed to the box directly.
        Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(40, CBN_SELENDOK),
                               reinterpret_cast<LPARAM>(Item(40)), dialog_);
        return box.OnSelEndOK(message);
    }

    LayoutDataMgr data_;
    // Must stay below `data_`: members are initialised in the order of declaration, and this one
    // is built from `data_`.
    ControlCstHandler inner_{data_};
};

// Runs the group and the label through the same setting, since each owns a handler of its own and
// could come out of step with the other.
TEST_F(UnitControlsTest, ThePrintPositionUnitsHideWhileThePositionIsNotAdjusted) {
    Qzpf::CRadioButtons_PrintPositionUnits group(&owner_, &data_, dialog_, "RBN_D024_Units");
    Qzpf::CStaticText_PrintPositionUnits label(&owner_, &data_, dialog_, "TXT_D024_LeftRightShift",
                                               "DLG_D024_PrintPosition");
    // No handler before the first initialisation.
    EXPECT_EQ(group.GetOwnedCstHandler(), nullptr);
    EXPECT_EQ(label.GetOwnedCstHandler(), nullptr);
    data_.options["PrintPosition"] = "NotAdjust";
    ASSERT_TRUE(group.Initialize(nullptr));
    ASSERT_TRUE(label.Initialize(nullptr));
    Qzpf::ICstHandler* handler = group.GetOwnedCstHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_NE(label.GetOwnedCstHandler(), nullptr);
    // A second initialisation keeps the binding and its handler.
    EXPECT_TRUE(group.Initialize(nullptr));
    // Comparing the pointer shows that the early return on an existing display binding was taken;
    // a repeated binding would have put a new handler in place of the one the group uses.
    EXPECT_EQ(group.GetOwnedCstHandler(), handler);
    group.OnShowDisplay(0);
    label.UpdateDisplay();
    EXPECT_FALSE(Shown(11));
    EXPECT_FALSE(Shown(12));
    EXPECT_FALSE(Shown(20));

    // Adjusted: the sheet's own state of "Units" (dimmed here).
    data_.options["PrintPosition"] = "Adjust";
    // With the position adjusted the rule is silent, so this 9 can only come from the inner
    // handler: the items are shown but disabled, where the rule's 10 had hidden them.
    data_.featureStates["Units"] = 9;
    group.UpdateDisplay();
    label.UpdateDisplay();
    EXPECT_TRUE(Shown(11));
    EXPECT_FALSE(Enabled(11));
    EXPECT_TRUE(Shown(20));
    EXPECT_FALSE(Enabled(20));
    data_.featureStates["Units"] = 0;
    group.UpdateDisplay();
    EXPECT_TRUE(Enabled(11));
    EXPECT_TRUE(Enabled(12));
}

// One run through the templates checks three controls together: the combo box stores the value,
// the unit group sets the unit, and group and label are dimmed by the same rule.
TEST_F(UnitControlsTest, TheTabMarginShiftTemplatesStoreTheirValueAndUnits) {
    Qzpf::CRadioButtons_TabMarginShiftUnits units(&owner_, &data_, dialog_, "RBN_D046_Units");
    Qzpf::CStaticText_TabMarginShiftUnitsText label(
        &owner_, &data_, dialog_, "TXT_D046_TabMarginShiftUnit", "DLG_D046_TabMarginShift");
    Qzpf::CComboBox_TabMarginShift shift(&owner_, &data_, dialog_, "CMB_D046_TabMarginShift");
    ASSERT_TRUE(units.Initialize(nullptr));
    ASSERT_TRUE(label.Initialize(nullptr));
    ASSERT_TRUE(shift.Initialize(nullptr));
    units.OnShowDisplay(0);
    label.UpdateDisplay();
    shift.OnShowDisplay(0);
    // "Custom": the units and their label can be used, the value stays.
    EXPECT_TRUE(Enabled(11));
    EXPECT_TRUE(Enabled(20));
    EXPECT_EQ(data_.options["TabMarginShiftValue"], "50");

    struct Step {
        const char* pick;
        const char* value;
        const char* unit;
    };
    // The steps build on each other and cannot be reordered. "NoShift" has no unit of its own, so
    // "Inches" remains from the letter template before it; "Custom" sets neither value nor unit,
    // so it keeps the 127 and "Millimeter" of the A4 step.
    const Step steps[] = {{"LetterTemplate", "127", "Inches"},
                          {"NoShift", "0", "Inches"},
                          {"A4Template", "127", "Millimeter"},
                          {"Custom", "127", "Millimeter"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pick);
        EXPECT_EQ(Pick(shift, s.pick), 1);
        EXPECT_EQ(data_.options["TabMarginShift"], s.pick);
        EXPECT_EQ(data_.options["TabMarginShiftValue"], s.value);
        // The next refresh: the template's unit, and the group dimmed unless "Custom".
        EXPECT_EQ(units.GetUpdateFlags(), 1);
        EXPECT_EQ(data_.options["Units"], s.unit);
        units.UpdateDisplay();
        label.UpdateDisplay();
        const bool custom = std::string(s.pick) == "Custom";
        EXPECT_EQ(Enabled(11), custom);
        EXPECT_EQ(Enabled(20), custom);
    }
    // A pick the rules refuse stores nothing.
    data_.refusedFeatures = {"TabMarginShift"};
    data_.options["TabMarginShiftValue"] = "33";
    // The last step left "Custom" selected. If the value were stored without regard to the
    // refusal, "NoShift" would turn the 33 into 0.
    Pick(shift, "NoShift");
    EXPECT_EQ(data_.options["TabMarginShift"], "Custom");
    EXPECT_EQ(data_.options["TabMarginShiftValue"], "33");
}

TEST_F(UnitControlsTest, TheTabMarginShiftValueFollowsItsTemplateAndIsDimmedOtherwise) {
    data_.options["TabMarginShiftValue"] = "50";
    // The limits 0 to 500 include all the values stored below (50, 127 and 0), so the range does
    // not alter them.
    data_.featureAttributes[{"TabMarginShiftValue", "*MaxValue:"}] = {"500"};
    data_.featureAttributes[{"TabMarginShiftValue", "*MinValue:"}] = {"0"};
    data_.layoutFeature["SPN_D046_TabMarginShiftValue"] = "TabMarginShiftValue";
    data_.layoutResources[{"SPN_D046_TabMarginShiftValue", "Resource"}] = 30;
    Qzpf::CSpinEditBox_TabMarginShiftValue value(&owner_, &data_, dialog_,
                                                 "SPN_D046_TabMarginShiftValue", 1, 10);
    ASSERT_TRUE(value.Initialize(nullptr));
    ASSERT_NE(value.GetOwnedCstHandler(), nullptr);
    struct Case {
        const char* shift;  // null: not readable
        const char* stored;
        bool enabled;
    };
    // Order matters here too, as a row without a template keeps the value of the row before. The
    // second "Custom" still has the 0 of "NoShift", and the unreadable row still has 127 but is
    // dimmed, because the tab margin rule also fires when its setting cannot be read.
    const Case cases[] = {{"Custom", "50", true},           {"A4Template", "127", false},
                          {"NoShift", "0", false},          {"Custom", "0", true},
                          {"LetterTemplate", "127", false}, {nullptr, "127", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift ? c.shift : "(none)");
        if (c.shift)
            data_.options["TabMarginShift"] = c.shift;
        else
            data_.options.erase("TabMarginShift");
        // A single refresh does both jobs: the template's value is stored, then the box shows the
        // state its override gives.
        value.UpdateDisplay();
        EXPECT_EQ(data_.options["TabMarginShiftValue"], c.stored);
        EXPECT_EQ(Enabled(30), c.enabled);
    }
}

// The sizes are read by Initialize and kept in the box, so what counts is whether a size could be
// read at that moment, not when a paper is picked.
TEST_F(UnitControlsTest, TheCreepPaperTypeCopiesItsSizeWhenItWasRead) {
    data_.options["NormalPaperCreepSize"] = "3";
    data_.options["ThickPaperCreepSize"] = "12";
    Qzpf::CComboBox_CreepPaperType paper(&owner_, &data_, dialog_, "CMB_D078_CreepPaperType");
    ASSERT_TRUE(paper.Initialize(nullptr));
    paper.OnShowDisplay(0);
    // "PaperWeight" is "Normal" from the set-up, so a state update alone, without a pick, already
    // copies 3 over the 7.
    paper.UpdateState();
    EXPECT_EQ(data_.options["CreepSize"], "3");
    EXPECT_EQ(Pick(paper, "Thick"), 1);
    EXPECT_EQ(data_.options["PaperWeight"], "Thick");
    EXPECT_EQ(data_.options["CreepSize"], "12");

    // Sizes that could not be read at the initialisation leave "CreepSize" alone,
    // also when they can be read later.
    data_.options.erase("ThickPaperCreepSize");
    Qzpf::CComboBox_CreepPaperType other(&owner_, &data_, dialog_, "CMB_D078_CreepPaperType");
    ASSERT_TRUE(other.Initialize(nullptr));
    other.OnShowDisplay(0);
    data_.options["ThickPaperCreepSize"] = "20";
    data_.options["CreepSize"] = "7";
    // "PaperWeight" is still "Thick" from the first box, whose size this box failed to read. The
    // 20 added since is therefore not used and the 7 stays.
    other.UpdateState();
    EXPECT_EQ(data_.options["CreepSize"], "7");
    Pick(other, "Normal");
    EXPECT_EQ(data_.options["CreepSize"], "3");
    Pick(other, "Thick");
    // The 3 is what the pick of "Normal" just stored; picking "Thick" has no size to copy and
    // leaves it.
    EXPECT_EQ(data_.options["CreepSize"], "3");
}

// Needs no window: the button is created with a null dialog and its command is run directly on the
// data manager.
TEST(PrintPositionDefaults, ResetEveryFeatureOfTheDialogButThePicture) {
    FakeDataMgr data;
    data.layoutChildren["DLG_D024_PrintPosition"] = {"SPN_D024_LeftRightShift",
                                                     "BMP_D024_PrintPosition"};
    data.layoutFeatures["SPN_D024_LeftRightShift"] = {"LeftRightShift"};
    data.layoutFeatures["BMP_D024_PrintPosition"] = {"PrintPositionBitmap"};
    // Both features get the same value, default and data type, so the picture can keep its 5 only
    // by being left out of the reset, not for want of a default.
    for (const char* feature : {"LeftRightShift", "PrintPositionBitmap"}) {
        data.options[feature] = "5";
        data.featureAttributes[{feature, "DefaultOption"}] = {"0"};
        data.featureAttributes[{feature, "*OEMDataType:"}] = {"OEMDM_MUST"};
    }
    Qzpf::CSystemUIInfo owner(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
    Qzpf::CButton_PrintPosition_Default button(&owner, &data, nullptr, "BTN_D024_Defaults",
                                               "DLG_D024_PrintPosition", 0);
    button.ExecuteDefault();
    EXPECT_EQ(data.options["LeftRightShift"], "0");
    EXPECT_EQ(data.options["PrintPositionBitmap"], "5");
}

}  // namespace
}  // namespace qztest
