// The basic tab's controls over a data manager of the test's own: the copies
// that a sample print needs (typed, stepped down by the arrows), the
// "Tarvik" copies field's centred line, the dual-colour icons' place, the
// output colour initialised once, and the booklet choices greyed by what
// they need.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/options/booklet_controls.h"
#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "framework/constraints/cst_info.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"

namespace qztest {
namespace {

// Edit 92 is 20 dialog units high against 14 for edit 90, which leaves spare height for the
// centring test. Combo box 93 belongs to no feature here: the tests that need it map a control
// name to it first.
constexpr char kBasicScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    EDITTEXT        90, 5, 5, 40, 14
    CONTROL         "", 91, "msctls_updown32", UDS_ALIGNRIGHT | UDS_ARROWKEYS, 45, 5, 10, 14
    EDITTEXT        92, 5, 25, 40, 20
    COMBOBOX        93, 5, 50, 100, 60, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED
END
)rc";

// Fixture of one dialog and a data manager that answers from plain maps. SetUp enters the copies
// feature and a sample print job; a test then adds or erases entries to make its own situation. A
// job type changed between two calls has to show in the control's next answer.
class BasicControlsTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kBasicScript, "basic");
        // The booklet controls wrap the handler they get from the data manager, so it has to be in
        // place before a control is initialised.
        data_.cstHandler = &constraints_;
        // Both names stand for the same feature and the same arrows, 91. They differ in the edit
        // field, 90 or 92, set below.
        for (const char* name : {"SPN_T013_Copies", "SPN_T013_Copies_Tarvik"}) {
            data_.layoutFeature[name] = "Copies";
            data_.layoutResources[{name, "SubResource"}] = 91;
        }
        data_.layoutResources[{"SPN_T013_Copies", "Resource"}] = 90;
        data_.layoutResources[{"SPN_T013_Copies_Tarvik", "Resource"}] = 92;
        data_.options["Copies"] = "2";
        // With a range of 1 to 999, one copy is a valid count that can be refused just for the job
        // type, while 0 and 1000 fail on the range itself.
        data_.featureAttributes[{"Copies", "*MinValue:"}] = {"1"};
        data_.featureAttributes[{"Copies", "*MaxValue:"}] = {"999"};
        data_.options["JobType"] = "SamplePrint";
        data_.featureNames = {{"Copies", u"Copies"}, {"JobType", u"Job Type"}};
        data_.optionNames[{"JobType", "SamplePrint"}] = u"Sample Print";
        // Boxes are answered with OK in code, so no test waits for a user. Taking the log empties
        // it, and the counts below start from zero.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        qz::TakeMessageBoxLog();
    }
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> out;
        for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) out.push_back(box.caption);
        return out;
    }

    // Declared before constraints_, which is built on it: members are made in this order and
    // destroyed in reverse, so the handler does not outlive its data.
    LayoutDataMgr data_;
    ControlCstHandler constraints_{data_};
};

