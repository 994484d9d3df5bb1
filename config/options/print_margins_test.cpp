// The margins of paper sizes as a user meets them in the margins dialog,
// opened from the sample printer's advanced tab: the boxes turned with the
// orientation, margins that together leave no printable width refused with
// message 50 (typed, stepped, or left in a box at OK), the paper's own
// margins while margins are not specified, inches, the entries' paper sizes
// (one entry per size; a new size resets the entry's margins) and the rows of
// the entry list; and the margins table that other parts read.
#include "config/options/print_margins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/forms/margins.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/creation/specific_list.h"
#include "framework/features/paper_geometry.h"
#include "framework/util/units.h"
#include "platform/user/compstui.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// These numbers must match the sample printer's dialog and tree; a change there breaks the lookups
// without a compile error.
constexpr int kMarginsTemplate = 2120;
constexpr int kMarginsItem = 8;  // the advanced tree's row of "OpenMargins"
constexpr int kEntryList = 1480;
constexpr int kPaperSize = 1481;
constexpr int kLeft = 1482;
constexpr int kLeftArrows = 1483;
constexpr int kRight = 1484;
constexpr int kTop = 1486;
constexpr int kBottom = 1488;
constexpr int kInches = 1495;
constexpr char16_t kTooLarge[] = u"Margins Too Large";
constexpr std::u16string_view kA3 = u"A3 (297 x 420 mm)";
constexpr std::u16string_view kA4 = u"A4 (210 x 297 mm)";

TEST(MarginFeatures, TurnWithTheOrientation) {
    struct Case {
        const char* feature;
        const char* turned;
    };
    // MarginsEntry3 goes through all four turns. Margins_Left shows that the part before the edge
    // does not matter, and Margins, with no edge in it, comes back as it was.
    for (const Case& c : {Case{"MarginsEntry3_Left", "MarginsEntry3_Bottom"},
                          Case{"MarginsEntry3_Right", "MarginsEntry3_Top"},
                          Case{"MarginsEntry3_Top", "MarginsEntry3_Left"},
                          Case{"MarginsEntry3_Bottom", "MarginsEntry3_Right"},
                          Case{"Margins_Left", "Margins_Bottom"},
                          // The first word of the order found is cut with all after it.
                          Case{"TopMargin_Left", "TopMargin_Bottom"}, Case{"Margins", "Margins"}})
        EXPECT_EQ(Qzpf::RotateMarginFeature(c.feature), c.turned) << c.feature;
}

// On the PostScript core, whose description gives every paper's imageable area.
class MarginsDialog : public SheetSessionTest {
  protected:
    Core SheetCore() const override { return Core::PostScript; }
    // Opens the margins dialog from the advanced tab inside a sheet and runs
    // `script` in it; `before` runs first on the live settings.
    bool Run(const std::function<void()>& before, const std::function<void(HWND)>& script) {
        // Returned so that the tests can assert it: if the dialog did not open, the script did not
        // run and its results mean nothing.
        bool opened = false;
        RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Advanced");
            ASSERT_NE(page, nullptr);
            // The common start: margins specified, millimetres, entry 1 on A5 and selected.
            // before() comes after these lines and may override them, as the test of the grey
            // boxes does with SpecifyMargins.
            SetLive("SpecifyMargins", "On");
            SetLive("Units", "Millimeter");
            SetLive("MarginsEntry1_PaperSize", "A5");
            SetLive("MarginsEntryList", "MarginsEntry1");
            before();
            // The script must be in place before the button is pressed, since that press is what
            // opens the dialog.
            qz::SetDialogScript(kMarginsTemplate, [&](HWND dialog) {
                opened = true;
                // Reading the records empties them, so messages from opening the sheet are not
                // taken for the script's.
                Asked();
                script(dialog);
                // A dialog the script left open is cancelled, so that control returns to the
                // sheet, which is then closed with OK.
                if (IsWindow(dialog)) qz::ui::PressDialogCancel(dialog);
            });
            ASSERT_TRUE(qz::ui::PressTreeItemButton(page, kMarginsItem));
            qz::ui::PressOk(sheet);
        });
        return opened;
    }
    // The paper's width and length in tenths of a millimetre, and its own margins.
    std::unique_ptr<Qzpf::CPaperInfo> Paper(const char* size) {
        return Qzpf::CreatePaperInfo(ui_->Data().GetDeviceModelMgr(), size);
    }
    // The text a box shows in millimetres: 999 becomes "99.9" and 42 becomes "4.2". The value must
    // not be negative, as the remainder would bring a second minus sign after the point.
    static std::u16string Tenths(LONG value) {
        std::string text = std::to_string(value / 10) + "." + std::to_string(value % 10);
        return std::u16string(text.begin(), text.end());
    }
    static std::vector<std::u16string> Captions(const std::vector<qz::MessageBoxRecord>& boxes) {
        std::vector<std::u16string> captions;
        for (const qz::MessageBoxRecord& box : boxes) captions.push_back(box.caption);
        return captions;
    }
};

