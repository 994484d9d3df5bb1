// The sample printer's paper/output page as a user meets it through the
// cores' property-sheet host: the about dialog with the model's name and the
// web-site button, the header/footer dialog whose printed items toggle on a
// double-click, and the font setup dialog whose half-point size survives
// being typed and left with the keyboard before OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/shell_execute.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The sample's page and dialog templates and their controls.
constexpr int kPaperOutputAbout = 5314, kPaperOutputHeaderFooter = 5315,
              kPaperOutputFontSetup = 5316;
constexpr int kAboutTemplate = 5350, kAboutModel = 3801, kAboutVersion = 3802, kAboutWebSite = 3803;
constexpr int kHeaderFooterTemplate = 5360, kHeaderFooterItems = 5361, kHeaderFooterSize = 5363;
constexpr int kFontSetupTemplate = 5370, kFontSetupSize = 5371;

class PaperOutputSheetTest : public SheetSessionTest {
  protected:
    void SetUp() override {
        SheetSessionTest::SetUp();
        qz::ClearShellExecuteCalls();
        qz::TakeModalDialogLog();
        Asked();
    }
    void TearDown() override {
        qz::ClearShellExecuteCalls();
        SheetSessionTest::TearDown();
    }
    // Opens the paper/output page and clicks `button`, whose dialog `script` runs.
    void OpenDialogFrom(HWND sheet, int button, int templateId, qz::DialogScript script) {
        // The sample's secure print would keep the sheet on its first page.
        SetLive("JobType", "NormalPrint");
        HWND page = OpenPage(sheet, u"Paper/Output");
        ASSERT_NE(page, nullptr);
        qz::SetDialogScript(templateId, std::move(script));
        ASSERT_TRUE(qz::ui::Click(Control(page, button)));
        Pump();
    }
    // The results of the modal dialogs since the last look.
    static std::vector<INT_PTR> DialogResults() {
        std::vector<INT_PTR> out;
        for (const qz::ModalDialogRecord& record : qz::TakeModalDialogLog())
            out.push_back(record.abandoned ? -1 : record.result);
        return out;
    }
};

TEST_F(PaperOutputSheetTest, TheAboutDialogNamesTheModelAndOpensTheWebSite) {
    RunSheet([&](HWND sheet) {
        OpenDialogFrom(sheet, kPaperOutputAbout, kAboutTemplate, [&](HWND dialog) {
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kAboutModel)), u"QZ Sample 5500");
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kAboutVersion))
                          .substr(0, std::u16string(u"Printer configuration\nVersion ").size()),
                      u"Printer configuration\nVersion ");
            ASSERT_TRUE(qz::ui::Click(GetDlgItem(dialog, kAboutWebSite)));
            qz::PumpMessages();
            qz::ui::PressDialogOk(dialog);
        });
        EXPECT_EQ(DialogResults(), std::vector<INT_PTR>{IDOK});
        const std::vector<qz::ShellExecuteCall> calls = qz::ShellExecuteCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].verb, u"open");
        EXPECT_EQ(calls[0].file, u"https://www.example.com/qzsample/");
        EXPECT_EQ(calls[0].parameters, u"");
        EXPECT_EQ(calls[0].show, SW_SHOW);
        qz::ui::PressCancel(sheet);
    });
}

TEST_F(PaperOutputSheetTest, APrintedItemTogglesOnADoubleClickAndIsKeptOnOk) {
    const char* const items[] = {"UserName", "DocName", "UserID", "PageNumber", "Date", "Time"};
    auto toPrint = [](const char* item) { return std::string("HF") + item + "ToPrint"; };
    for (const char* item : items) ASSERT_EQ(Kept(toPrint(item)), "Off") << item;
    LRESULT clicked = LB_ERR;
    RunSheet([&](HWND sheet) {
        OpenDialogFrom(sheet, kPaperOutputHeaderFooter, kHeaderFooterTemplate, [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, kHeaderFooterItems);
            ASSERT_EQ(qz::ui::Items(list).size(), 6u);
            // A size the rules changed meanwhile: the box, which the user is
            // not in, shows it at the refresh the toggle brings.
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kHeaderFooterSize)), u"10");
            SetLive("HFFontSize", "14");
            // The row under the pointer is the one toggled.
            ASSERT_TRUE(qz::ui::DoubleClick(list));
            qz::PumpMessages();
            clicked = SendMessageW(list, LB_GETCURSEL, 0, 0);
            EXPECT_EQ(qz::ui::Text(GetDlgItem(dialog, kHeaderFooterSize)), u"14");
            qz::ui::PressDialogOk(dialog);
        });
        EXPECT_EQ(DialogResults(), std::vector<INT_PTR>{IDOK});
        qz::ui::PressOk(sheet);
    });
    ASSERT_GE(clicked, 0);
    ASSERT_LT(clicked, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Kept(toPrint(items[i])), i == clicked ? "On" : "Off") << items[i];
}

TEST_F(PaperOutputSheetTest, AFontSizeTypedAndLeftWithTheKeyboardIsTakenByOk) {
    struct Case {
        const char16_t* typed;
        const char* stored;
        bool asked;
    } cases[] = {
        {u"12", "12.0", false},
        {u"10.7", "10.5", false},
        // Below the smallest size: told when leaving the box, which shows the
        // stored size again.
        {u"3", "10.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.typed));
        RunSheet([&](HWND sheet) {
            SetLive("FontSetupNotAppFontSize", "10.0");
            OpenDialogFrom(sheet, kPaperOutputFontSetup, kFontSetupTemplate, [&](HWND dialog) {
                HWND size = GetDlgItem(dialog, kFontSetupSize);
                ASSERT_TRUE(qz::ui::Type(size, c.typed));
                // On to the buttons, the settings-changed refresh done, then OK.
                qz::ui::Tab(dialog);
                qz::PumpMessages();
                qz::ui::PressDialogOk(dialog);
            });
            EXPECT_EQ(!Asked().empty(), c.asked);
            EXPECT_EQ(DialogResults(), std::vector<INT_PTR>{IDOK});
            EXPECT_EQ(Live("FontSetupNotAppFontSize"), c.stored);
            qz::ui::PressCancel(sheet);
        });
    }
}

}  // namespace
}  // namespace qztest