TEST_F(BasicControlsTest, ASamplePrintRefusesOneCopyTypedOrStepped) {
    Qzpf::CSpinEditBox_Copies copies(&owner_, &data_, dialog_, "SPN_T013_Copies");
    ASSERT_TRUE(copies.Initialize(nullptr));
    copies.OnShowDisplay(0);
    // "01" passes under a sample print while "1" fails, so the rule looks at the text as typed,
    // not at its number. With an unreadable job type one copy is accepted, as for a normal print.
    struct Case {
        const char* jobType;  // null: not readable
        std::u16string text;
        bool invalid;
    } cases[] = {
        {"SamplePrint", u"1", true},  {"SamplePrint", u"2", false},   {"SamplePrint", u"01", false},
        {"NormalPrint", u"1", false}, {nullptr, u"1", false},         {"SamplePrint", u"0", true},
        {"NormalPrint", u"0", true},  {"SamplePrint", u"1000", true},
    };
    for (const Case& c : cases) {
        if (c.jobType)
            data_.options["JobType"] = c.jobType;
        else
            data_.options.erase("JobType");
        // A copy goes into the check, so the text of the case stays whole for the failure message.
        std::u16string text = c.text;
        EXPECT_EQ(copies.IsInvalidInput(text), c.invalid)
            << (c.jobType ? c.jobType : "none") << " " << std::string(c.text.begin(), c.text.end());
    }

    // One sample copy and a copies count out of range each have their message.
    data_.options["JobType"] = "SamplePrint";
    // 1 lies inside the range, so its box has to come from the sample print rule. For 0 below, the
    // job type is changed first, which leaves the range as the reason.
    SetWindowTextW(Item(90), u"1");
    copies.ShowInputError();
    const std::vector<qz::MessageBoxRecord> asked = qz::TakeMessageBoxLog();
    ASSERT_EQ(asked.size(), 1u);
    data_.options["JobType"] = "NormalPrint";
    SetWindowTextW(Item(90), u"0");
    copies.ShowInputError();
    const std::vector<qz::MessageBoxRecord> range = qz::TakeMessageBoxLog();
    ASSERT_EQ(range.size(), 1u);

    // The down arrow from 2 shows the same message and leaves 2.
    data_.options["JobType"] = "SamplePrint";
    data_.options["Copies"] = "2";
    copies.UpdateDisplay();
    // The value asked for is position plus delta: 2 - 1 = 1 and 1 - 1 = 0 are refused, 3 - 1 = 2
    // and 2 + 1 = 3 go through.
    struct Step {
        int position, delta;
        bool refused;
    } steps[] = {{2, -1, true}, {3, -1, false}, {2, 1, false}, {1, -1, true}};
    for (const Step& s : steps) {
        // An accepted step may store another count, so 2 is put back before the next step is
        // tried.
        data_.options["Copies"] = "2";
        copies.UpdateDisplay();
        // This is the shape in which an up-down control notifies its parent: WM_NOTIFY with the
        // control id and a pointer to NMUPDOWN. The message carries the address, so step has to
        // live until OnDeltaPos has returned.
        NMUPDOWN step{};
        step.hdr.hwndFrom = Item(91);
        step.hdr.idFrom = 91;
        step.hdr.code = UDN_DELTAPOS;
        step.iPos = s.position;
        step.iDelta = s.delta;
        Qzpf::CMsgInfo message(WM_NOTIFY, 91, reinterpret_cast<LPARAM>(&step), dialog_);
        SetWindowTextW(Item(90), s.position == 1 ? u"1" : s.position == 2 ? u"2" : u"3");
        const INT_PTR handled = copies.OnDeltaPos(message);
        const std::vector<qz::MessageBoxRecord> shown = qz::TakeMessageBoxLog();
        EXPECT_EQ(!shown.empty(), s.refused) << s.position << s.delta;
        if (s.refused) {
            // A nonzero answer to UDN_DELTAPOS keeps the up-down control from changing its
            // position.
            EXPECT_EQ(handled, 1);
            EXPECT_EQ(data_.options["Copies"], "2");
            // Below 2 already: the stored value comes back into the field.
            if (s.position < 2) {
                WCHAR text[8] = {};
                GetWindowTextW(Item(90), text, 8);
                EXPECT_EQ(std::u16string(text), u"2");
            }
        }
    }
}

