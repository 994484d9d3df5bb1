// The header/footer font controls: typed sizes for tables of texts (whole
// points, half points with the user's separator), the position texts and
// colour swatches, and the header/footer dialog as a user meets it (the
// printed items stepped by a double click, the font list, the bold and
// italic fonts, the sizes changed and read back).
#include "config/options/hf_font_controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/features/font_substitute.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/logfont.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Length and value are separate limits: "007" has three characters and passes as 7, while "0010"
// is refused for its four characters although 10 lies within 4 to 72. "4" and "72" show that both
// ends of the range belong to it.
TEST(HFFontSizes, WholePointsAreDigitsWithinTheLimits) {
    struct Case {
        std::u16string text;
        bool valid;
        // Compared for accepted texts only; the 0 in the refused rows is a filler and says nothing
        // about what the parser leaves in its output.
        LONG value;
    };
    const Case cases[] = {
        {u"10", true, 10},
        {u"007", true, 7},
        {u"4", true, 4},
        {u"72", true, 72},
        {u"3", false, 0},
        {u"73", false, 0},
        {u"", false, 0},
        {u"1 0", false, 0},
        {u"+8", false, 0},
        {u"-8", false, 0},
        {u"8.0", false, 0},
        {u"\uff18", false, 0},  // full-width 8
        {u"0010", false, 0},    // longer than three characters
        {u"999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        LONG value = 0;
        EXPECT_EQ(Qzpf::ParseWholePointSize(c.text, 1, 3, 4, 72, value), c.valid)
            << qz::ToUtf8(c.text);
        if (c.valid) EXPECT_EQ(value, c.value) << qz::ToUtf8(c.text);
    }
    // 8 lies within 4 to 72, so the minimum length of 2 is the one reason left to refuse it.
    LONG value = 0;
    EXPECT_FALSE(Qzpf::ParseWholePointSize(u"8", 2, 3, 4, 72, value));  // shorter than allowed
}

// Each accepted text goes through three functions in turn: "10.7" parses to 107 tenths, snaps down
// to 105 and is written back as "10.5". A fault in any of the three shows up as a wrong stored
// text.
TEST(HFFontSizes, HalfPointsSnapDownAndUseTheSeparator) {
    struct Case {
        std::u16string text;
        std::u16string separator;
        bool valid;
        std::u16string stored;  // snapped and written back
    };
    // The parser itself applies the range, in tenths: "72.5" is 725, above 720, and "3.9" is 39,
    // below 40. The decimal digit may be missing after the separator ("10.") but a separator alone
    // is no number. The separator is matched as a whole text, so "' " works as one, and a point is
    // refused where the separator is a comma.
    const Case cases[] = {
        {u"10.7", u".", true, u"10.5"},  {u"10.3", u".", true, u"10.0"},
        {u"10.5", u".", true, u"10.5"},  {u"10.0", u".", true, u"10.0"},
        {u"10", u".", true, u"10.0"},    {u"10.", u".", true, u"10.0"},
        {u"10,7", u",", true, u"10,5"},  {u"10.7", u",", false, u""},
        {u"72", u".", true, u"72.0"},    {u"72.5", u".", false, u""},
        {u"3.9", u".", false, u""},      {u"4", u".", true, u"4.0"},
        {u"10.75", u".", false, u""},    {u"1.0.5", u".", false, u""},
        {u".", u".", false, u""},        {u"", u".", false, u""},
        {u"-10", u".", false, u""},      {u"1e1", u".", false, u""},
        {u"10 pt", u".", false, u""},    {u"9\u00a0.5", u".", false, u""},
        {u"9' 5", u"' ", true, u"9' 5"}, {u"\uff11\uff10", u".", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.text) + " with " + qz::ToUtf8(c.separator));
        LONG tenths = 0;
        // An assertion rather than an expectation: if the parser wrongly refused a text, tenths
        // could not be relied on for the formatting below.
        ASSERT_EQ(Qzpf::ParseHalfPointSize(c.text, c.separator, 4, 72, tenths), c.valid);
        if (c.valid)
            EXPECT_EQ(Qzpf::FormatHalfPointSize(Qzpf::SnapToHalfPoint(tenths), c.separator),
                      c.stored);
    }
    // Snapping goes towards zero on both sides: 107 would give 105 and -107 gives -105, where
    // rounding down to the next lower half point would give -110. Values already on a half point
    // stay as they are.
    const std::pair<LONG, LONG> snaps[] = {{101, 100}, {104, 100},   {105, 105},   {109, 105},
                                           {100, 100}, {-107, -105}, {-103, -100}, {0, 0}};
    for (const auto& [in, out] : snaps) EXPECT_EQ(Qzpf::SnapToHalfPoint(in), out) << in;
    // The sign is written once, in front; the decimal digit must come out as 5 and not carry the
    // minus of the remainder.
    EXPECT_EQ(Qzpf::FormatHalfPointSize(-105, u","), u"-10,5");
}

