// Edit and spin boxes as a user meets them on the sample printer's "Entry"
// page: typing, leaving a box, spinning, the input messages, a box left for
// Cancel without a message, and what a new sheet reads back after OK.
#include "config/ui/controls/ctrl_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/creation/ctrl_creator_seams.h"
#include "config/ui/display/dsp_basic.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr int kUserName = 9322;
constexpr int kMarginTitle = 9323;
constexpr int kMargin = 9324;
constexpr int kMarginArrows = 9325;
constexpr int kUnits = 9327;

std::u16string Text(HWND window) {
    return qz::ui::Text(window);
}

// Types into a box and leaves it with the Tab key, as a user does.
void TypeAndLeave(HWND page, HWND box, std::u16string_view text) {
    ASSERT_TRUE(qz::ui::Type(box, text));
    ASSERT_TRUE(qz::ui::Tab(page));
    qz::PumpMessages();
}

class EntryPage : public SheetSessionTest {};

TEST_F(EntryPage, AnIntegerBoxTakesValidNumbersAndRefusesOthersWithItsRange) {
    std::u16string shownAfterZeros, shownAfterCommas, shownAtTop;
    std::vector<std::vector<qz::MessageBoxRecord>> asked;
    std::vector<std::u16string> kept;
    const bool ok = RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kMargin);
        EXPECT_EQ(Text(box), u"42");
        Asked();

        TypeAndLeave(page, box, u"007");
        shownAfterZeros = Text(box);
        asked.push_back(Asked());
        EXPECT_EQ(Live("SampleMargin"), "7");

        for (std::u16string_view refused : {u"-0", u"600", u"4x"}) {
            TypeAndLeave(page, box, refused);
            asked.push_back(Asked());
            kept.push_back(Text(box));
            EXPECT_EQ(qz::ui::Focus(), box) << qz::ToUtf8(refused);
        }
        // Commas typed as thousands separators vanish as they are typed.
        TypeAndLeave(page, box, u"1,0");
        shownAfterCommas = Text(box);

        // The arrows step the value while the box has the focus, and stop at
        // the top of the range.
        TypeAndLeave(page, box, u"499");
        ASSERT_TRUE(qz::ui::SetFocusTo(box));
        HWND arrows = Control(page, kMarginArrows);
        ASSERT_TRUE(qz::ui::Spin(arrows, 1));
        Pump();
        ASSERT_TRUE(qz::ui::Spin(arrows, 1));
        Pump();
        shownAtTop = Text(box);
        EXPECT_EQ(Live("SampleMargin"), "500");
        // With the focus elsewhere the arrows change nothing.
        ASSERT_TRUE(qz::ui::SetFocusTo(Control(page, kUnits)));
        qz::ui::Spin(arrows, -1);
        Pump();
        EXPECT_EQ(Live("SampleMargin"), "500");
        qz::ui::PressOk(sheet);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shownAfterZeros, u"7");
    EXPECT_TRUE(asked[0].empty());
    for (size_t i = 1; i < asked.size(); ++i) {
        ASSERT_EQ(asked[i].size(), 1u) << i;
        EXPECT_EQ(asked[i][0].caption, u"Value Out of Range");
        EXPECT_EQ(asked[i][0].text, u"Enter a value for Margin between 0 and 500.");
    }
    // A refused text gives way to the value the box had.
    EXPECT_EQ(kept, (std::vector<std::u16string>{u"7", u"7", u"7"}));
    EXPECT_EQ(shownAfterCommas, u"10");
    EXPECT_EQ(shownAtTop, u"500");
    EXPECT_EQ(Kept("SampleMargin"), "500");
}

TEST_F(EntryPage, LeavingABoxForCancelShowsNoMessageAndKeepsNothing) {
    std::vector<qz::MessageBoxRecord> asked;
    const bool ok = RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(qz::ui::Type(Control(page, kMargin), u"999"));
        Asked();
        ASSERT_TRUE(qz::ui::Click(GetDlgItem(sheet, IDCANCEL)));
        asked = Asked();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Kept("SampleMargin"), "42");
}

