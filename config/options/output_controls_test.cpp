// The paper/output tab's controls on a model without a finisher: which
// models shift them and by how much, each control moved once (with its
// title where it has one) and hidden when its feature is missing, and the
// Defaults button that forgets the chosen favourite on the right models.
#include "config/options/output_controls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"

namespace qztest {
namespace {

// Ids 80 and 82 are the titles of the combo boxes 81 and 83, and 84 to 88 stand for the pictures,
// buttons and caption. The ids must agree with the element table in SetUp, which ties the control
// names to them.
constexpr char kOutputScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 160
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LTEXT           "Output", 80, 5, 80, 40, 10
    COMBOBOX        81, 50, 80, 100, 60, CBS_DROPDOWNLIST
    LTEXT           "Colour", 82, 5, 100, 40, 10
    COMBOBOX        83, 50, 100, 100, 60, CBS_DROPDOWNLIST
    LTEXT           "", 84, 160, 80, 40, 40
    PUSHBUTTON      "Save", 85, 5, 130, 40, 14
    PUSHBUTTON      "Edit", 86, 50, 130, 40, 14
    LTEXT           "Favourites", 87, 95, 130, 40, 10
    LTEXT           "", 88, 140, 130, 20, 20
END
)rc";

// Shows the dialog above and fills a layout data manager so that, by default, each control is
// available and the shift applies. A test then changes or erases single entries to reach the other
// outcomes.
class OutputControlsTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kOutputScript, "output");
        struct Element {
            const char* name;
            const char* feature;
            UINT resource;
            UINT title;
        };
        // A title of 0 means that the element has no title window, and no "Title" resource is
        // entered for it.
        const Element elements[] = {
            {"CMB_T003_OutputMethod", "OutputMethod", 81, 80},
            {"CMB_T003_OutputColor", "OutputColor", 83, 82},
            {"BMP_T003_OutputColor", "OutputColor", 84, 0},
            {"BTN_T003_SaveSetting", "FavOpenSave", 85, 0},
            {"BTN_T003_EditSetting", "FavOpenEdit", 86, 0},
            {"TXT_T003_Favorites", "FavText", 87, 0},
            {"BMP_T003_Favorites", "FavPicture", 88, 0},
        };
        for (const Element& e : elements) {
            data_.layoutFeature[e.name] = e.feature;
            data_.layoutResources[{e.name, "Resource"}] = e.resource;
            if (e.title) data_.layoutResources[{e.name, "Title"}] = e.title;
            // The value itself does not matter; having one makes the feature available. Erasing
            // the entry later is how a test makes a control unavailable.
            data_.options[e.feature] = "A";
        }
        // These four options together meet the conditions for the shift, and the string then gives
        // its distance, 20 dialog units.
        data_.options["PDLKind"] = "PS";
        data_.options["Finisher"] = "None";
        data_.options["pfsst_FeatureSet"] = "MN";
        data_.options["CoilPunch"] = "False";
        data_.defaultStrings[Qzpf::kPaperOutputShiftString] = u"20";
    }
    // The window's top in the dialog's client coordinates.
    int Top(int id) const {
        // GetWindowRect answers in screen coordinates. The mapping from the null window to the
        // dialog converts them, treating the rectangle as its two corner points, so a later move
        // of the dialog itself would not alter the result.
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
        return rect.top;
    }

    LayoutDataMgr data_;
};