TEST_F(MarginsDialog, AMarginThatMeetsTheOppositeOneAtThePaperWidthIsRefused) {
    std::u16string kept, restored, shownRight;
    std::vector<std::u16string> askedFits, askedMeets;
    std::string storedAfterFit, storedAfterMeet;
    LONG width = 0;
    ASSERT_TRUE(Run([&] { SetLive("MarginsEntry1_Right", "480"); },
                    [&](HWND dialog) {
                        // The width is read from the printer's data instead of being written here.
                        // With 1480 for A5 and a right margin of 480, 999 makes 1479 and fits,
                        // while 1000 makes 1480 and is refused.
                        width = Qzpf::MicrometresToTenthsMm(Paper("A5")->paperWidth_);
                        HWND left = GetDlgItem(dialog, kLeft);
                        shownRight = qz::ui::Text(GetDlgItem(dialog, kRight));
                        // One tenth of a millimetre short of the width: kept.
                        qz::ui::Type(left, Tenths(width - 480 - 1));
                        // Leaving the field triggers the check and the storing; the pump lets
                        // posted messages be handled before anything is read.
                        qz::ui::Tab(dialog);
                        qz::PumpMessages();
                        kept = qz::ui::Text(left);
                        // The captions are taken between the two attempts, so the second list
                        // holds just what the refused value caused.
                        askedFits = Captions(Asked());
                        storedAfterFit = Live("MarginsEntry1_Left");
                        // Exactly the width: refused, the text before the typing back.
                        qz::ui::Type(left, Tenths(width - 480));
                        qz::ui::Tab(dialog);
                        qz::PumpMessages();
                        restored = qz::ui::Text(left);
                        askedMeets = Captions(Asked());
                        storedAfterMeet = Live("MarginsEntry1_Left");
                    }));
    EXPECT_EQ(shownRight, u"48.0");
    EXPECT_EQ(kept, Tenths(width - 481));
    EXPECT_TRUE(askedFits.empty());
    EXPECT_EQ(storedAfterFit, std::to_string(width - 481));
    EXPECT_EQ(askedMeets, std::vector<std::u16string>{kTooLarge});
    // The undo returns to the text accepted before, which is also the stored margin, so the box
    // and the setting agree again.
    EXPECT_EQ(restored, Tenths(width - 481));
    EXPECT_EQ(storedAfterMeet, std::to_string(width - 481));
}

TEST_F(MarginsDialog, InLandscapeTheLeftBoxEditsTheBottomAgainstTheTopAndTheLength) {
    std::u16string shownLeft, shownTop;
    std::vector<std::u16string> askedBelow, askedAt;
    std::string bottom, left;
    LONG length = 0;
    ASSERT_TRUE(Run(
        [&] {
            // Turned, the left box edits the bottom margin and the top box the left one, so 123
            // and 77 must appear there as 12.3 and 7.7. The stored top margin, 1000, is the
            // opposite the left box is checked against.
            SetLive("Orientation", "Landscape");
            SetLive("MarginsEntry1_Bottom", "123");
            SetLive("MarginsEntry1_Left", "77");
            SetLive("MarginsEntry1_Top", "1000");
        },
        [&](HWND dialog) {
            length = Qzpf::MicrometresToTenthsMm(Paper("A5")->paperLength_);
            HWND box = GetDlgItem(dialog, kLeft);
            shownLeft = qz::ui::Text(box);
            // The top box shows the stored left margin.
            shownTop = qz::ui::Text(GetDlgItem(dialog, kTop));
            // Measured along the length: with 2100 for A5, 1099 + 1000 stays one tenth short and
            // is kept, while 1100 + 1000 meets it and is refused.
            qz::ui::Type(box, Tenths(length - 1000 - 1));
            qz::ui::Tab(dialog);
            qz::PumpMessages();
            askedBelow = Captions(Asked());
            bottom = Live("MarginsEntry1_Bottom");
            left = Live("MarginsEntry1_Left");
            qz::ui::Type(box, Tenths(length - 1000));
            qz::ui::Tab(dialog);
            qz::PumpMessages();
            askedAt = Captions(Asked());
        }));
    EXPECT_EQ(shownLeft, u"12.3");
    EXPECT_EQ(shownTop, u"7.7");
    EXPECT_TRUE(askedBelow.empty());
    EXPECT_EQ(bottom, std::to_string(length - 1001));
    // The stored left margin is unchanged although the left box was typed in: the value went to
    // the bottom margin.
    EXPECT_EQ(left, "77");
    EXPECT_EQ(askedAt, std::vector<std::u16string>{kTooLarge});
}