// Both lookups have an answer for names they do not know: 0 for a position and black for a colour.
// A caller can therefore recognise an unknown position, but cannot tell an unknown colour such as
// "Pink" from "Black" by its swatch.
TEST(HFFontTables, PositionsAndSwatches) {
    const std::pair<const char*, UINT> positions[] = {
        {"LeftTop", 20521}, {"Top", 20522},         {"RightTop", 20523}, {"LeftBottom", 20524},
        {"Bottom", 20525},  {"RightBottom", 20526}, {"Centre", 0},       {"", 0}};
    for (const auto& [name, id] : positions) EXPECT_EQ(Qzpf::HFPositionStringId(name), id) << name;
    const std::pair<const char*, COLORREF> swatches[] = {
        {"Black", RGB(0, 0, 0)},       {"Red", RGB(255, 51, 0)},     {"Orange", RGB(255, 153, 51)},
        {"Yellow", RGB(255, 204, 0)},  {"Green", RGB(99, 137, 101)}, {"Blue", RGB(51, 102, 204)},
        {"Purple", RGB(141, 81, 147)}, {"Pink", RGB(0, 0, 0)}};
    for (const auto& [name, colour] : swatches)
        EXPECT_EQ(Qzpf::HFFontColorOf(name), colour) << name;
}

// ---- the dialogs ------------------------------------------------------------------------------

constexpr char kHFSite[] = R"(
*Feature: HFPrintedItems
{
    *InputType: PickOne
    *DefaultOption: UserName
    *OEMDataType: TEMPORARY
    *Option: UserName
    {
        *rcNameID: RES.3751
    }
    *Option: DocName
    {
        *rcNameID: RES.3752
    }
}
*Feature: FontSetupSize
{
    *rcNameID: DSP.2982
    *InputType: Text
    *DefaultOption: "10.0"
    *DataType: STR(8)
    *OEMDataType: TEMPORARY
    *MaxLength: 5
    *MinValue: 4
    *MaxValue: 72
}
*Dialog: DLG_D056_HeaderFooter
{
    *Resource: DSP.2960
    *rcNameID: DSP.2960
    *ListBox: LST_D056_HFPrintedItems
    {
        *Resource: DSP.2961
        *Feature: HFPrintedItems
    }
    *ComboBox: CMB_D056_HFFont
    {
        *Resource: DSP.2962
        *Feature: HFFont
    }
    *ComboBox: CMB_D056_HFFontSize
    {
        *Resource: DSP.2963
        *Feature: HFFontSize
    }
    *ComboBox: CMB_D056_HFFontColor
    {
        *Resource: DSP.2964
        *Feature: HFFontColor
    }
    *CheckBox: CHK_D056_HFFontBold
    {
        *Resource: DSP.2965
        *Feature: HFFontBold
    }
    *CheckBox: CHK_D056_HFFontItalic
    {
        *Resource: DSP.2966
        *Feature: HFFontItalic
    }
}
*Dialog: DLG_D054_FontSetup
{
    *Resource: DSP.2970
    *rcNameID: DSP.2970
    *ComboBox: CMB_D054_FontSetupNotAppFontSize
    {
        *Resource: DSP.2971
        *Feature: FontSetupSize
    }
}
)";