TEST_F(EntryPage, ATextBoxKeepsWhatIsTypedWithinItsLength) {
    std::u16string shown;
    const bool ok = RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kUserName);
        // The box takes no more than the feature's eight characters.
        TypeAndLeave(page, box, u"Annabella Lee");
        shown = Text(box);
        EXPECT_EQ(Live("SampleUserName"), "Annabell");
        qz::ui::PressOk(sheet);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown, u"Annabell");
    EXPECT_EQ(Kept("SampleUserName"), "Annabell");
}

// The same page with the margin as a length in tenths of a millimetre shown
// in the user's unit, and the user name as a double-byte text box.
class EntryPageWithLengths : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override {
        // The title with a place for the range of the unit shown.
        return "\r\n*Feature: SampleMargin\r\n{\r\n    *rcNameID: RESDLL.StringRes.9307\r\n}\r\n";
    }
    void SetUp() override {
        SheetSessionTest::SetUp();
        updateSettings([](qz::MachineSettings& s) { s.localeDecimal = u","; });
        Qzpf::SetTestControlFactory([](Qzpf::CSystemUIInfo* owner, Qzpf::IDataMgr* data,
                                       HWND dialog, const std::string& name,
                                       const std::string&) -> std::unique_ptr<Qzpf::CCtrlBase> {
            if (name == "SPN_T092_Margin")
                return std::make_unique<Qzpf::CSpinEditBox_Decimal>(owner, data, dialog, name, 1,
                                                                    10, true);
            if (name == "EDT_T092_UserName")
                return std::make_unique<Qzpf::CEditBoxMBCS>(owner, data, dialog, name);
            return nullptr;
        });
    }
    void TearDown() override {
        Qzpf::SetTestControlFactory({});
        SheetSessionTest::TearDown();
    }
};

TEST_F(EntryPageWithLengths, DecimalsAreTypedAndShownInTheUsersUnitWithItsSeparator) {
    struct Step {
        const char* units;          // "Units" before typing
        std::u16string_view typed;  // empty: only look
        const char* stored;         // SampleMargin afterwards (tenths of a millimetre)
        std::u16string_view shown;
        bool refused;
    };
    // 42 tenths of a millimetre to start with.
    const Step steps[] = {
        {"Millimeter", u"", "42", u"4,2", false},
        {"Millimeter", u"12,5", "125", u"12,5", false},
        {"Millimeter", u"12", "120", u"12,0", false},
        {"Millimeter", u"1,55", "120", u"12,0", true},
        {"Millimeter", u",5", "120", u"12,0", true},
        {"Millimeter", u"50,1", "120", u"12,0", true},
        {"Inches", u"", "120", u"0,47", false},
        {"Inches", u"0,5", "127", u"0,50", false},
        {"Point", u"", "127", u"36", false},
        {"Point", u"10", "35", u"10", false},
    };
    std::vector<std::u16string> shown, titles;
    std::vector<std::string> stored;
    std::vector<size_t> messages;
    const bool ok = RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kMargin);
        for (const Step& step : steps) {
            SetLive("Units", step.units);
            PostMessageW(page, 0x8001, 0, 0);
            Pump();
            Asked();
            if (!step.typed.empty()) TypeAndLeave(page, box, step.typed);
            messages.push_back(Asked().size());
            shown.push_back(Text(box));
            stored.push_back(Live("SampleMargin"));
            titles.push_back(Text(Control(page, kMarginTitle)));
            if (qz::ui::Focus() == box) qz::ui::SetFocusTo(Control(page, kUnits));
        }
        qz::ui::PressOk(sheet);
    });
    EXPECT_TRUE(ok);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(qz::ToUtf8(steps[i].typed) + " in " + steps[i].units);
        EXPECT_EQ(shown[i], steps[i].shown);
        EXPECT_EQ(stored[i], steps[i].stored);
        EXPECT_EQ(messages[i], steps[i].refused ? 1u : 0u);
    }
    // The title names the range in the unit shown when the page was made.
    EXPECT_EQ(titles[0], u"&Margin 0,0 to 50,0 mm:");
    EXPECT_EQ(Kept("SampleMargin"), "35");
}

