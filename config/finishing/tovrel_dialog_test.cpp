// The guided envelope and postcard dialog as a user meets it in the sample's
// document properties: the steps back and forth with what each shows, Finish
// writing the wizard's paper into the job, Cancel on any step leaving the job
// alone, and what the dialog starts with for the job's paper.
#include "config/finishing/tovrel_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr int kTemplate = 2138;
constexpr int kOpenTovrel = 5412;
constexpr int kPaperSize = 5484;
constexpr int kBack = 5487;
constexpr int kNext = 5488;
constexpr int kStatusText = 31109;
constexpr int kGuidanceText = 31163;
constexpr int kStep2Text = 31105;
constexpr char16_t kLetter[] = u"Letter (8.5 x 11\")";

// The sample's printer with a fit-to-page switch and paper types of the
// trays and the bypass tray of its own.
constexpr char kFitSite[] = R"(
*Feature: PaperType
{
    *InputType: PickOne
    *DefaultOption: Plain
    *OEMDataType: TEMPORARY
    *Option: Plain
    {
    }
    *Option: Envelope
    {
    }
    *Option: Postcard
    {
    }
}
*Feature: BypassPaperType
{
    *InputType: PickOne
    *DefaultOption: Plain
    *OEMDataType: TEMPORARY
    *Option: Plain
    {
    }
    *Option: Envelope
    {
    }
    *Option: Postcard
    {
    }
}
*Feature: FitToNewPage
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
)";

class TovrelDialog : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kFitSite; }
    // The questions of this test are no other test's.
    void TearDown() override {
        Asked();
        SheetSessionTest::TearDown();
    }
    // Sets `before` up, opens the dialog from its page and runs `script`;
    // the sheet is kept with OK.
    void Run(const std::function<void()>& before, const std::function<void(HWND)>& script) {
        bool kept = RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Paper");
            ASSERT_NE(page, nullptr);
            before();
            bool ran = false;
            qz::SetDialogScript(kTemplate, [&](HWND dialog) {
                ran = true;
                script(dialog);
                if (IsWindow(dialog)) qz::ui::PressDialogCancel(dialog);
            });
            ASSERT_TRUE(qz::ui::Click(Control(page, kOpenTovrel)));
            Pump();
            EXPECT_TRUE(ran);
            qz::ui::PressOk(sheet);
        });
        EXPECT_TRUE(kept);
    }
    static void Press(HWND dialog, int id) {
        ASSERT_TRUE(qz::ui::Click(qz::ui::FindControl(dialog, id))) << id;
        qz::PumpMessages();
    }
    static std::u16string TextOf(HWND dialog, int id) {
        return qz::ui::Text(qz::ui::FindControl(dialog, id));
    }
    static bool FinishShown(HWND dialog) {
        HWND finish = qz::ui::FindControl(dialog, IDOK);
        return qz::ui::IsVisible(finish) && qz::ui::IsEnabled(finish);
    }
};

TEST_F(TovrelDialog, TheStepsGoBackAndForthAndFinishWritesThePaper) {
    struct Seen {
        std::string status;
        std::u16string text;
        bool finish;
        bool guidance;
    };
    std::vector<Seen> seen;
    std::u16string guidance, step2;
    Run([] {},
        [&](HWND dialog) {
            auto look = [&] {
                seen.push_back({Live("TovrelStatus"), TextOf(dialog, kStatusText),
                                FinishShown(dialog),
                                qz::ui::IsVisible(qz::ui::FindControl(dialog, kGuidanceText))});
            };
            step2 = TextOf(dialog, kStep2Text);
            ASSERT_TRUE(qz::ui::PickComboText(qz::ui::FindControl(dialog, kPaperSize), kLetter));
            qz::PumpMessages();
            look();
            Press(dialog, kNext);
            look();
            Press(dialog, kNext);
            look();
            guidance = TextOf(dialog, kGuidanceText);
            Press(dialog, kBack);
            look();
            Press(dialog, kBack);
            look();
            Press(dialog, kBack);  // nothing before the first step
            look();
            Press(dialog, kNext);
            Press(dialog, kNext);
            qz::ui::PressDialogOk(dialog);
            EXPECT_EQ(Live("TovrelStatus"), "page0");
            EXPECT_EQ(Live("PaperSize"), "Letter");
            EXPECT_EQ(Live("OutputPaperSize"), "Letter");
            EXPECT_EQ(Live("FitToNewPage"), "On");
        });
    const std::u16string s1 = u"Choose what to print on, its size and type, and the tray.";
    const std::u16string s2 = u"Load the paper as the picture shows.";
    const std::u16string s3 = u"Press Finish to use these settings.";
    ASSERT_EQ(seen.size(), 6u);
    const Seen want[] = {{"page1", s1, false, false}, {"page2", s2, false, false},
                         {"page3", s3, true, true},   {"page2", s2, false, false},
                         {"page1", s1, false, false}, {"page1", s1, false, false}};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].status, want[i].status);
        EXPECT_EQ(seen[i].text, want[i].text);
        EXPECT_EQ(seen[i].finish, want[i].finish);
        EXPECT_EQ(seen[i].guidance, want[i].guidance);
    }
    EXPECT_EQ(guidance, u"Face down, top edge first");
    EXPECT_EQ(step2, u"2. Loading");
    EXPECT_EQ(Kept("OutputPaperSize"), "Letter");
}