// The control IDs here must equal the numbers in the *Resource lines of kHFSite, which tie a
// feature to its control. The list needs LBS_NOTIFY to report double clicks, and the size boxes
// are CBS_DROPDOWN so that text can be typed. Check box 2972 has no entry in the site text; it
// gives the focus somewhere to go when it leaves the size box.
constexpr char kHFResources[] = R"(
STRINGTABLE
BEGIN
    2960, "Header and Footer"
    2970, "Font Setup"
    2980, "User Name"
    2981, "Document Name"
    2982, "Font &Size"
END
2960 DIALOGEX 0, 0, 240, 160
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LISTBOX         2961, 7, 7, 226, 50, LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP
    COMBOBOX        2962, 7, 62, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    CONTROL         "", 2963, "ComboBox", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 135, 62, 40, 80
    COMBOBOX        2964, 7, 82, 120, 80, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP
    AUTOCHECKBOX    "Bold", 2965, 7, 102, 60, 10, WS_TABSTOP
    AUTOCHECKBOX    "Italic", 2966, 70, 102, 60, 10, WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 130, 140, 50, 14
    PUSHBUTTON      "Cancel", 2, 185, 140, 50, 14
END
2970 DIALOGEX 0, 0, 200, 60
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    CONTROL         "", 2971, "ComboBox", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 7, 7, 60, 80
    AUTOCHECKBOX    "Other", 2972, 7, 25, 60, 10, WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 90, 40, 50, 14
    PUSHBUTTON      "Cancel", 2, 145, 40, 50, 14
END
)";

// These repeat IDs from kHFResources and kHFSite, so a change to one of them has to be made in all
// three places.
constexpr int kHFDialog = 2960, kItems = 2961, kFont = 2962, kSize = 2963, kBold = 2965,
              kItalic = 2966;
constexpr int kSetupDialog = 2970, kSetupSize = 2971, kSetupOther = 2972;

// Runs the two dialogs above from a script. A test sets options with Set, then calls Run, whose
// script works on the open dialog and closes it with OK or Cancel; results gathered in the script
// are mostly compared after Run has returned.
class HFDialogTest : public DisplayWindowTest {
  protected:
    std::string ExtraSite() const override { return kHFSite; }
    std::string ExtraResources() const override { return kHFResources; }
    void SetUp() override {
        DisplayWindowTest::SetUp();
        // A refused size brings up a message box; the default answer lets the script go on without
        // a user to press OK.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        // Drops captions collected so far, so that the first count a test takes covers its own
        // messages.
        TakeMessageCaptions();
    }
    // The scripts set by Run refer to its local variables, which no longer exist once it has
    // returned, so they are cleared before the base class takes down the rest.
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    // A failed assertion leaves this helper but not the test that called it; the test is marked as
    // failed and carries on.
    void Set(const char* feature, const std::string& value) {
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature << "=" << value;
    }
    // Creates the named dialog and opens it with the script registered under its resource ID, so
    // name and id must belong to the same dialog. Returns what Open returns, or 0 when the dialog
    // could not be made.
    INT_PTR Run(const char* name, int id, const std::function<void(HWND, Qzpf::CDspDlg&)>& script) {
        TestUIInfo& owner = Owner();
        owner.SetPermission(1);
        std::unique_ptr<Qzpf::CDspBase> display =
            Qzpf::CDspCreator::CreateDlgByName(owner, Data(), 1, name);
        // display keeps the ownership; the pointer and the reference handed to the script are
        // valid only until Run returns.
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        // ASSERT_NE needs a function that returns void, so the null case is reported here and left
        // by hand on the next line.
        EXPECT_NE(dialog, nullptr) << name;
        if (!dialog) return 0;
        // Registered before Open, because the script has to act while the dialog is open.
        // Capturing by reference works since script and display both outlive that call.
        qz::SetDialogScript(id, [&](HWND window) { script(window, *dialog); });
        return dialog->Open();
    }
    // Returns the first control of the type, or null when there is none. The cast also accepts
    // derived classes, so a search for CEditComboBox_HFFontSize would find a
    // CEditComboBox_FontSize as well.
    template <typename Control>
    static Control* Find(Qzpf::CDspDlg& dialog) {
        for (size_t i = 0; i < dialog.ControlCount(); ++i)
            if (auto* found = dynamic_cast<Control*>(dialog.ControlAt(i))) return found;
        return nullptr;
    }
};