// The first rows vary one condition at a time around a model that shifts; the later rows keep the
// conditions met and vary only the text. A shift of 0 still answers true, so the answer tells
// whether the conditions hold, not whether anything moves.
TEST_F(OutputControlsTest, OnlyAModelWithoutAFinisherShiftsByTheResourceValue) {
    struct Case {
        const char* pdl;
        const char* finisher;  // null: the model has no such setting
        const char* featureSet;
        const char* coilPunch;
        std::optional<std::u16string> text;  // string 352501
        bool shifts;
        // In the last row 99999999999 does not fit an int, and the result stops at the largest
        // one, 2147483647, instead of wrapping.
        int dy;
    } cases[] = {
        {"PS", "None", "MN", "False", u"20", true, 20},
        {"PCL", "None", nullptr, nullptr, u"20", true, 20},
        {"PS", "Standard", "MN", "False", u"20", false, 0},
        {"PS", nullptr, "MN", "False", u"20", false, 0},
        {"ZLT", "None", "MN", "False", u"20", false, 0},
        {"PS", "None", "QZ", "False", u"20", false, 0},
        {"PS", "None", "MN", "True", u"20", false, 0},
        // The text as the C library reads a number: what leads, else 0.
        {"PS", "None", "MN", "False", std::nullopt, true, 0},
        {"PS", "None", "MN", "False", u"", true, 0},
        {"PS", "None", "MN", "False", u"abc", true, 0},
        {"PS", "None", "MN", "False", u"  7 units", true, 7},
        {"PS", "None", "MN", "False", u"-3", true, -3},
        {"PS", "None", "MN", "False", u"99999999999", true, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + (c.finisher ? c.finisher : "-") + " " +
                     (c.featureSet ? c.featureSet : "-") + " " + (c.coilPunch ? c.coilPunch : "-"));
        // Erasing makes the read fail, which counts as not being at the option. That blocks the
        // shift for "Finisher", which must be "None", but not for "pfsst_FeatureSet" or
        // "CoilPunch", which must only differ from "QZ" and "True".
        auto set = [&](const char* feature, const char* value) {
            if (value)
                data_.options[feature] = value;
            else
                data_.options.erase(feature);
        };
        set("PDLKind", c.pdl);
        set("Finisher", c.finisher);
        set("pfsst_FeatureSet", c.featureSet);
        set("CoilPunch", c.coilPunch);
        // The string left by the previous row must go too, or a row without text would read the
        // old one.
        if (c.text)
            data_.defaultStrings[Qzpf::kPaperOutputShiftString] = *c.text;
        else
            data_.defaultStrings.erase(Qzpf::kPaperOutputShiftString);
        // Starting from -1 shows that both distances are set to 0 even when the function answers
        // false.
        int dx = -1, dy = -1;
        EXPECT_EQ(Qzpf::GetPaperOutputLayoutShift(&data_, dx, dy), c.shifts);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, c.dy);
    }
}

// Initialises the seven controls twice and compares the tops of all nine windows, since the two
// titles move through their combo boxes.
TEST_F(OutputControlsTest, TheControlsMoveUpOnceWithTheirTitles) {
    // Taken before any Initialize, because that is where the move happens.
    const int before[] = {Top(80), Top(81), Top(82), Top(83), Top(84),
                          Top(85), Top(86), Top(87), Top(88)};
    Qzpf::CComboBox_OutputMethod method(&owner_, &data_, dialog_, "CMB_T003_OutputMethod");
    Qzpf::CComboBox_OutputColor colour(&owner_, &data_, dialog_, "CMB_T003_OutputColor");
    Qzpf::CBitmapCtrl_OutputColor picture(&owner_, &data_, dialog_, "BMP_T003_OutputColor");
    Qzpf::CButton_OpenSaveSetting save(&owner_, &data_, dialog_, "BTN_T003_SaveSetting", "T");
    Qzpf::CButton_OpenEditSetting edit(&owner_, &data_, dialog_, "BTN_T003_EditSetting", "T");
    Qzpf::CStaticText_Favorites text(&owner_, &data_, dialog_, "TXT_T003_Favorites", "T");
    Qzpf::CBitmapCtrl_Favorites favourites(&owner_, &data_, dialog_, "BMP_T003_Favorites");
    Qzpf::CCtrlBase* controls[] = {&method, &colour, &picture, &save, &edit, &text, &favourites};
    // In the second round the controls already have their display information and return true
    // before the shift. Without that early return the windows would end up twice as far from where
    // they began.
    for (int round = 0; round < 2; ++round)
        for (Qzpf::CCtrlBase* control : controls) EXPECT_TRUE(control->Initialize(nullptr));
    const int ids[] = {80, 81, 82, 83, 84, 85, 86, 87, 88};
    // 20 dialog units up: one unit is an eighth of the font's height.
    const int moved = before[1] - Top(81);
    // The distance is in pixels, not units: with a font 16 pixels high, 20 units are 20 * 16 / 8 =
    // 40 pixels. The exact figure depends on the font, so only a lower bound is checked.
    EXPECT_GT(moved, 20);
    // One common distance keeps titles, boxes and buttons aligned with each other; the id is
    // printed for the window that differs.
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(before[i] - Top(ids[i]), moved) << ids[i];
}

