// The graphics tab's controls: the print-position summary in millimetres and
// inches, the value format at its edges, the colour-correction lists hidden
// in the general mode, the zoom slider's scale labels, the zoom box checked
// only on the graphics tab, and the toner-save title's owner.
#include "config/options/graphics_controls.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Runs the formatter alone, over zero, values smaller than one whole unit, both signs and the
// smallest 32-bit value.
TEST(ImageShiftSummary, ValuesInTenthsOfMillimetresOrHundredthsOfInches) {
    struct ShiftCase {
        LONG value;
        int decimals;
        const char16_t* text;
    };
    // The divisor follows the decimals: 1234 with one decimal is divided by 10 to "123.4", and
    // 1250 with two by 100 to "12.50".
    const ShiftCase cases[] = {
        {-25, 1, u"-2.5"},   {0, 1, u"0.0"},     {5, 1, u"0.5"},
        {1234, 1, u"123.4"}, {-10, 2, u"-0.10"}, {7, 2, u"0.07"},
        {1250, 2, u"12.50"}, {-5, 1, u"-0.5"},   {INT_MIN, 1, u"-214748364.8"},
    };
    for (const ShiftCase& c : cases)
        EXPECT_EQ(Qzpf::FormatShiftValue(c.value, c.decimals), c.text) << c.value;
}

class ShiftData : public LayoutDataMgr {};

// One set of options is shown in both units, then reduced step by step to check which lines
// disappear.
TEST(ImageShiftSummary, TextOfThePositionAndTheShifts) {
    ShiftData data;
    // The ampersand in the position title must be gone from the summary's first line.
    data.featureNames = {{"PrintPositionTitle", u"Print &position"},
                         {"AdjustPrintPosition", u"Adjust"}};
    data.optionNames[{"SpecifyPrintPosition", "Center"}] = u"Centre";
    data.options = {{"SpecifyPrintPosition", "Center"},
                    {"PrintPosition", "Adjust"},
                    {"LeftRightShift", "-25"},
                    {"UpDownShift", "30"}};
    EXPECT_EQ(Qzpf::BuildImageShiftSummary(&data),
              u"Print position: Centre\r\nAdjust: X:-2.5mm, Y:3.0mm");
    // The stored shifts stay the same and only the unit changes: -25 tenths of a millimetre are
    // about -0.098 inches, rounded to "-0.10".
    data.featureAttributes[{"Units", "DefaultOption"}] = {"Inches"};
    EXPECT_EQ(Qzpf::BuildImageShiftSummary(&data),
              u"Print position: Centre\r\nAdjust: X:-0.10\", Y:0.12\"");
    // Not adjusted: the first line only; nothing readable: nothing.
    data.options["PrintPosition"] = "Standard";
    // The position line keeps its line break even when no shift line follows.
    EXPECT_EQ(Qzpf::BuildImageShiftSummary(&data), u"Print position: Centre\r\n");
    // With no options at all both reads fail, and the summary is empty instead of showing bare
    // titles.
    data.options.clear();
    EXPECT_EQ(Qzpf::BuildImageShiftSummary(&data), u"");
}

// Only three of the five scale labels exist here, which also runs the slider's update over ids the
// dialog doesn't have.
constexpr char kGraphicsScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    CONTROL         "", 61, "msctls_trackbar32", 0, 5, 5, 100, 14
    LTEXT           "0", 10533, 5, 20, 10, 8
    LTEXT           "100", 10535, 50, 20, 10, 8
    LTEXT           "200", 10537, 95, 20, 10, 8
    CONTROL         "Save toner", 62, "Button", BS_AUTOCHECKBOX, 5, 35, 80, 10
    LTEXT           "Toner save", 63, 5, 50, 80, 8
    LISTBOX         64, 120, 5, 100, 40
    EDITTEXT        65, 120, 50, 100, 14
END
)rc";

// Binds the control names to dialog items 61 to 65 and gives the zoom value a range of 25 to 400.
// The handler set on the data is the shared one that the list's own handler wraps.
class GraphicsControlsTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        OptionDialogTest::SetUp();
        ShowDialog(kGraphicsScript, "graphics.dll");
        qz::ResetMessageBoxes();
        data_.layoutResources[{"SLD_T005_AppZoomValue", "Resource"}] = 61;
        data_.layoutResources[{"CHK_T005_TonerSave", "Resource"}] = 62;
        data_.layoutResources[{"TXT_T005_TonerSave", "Resource"}] = 63;
        data_.layoutResources[{"LST_T009_RGBColorCorrection", "Resource"}] = 64;
        data_.layoutResources[{"EDT_T005_AppZoomValue", "Resource"}] = 65;
        data_.layoutFeature = {{"SLD_T005_AppZoomValue", "AppZoomValue"},
                               {"CHK_T005_TonerSave", "TonerSave"},
                               {"TXT_T005_TonerSave", "TonerSaveTitle"},
                               {"LST_T009_RGBColorCorrection", "RGBColorCorrection"},
                               {"EDT_T005_AppZoomValue", "AppZoomValue"}};
        data_.options = {{"AppZoomValue", "100"},    {"TonerSave", "Off"},
                         {"TonerSaveTitle", ""},     {"RGBColorCorrection", "Perceptual"},
                         {"GraphicsMode", "Expert"}, {"CurrentDisplay", "TAB_T005_Graphics"}};
        data_.optionLists["RGBColorCorrection"] = {"Perceptual", "Saturation"};
        data_.featureAttributes[{"AppZoomValue", "*MaxValue:"}] = {"400"};
        data_.featureAttributes[{"AppZoomValue", "*MinValue:"}] = {"25"};
        // Must be set before a test initializes the list, which makes no handler of its own when
        // the data has none.
        data_.cstHandler = &handler_;
    }
    void TearDown() override {
        qz::ResetMessageBoxes();
        OptionDialogTest::TearDown();
    }
    LayoutDataMgr data_;
    // Declared after the data it is built from, since members are constructed in the order of
    // declaration.
    ControlCstHandler handler_{data_};
};