// The setting goes from On to Off and back to On. The position column empties at Off, and "Bottom
// Right" returns with the second step, so switching an item off does not lose its stored position.
TEST_F(HFDialogTest, ADoubleClickStepsTheItemAndItsPositionColumn) {
    Set("HFUserNameToPrint", "On");
    Set("HFUserNamePosition", "RightBottom");
    // Row 0 before any double click, after the first and after the second, followed by row 1,
    // whose position column is expected to be empty.
    std::vector<std::vector<std::u16string>> rows;
    Run("DLG_D056_HeaderFooter", kHFDialog, [&](HWND window, Qzpf::CDspDlg& dialog) {
        auto* list = Find<Qzpf::CListBox_HFPrintedItems>(dialog);
        ASSERT_NE(list, nullptr);
        HWND items = GetDlgItem(window, kItems);
        rows.push_back(list->RowColumns(0));
        // What a double click on the first row tells the dialog.
        auto doubleClick = [&] {
            // LBN_DBLCLK carries the control's ID and window but no row number, so the row has to
            // be selected before the notification is sent.
            qz::ui::PickListItem(items, 0);
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(kItems, LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(items));
            qz::PumpMessages();
        };
        doubleClick();
        rows.push_back(list->RowColumns(0));
        doubleClick();
        rows.push_back(list->RowColumns(0));
        rows.push_back(list->RowColumns(1));
        qz::ui::PressDialogOk(window);
    });
    // A script that stopped early would leave fewer entries, and the indexing below would then run
    // past the end.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], u"E-mail Address");
    EXPECT_EQ(rows[0][2], u"Bottom Right");
    EXPECT_EQ(rows[1][2], u"");  // "Off": no position
    EXPECT_EQ(rows[2][2], u"Bottom Right");
    EXPECT_EQ(rows[3][0], u"Web Address");
    EXPECT_EQ(rows[3][2], u"");
    EXPECT_EQ(Option("HFUserNameToPrint"), "On");
}