TEST_F(MarginsDialog, WithoutSpecifiedMarginsTheBoxesAreGreyAndShowThePapersOwnOrNone) {
    struct Case {
        const char* margins;
        bool papersOwn;
    };
    for (const Case& c : {Case{"Standard", true}, Case{"None", false}}) {
        SCOPED_TRACE(c.margins);
        std::vector<std::u16string> shown;
        std::vector<bool> enabled;
        std::unique_ptr<Qzpf::CPaperInfo> paper;
        ASSERT_TRUE(Run(
            [&] {
                SetLive("SpecifyMargins", "Off");
                SetLive("Margins", c.margins);
                // The stored 300 would show as 30.0. Finding another text in the box proves that
                // the stored margin is passed over while margins are not specified.
                SetLive("MarginsEntry1_Left", "300");
            },
            [&](HWND dialog) {
                paper = Paper("A5");
                // The order left, right, top, bottom must match that of own[] below, since the
                // comparison goes by index.
                for (int id : {kLeft, kRight, kTop, kBottom}) {
                    shown.push_back(qz::ui::Text(GetDlgItem(dialog, id)));
                    enabled.push_back(qz::ui::IsEnabled(GetDlgItem(dialog, id)));
                }
                enabled.push_back(qz::ui::IsEnabled(GetDlgItem(dialog, kLeftArrows)));
            }));
        ASSERT_NE(paper, nullptr);
        const LONG own[] = {paper->leftMargin_, paper->rightMargin_, paper->topMargin_,
                            paper->bottomMargin_};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(shown[i], c.papersOwn ? Tenths(Qzpf::MicrometresToTenthsMm(own[i])) : u"0.0")
                << i;
        // Five answers: the four boxes and the arrows of the left one.
        EXPECT_EQ(enabled, std::vector<bool>(5, false));
    }
}

TEST_F(MarginsDialog, InInchesAnInchOfMarginShowsAsOne) {
    std::u16string shown;
    std::string stored;
    // 254 tenths of a millimetre are 25.4 mm, one inch. The other way, 0.50 inch is 12.7 mm and is
    // stored as 127: the setting stays in tenths of a millimetre whatever unit is shown.
    ASSERT_TRUE(Run([&] { SetLive("MarginsEntry1_Left", "254"); },
                    [&](HWND dialog) {
                        // The dialog opens in the default unit; the user picks inches.
                        ASSERT_TRUE(qz::ui::Click(GetDlgItem(dialog, kInches)));
                        qz::PumpMessages();
                        shown = qz::ui::Text(GetDlgItem(dialog, kLeft));
                        qz::ui::Type(GetDlgItem(dialog, kLeft), u"0.50");
                        qz::ui::Tab(dialog);
                        qz::PumpMessages();
                        stored = Live("MarginsEntry1_Left");
                    }));
    EXPECT_EQ(shown, u"1.00");
    EXPECT_EQ(stored, "127");
}