// Separates the two effects: the finisher rules out the shift for all three controls, while the
// missing features hide only two of them.
TEST_F(OutputControlsTest, AModelWithAFinisherKeepsThemAndMissingFeaturesHide) {
    data_.options["Finisher"] = "Standard";
    data_.options.erase("OutputMethod");
    data_.options.erase("FavOpenSave");
    const int method = Top(81), colour = Top(83), save = Top(85);
    Qzpf::CComboBox_OutputMethod methodBox(&owner_, &data_, dialog_, "CMB_T003_OutputMethod");
    Qzpf::CComboBox_OutputColor colourBox(&owner_, &data_, dialog_, "CMB_T003_OutputColor");
    Qzpf::CButton_OpenSaveSetting saveButton(&owner_, &data_, dialog_, "BTN_T003_SaveSetting", "T");
    // Initialize answers whether the control is available, so false here is the expected result
    // for a missing feature.
    EXPECT_FALSE(methodBox.Initialize(nullptr));
    EXPECT_TRUE(colourBox.Initialize(nullptr));
    EXPECT_FALSE(saveButton.Initialize(nullptr));
    // The tops are compared for hidden windows as well, since hiding must not move them.
    EXPECT_EQ(Top(81), method);
    EXPECT_EQ(Top(83), colour);
    EXPECT_EQ(Top(85), save);
    EXPECT_FALSE(Shown(81));
    // The title has no control object of its own here; it is hidden along with its combo box.
    EXPECT_FALSE(Shown(80));
    EXPECT_FALSE(Enabled(81));
    EXPECT_TRUE(Shown(83));
    EXPECT_FALSE(Shown(85));
}

// Records which reset the button chose.
class RecordingDefaults : public Qzpf::CButton_DefaultPaperOutput {
  public:
    using CButton_DefaultPaperOutput::CButton_DefaultPaperOutput;
    // Replaces the real reset, so the test sees only that this path was chosen. The flag stays
    // false when the button takes the plain CButton reset instead.
    void ExecuteDefaultFuncID1646() override { byFunctionId = true; }
    bool byFunctionId = false;
};

// Forgetting the favourite and choosing the reset are separate decisions, and the rows show all
// four combinations: "PS" only resets by function id, "ZLT" only forgets, "PCL" and "RXPL" do
// both, and "XPS" does neither.
TEST_F(OutputControlsTest, DefaultsForgetTheFavoriteOnPclZltAndRxplModels) {
    struct Case {
        const char* pdl;
        bool forgets;
        bool byFunctionId;
    } cases[] = {
        {"PS", false, true},  {"PCL", true, true},   {"RXPL", true, true},
        {"ZLT", true, false}, {"XPS", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdl);
        data_.options["PDLKind"] = c.pdl;
        // Set again for each row, because an earlier row may have emptied it.
        data_.options["FavoriteCurrentSelName"] = "Mine";
        // A new button per row starts with its flag false.
        RecordingDefaults button(&owner_, &data_, dialog_, "BTN_GeneralDefaults", "TAB_T016");
        button.ExecuteDefault();
        // An empty name is the forgotten state; the entry is overwritten, not removed.
        EXPECT_EQ(data_.options["FavoriteCurrentSelName"], c.forgets ? "" : "Mine");
        EXPECT_EQ(button.byFunctionId, c.byFunctionId);
    }
}

}  // namespace
}  // namespace qztest