// A double click steps nothing while the list has no window or is not bound.
TEST_F(HFDialogTest, ADoubleClickWithoutTheListsWindowOrBindingStepsNothing) {
    Set("HFUserNameToPrint", "On");
    TestUIInfo& owner = Owner();
    owner.SetPermission(1);
    // A plain window without child controls, so a list created on it finds no window of its own.
    HWND other = CreateWindowExW(0, u"Static", u"Other", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    Qzpf::CMsgInfo doubleClick(WM_COMMAND, MAKEWPARAM(0, LBN_DBLCLK), 0, other);
    {
        // Bound, but its dialog has no such list.
        Qzpf::CListBox_HFPrintedItems list(&owner, &Data(), other, "LST_D056_HFPrintedItems");
        // This list is initialized but has no window; the one in the dialog below is the reverse,
        // with a window but no Initialize. Each half of the condition is thus tested alone.
        ASSERT_TRUE(list.Initialize());
        ASSERT_EQ(list.GetWindow(), nullptr);
        EXPECT_EQ(list.OnItemDoubleClick(doubleClick), 0);
    }
    Run("DLG_D056_HeaderFooter", kHFDialog, [&](HWND window, Qzpf::CDspDlg&) {
        // The list's window, but not bound yet.
        Qzpf::CListBox_HFPrintedItems list(&owner, &Data(), window, "LST_D056_HFPrintedItems");
        ASSERT_NE(list.GetWindow(), nullptr);
        // With a row selected, a missing selection cannot be what makes the double click return 0.
        qz::ui::PickListItem(list.GetWindow(), 0);
        EXPECT_EQ(list.OnItemDoubleClick(doubleClick), 0);
        qz::ui::PressDialogCancel(window);
    });
    DestroyWindow(other);
    // Checks the stored option as well as the return values: a single step in either case would
    // have left it "Off".
    EXPECT_EQ(Option("HFUserNameToPrint"), "On");
}

// A printed-items row draws its item, printed state and position in three
// columns: from 1 to half the row, from there to two thirds, and from there
// to the row's end, each on one line with an ellipsis when it is too long.
TEST_F(HFDialogTest, PrintedItemRowsDrawTheirThreeColumnsFromHalfAndTwoThirdsOfTheRow) {
    // The item must be on and have a position, otherwise its third column would be blank and the
    // check for ink in each column would fail.
    Set("HFUserNameToPrint", "On");
    Set("HFUserNamePosition", "RightBottom");
    struct Width {
        LONG row;
        RECT columns[3];
    };
    // Integer division sets the borders. For 300 they are 150 and 200; for 121 they are 121 / 2 =
    // 60 and 121 * 2 / 3 = 80, both rounded down. The next column starts one pixel after each
    // border, at 61 and 81.
    const Width widths[] = {
        {300, {{1, 0, 150, 20}, {151, 0, 200, 20}, {201, 0, 300, 20}}},
        // Narrow: the item and the position end in an ellipsis.
        {121, {{1, 0, 60, 20}, {61, 0, 80, 20}, {81, 0, 121, 20}}},
    };
    std::vector<std::string> differences;
    Run("DLG_D056_HeaderFooter", kHFDialog, [&](HWND window, Qzpf::CDspDlg& dialog) {
        auto* list = Find<Qzpf::CListBox_HFPrintedItems>(dialog);
        ASSERT_NE(list, nullptr);
        const std::vector<std::u16string> columns = list->RowColumns(0);
        ASSERT_EQ(columns.size(), 3u);
        HDC screen = GetDC(window);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's context, because a new memory context holds a monochrome bitmap
        // and a bitmap compatible with that would have no colours.
        HBITMAP canvas = CreateCompatibleBitmap(screen, 320, 20);
        ReleaseDC(window, screen);
        HGDIOBJ old = SelectObject(dc, canvas);
        // Clears the canvas to white, runs the painting and reads all pixels row by row, so the
        // pixel at x, y is element y * 320 + x. Clearing first keeps one drawing from showing
        // through in the next.
        auto pixels = [&](const std::function<void()>& paint) {
            RECT all{0, 0, 320, 20};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            paint();
            std::vector<COLORREF> seen;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 320; ++x) seen.push_back(GetPixel(dc, x, y));
            return seen;
        };
        for (const Width& w : widths) {
            // The reference is drawn in the same device context as the list's row, so both use the
            // same font and colours and can be compared pixel by pixel.
            const std::vector<COLORREF> expected = pixels([&] {
                SetBkMode(dc, TRANSPARENT);
                for (size_t i = 0; i < 3; ++i) {
                    RECT r = w.columns[i];
                    DrawTextW(dc, columns[i].c_str(), static_cast<int>(columns[i].size()), &r,
                              DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
                }
            });
            const std::vector<COLORREF> drawn = pixels([&] {
                // The fields left at zero mean that the row is neither selected nor focused.
                // rcItem carries the row width, from which the columns are expected to follow.
                DRAWITEMSTRUCT item{};
                item.CtlType = ODT_LISTBOX;
                item.itemID = 0;
                item.hDC = dc;
                item.rcItem = {0, 0, w.row, 20};
                list->DrawItemText(&item);
            });
            if (drawn != expected) differences.push_back(std::to_string(w.row));
            // Something was drawn in each column.
            for (const RECT& r : w.columns) {
                bool ink = false;
                // Two blank drawings would compare as equal, so each column must also hold at
                // least one pixel that is not white.
                for (int x = r.left; x < r.right && !ink; ++x)
                    for (int y = 0; y < 20 && !ink; ++y)
                        ink = drawn[static_cast<size_t>(y * 320 + x)] != RGB(255, 255, 255);
                if (!ink)
                    differences.push_back(std::to_string(w.row) + " column at " +
                                          std::to_string(r.left) + " empty");
            }
        }
        // A bitmap cannot be deleted properly while it is selected into a context, so the old one
        // goes back first.
        SelectObject(dc, old);
        DeleteObject(canvas);
        DeleteDC(dc);
        qz::ui::PressDialogOk(window);
    });
    // The message is built only when the check fails, and then the vector has a first element to
    // show.
    EXPECT_TRUE(differences.empty()) << differences.front();
}

// The printer's fonts: two TrueType fonts and the device's own.
class FakeFontTable : public Qzpf::CFontSubstitute {
  public:
    // Null arguments are enough here because both lookups the font list needs are overridden with
    // fixed names.
    FakeFontTable() : CFontSubstitute(nullptr, nullptr) {}
    // Replaces the list's contents. The first entry is a choice and not a font, and the test below
    // expects it to be missing from the options.
    HRESULT GetSubstituteChoices(std::vector<std::u16string>& list) override {
        list = {u"(Do not substitute)", u"QZ Courier", u"QZ Gothic"};
        return S_OK;
    }
    // Inserts in front of what the list already holds, whereas GetSubstituteChoices overwrites it.
    // With one shared list the choices must therefore be fetched first, or the TrueType names
    // would be lost.
    HRESULT GetTrueTypeFonts(std::vector<std::u16string>& list) override {
        list.insert(list.begin(), {u"Arial", u"Times New Roman"});
        return S_OK;
    }
};

// Supplies the fake table in place of the printer's through the protected factory method.
class FontList : public Qzpf::CDspInfo_HFFont {
  public:
    using CDspInfo_HFFont::CDspInfo_HFFont;
    // Has to be set before Refresh, which builds the option list; false stands for a printer whose
    // table cannot be made.
    bool withTable = true;

  protected:
    std::unique_ptr<Qzpf::CFontSubstitute> MakeFontTable() override {
        if (!withTable) return nullptr;
        return std::make_unique<FakeFontTable>();
    }
};

// Follows one option through the list: the empty value is replaced by the default string when it
// is read, which selects row 1, and a pick of row 3 then stores "QZ Gothic".
TEST(HFFontList, TrueTypeFontsComeFirstAndAnEmptyFontBecomesTheDefault) {
    LayoutDataMgr data;
    data.defaultStrings[Qzpf::kStringDefaultHFFont] = u"Times New Roman";
    data.options["HFFont"] = "";
    FontList fonts(&data, nullptr);
    fonts.Refresh("HFFont");
    fonts.ReadValue();
    std::vector<std::u16string> names;
    for (int i = 0; i < fonts.GetOptionCount(); ++i) {
        names.push_back(fonts.GetOptionText(i));
        // Font rows have a text but no option name, so code that looks for a row by name cannot
        // find one here.
        EXPECT_EQ(fonts.GetOptionName(i), "");
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"Times New Roman", u"QZ Courier",
                                                  u"QZ Gothic"}));
    EXPECT_EQ(data.options["HFFont"], "Times New Roman");
    EXPECT_EQ(fonts.GetCurrentIndex(), 1);
    // A pick stores the font's name without a constraint check.
    EXPECT_TRUE(fonts.ChangeSelection(nullptr, 3));
    EXPECT_EQ(data.options["HFFont"], "QZ Gothic");
    // False means that nothing was changed. The four rows are 0 to 3, so 9 is refused for its
    // range and the repeated 3 because it is already selected.
    EXPECT_FALSE(fonts.ChangeSelection(nullptr, 3));  // already current
    EXPECT_FALSE(fonts.ChangeSelection(nullptr, 9));  // no such row
    // A stored font the printer does not have shows the first one.
    data.options["HFFont"] = "Wingdings";
    fonts.ReadValue();
    EXPECT_EQ(fonts.GetCurrentIndex(), 0);
    // Without a table the list is empty.
    FontList none(&data, nullptr);
    none.withTable = false;
    none.Refresh("HFFont");
    EXPECT_EQ(none.GetOptionCount(), 0);
}