TEST_F(EntryPageWithLengths, DecimalArrowsStepTheLastShownDecimal) {
    std::vector<std::u16string> shown;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kMargin);
        HWND arrows = Control(page, kMarginArrows);
        SetLive("Units", "Millimeter");
        PostMessageW(page, 0x8001, 0, 0);
        Pump();
        ASSERT_TRUE(qz::ui::SetFocusTo(box));
        for (int step : {1, 1, -1}) {
            ASSERT_TRUE(qz::ui::Spin(arrows, step));
            Pump();
            shown.push_back(Text(box));
        }
        TypeAndLeave(page, box, u"49,9");
        ASSERT_TRUE(qz::ui::SetFocusTo(box));
        ASSERT_TRUE(qz::ui::Spin(arrows, 1));
        Pump();
        ASSERT_TRUE(qz::ui::Spin(arrows, 1));
        Pump();
        shown.push_back(Text(box));
    });
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"4,3", u"4,4", u"4,3", u"50,0"}));
}

// In inches the arrows step hundredths of an inch; the largest one shown
// (1,97 in) is above the stored maximum of 50,0 mm: the value stored is the
// maximum, never one tenth of a millimetre above it.
TEST_F(EntryPageWithLengths, AnArrowStepInInchesStoresNothingAboveTheMaximum) {
    std::vector<std::string> stored;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kMargin);
        HWND arrows = Control(page, kMarginArrows);
        SetLive("Units", "Inches");
        PostMessageW(page, 0x8001, 0, 0);
        Pump();
        TypeAndLeave(page, box, u"1,95");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(qz::ui::SetFocusTo(box));
            ASSERT_TRUE(qz::ui::Spin(arrows, 1));
            Pump();
            stored.push_back(Live("SampleMargin"));
        }
        qz::ui::PressCancel(sheet);
    });
    ASSERT_EQ(stored.size(), 3u);
    for (const std::string& value : stored) EXPECT_LE(std::stol(value), 500) << value;
    EXPECT_EQ(stored.back(), "500");
}

// The user name box with a character its range forbids ("%").
class EntryPageWithCodeRange : public EntryPageWithLengths {
  protected:
    std::string ExtraSite() const override {
        return EntryPageWithLengths::ExtraSite() +
               "\r\n*Feature: SampleUserName\r\n{\r\n    *CodeRange: ASCII\r\n    {\r\n"
               "        *MinMaxSb: 20,7E\r\n        *InhibitCharsSb: 25\r\n    }\r\n}\r\n";
    }
};

TEST_F(EntryPageWithCodeRange, ACharacterBoxAsksAboutABadTextUnlessItIsLeftForCancel) {
    std::vector<qz::MessageBoxRecord> leftByTab, leftForCancel;
    std::u16string shown;
    const bool ok = RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kUserName);
        TypeAndLeave(page, box, u"Ann");
        Asked();
        TypeAndLeave(page, box, u"5%");
        leftByTab = Asked();
        shown = Text(box);
        ASSERT_TRUE(qz::ui::Type(box, u"7%"));
        ASSERT_TRUE(qz::ui::Click(GetDlgItem(sheet, IDCANCEL)));
        leftForCancel = Asked();
    });
    EXPECT_FALSE(ok);
    // Leaving by Tab asks and the box takes its last good text back.
    EXPECT_EQ(leftByTab.size(), 1u);
    EXPECT_EQ(shown, u"Ann");
    EXPECT_TRUE(leftForCancel.empty());
    EXPECT_EQ(Kept("SampleUserName"), "");
}

TEST_F(EntryPageWithLengths, ADoubleByteBoxCutsItsDeviceTextAtTheByteLimit) {
    setAnsiCodePage(932);
    std::string device;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Entry");
        ASSERT_NE(page, nullptr);
        HWND box = Control(page, kUserName);
        TypeAndLeave(page, box, u"\u30c6\u30b9\u30c8\u3067\u3059");  // five double-byte characters
        // The box's class is the test's: find it through the page's display.
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_NE(display, nullptr);
        for (size_t i = 0; i < display->ControlCount(); ++i)
            if (auto* mbcs = dynamic_cast<Qzpf::CEditBoxMBCS*>(display->ControlAt(i)))
                device = mbcs->ToDeviceCodePage(Text(box));
    });
    // Eight bytes hold four characters; the fifth is not cut in half.
    EXPECT_EQ(device.size(), 8u);
}

}  // namespace
}  // namespace qztest