TEST_F(TovrelDialog, CancelOnAnyStepLeavesTheJobAlone) {
    for (int steps = 0; steps < 3; ++steps) {
        SCOPED_TRACE(steps);
        std::string status;
        Run([&] { SetLive("PaperSize", "A4"); },
            [&](HWND dialog) {
                ASSERT_TRUE(
                    qz::ui::PickComboText(qz::ui::FindControl(dialog, kPaperSize), kLetter));
                qz::PumpMessages();
                for (int i = 0; i < steps; ++i) Press(dialog, kNext);
                qz::ui::PressDialogCancel(dialog);
                status = Live("TovrelStatus");
                EXPECT_EQ(Live("PaperSize"), "A4");
            });
        EXPECT_EQ(status, "page0");
    }
}

TEST_F(TovrelDialog, ACustomSizeTurnsFitToPageOffAndIsNoOutputSize) {
    Run(
        [&] {
            SetLive("OutputPaperSize", "A3");
            SetLive("FitToNewPage", "On");
        },
        [&](HWND dialog) {
            // The custom size comes from its own dialog, not from the list.
            SetLive("TovrelPaperSize", "SpecifySize");
            Press(dialog, kNext);
            Press(dialog, kNext);
            qz::ui::PressDialogOk(dialog);
            EXPECT_EQ(Live("FitToNewPage"), "Off");
            EXPECT_EQ(Live("PaperSize"), "SpecifySize");
            // Not written by the dialog (the description's rules may move it).
            EXPECT_NE(Live("OutputPaperSize"), "SpecifySize");
        });
}

TEST_F(TovrelDialog, WhatItPrintsOnFollowsTheJobsPaper) {
    struct Case {
        const char* size;
        const char* type;
        const char* object;
    };
    for (const Case& c : {Case{"B5", "", "Envelope"}, Case{"A5", "", "Postcard"},
                          Case{"A4", "", "Other"}, Case{"SpecifySize", "", "Other"}}) {
        SCOPED_TRACE(c.size);
        std::string object, size;
        Run(
            [&] {
                SetLive("FitToNewPage", "Off");
                SetLive("PaperSize", c.size);
            },
            [&](HWND) {
                object = Live("TovrelObjectType");
                size = Live("TovrelPaperSize");
            });
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(object, c.object);
    }
}

// The size the wizard starts with is the job's paper, also when the job's
// output size follows its paper (before, the wizard kept the size of its
// last use); Finish with it leaves the job's paper as it was.
TEST_F(TovrelDialog, TheWizardStartsWithTheJobsPaperWhenTheOutputSizeFollowsIt) {
    for (const char* fit : {"On", "Off"}) {
        SCOPED_TRACE(fit);
        std::string size, paper;
        std::u16string shown;
        Run(
            [&] {
                SetLive("PaperSize", "B5");
                SetLive("OutputPaperSize", "SameAsPaperSize");
                SetLive("FitToNewPage", fit);
                SetLive("TovrelPaperSize", "Letter");
            },
            [&](HWND dialog) {
                size = Live("TovrelPaperSize");
                shown = TextOf(dialog, kPaperSize);
                Press(dialog, kNext);
                Press(dialog, kNext);
                qz::ui::PressDialogOk(dialog);
                paper = Live("PaperSize");
            });
        EXPECT_EQ(size, "B5");
        EXPECT_EQ(shown.substr(0, 2), u"B5");
        EXPECT_EQ(paper, "B5");
    }
}

// Finish puts the wizard's paper type where the chosen tray takes it: the
// bypass tray's own type, or the trays' type; the other stays as it was.
TEST_F(TovrelDialog, FinishPutsThePaperTypeWhereTheTrayTakesIt) {
    for (const char* tray : {"Bypass", "Tray1"}) {
        SCOPED_TRACE(tray);
        std::string bypassType, trayType;
        Run(
            [&] {
                SetLive("PaperType", "Plain");
                SetLive("BypassPaperType", "Plain");
            },
            [&](HWND dialog) {
                SetLive("TovrelSourceTray", tray);
                SetLive("TovrelPaperType", "Postcard");
                Press(dialog, kNext);
                Press(dialog, kNext);
                qz::ui::PressDialogOk(dialog);
                bypassType = Live("BypassPaperType");
                trayType = Live("PaperType");
            });
        const bool bypass = std::string(tray) == "Bypass";
        EXPECT_EQ(bypassType, bypass ? "Postcard" : "Plain");
        EXPECT_EQ(trayType, bypass ? "Plain" : "Postcard");
    }
}

}  // namespace
}  // namespace qztest