// The dialog template sets a font of its own, so a non-null WM_GETFONT answer proves little; the
// weight, slant and face tell whether the box uses its own font. The italic box is expected to be
// bold too.
TEST_F(HFDialogTest, BoldAndItalicShowTheirCaptionsInTheirOwnFont) {
    Run("DLG_D056_HeaderFooter", kHFDialog, [&](HWND window, Qzpf::CDspDlg&) {
        for (const auto& [id, italic] : {std::pair{kBold, false}, std::pair{kItalic, true}}) {
            auto font =
                reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(window, id), WM_GETFONT, 0, 0));
            ASSERT_NE(font, nullptr) << id;
            LOGFONTW description{};
            ASSERT_GT(GetObjectW(font, sizeof description, &description), 0);
            EXPECT_EQ(description.lfWeight, FW_BOLD) << id;
            EXPECT_EQ(description.lfItalic != 0, italic) << id;
            EXPECT_EQ(std::u16string(description.lfFaceName), u"Tahoma") << id;
            // A negative lfHeight asks for a character height, without the internal leading, which
            // is the usual form for a size given in points.
            EXPECT_LT(description.lfHeight, 0) << id;
        }
        qz::ui::PressDialogCancel(window);
    });
}

// Each step starts from the result of the one before. "07" is accepted, stored as "7" and shown
// again without its zero; the three refused texts that follow leave 7 in the option and bring it
// back into the box.
TEST_F(HFDialogTest, TypedSizesAreStoredOrRefusedWithTheirRange) {
    struct Step {
        std::u16string typed;
        std::string stored;
        std::u16string shown;
        bool message;
    };
    Set("HFFontSize", "10");
    // The box takes as many characters as its largest size has.
    const Step steps[] = {{u"07", "7", u"7", false},
                          {u"007", "7", u"7", true},
                          {u"99", "7", u"7", true},
                          {u"1x", "7", u"7", true},
                          {u"72", "72", u"72", false}};
    std::vector<std::string> stored;
    std::vector<std::u16string> shown;
    std::vector<size_t> messages;
    Run("DLG_D056_HeaderFooter", kHFDialog, [&](HWND window, Qzpf::CDspDlg&) {
        for (const Step& step : steps) {
            EXPECT_TRUE(qz::ui::Type(GetDlgItem(window, kSize), step.typed));
            // Typing alone does not finish an entry; the size is checked and stored when the box
            // loses the focus.
            qz::ui::SetFocusTo(GetDlgItem(window, kBold));
            qz::PumpMessages();
            stored.push_back(Option("HFFontSize"));
            shown.push_back(qz::ui::Text(GetDlgItem(window, kSize)));
            // Taking the captions also empties them, so each count belongs to its own step. "72"
            // after the refused "1x" would otherwise seem to have caused a message.
            messages.push_back(TakeMessageCaptions().size());
        }
        qz::ui::PressDialogOk(window);
    });
    ASSERT_EQ(stored.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(qz::ToUtf8(steps[i].typed));
        EXPECT_EQ(stored[i], steps[i].stored);
        EXPECT_EQ(shown[i], steps[i].shown);
        EXPECT_EQ(messages[i] != 0, steps[i].message);
    }
}