TEST_F(BasicControlsTest, TheTarvikCopiesCentreTheirLine) {
    Qzpf::CSpinEditBox_Copies_Tarvik copies(&owner_, &data_, dialog_, "SPN_T013_Copies_Tarvik");
    ASSERT_TRUE(copies.Initialize(nullptr));
    RECT client{}, format{};
    GetClientRect(Item(92), &client);
    // EM_GETRECT gives the rectangle in which the edit lays out its text. Centring shows there,
    // while the client rectangle is the frame to measure it against.
    SendMessageW(Item(92), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HDC dc = GetDC(Item(92));
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    // The text height is scaled from 96 dpi to the device: 16 stays 16 at 96 dpi and becomes 20 at
    // 120 dpi.
    const int line = MulDiv(metrics.tmHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(Item(92), dc);
    // Two spare pixels are the least that leave a margin of one above the line, which the check on
    // format.top needs.
    ASSERT_GT(client.bottom - line, 1);  // room to centre in
    // As much room above the line as below it, and the line's height inside.
    EXPECT_EQ(format.top - client.top, client.bottom - format.bottom);
    EXPECT_GT(format.top, client.top);
    // Equal margins cannot split an odd remainder: a client height of 33 and a line of 16 leave
    // 17, so margins of 8 give a rectangle 17 high, one more than the line.
    EXPECT_LE(std::abs((format.bottom - format.top) - line), 1);
    EXPECT_EQ(format.left, client.left);
    EXPECT_EQ(format.right, client.right);
}

TEST_F(BasicControlsTest, DualColourIconsSitUpAndLeftOfTheOtherIconicLists) {
    data_.layoutResources[{"CMB_T013_DualColorHue", "Resource"}] = 93;
    // Makes the two scaling methods callable here, so the expected places follow the same dpi and
    // rounding as the control's own.
    struct Hue : Qzpf::CIconicComboBox_DualColorHue {
        using CIconicComboBox_DualColorHue::CIconicComboBox_DualColorHue;
        using CIconicComboBox_DualColorHue::ScaleX;
        using CIconicComboBox_DualColorHue::ScaleY;
    } hue(&owner_, &data_, dialog_, "CMB_T013_DualColorHue");
    // Built on the same window and name as hue, so a difference between the two rectangles comes
    // from the class alone.
    Qzpf::CIconicComboBox plain(&owner_, &data_, dialog_, "CMB_T013_DualColorHue");
    RECT item{10, 40, 200, 66}, base = item;
    hue.AdjustOptionIconRect(item);
    plain.AdjustOptionIconRect(base);
    EXPECT_EQ(item.left, 10 + hue.ScaleX(13));
    EXPECT_EQ(item.top, 40 - hue.ScaleY(3));
    // If a unit scales to one pixel, the icons stand at 23, 37 and 26, 41. The two offsets are
    // scaled before they are subtracted, since scaling the difference of 3 could round
    // differently.
    EXPECT_EQ(base.left - item.left, hue.ScaleX(16) - hue.ScaleX(13));
    EXPECT_EQ(base.top - item.top, hue.ScaleY(1) + hue.ScaleY(3));
    // The text keeps the place of the other lists.
    RECT text = item, plainText = base;
    // The text rectangles start from the icon rectangles already moved, whose left edges differ,
    // so AdjustTextRect has to make up for that difference.
    hue.AdjustTextRect(text);
    plain.AdjustTextRect(plainText);
    EXPECT_EQ(text.left, plainText.left);
}

// The booklet choices over the sheet's states: the options each situation
// greys beyond resolution (kind 10).
TEST(BookletHandler, OptionsAreGreyedByWhatTheyNeed) {
    // The greyed options are compared as a vector, so their order counts too: it is the order in
    // which the handler marks them.
    struct Case {
        const char* what;
        std::map<std::string, LONG> featureStates;
        std::map<std::string, std::vector<std::pair<std::string, LONG>>> optionStates;
        std::vector<std::string> greyed;
    } cases[] = {
        {"nothing blocked", {}, {}, {}},
        {"the poster/booklet button blocked",
         {{"PosterBooklet", Qzpf::kCstDimOut}},
         {},
         {"On", "OnFold", "OnFoldAndStaple"}},
        {"the page layout hidden",
         {{"PageLayout", Qzpf::kCstHide}},
         {},
         {"On", "OnFold", "OnFoldAndStaple"}},
        {"the page layout only marked", {{"PageLayout", Qzpf::kCstMarked}}, {}, {}},
        {"booklet layout not allowed",
         {},
         {{"PageLayout", {{"Booklet", Qzpf::kCstNotAllow}}}},
         {"On", "OnFold", "OnFoldAndStaple"}},
        {"another layout not allowed", {}, {{"PageLayout", {{"Poster", Qzpf::kCstNotAllow}}}}, {}},
        {"booklet finishing blocked",
         {{"BookletFinishing", Qzpf::kCstDimOut}},
         {},
         {"OnFold", "OnFoldAndStaple"}},
        {"folding blocked", {}, {{"BookletFinishing", {{"Fold", Qzpf::kCstHide}}}}, {"OnFold"}},
        {"stapling blocked",
         {},
         {{"BookletFinishing",
           {{"FoldAndStaple", Qzpf::kCstNotAllow}, {"Fold", Qzpf::kCstChange}}}},
         {"OnFoldAndStaple"}},
    };
    for (const Case& c : cases) {
        LayoutDataMgr data;
        data.layoutFeature["BTN_T013_OpenPosterBooklet"] = "PosterBooklet";
        data.featureStates = c.featureStates;
        data.optionStates = c.optionStates;
        // "Off" gets a state of a kind that does not block, to show that the handler adds its
        // marks to the sheet's states and does not replace them.
        data.optionStates["Booklet"] = {{"Off", Qzpf::kCstChange}};
        ControlCstHandler inner(data);
        // The handler works through pointers to inner and data, so both are declared before it and
        // outlive it.
        Qzpf::CCstHandler_Booklet handler(&inner, &data);
        Qzpf::CCstOptionsInfo options;
        ASSERT_EQ(handler.GetConstrainedOptions(0, 0, "Booklet", options), S_OK) << c.what;
        std::vector<std::string> greyed;
        for (const auto& state : options.GetList())
            if (state.state == Qzpf::kCstHide)
                greyed.push_back(state.option);
            else
                EXPECT_EQ(state.option, "Off") << c.what;  // the sheet's own states stay
        EXPECT_EQ(greyed, c.greyed) << c.what;
        // Other features get the sheet's states alone.
        Qzpf::CCstOptionsInfo layout;
        // "PageLayout" is itself one of the needs that are looked up, yet asking for it directly
        // must give no marks: the count stays that of the case, or 0 when the case has none.
        handler.GetConstrainedOptions(0, 0, "PageLayout", layout);
        EXPECT_EQ(layout.GetList().size(),
                  c.optionStates.count("PageLayout") ? c.optionStates.at("PageLayout").size() : 0u);
    }
}

TEST_F(BasicControlsTest, TheBookletChoiceBindsThroughItsOwnHandler) {
    data_.layoutResources[{"CMB_T013_Booklet", "Resource"}] = 93;
    data_.layoutFeature["CMB_T013_Booklet"] = "Booklet";
    data_.options["Booklet"] = "Off";
    data_.optionLists["Booklet"] = {"Off", "On", "OnFold"};
    Qzpf::CComboBox_Booklet booklet(&owner_, &data_, dialog_, "CMB_T013_Booklet");
    ASSERT_TRUE(booklet.Initialize(nullptr));
    ASSERT_NE(booklet.GetOwnedCstHandler(), nullptr);
    EXPECT_EQ(booklet.GetDspInfo()->GetCstHandler(), booklet.GetOwnedCstHandler());
    // A refresh must keep the binding that Initialize made. Display information built anew over
    // the data manager's plain handler would lose the greying.
    booklet.UpdateDisplay();
    EXPECT_EQ(booklet.GetDspInfo()->GetFeatureName(), "Booklet");
    EXPECT_EQ(booklet.GetDspInfo()->GetCstHandler(), booklet.GetOwnedCstHandler());
}

}  // namespace
}  // namespace qztest