TEST_F(MarginsDialog, ASteppedMarginThatMeetsTheWidthWarnsAndStays) {
    std::vector<std::u16string> asked;
    std::string stored;
    LONG width = 0;
    ASSERT_TRUE(Run([&] { SetLive("MarginsEntry1_Right", "480"); },
                    [&](HWND dialog) {
                        width = Qzpf::MicrometresToTenthsMm(Paper("A5")->paperWidth_);
                        HWND left = GetDlgItem(dialog, kLeft);
                        // The start is the largest margin that fits, so a single step of one tenth
                        // lands exactly on the width.
                        qz::ui::Type(left, Tenths(width - 481));
                        qz::ui::Tab(dialog);
                        qz::PumpMessages();
                        // Emptied here, so that the message counted below comes from the step and
                        // not from the typing.
                        Asked();
                        qz::ui::SetFocusTo(left);
                        qz::ui::Spin(GetDlgItem(dialog, kLeftArrows), 1);
                        qz::PumpMessages();
                        asked = Captions(Asked());
                        stored = Live("MarginsEntry1_Left");
                    }));
    EXPECT_EQ(asked, std::vector<std::u16string>{kTooLarge});
    // A step is warned about but not undone: the value that meets the width is stored, where the
    // same value typed would have been refused.
    EXPECT_EQ(stored, std::to_string(width - 480));
}

TEST_F(MarginsDialog, OkWithAMarginTooLargeKeepsTheDialogOpen) {
    bool openAfterOk = false;
    std::vector<std::u16string> asked;
    std::u16string shown;
    LONG width = 0;
    ASSERT_TRUE(Run([&] { SetLive("MarginsEntry1_Right", "480"); },
                    [&](HWND dialog) {
                        width = Qzpf::MicrometresToTenthsMm(Paper("A5")->paperWidth_);
                        HWND left = GetDlgItem(dialog, kLeft);
                        // Typed, never left (Enter presses the default
                        // button): OK checks it.
                        qz::ui::Type(left, Tenths(width - 480));
                        // Sent straight to the dialog, the command does not itself move the focus
                        // out of the box, so the check at OK has to catch the text.
                        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                        qz::PumpMessages();
                        openAfterOk = IsWindow(dialog) && qz::ui::IsVisible(dialog);
                        asked = Captions(Asked());
                        shown = qz::ui::Text(left);
                    }));
    EXPECT_TRUE(openAfterOk);
    // The caption is searched for among the messages, so others beside it do not fail the test.
    EXPECT_NE(std::find(asked.begin(), asked.end(), kTooLarge), asked.end());
    // 4.2 is the stored margin, 42, put back in place of the refused text.
    EXPECT_EQ(shown, u"4.2");
}

TEST_F(MarginsDialog, ANewPaperForAnEntryResetsItsMarginsAndUsedSizesAreNotOffered) {
    std::vector<std::u16string> offered;
    std::vector<LONG> refusedA3;
    std::string paper, left, top, otherLeft;
    ASSERT_TRUE(Run(
        [&] {
            SetLive("MarginsEntry2_PaperSize", "A3");
            // Values away from the default of 42 make a reset visible; the left margin of entry 2
            // is there to show that other entries are not touched.
            SetLive("MarginsEntry1_Left", "300");
            SetLive("MarginsEntry1_Top", "310");
            SetLive("MarginsEntry2_Left", "320");
        },
        [&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, kPaperSize);
            offered = qz::ui::Items(combo);
            // The size entry 2 names is refused to entry 1 only.
            Qzpf::CCstHandler_PrintMarginsPaperSize handler(ui_->Data().GetCstHandler(),
                                                            &ui_->Data());
            for (const char* feature : {"MarginsEntry1_PaperSize", "MarginsEntry2_PaperSize"}) {
                Qzpf::CCstOptionsInfo states;
                ASSERT_EQ(handler.GetConstrainedOptions(0, 0, feature, states), S_OK);
                // -1 stands for a size the handler gives no state to. Entry 1 must get A3 as
                // hidden, state 10, because entry 2 names it; for entry 2 the handler adds nothing
                // and the -1 stays.
                LONG a3 = -1;
                for (const Qzpf::CstOptionState& state : states.GetList())
                    if (state.option == "A3") a3 = state.state;
                refusedA3.push_back(a3);
            }
            // Entry 1 goes from A5 to A4. Since it had a paper before, the pick also puts its
            // margins back to their defaults.
            ASSERT_TRUE(qz::ui::PickComboText(combo, kA4));
            qz::PumpMessages();
            paper = Live("MarginsEntry1_PaperSize");
            left = Live("MarginsEntry1_Left");
            top = Live("MarginsEntry1_Top");
            otherLeft = Live("MarginsEntry2_Left");
        }));
    EXPECT_EQ(std::find(offered.begin(), offered.end(), kA3), offered.end());
    EXPECT_EQ(refusedA3, (std::vector<LONG>{10, -1}));
    EXPECT_NE(std::find(offered.begin(), offered.end(), kA4), offered.end());
    EXPECT_EQ(paper, "A4");
    EXPECT_EQ(left, "42");
    EXPECT_EQ(top, "42");
    EXPECT_EQ(otherLeft, "320");
}

