// The density indicator's cells for tables of settings and through the
// sample's density dialog, the preview palette's colour matrix and records,
// and the density boxes' range message.
#include "config/options/density_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/muldiv.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/paint.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "testing/bmp_file.h"
#include "testing/temp_dir.h"

namespace qztest {
namespace {

// White is what an unlit cell holds and also what DensityCellColor returns for a toner or row out
// of range. No lit toner colour in the tables below is pure white, so comparing with it is enough
// to tell lit from unlit.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// "W" for a white cell, "C" for a coloured one, row by row.
std::string Pattern(const Qzpf::DensityCells& cells) {
    // The text has seven letters and a closing bar for each of the three rows, 24 characters in
    // all, so a failed comparison shows at once which row and column differ. The letters tell only
    // lit from unlit; which toner colour a cell has must be checked separately.
    std::string text;
    for (const auto& row : cells) {
        for (COLORREF cell : row) text += cell == kWhite ? 'W' : 'C';
        text += '|';
    }
    return text;
}

TEST(DensityCells, EachRowLightsItsColumnsUpToItsSetting) {
    struct Case {
        std::array<LONG, 3> settings;
        bool colouring;
        const char* pattern;
    };
    // A setting v lights v + 4 cells, so even the lowest valid one, -3, keeps the first cell lit.
    // In the third case 0, 1 and -1 light four, five and three cells. Without colouring the
    // settings do not matter, and even 3 leaves its row white.
    const Case cases[] = {
        {{-3, -3, -3}, true, "CWWWWWW|CWWWWWW|CWWWWWW|"},
        {{3, 3, 3}, true, "CCCCCCC|CCCCCCC|CCCCCCC|"},
        {{0, 1, -1}, true, "CCCCWWW|CCCCCWW|CCCWWWW|"},
        {{3, 3, 3}, false, "WWWWWWW|WWWWWWW|WWWWWWW|"},
        // Out of range settings light nothing or everything, never more.
        {{-9, 9, -4}, true, "WWWWWWW|CCCCCCC|WWWWWWW|"},
    };
    // The toner is fixed at 0 because Pattern does not see which colour a cell has; the next test
    // covers the colours.
    for (const Case& c : cases)
        EXPECT_EQ(Pattern(Qzpf::ComputeDensityCells(0, c.settings, c.colouring)), c.pattern);
}

TEST(DensityCells, TonerAndRowChooseTheCellColour) {
    struct Case {
        const char* target;
        int index;
        std::array<COLORREF, 3> rows;  // Low, Mid, High
    };
    // "Orange" is no toner of the table and must fall back to index 2, so it shares its three
    // colours with "Yellow". The order is not that of the rainbow or of the dialog: black is 3 and
    // yellow is the fallback, so the index cannot be taken from a list position.
    const Case cases[] = {
        {"Cyan", 0, {RGB(164, 249, 249), RGB(0, 255, 255), RGB(48, 205, 205)}},
        {"Magenta", 1, {RGB(249, 164, 249), RGB(255, 0, 255), RGB(205, 30, 205)}},
        {"Yellow", 2, {RGB(249, 249, 164), RGB(255, 255, 0), RGB(205, 205, 48)}},
        {"Black", 3, {RGB(120, 120, 120), RGB(70, 70, 70), RGB(0, 0, 0)}},
        {"Orange", 2, {RGB(249, 249, 164), RGB(255, 255, 0), RGB(205, 205, 48)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Qzpf::TargetColorIndex(c.target), c.index);
        // The setting 3 lights all seven columns, so the first and the last cell of each row can
        // both be compared with the row's colour. This ties ComputeDensityCells to
        // DensityCellColor.
        const auto cells = Qzpf::ComputeDensityCells(c.index, {3, 3, 3}, true);
        for (size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(Qzpf::DensityCellColor(c.index, static_cast<int>(row)), c.rows[row]);
            EXPECT_EQ(cells[row][0], c.rows[row]);
            EXPECT_EQ(cells[row][6], c.rows[row]);
        }
    }
    // Toner 4 and row 3 are each one past the last valid value. They give white, the colour of an
    // unlit cell, instead of reading beyond the table.
    EXPECT_EQ(Qzpf::DensityCellColor(4, 0), kWhite);
    EXPECT_EQ(Qzpf::DensityCellColor(0, 3), kWhite);
}

TEST(DensityCells, TheSettingsOfTheChosenTonerAndTheColourBalanceDecide) {
    FakeDataMgr data;
    // The cyan value is a decoy: were it read instead of the magenta one, the first row would be
    // full instead of having one lit cell. The colour balance is already off here, but the device
    // is not "Brillen", so the cells must still be coloured.
    data.options = {{"TargetColor", "Magenta"},     {"LowDensity_Magenta", "-3"},
                    {"MiddleDensity_Magenta", "0"}, {"HighDensity_Magenta", "2"},
                    {"LowDensity_Cyan", "3"},       {"pfsst_DevicePF", "Other"},
                    {"AdjustColorBalance", "Off"}};
    EXPECT_EQ(Pattern(Qzpf::ReadDensityCells(&data)), "CWWWWWW|CCCCWWW|CCCCCCW|");
    // The pattern above would be the same for any toner, so one lit cell is compared with the
    // middle magenta colour to prove that "TargetColor" was followed.
    EXPECT_EQ(Qzpf::ReadDensityCells(&data)[1][0], RGB(255, 0, 255));
    // Now both conditions hold, the "Brillen" device and the balance being off, and only together
    // do they turn every cell white. Switching the balance on again brings back the same pattern.
    data.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Pattern(Qzpf::ReadDensityCells(&data)), "WWWWWWW|WWWWWWW|WWWWWWW|");
    data.options["AdjustColorBalance"] = "On";
    EXPECT_EQ(Pattern(Qzpf::ReadDensityCells(&data)), "CWWWWWW|CCCCWWW|CCCCCCW|");
    // A row that cannot be read counts as the standard density.
    data.options.erase("HighDensity_Magenta");
    // The missing row falls from six lit cells to four, which is what the setting 0 gives, while
    // the other two rows keep their own values.
    EXPECT_EQ(Pattern(Qzpf::ReadDensityCells(&data)), "CWWWWWW|CCCCWWW|CCCCWWW|");
}

// ---- the indicator in the sample's density dialog ---------------------------------------------

// The density dialog and its settings (the sample has none: its jobs'
// colour balance stays as it is).
constexpr char kDensitySite[] = R"(
*% Density of the toners and the image adjustments.
*Feature: AdjustColorBalance
{
    *InputType: PickOne
    *DefaultOption: On
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
*Feature: TargetColor
{
    *rcNameID: RES.3743
    *InputType: PickOne
    *DefaultOption: Cyan
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: Cyan
    {
        *rcNameID: RES.3744
    }
    *Option: Magenta
    {
        *rcNameID: RES.3745
    }
    *Option: Yellow
    {
        *rcNameID: RES.3746
    }
    *Option: Black
    {
        *rcNameID: RES.3747
    }
}
*Feature: LowDensity_Cyan
{
    *rcNameID: RES.3748
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: LowDensity_Magenta
{
    *rcNameID: RES.3748
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: LowDensity_Yellow
{
    *rcNameID: RES.3748
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: LowDensity_Black
{
    *rcNameID: RES.3748
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: MiddleDensity_Cyan
{
    *rcNameID: RES.3749
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: MiddleDensity_Magenta
{
    *rcNameID: RES.3749
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: MiddleDensity_Yellow
{
    *rcNameID: RES.3749
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: MiddleDensity_Black
{
    *rcNameID: RES.3749
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: HighDensity_Cyan
{
    *rcNameID: RES.3750
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: HighDensity_Magenta
{
    *rcNameID: RES.3750
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: HighDensity_Yellow
{
    *rcNameID: RES.3750
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}
*Feature: HighDensity_Black
{
    *rcNameID: RES.3750
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *MinValue: -3
    *MaxValue: 3
}

*Dialog: DLG_D023_Density
{
    *Resource: DSP.2990
    *rcNameID: RES.3748
    *ComboBox: CMB_D023_TargetColor
    {
        *Resource: RES.3782
        *Title: RES.3783
        *Feature: TargetColor
    }
    *SpinEditBox: SPN_D023_LowDensity
    {
        *Resource: RES.3784
        *SubResource: RES.3785
        *Feature: LowDensity_Cyan
    }
    *SpinEditBox: SPN_D023_MiddleDensity
    {
        *Resource: RES.3786
        *SubResource: RES.3787
        *Feature: MiddleDensity_Cyan
    }
    *SpinEditBox: SPN_D023_HighDensity
    {
        *Resource: RES.3788
        *SubResource: RES.3789
        *Feature: HighDensity_Cyan
    }
    *Bitmap: BMP_D023_INDICATOR
    {
        *Resource: RES.3790
        *Feature: TargetColor
    }
    *StaticText: BMP_D023_Low_M3
    {
        *Resource: RES.3800
    }
    *StaticText: BMP_D023_Low_M2
    {
        *Resource: RES.3801
    }
    *StaticText: BMP_D023_Low_M1
    {
        *Resource: RES.3802
    }
    *StaticText: BMP_D023_Low_Standard
    {
        *Resource: RES.3803
    }
    *StaticText: BMP_D023_Low_P1
    {
        *Resource: RES.3804
    }
    *StaticText: BMP_D023_Low_P2
    {
        *Resource: RES.3805
    }
    *StaticText: BMP_D023_Low_P3
    {
        *Resource: RES.3806
    }
    *StaticText: BMP_D023_Mid_M3
    {
        *Resource: RES.3807
    }
    *StaticText: BMP_D023_Mid_M2
    {
        *Resource: RES.3808
    }
    *StaticText: BMP_D023_Mid_M1
    {
        *Resource: RES.3809
    }
    *StaticText: BMP_D023_Mid_Standard
    {
        *Resource: RES.3810
    }
    *StaticText: BMP_D023_Mid_P1
    {
        *Resource: RES.3811
    }
    *StaticText: BMP_D023_Mid_P2
    {
        *Resource: RES.3812
    }
    *StaticText: BMP_D023_Mid_P3
    {
        *Resource: RES.3813
    }
    *StaticText: BMP_D023_High_M3
    {
        *Resource: RES.3814
    }
    *StaticText: BMP_D023_High_M2
    {
        *Resource: RES.3815
    }
    *StaticText: BMP_D023_High_M1
    {
        *Resource: RES.3816
    }
    *StaticText: BMP_D023_High_Standard
    {
        *Resource: RES.3817
    }
    *StaticText: BMP_D023_High_P1
    {
        *Resource: RES.3818
    }
    *StaticText: BMP_D023_High_P2
    {
        *Resource: RES.3819
    }
    *StaticText: BMP_D023_High_P3
    {
        *Resource: RES.3820
    }
}
)";

// The control numbers must agree with the "*Resource" and "*SubResource" entries of the site text
// above. The cells 3800 to 3820 run row by row, seven to a row, 20 units apart across and 16 down.
// All of them lie inside the picture control 3790, which spans 60 to 210 across and 25 to 77 down.
constexpr char kDensityResources[] = R"(
2990 DIALOGEX 0, 0, 230, 150
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Density"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "Toner:", 3783, 7, 9, 60, 8
    COMBOBOX        3782, 70, 7, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    EDITTEXT        3784, 7, 27, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP
    CONTROL         "", 3785, "msctls_updown32", UDS_ALIGNRIGHT | UDS_ARROWKEYS, 37, 27, 10, 12
    EDITTEXT        3786, 7, 45, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP
    CONTROL         "", 3787, "msctls_updown32", UDS_ALIGNRIGHT | UDS_ARROWKEYS, 37, 45, 10, 12
    EDITTEXT        3788, 7, 63, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP
    CONTROL         "", 3789, "msctls_updown32", UDS_ALIGNRIGHT | UDS_ARROWKEYS, 37, 63, 10, 12
    CONTROL         "", 3790, "Static", SS_LEFT, 60, 25, 150, 52
    CONTROL         "", 3800, "Static", SS_LEFT, 64, 29, 18, 14
    CONTROL         "", 3801, "Static", SS_LEFT, 84, 29, 18, 14
    CONTROL         "", 3802, "Static", SS_LEFT, 104, 29, 18, 14
    CONTROL         "", 3803, "Static", SS_LEFT, 124, 29, 18, 14
    CONTROL         "", 3804, "Static", SS_LEFT, 144, 29, 18, 14
    CONTROL         "", 3805, "Static", SS_LEFT, 164, 29, 18, 14
    CONTROL         "", 3806, "Static", SS_LEFT, 184, 29, 18, 14
    CONTROL         "", 3807, "Static", SS_LEFT, 64, 45, 18, 14
    CONTROL         "", 3808, "Static", SS_LEFT, 84, 45, 18, 14
    CONTROL         "", 3809, "Static", SS_LEFT, 104, 45, 18, 14
    CONTROL         "", 3810, "Static", SS_LEFT, 124, 45, 18, 14
    CONTROL         "", 3811, "Static", SS_LEFT, 144, 45, 18, 14
    CONTROL         "", 3812, "Static", SS_LEFT, 164, 45, 18, 14
    CONTROL         "", 3813, "Static", SS_LEFT, 184, 45, 18, 14
    CONTROL         "", 3814, "Static", SS_LEFT, 64, 61, 18, 14
    CONTROL         "", 3815, "Static", SS_LEFT, 84, 61, 18, 14
    CONTROL         "", 3816, "Static", SS_LEFT, 104, 61, 18, 14
    CONTROL         "", 3817, "Static", SS_LEFT, 124, 61, 18, 14
    CONTROL         "", 3818, "Static", SS_LEFT, 144, 61, 18, 14
    CONTROL         "", 3819, "Static", SS_LEFT, 164, 61, 18, 14
    CONTROL         "", 3820, "Static", SS_LEFT, 184, 61, 18, 14
    DEFPUSHBUTTON   "OK", 1, 116, 128, 50, 14, WS_TABSTOP
    PUSHBUTTON      "Cancel", 2, 171, 128, 50, 14, WS_TABSTOP
END
)";

// The dialog number must match both the DIALOGEX line and the "*Resource: DSP.2990" entry. Each
// edit box is numbered one below its spin control, so the test reaches the low density box, 3784,
// as kLowSpin - 1.
constexpr int kDensityDialog = 2990, kLowSpin = 3785, kHighSpin = 3789;

// Adds the density dialog to the sample's site and resources and runs scripts against it while it
// is open. The two texts describe the same dialog, so a control added to one has to be added to
// the other under the same number.
class DensityDialogTest : public DisplayWindowTest {
  protected:
    std::string ExtraSite() const override { return kDensitySite; }
    std::string ExtraResources() const override { return kDensityResources; }
    void SetUp() override {
        DisplayWindowTest::SetUp();
        // A message box raised while the dialog runs is answered with OK, so that the test does
        // not wait for a user.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    }
    void TearDown() override {
        // The script registered by Run refers to local variables of Run, which no longer exist
        // once it has returned. It must not stay registered for a later dialog.
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    // Builds the dialog from its layout name, registers a script under the dialog's number and
    // then opens it. The script gets the window and the indicator found among the dialog's
    // controls. The result is that of Open, so a caller can expect IDOK only if its script ends
    // the dialog with OK.
    INT_PTR Run(const std::function<void(HWND, Qzpf::CBitmapCtrl_Indicator&)>& script) {
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, "DLG_D023_Density");
        // The cast pointer only borrows the dialog; `display` owns it and has to live until Open
        // has returned.
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        EXPECT_NE(dialog, nullptr);
        // An EXPECT does not leave the function, and an ASSERT cannot be used where a value is
        // returned, so the null case needs its own return.
        if (!dialog) return 0;
        qz::SetDialogScript(kDensityDialog, [&](HWND window) {
            Qzpf::CBitmapCtrl_Indicator* indicator = nullptr;
            // The layout does not fix the position of the indicator among the controls, so it is
            // looked up by its type. This also proves that the layout name BMP_D023_INDICATOR
            // created the special class and not a plain picture.
            for (size_t i = 0; i < dialog->ControlCount(); ++i)
                if (auto* found = dynamic_cast<Qzpf::CBitmapCtrl_Indicator*>(dialog->ControlAt(i)))
                    indicator = found;
            // A failed ASSERT here leaves only the lambda, not Run; it protects the dereference in
            // the next line.
            ASSERT_NE(indicator, nullptr);
            script(window, *indicator);
        });
        // The lambda holds references to `dialog` and `script`, which stay valid because the
        // dialog is opened and ended before Run returns.
        return dialog->Open();
    }
    // The colour in the middle of each cell of the indicator's picture.
    static std::string Drawn(Qzpf::CBitmapCtrl_Indicator& indicator) {
        Qzpf::DensityCells cells{};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 7; ++column) {
                // The middle of the rectangle is read because a cell is drawn with an outline of
                // its own colour, which must not be taken for the fill. The position comes from
                // the indicator's own cells, so the test does not depend on the font or the
                // resolution.
                const RECT& r = indicator.GetCellRect(row, column);
                cells[row][column] = GetPixel(indicator.GetPictureDC(), (r.left + r.right) / 2,
                                              (r.top + r.bottom) / 2);
            }
        // Using the same letters as the pure cell tests lets the drawn picture be compared
        // directly with the patterns of ComputeDensityCells.
        return Pattern(cells);
    }
};

TEST_F(DensityDialogTest, SpinningADensityRecolorsItsRowAndIsStored) {
    // The starting values are set explicitly, so the first pattern does not depend on what the
    // sample has stored. The middle and high densities are left at their default, 0.
    ASSERT_EQ(Data().SetOption("TargetColor", "Cyan"), S_OK);
    ASSERT_EQ(Data().SetOption("LowDensity_Cyan", "0"), S_OK);
    // The script fills these while the dialog is open and the test compares them afterwards,
    // together with the stored options, which are read once OK has ended the dialog.
    std::string atFirst, afterSpin, afterHigh;
    COLORREF lowColour = 0;
    bool cellsFound = false;
    const INT_PTR result = Run([&](HWND window, Qzpf::CBitmapCtrl_Indicator& indicator) {
        // The cells are found when the indicator is first shown, so before that every rectangle
        // would be empty and the checks below would mean nothing.
        ASSERT_TRUE(indicator.IsPrepared());
        const RECT& first = indicator.GetCellRect(0, 0);
        const RECT& last = indicator.GetCellRect(2, 6);
        // Compares the two opposite corner cells: the first has a width, and the last lies both to
        // its right and below it. Rectangles left at zero, or all taken from one control, would
        // fail.
        cellsFound = first.right > first.left && last.left > first.left && last.top > first.top;
        atFirst = Drawn(indicator);
        qz::ui::SetFocusTo(GetDlgItem(window, kLowSpin - 1));
        // Two steps up take the low density from 0 to 2. Messages are pumped after each step so
        // that the change has reached the picture before it is read.
        qz::ui::Spin(GetDlgItem(window, kLowSpin), 1);
        qz::PumpMessages();
        qz::ui::Spin(GetDlgItem(window, kLowSpin), 1);
        qz::PumpMessages();
        afterSpin = Drawn(indicator);
        // Column 5 is the last one that the setting 2 lights, so it was white before the two
        // steps. Reading two pixels in from its corner, and not the middle, also shows that the
        // fill reaches close to the outline.
        const RECT& low = indicator.GetCellRect(0, 5);
        lowColour = GetPixel(indicator.GetPictureDC(), low.left + 2, low.top + 2);
        qz::ui::SetFocusTo(GetDlgItem(window, kHighSpin - 1));
        // From 0 only three steps down are possible before the minimum of -3. The fourth must
        // change nothing, and the stored value is checked to be "-3" and not "-4".
        for (int i = 0; i < 4; ++i) {
            qz::ui::Spin(GetDlgItem(window, kHighSpin), -1);
            qz::PumpMessages();
        }
        qz::PumpMessages();
        afterHigh = Drawn(indicator);
        qz::ui::PressDialogOk(window);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(cellsFound);
    EXPECT_EQ(atFirst, "CCCCWWW|CCCCWWW|CCCCWWW|");
    EXPECT_EQ(afterSpin, "CCCCCCW|CCCCWWW|CCCCWWW|");
    EXPECT_EQ(lowColour, RGB(164, 249, 249));
    // The low row keeps its six cells while the high row shrinks to one, so refreshing for one box
    // does not reset the rows of the others.
    EXPECT_EQ(afterHigh, "CCCCCCW|CCCCWWW|CWWWWWW|");
    EXPECT_EQ(Option("LowDensity_Cyan"), "2");
    EXPECT_EQ(Option("HighDensity_Cyan"), "-3");
}

// ---- the preview palette ----------------------------------------------------------------------

RGBQUAD Entry(BYTE r, BYTE g, BYTE b) {
    // RGBQUAD stores blue first, so the braces take the channels in reverse. The helper lets the
    // tests write colours in the usual red, green, blue order.
    return RGBQUAD{b, g, r, 0};
}

// RGBQUAD has no comparison operator, so the tests compare arrays of its channels. The reserved
// byte is left out, and ints are printed as plain numbers when a check fails.
std::array<int, 3> Channels(const RGBQUAD& q) {
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

TEST(PreviewPalette, TheMatrixIsTheIdentityWithoutAdjustments) {
    const Qzpf::ColorMatrix matrix = Qzpf::BuildColorMatrix(0, 0, 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(matrix.offsets[i], 0);
        // In 16.16 fixed point 65536 stands for 1.0, so this is the identity: each output takes
        // its own input channel in full and nothing from the other two.
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(matrix.coefficients[i][j], i == j ? 65536 : 0);
    }
    // Black, white and a mixed colour must come back exactly. This guards the widening to 16 bits
    // and the way back, where a wrong rounding would shift values by one even without any
    // adjustment.
    for (const RGBQUAD& q : {Entry(0, 0, 0), Entry(255, 255, 255), Entry(12, 200, 99)}) {
        RGBQUAD copy = q;
        Qzpf::ApplyColorMatrix(matrix, copy);
        EXPECT_EQ(Channels(copy), Channels(q));
    }
}

TEST(PreviewPalette, SaturationAndContrastScaleTheMatrix) {
    struct Case {
        LONG lightness, saturation, contrast;
        double s, k, offset;
    };
    // Each case moves one setting and gives the saturation factor s, the contrast factor k and the
    // offset in channel steps. Only the contrast and the lightness give an offset. With contrast
    // -100, k is 0.7 and the offset is 255 x (1 - 0.7) = 76.5.
    const Case cases[] = {
        {0, -100, 0, 0.5, 1.0, 0.0},   // halved, not removed
        {0, 100, 0, 2.0, 1.0, 0.0},    // doubled
        {0, -200, 0, 0.5, 1.0, 0.0},   // clamped to -100
        {0, 0, 100, 1.0, 1.3, -76.5},  // 255 x (1 - 1.3)
        {0, 0, -100, 1.0, 0.7, 76.5},  {100, 0, 0, 1.0, 1.0, 50.0},
        {-300, 0, 0, 1.0, 1.0, -50.0},  // clamped to -100
    };
    // The shares of red, green and blue in the brightness of a colour. They add up to 1, so each
    // matrix row adds up to k, and with k = 1 a grey keeps its value whatever the saturation.
    constexpr double w[3] = {0.3, 0.59, 0.11};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lightness) + "/" + std::to_string(c.saturation) + "/" +
                     std::to_string(c.contrast));
        const Qzpf::ColorMatrix m = Qzpf::BuildColorMatrix(c.lightness, c.saturation, c.contrast);
        for (size_t i = 0; i < 3; ++i) {
            // The tolerance is one unit of the fixed point, so the matrix may round or cut off its
            // last bit, but nothing more.
            EXPECT_NEAR(m.offsets[i] / 65536.0, c.offset, 1.0 / 65536);
            for (size_t j = 0; j < 3; ++j) {
                // The weight is that of the input channel j, so rows and columns must not be
                // swapped. With saturation -100, s is 0.5 and k is 1: red keeps 0.3 + 0.5 x 0.7 =
                // 0.65 of itself and takes 0.5 x 0.59 = 0.295 of green.
                const double expected = i == j ? c.k * w[j] + c.s * (1 - w[j]) : (c.k - c.s) * w[j];
                EXPECT_NEAR(m.coefficients[i][j] / 65536.0, expected, 1.0 / 65536) << i << j;
            }
        }
    }
}

TEST(PreviewPalette, EntriesGoThroughTheMatrixAndClamp) {
    struct Case {
        LONG lightness, saturation, contrast;
        RGBQUAD in;
        std::array<int, 3> out;
    };
    // With saturation -100 pure red keeps 255 x 0.65, about 166, and the other channels gain 255 x
    // 0.15, about 38. The even grey must not move when the saturation is doubled. In the contrast
    // case the red of the last entry comes out near -45 and is clamped to 0.
    const Case cases[] = {
        // Lightness 100 raises every channel by 50, clamped at 255.
        {100, 0, 0, Entry(0, 100, 250), {50, 150, 255}},
        {-100, 0, 0, Entry(0, 100, 250), {0, 50, 200}},
        // Full saturation removed by half: halfway to the grey of the colour.
        {0, -100, 0, Entry(255, 0, 0), {166, 38, 38}},
        {0, 100, 0, Entry(100, 100, 100), {100, 100, 100}},
        {0, 0, 100, Entry(0, 128, 255), {0, 83, 211}},
    };
    for (const Case& c : cases) {
        RGBQUAD entry = c.in;
        Qzpf::ApplyColorMatrix(Qzpf::BuildColorMatrix(c.lightness, c.saturation, c.contrast),
                               entry);
        EXPECT_EQ(Channels(entry), c.out)
            << c.lightness << "/" << c.saturation << "/" << c.contrast;
    }
}

TEST(PreviewPalette, GreyUsesTheWeightsAndKeepsGreys) {
    // These weights are close to a third each, unlike the 0.3, 0.59 and 0.11 of the matrix: 10, 20
    // and 30 give 20. Pure red gives 84, not 85, so weighting an even grey could darken it by a
    // step; that is why 77 has to stay 77.
    const std::pair<RGBQUAD, int> cases[] = {
        {Entry(255, 0, 0), 84},  {Entry(0, 255, 0), 85},  {Entry(0, 0, 255), 84},
        {Entry(10, 20, 30), 20}, {Entry(77, 77, 77), 77}, {Entry(255, 255, 254), 254},
    };
    for (const auto& [in, grey] : cases) {
        RGBQUAD entry = in;
        Qzpf::MakeGrey(entry);
        EXPECT_EQ(Channels(entry), (std::array<int, 3>{grey, grey, grey}));
    }
}

TEST(PreviewPalette, RecordsAdjustTheirOwnEntries) {
    FakeDataMgr data;
    // Entry i is (i, 100, 255 - i). Its red and blue can never be equal, since i + i would have to
    // be 255, so every entry has a hue and greying it always shows as a change.
    auto fresh = [] {
        std::array<RGBQUAD, 256> palette{};
        for (size_t i = 0; i < 256; ++i)
            palette[i] = Entry(static_cast<BYTE>(i), 100, static_cast<BYTE>(255 - i));
        return palette;
    };
    // Probes both sides of each record's border instead of all 256 entries. A dot means that an
    // entry is unchanged, so a record starting or ending one entry off moves an 'x' in the text.
    auto changed = [&](const std::array<RGBQUAD, 256>& palette) {
        const auto original = fresh();
        std::string marks;
        for (size_t i : {1u, 2u, 97u, 98u, 113u, 114u, 127u, 128u})
            marks += Channels(palette[i]) == Channels(original[i]) ? '.' : 'x';
        return marks;
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        const char* marks;  // entries 1, 2, 97, 98, 113, 114, 127, 128
    };
    // The marks fix the records: 2 to 97 for images, 98 to 113 for text, 114 to 127 for graphics
    // and 2 to 127 for the whole page. Settings missing from the map count as no adjustment.
    // Either "ColorSwitch" as "Mono" or "OutputColor" as "Gray" selects grey output, which changes
    // the records even with no adjustment.
    const Case cases[] = {
        {"nothing adjusted", {{"ElementSettingsMode", "All"}}, "........"},
        {"the whole page", {{"ElementSettingsMode", "All"}, {"LightnessAll", "20"}}, ".xxxxxx."},
        {"the whole page ignores the elements",
         {{"ElementSettingsMode", "All"}, {"LightnessImage", "20"}},
         "........"},
        {"images", {{"ElementSettingsMode", "Each"}, {"ContrastImage", "30"}}, ".xx....."},
        {"text", {{"ElementSettingsMode", "Each"}, {"SaturationText", "-50"}}, "...xx..."},
        {"graphics", {{"ElementSettingsMode", "Each"}, {"LightnessGraph", "-5"}}, ".....xx."},
        {"grey output greys the records",
         {{"ElementSettingsMode", "All"}, {"ColorSwitch", "Mono"}},
         ".xxxxxx."},
        {"grey output ignores saturation",
         {{"ElementSettingsMode", "Each"}, {"OutputColor", "Gray"}, {"SaturationText", "0"}},
         ".xxxxxx."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole map is replaced, so no setting of the case before is left over. The palette is
        // new as well, because AdjustPreviewPalette changes it in place.
        data.options = c.settings;
        auto palette = fresh();
        Qzpf::AdjustPreviewPalette(&data, palette);
        EXPECT_EQ(changed(palette), c.marks);
    }
    // In grey output saturation does nothing: the same as no adjustment, greyed.
    data.options = {
        {"ElementSettingsMode", "All"}, {"ColorSwitch", "Mono"}, {"SaturationAll", "80"}};
    auto saturated = fresh();
    Qzpf::AdjustPreviewPalette(&data, saturated);
    data.options = {{"ElementSettingsMode", "All"}, {"ColorSwitch", "Mono"}};
    auto plain = fresh();
    Qzpf::AdjustPreviewPalette(&data, plain);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(Channels(saturated[i]), Channels(plain[i])) << i;
    // Two untouched palettes would also be equal to each other, so one entry inside the page's
    // record is checked to have become grey.
    EXPECT_EQ(Channels(plain[50]),
              (std::array<int, 3>{Channels(plain[50])[0], Channels(plain[50])[0],
                                  Channels(plain[50])[0]}));
}

// ---- lightness scales -------------------------------------------------------------------------

constexpr char kScaleScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LTEXT           "", 60, 5, 5, 150, 12
    LTEXT           "", 61, 5, 30, 150, 12
END
)rc";

// Pictures and icons from the test's resource module (only picture
// `onlyId` when it is not 0).
class PictureData : public LayoutDataMgr {
  public:
    HMODULE resources = nullptr;
    UINT onlyId = 0;
    // Answers by the number alone and ignores the module name and the flags. With onlyId at 0
    // every request gets the test's module; otherwise any other number gets null, as for a picture
    // that the DLL lacks.
    HMODULE GetResourceModule(std::u16string_view, UINT id, LPCWSTR, DWORD) override {
        return onlyId == 0 || id == onlyId ? resources : nullptr;
    }
};

class LightnessScaleTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        // Calls the SetUp of UiTest directly, which bypasses any of OptionDialogTest, because this
        // fixture shows a dialog of its own.
        UiTest::SetUp();
        ShowDialog(kScaleScript, "scale_test");
        // A scale of 8 by 4 pixels, green.
        BmpSpec spec;
        spec.width = 8;
        spec.height = 4;
        // The count must equal width times height, 8 x 4 = 32. One plain colour is enough, since
        // the tests only ask how far to the right the picture reaches.
        spec.pixels.assign(32, RGB(0, 160, 0));
        // The resource script in the next statement names this file, so it has to exist before the
        // module is built.
        writeFile(u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\scale.bmp", MakeBmp(spec));
        data_.resources = LoadResources("610 BITMAP \"scale.bmp\"\n", "scales");
        ASSERT_NE(data_.resources, nullptr);
        // Both controls get the same feature and so the same picture, which leaves the class of
        // the control as the only difference between them.
        for (const char* name : {"BMP_D049_Lightness", "BMP_D049_Contrast"}) {
            data_.layoutFeature[name] = "LightnessAll";
        }
        data_.layoutResources[{"BMP_D049_Lightness", "Resource"}] = 60;
        data_.layoutResources[{"BMP_D049_Contrast", "Resource"}] = 61;
        data_.options["LightnessAll"] = "0";
        data_.featureAttributes[{"LightnessAll", "*Bitmap:"}] = {"scales", "610"};
    }
    // The colour at `x` pixels from the control's left, in its middle row.
    COLORREF Shown(int id, int x) {
        HBITMAP shot = qz::RenderWindow(dialog_);
        // Both rectangles are in screen coordinates, while the shot starts at the dialog's own
        // corner, so the dialog's position is subtracted. Reading two pixels down stays inside the
        // picture, which is only 4 pixels high.
        RECT page{}, r{};
        GetWindowRect(dialog_, &page);
        GetWindowRect(Item(id), &r);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, shot);
        const COLORREF colour = GetPixel(dc, r.left - page.left + x, r.top - page.top + 2);
        // The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is
        // still selected. The shot belongs to this method and is freed here.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(shot);
        return colour;
    }
    PictureData data_;
};

TEST_F(LightnessScaleTest, TheScaleStretchesOverTheWholeControl) {
    Qzpf::CBitmapCtrl_Lightness scale(&owner_, &data_, dialog_, "BMP_D049_Lightness");
    // A plain picture of the same kind, for comparison.
    Qzpf::CBitmapCtrl plain(&owner_, &data_, dialog_, "BMP_D049_Contrast");
    ASSERT_TRUE(scale.Initialize());
    ASSERT_TRUE(plain.Initialize());
    scale.OnShowDisplay(0);
    plain.OnShowDisplay(0);
    RECT client{};
    GetClientRect(Item(60), &client);
    // The control has to be much wider than the 8-pixel picture; otherwise the plain picture could
    // reach the right edge too and the comparison would prove nothing.
    ASSERT_GT(client.right, 100);
    // A picture narrower and one wider than the control both give the client width, so the
    // argument has no influence.
    EXPECT_EQ(scale.ScaleWidth(8), client.right);
    EXPECT_EQ(scale.ScaleWidth(5000), client.right);
    // The scale's green reaches the control's right edge; the plain picture
    // keeps its own width.
    EXPECT_EQ(Shown(60, 1), RGB(0, 160, 0));
    EXPECT_EQ(Shown(60, client.right - 2), RGB(0, 160, 0));
    EXPECT_EQ(Shown(61, 1), RGB(0, 160, 0));
    EXPECT_NE(Shown(61, client.right - 2), RGB(0, 160, 0));
    EXPECT_EQ(scale.GetMinimumSize().cx, client.right);
}

// The image settings preview recolours a 256-colour picture (its palette
// count given, or 0 with 8 bits a pixel) and loads any other unchanged; a
// picture cut short is not loaded.
TEST_F(LightnessScaleTest, ThePreviewRecoloursOnly256ColourPictures) {
    const std::u16string folder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
    // Two pixels: palette entry 10 (adjusted by the page's record, 2-127)
    // and entry 200 (outside it).
    BmpSpec indexed;
    // The same picture serves all the cases below: two pixels, one whose palette entry is adjusted
    // and one whose entry must stay as it is.
    indexed.width = 2;
    indexed.height = 1;
    indexed.bitCount = 8;
    indexed.indices = {10, 200};
    indexed.palette.assign(256, RGB(0, 0, 0));
    indexed.palette[10] = RGB(10, 100, 50);
    indexed.palette[200] = RGB(20, 120, 60);
    const std::string counted = MakeBmp(indexed);
    // A palette count of 0 in a bitmap header means the full number for the depth, 256 at 8 bits a
    // pixel. The preview must therefore treat both forms alike.
    std::string uncounted = counted;
    // biClrUsed (file header 14 + 32) written as 0.
    std::fill(uncounted.begin() + 46, uncounted.begin() + 50, '\0');
    // At 4 bits a pixel an index has to be below 16, so the second pixel moves from entry 200 to
    // entry 3. Entries 10 and 3 both lie within 2 to 127, so they would change if the picture were
    // recoloured by mistake.
    BmpSpec sixteen = indexed;
    sixteen.bitCount = 4;
    sixteen.indices = {10, 3};
    sixteen.palette.assign(16, RGB(0, 0, 0));
    sixteen.palette[10] = RGB(10, 100, 50);
    sixteen.palette[3] = RGB(20, 120, 60);
    writeFile(folder + u"counted.bmp", counted);
    writeFile(folder + u"uncounted.bmp", uncounted);
    writeFile(folder + u"sixteen.bmp", MakeBmp(sixteen));
    // A bitmap row is padded to four bytes, so the two pixels take exactly the four bytes cut off
    // here. The header and the palette remain whole and only the pixels are missing.
    writeFile(folder + u"cut.bmp", counted.substr(0, counted.size() - 4));
    HMODULE module = LoadResources(
        "700 BITMAP \"counted.bmp\"\n701 BITMAP \"uncounted.bmp\"\n702 BITMAP \"sixteen.bmp\"\n"
        "703 BITMAP \"cut.bmp\"\n",
        "previews");
    ASSERT_NE(module, nullptr);
    data_.options = {{"ElementSettingsMode", "All"},
                     {"LightnessAll", "100"},
                     {"ContrastAll", "0"},
                     {"SaturationAll", "0"}};
    Qzpf::CBitmapCtrl_ImageSettingsPreview preview(&owner_, &data_, dialog_,
                                                   "BMP_D049_ImageSettingsPreview");
    // Returns the two pixels as they would be drawn, through the palette, or an empty list when
    // nothing was loaded. The caller of LoadBitmapImage owns the picture, so it is taken out of
    // the DC and deleted here.
    auto colours = [&](int id) -> std::vector<COLORREF> {
        HBITMAP picture = preview.LoadBitmapImage(module, id);
        if (!picture) return {};
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        std::vector<COLORREF> seen{GetPixel(dc, 0, 0), GetPixel(dc, 1, 0)};
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
        return seen;
    };
    using Colours = std::vector<COLORREF>;
    // Lightness 100 raises each channel of the adjusted entries by 50.
    EXPECT_EQ(colours(700), (Colours{RGB(60, 150, 100), RGB(20, 120, 60)}));
    EXPECT_EQ(colours(701), (Colours{RGB(60, 150, 100), RGB(20, 120, 60)}));
    EXPECT_EQ(colours(702), (Colours{RGB(10, 100, 50), RGB(20, 120, 60)}));
    EXPECT_EQ(colours(703), Colours{});
    EXPECT_EQ(colours(704), Colours{});  // no such picture
}

// ---- iconic lists -----------------------------------------------------------------------------

constexpr char kIconicScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LISTBOX         70, 5, 5, 150, 80, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY
    LISTBOX         71, 5, 90, 150, 20, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY
END
)rc";

class IconicListTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kIconicScript, "iconic_test");
        data_.layoutResources[{"LST_T017_ImageType", "Resource"}] = 70;
        data_.layoutResources[{"LST_T017_DualColorHue", "Resource"}] = 71;
        data_.layoutFeature["LST_T017_ImageType"] = "ImageType";
        data_.layoutFeature["LST_T017_DualColorHue"] = "DualColorHue";
        // Only "Photo" gets an icon of its own. "Text" and the hues have none and so show the icon
        // number that their list class falls back on.
        data_.optionAttributes[{"ImageType", "Photo", "*Icon:"}] = {"Layout", "30001"};
    }
    LayoutDataMgr data_;
};

TEST_F(IconicListTest, RowsTakeTheListsHeightAndDefaultIcon) {
    Qzpf::CListBox_ImageType types(&owner_, &data_, dialog_, "LST_T017_ImageType");
    Qzpf::CListBox_DualColorHue hues(&owner_, &data_, dialog_, "LST_T017_DualColorHue");
    HDC dc = GetDC(Item(70));
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    types.SetItemHeight(dc);
    hues.SetItemHeight(dc);
    ReleaseDC(Item(70), dc);
    // The heights are 38 and 34 pixels at 96 dpi and grow with the vertical resolution: at 144 dpi
    // the 38 would become 57. Each list class has its own height, although both rows are set in
    // the same way.
    EXPECT_EQ(SendMessageW(Item(70), LB_GETITEMHEIGHT, 0, 0), MulDiv(38, dpi, 96));
    EXPECT_EQ(SendMessageW(Item(71), LB_GETITEMHEIGHT, 0, 0), MulDiv(34, dpi, 96));
    EXPECT_EQ(types.IconOf("Photo"), 30001u);
    EXPECT_EQ(types.IconOf("Text"), 22142u);  // no "*Icon:": the list's own
    EXPECT_EQ(hues.IconOf("Red"), 28242u);
}

// The option's icon (the list's own without "*Icon:") at the list's icon
// place, as large as the list's icon size, and destroyed again; nothing
// without its picture.
TEST_F(IconicListTest, EachRowShowsItsOptionsIconAtTheListsPlace) {
    namespace fs = std::filesystem;
    fs::copy_file(sourceDir() / "samples" / "qzsample" / "qzsample_icon.ico",
                  native(u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\orange.ico"),
                  fs::copy_options::overwrite_existing);
    // A data manager of its own replaces data_, with the roles turned round: here "Text" names an
    // icon and "Photo" does not. As only 22142 can be found, 30001 stands for a picture that
    // cannot be loaded.
    PictureData data;
    data.onlyId = 22142;
    data.resources = LoadResources("22142 ICON \"orange.ico\"\n", "icons");
    ASSERT_NE(data.resources, nullptr);
    data.layoutResources[{"LST_T017_ImageType", "Resource"}] = 70;
    data.layoutFeature["LST_T017_ImageType"] = "ImageType";
    data.options["ImageType"] = "Photo";
    data.optionLists["ImageType"] = {"Photo", "Text"};
    data.optionAttributes[{"ImageType", "Text", "*Icon:"}] = {"Layout", "30001"};
    Qzpf::CListBox_ImageType types(&owner_, &data, dialog_, "LST_T017_ImageType");
    // Fills the list from the option list, so row 0 is "Photo" and row 1 is "Text". DrawItemIcon
    // is given only a row number and needs the rows to be there.
    ASSERT_TRUE(types.Initialize());
    types.UpdateDisplay();

    HDC dc = GetDC(Item(70));
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // The count is taken before any drawing and compared after it, so an icon that is loaded for a
    // row and not destroyed shows as a difference.
    const size_t live = qz::LiveIconCount();
    // Taking the log also empties it, so each later call returns only what was drawn since the one
    // before.
    qz::TakeIconDrawLog();
    auto draw = [&](UINT row) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.itemID = row;
        item.hDC = dc;
        // The rows are 38 pixels high and start at 20, so row 0 spans 20 to 58 and row 1 spans 58
        // to 96. Starting away from 0 shows that the icon follows the row's rectangle and is not
        // placed from the top of the list.
        item.rcItem = {0, 20 + 38 * static_cast<LONG>(row), 200, 58 + 38 * static_cast<LONG>(row)};
        types.DrawItemIcon(&item);
        return qz::TakeIconDrawLog();
    };
    // "Photo" has no "*Icon:": the list's own, 22142, 36 pixels at 96 dpi,
    // 18 pixels in, at the row's top.
    const std::vector<qz::IconDrawRecord> photo = draw(0);
    // Stops here when nothing was drawn, since the lines below read the first record.
    ASSERT_EQ(photo.size(), 1u);
    EXPECT_EQ(photo[0].dc, dc);
    // The place and the width scale with the horizontal resolution and the height with the
    // vertical one. The top is not scaled, because the row's rectangle is already in device
    // pixels.
    EXPECT_EQ(photo[0].x, MulDiv(18, dpiX, 96));
    EXPECT_EQ(photo[0].y, 20);
    EXPECT_EQ(photo[0].width, MulDiv(36, dpiX, 96));
    EXPECT_EQ(photo[0].height, MulDiv(36, dpiY, 96));
    EXPECT_NE(photo[0].source.find(u"22142"), std::u16string::npos) << qz::ToUtf8(photo[0].source);
    EXPECT_EQ(qz::LiveIconCount(), live);
    // "Text" names a picture the DLL lacks: nothing is drawn.
    EXPECT_TRUE(draw(1).empty());
    ReleaseDC(Item(70), dc);
}

TEST_F(IconicListTest, TheDensityRangeMessageNamesTheBoxWithoutItsMarks) {
    struct Case {
        std::u16string label;
        std::u16string title;
    };
    // In "Low &density %s" the title starts at the first blank, loses the '&' and ends before the
    // placeholder, which leaves " density " with both blanks. In the "Contrast" case the
    // placeholder is on the second line, so the end of the first line ends the title. An empty
    // label gives an empty title.
    const Case cases[] = {
        {u"&Lightness:", u"Lightness:"},  // no blank: nothing goes
        {u"Low &density %s", u" density "},
        {u"Middle density (%s)\nthe second line", u" density ("},
        {u"Contrast of images\n%s", u" of images"},
        {u"", u""},
    };
    // The title is worked out from the display text alone, so the box needs neither Initialize nor
    // a spin control in this dialog.
    Qzpf::CSpinEditBox_Density box(&owner_, &data_, dialog_, "SPN_D049_Lightness");
    for (const Case& c : cases) {
        box.SetDisplayText(c.label);
        EXPECT_EQ(box.RangeMessageTitle(), c.title) << qz::ToUtf8(c.label);
    }
}

}  // namespace
}  // namespace qztest