// Switches the mode while the list stays bound, to show that the handler reads the option at each
// query and that hiding can be undone.
TEST_F(GraphicsControlsTest, CorrectionListsHideInTheGeneralMode) {
    Qzpf::CListBox_GraphicsMode list(&owner_, &data_, dialog_, "LST_T009_RGBColorCorrection");
    ASSERT_TRUE(list.Initialize());
    ASSERT_NE(list.GetOwnedCstHandler(), nullptr);
    // The display info and the control must refer to the same handler; this is the pointer that
    // Initialize shares before it hands over the ownership.
    EXPECT_EQ(list.GetDspInfo()->GetCstHandler(), list.GetOwnedCstHandler());
    auto* handler = static_cast<Qzpf::CCstHandler_GraphicsMode*>(list.GetOwnedCstHandler());
    data_.options["GraphicsMode"] = "General";
    // The literal 10 is the hidden state that the handler returns as kCstHide.
    EXPECT_EQ(handler->GetFeatureConstraintState("RGBColorCorrection"), 10);
    list.UpdateDisplay();
    EXPECT_FALSE(Shown(64));
    data_.options["GraphicsMode"] = "Expert";
    EXPECT_NE(handler->GetFeatureConstraintState("RGBColorCorrection"), 10);
    list.UpdateDisplay();
    EXPECT_TRUE(Shown(64));
    // The list is bound to its own feature's options.
    EXPECT_EQ(list.GetDspInfo()->GetFeatureName(), "RGBColorCorrection");
    // Two entries match the two options listed for the feature in SetUp, so replacing the display
    // info didn't lose the binding.
    EXPECT_EQ(SendMessageW(Item(64), LB_GETCOUNT, 0, 0), 2);
}

TEST_F(GraphicsControlsTest, TheSliderStateReachesItsScaleLabels) {
    Qzpf::CSliderCtrl_AppZoomValue slider(&owner_, &data_, dialog_, "SLD_T005_AppZoomValue");
    slider.Initialize();
    slider.UpdateDisplay();
    EXPECT_TRUE(Enabled(10533));
    data_.featureStates["AppZoomValue"] = 8;
    // Without permission the slider is greyed, and the same state has to reach each label present.
    owner_.SetPermission(0);
    slider.UpdateState();
    EXPECT_FALSE(Enabled(61));
    for (int id : {10533, 10535, 10537}) EXPECT_FALSE(Enabled(id)) << id;
    owner_.SetPermission(1);
    slider.UpdateState();
    // Permission restored, the labels must come back together with the slider.
    for (int id : {61, 10533, 10535, 10537}) EXPECT_TRUE(Enabled(id)) << id;
}

// The same bad text is validated twice, with only the current display changed in between, so the
// different results come from the tab alone.
TEST_F(GraphicsControlsTest, TheZoomBoxIsCheckedOnlyOnTheGraphicsTab) {
    Qzpf::CEditBox_AppZoomValue zoom(&owner_, &data_, dialog_, "EDT_T005_AppZoomValue");
    zoom.Initialize();
    zoom.UpdateDisplay();
    // 9999 is above the maximum of 400 and would fail if it were checked.
    SetWindowTextW(Item(65), u"9999");
    data_.options["CurrentDisplay"] = "TAB_T013_Basic";
    EXPECT_TRUE(zoom.Validate());
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    // The skipped check must not store the bad text either, so the old value remains.
    EXPECT_EQ(data_.options["AppZoomValue"], "100");
    // The graphics tab stands second in the string, so a comparison with the whole string would
    // miss it.
    data_.options["CurrentDisplay"] = "TAB_T013_Basic,TAB_T005_Graphics";
    EXPECT_FALSE(zoom.Validate());
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    SetWindowTextW(Item(65), u"150");
    EXPECT_TRUE(zoom.Validate());
    // A valid number is stored by Validate itself, without the box losing the focus.
    EXPECT_EQ(data_.options["AppZoomValue"], "150");
}

// The first half has the check box own the title, the second hands the title to the combo box by
// changing its layout feature. Ownership is looked up at each update, so the same control object
// serves for both.
TEST_F(GraphicsControlsTest, TheTonerSaveTitleFollowsItsOwner) {
    Qzpf::CCheckBox_TonerSave check(&owner_, &data_, dialog_, "CHK_T005_TonerSave");
    check.Initialize();
    check.UpdateDisplay();
    EXPECT_TRUE(Enabled(63));
    owner_.SetPermission(0);
    check.UpdateState();
    EXPECT_FALSE(Enabled(62));
    EXPECT_FALSE(Enabled(63));
    // Owned by the combo box: the check box leaves the title alone.
    data_.layoutFeature["TXT_T005_TonerSave"] = "TonerSaveTitleComboBox";
    owner_.SetPermission(1);
    // Disabled by hand, so that the title would turn enabled again if the check box still passed
    // its state on.
    EnableWindow(Item(63), FALSE);
    check.UpdateState();
    EXPECT_TRUE(Enabled(62));
    EXPECT_FALSE(Enabled(63));
}

}  // namespace
}  // namespace qztest