TEST_F(MarginsDialog, TheEntryRowsNameTheirPaperOrTheOtherSizes) {
    std::vector<std::u16string> rows;
    ASSERT_TRUE(Run(
        [&] { SetLive("MarginsEntry3_PaperSize", "Letter"); },
        [&](HWND dialog) {
            // This list object is made over the same settings just to call RowText(); the number
            // of rows below is read from the dialog's real list.
            Qzpf::CListBox_MarginsEntry list(nullptr, &ui_->Data(), dialog,
                                             "LST_D071_MarginsEntryList");
            for (const char* entry : {"MarginsEntry1", "MarginsEntry3", "MarginsEntry_OtherSize"})
                rows.push_back(list.RowText(entry));
            EXPECT_EQ(qz::ui::Items(GetDlgItem(dialog, kEntryList)).size(), 7u);
        }));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], u"A5 (148 x 210 mm)");
    EXPECT_EQ(rows[1], u"Letter (8.5 x 11\")");
    EXPECT_EQ(rows[2], u"Other Sizes");
}

TEST_F(MarginsDialog, TheTableReadsTheSevenEntriesAndResetsOneToItsDefaults) {
    RunSheet([&](HWND) {
        SetLive("MarginsEntry1_PaperSize", "A4");
        SetLive("MarginsEntry1_Left", "11");
        SetLive("MarginsEntry1_Top", "12");
        SetLive("MarginsEntry1_Right", "13");
        SetLive("MarginsEntry1_Bottom", "14");
        // Entry 7 answers from Margins_Left and its fellows instead of features with its number.
        // Left and bottom are set here, top and right stay at their default of 42, which gives 21,
        // 42, 42, 24 below.
        SetLive("Margins_Left", "21");
        SetLive("Margins_Bottom", "24");
        Qzpf::CMargins table(&ui_->Data());
        EXPECT_TRUE(table.IsEntryDefined(1));
        EXPECT_FALSE(table.IsEntryDefined(2));
        EXPECT_TRUE(table.IsEntryDefined(7));
        EXPECT_EQ(table.GetPaperSize(1), "A4");
        EXPECT_EQ(table.GetPaperSize(7), "dummy");
        LONG l = 0, t = 0, r = 0, b = 0;
        // The answers come in the order left, top, right, bottom. Four different values make a
        // swap of two of them visible.
        table.GetMargins(1, l, t, r, b);
        EXPECT_EQ((std::vector<LONG>{l, t, r, b}), (std::vector<LONG>{11, 12, 13, 14}));
        table.GetMargins(7, l, t, r, b);
        EXPECT_EQ((std::vector<LONG>{l, t, r, b}), (std::vector<LONG>{21, 42, 42, 24}));
        // A reset puts back the four margins and leaves the paper size, so entry 1 is still on A4
        // afterwards.
        EXPECT_TRUE(table.ResetEntryToDefaults(1));
        EXPECT_TRUE(table.ResetEntryToDefaults(7));
        EXPECT_EQ(Live("MarginsEntry1_PaperSize"), "A4");
        for (const char* name : {"MarginsEntry1_Left", "MarginsEntry1_Top", "MarginsEntry1_Right",
                                 "MarginsEntry1_Bottom", "Margins_Left", "Margins_Bottom"})
            EXPECT_EQ(Live(name), "42") << name;
        // The same table object is asked again: it must answer the reset margins, not the ones it
        // gave before.
        table.GetMargins(1, l, t, r, b);
        EXPECT_EQ((std::vector<LONG>{l, t, r, b}), (std::vector<LONG>{42, 42, 42, 42}));
        // Entries are numbered from 1 to 7; the numbers just outside are refused.
        EXPECT_FALSE(table.ResetEntryToDefaults(0));
        EXPECT_FALSE(table.ResetEntryToDefaults(8));
    });
}

}  // namespace
}  // namespace qztest