// With a point, "10.7" is stored as "10.5" and the refused "80" leaves "9.0" in place. With a
// comma, "10,7" becomes "10,5" and "10.7" is refused, so the value stays the same. A whole number
// gains a decimal: "12" is stored as "12,0".
TEST_F(HFDialogTest, TheFontSetupSizeTakesHalfPointsWithTheUsersSeparator) {
    struct Step {
        std::u16string typed;
        std::string stored;
    };
    const std::pair<const char*, std::vector<Step>> separators[] = {
        {".", {{u"10.7", "10.5"}, {u"10.3", "10.0"}, {u"9", "9.0"}, {u"80", "9.0"}}},
        {",", {{u"10,7", "10,5"}, {u"10.7", "10,5"}, {u"12", "12,0"}}},
    };
    for (const auto& entry : separators) {
        const char* separator = entry.first;
        // The lambda below captures this reference; a structured binding could not be captured
        // before C++20.
        const std::vector<Step>& steps = entry.second;
        SCOPED_TRACE(separator);
        Set("DecimalComma", separator);
        // Starts both rounds from the same size, so the second does not depend on the "9.0" left
        // by the first.
        Set("FontSetupSize", "10.0");
        std::vector<std::string> stored;
        Run("DLG_D054_FontSetup", kSetupDialog, [&](HWND window, Qzpf::CDspDlg&) {
            for (const Step& step : steps) {
                qz::ui::Type(GetDlgItem(window, kSetupSize), step.typed);
                qz::ui::SetFocusTo(GetDlgItem(window, kSetupOther));
                qz::PumpMessages();
                // Read while the dialog is still open, so the result does not depend on what
                // Cancel does to the option afterwards.
                stored.push_back(Option("FontSetupSize"));
            }
            qz::ui::PressDialogCancel(window);
        });
        ASSERT_EQ(stored.size(), steps.size());
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(stored[i], steps[i].stored) << qz::ToUtf8(steps[i].typed);
    }
}

}  // namespace
}  // namespace qztest
