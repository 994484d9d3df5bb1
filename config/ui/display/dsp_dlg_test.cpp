// Modal dialogs and nested property sheets end to end: the test's own
// layout elements of the sample printer, run by the window system's modal
// loop with scripts acting as the user.
#include "config/ui/display/dsp_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"
#include "platform/user/activation.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kDialog[] = "DLG_D900_DisplayTest";
constexpr char kSheet[] = "DLG_D901_DisplaySheet";

class DspDlgTest : public DisplayWindowTest {
  protected:
    // Scripts are kept outside the fixture, so one left over from a test that stopped early could
    // act on the next test's window. They go before the base class takes its own state down.
    void TearDown() override {
        qz::ClearDialogScripts();
        qz::ClearPropertySheetScripts();
        DisplayWindowTest::TearDown();
    }
    std::string UnitsDefault() {
        std::vector<std::string> values;
        EXPECT_EQ(Data().GetFeatureAttributeValues("Units", "DefaultOption", values), S_OK);
        return values.empty() ? "" : values.front();
    }
};

TEST_F(DspDlgTest, OpeningSetsUpTheDialogInsideTheManifestContext) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspDlg dialog(&owner, &Data(), kDialog, 1);
    HWND parent = CreateWindowExW(0, u"#32770", u"Owner", WS_POPUP, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    dialog.SetParentWindow(parent);
    const std::string units = UnitsDefault();
    // Units is moved off its default first; otherwise the comparison after the run would hold even
    // if opening reset nothing. With Inches as the default the option becomes Millimeter, with
    // anything else Inches.
    ASSERT_EQ(Data().SetOption("Units", units == "Inches" ? "Millimeter" : "Inches"), S_OK);
    size_t controls = 0;
    size_t activeContexts = 0;
    std::u16string title;
    // The script runs inside Open, while the modal loop holds the call. What it learns is stored
    // in locals and checked afterwards, and it has to end the dialog itself, or Open would not
    // return.
    qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
        EXPECT_EQ(window, dialog.GetWindow());
        EXPECT_EQ(GetParent(window), parent);
        activeContexts = qz::ActiveActivations();
        title = qz::ui::Text(window);
        controls = dialog.ControlCount();
        qz::ui::PressDialogOk(window);
    });
    EXPECT_EQ(dialog.Open(), IDOK);
    EXPECT_EQ(activeContexts, 1u);
    EXPECT_EQ(title, u"Display Test");
    EXPECT_EQ(controls, 2u);  // the element's two check boxes
    EXPECT_EQ(Option("CurrentDisplay"), kDialog);
    EXPECT_EQ(Option("Units"), units);
    // The context lives for the run only.
    EXPECT_EQ(qz::ActiveActivations(), 0u);
    EXPECT_EQ(qz::LiveActivationContexts(), 0u);
    DestroyWindow(parent);
}

// Each case opens a fresh dialog with a recorder that accepts or refuses. OK asks the controls to
// validate and does not report a close; Cancel skips validation and reports the close. A refused
// OK followed by Cancel therefore logs both calls, in that order.
TEST_F(DspDlgTest, OkEndsOnlyAValidDialogAndCancelAlwaysEnds) {
    TestUIInfo& owner = Owner();
    struct Case {
        const char* what;
        bool valid;
        bool pressOkFirst;
        INT_PTR result;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"valid OK", true, true, IDOK, {"rec.Validate"}},
        {"refused OK, then Cancel", false, true, IDCANCEL, {"rec.Validate", "rec.OnCloseDisplay"}},
        {"Cancel", true, false, IDCANCEL, {"rec.OnCloseDisplay"}},
    };
    for (const Case& c : cases) {
        Qzpf::CDspDlg dialog(&owner, &Data(), kDialog, 1);
        bool openAfterOk = false;
        qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
            // The recorder can be added only now, as its window needs the dialog's. The log is
            // cleared after it so that calls made during its creation do not count.
            RecordingControl* rec = AddRecorder(dialog, "rec", 2950);
            ASSERT_NE(rec, nullptr);
            rec->valid = c.valid;
            log_.clear();
            if (c.pressOkFirst) {
                qz::ui::PressDialogOk(window);
                // An ended dialog may still exist as a hidden window until its modal loop is left,
                // so existence alone would not show that OK was refused.
                openAfterOk = IsWindow(window) && IsWindowVisible(window);
            }
            // After a valid OK the dialog has already ended; in the other cases Cancel is what
            // lets Open return.
            if (!c.pressOkFirst || openAfterOk) qz::ui::PressDialogCancel(window);
        });
        EXPECT_EQ(dialog.Open(), c.result) << c.what;
        EXPECT_EQ(log_, c.calls) << c.what;
        EXPECT_EQ(openAfterOk, !c.valid && c.pressOkFirst) << c.what;
    }
}

// A named control that exists takes the focus. An empty or unknown name leaves the choice to the
// dialog manager, which picks the first tab stop, 2902.
TEST_F(DspDlgTest, TheInitialFocusControlTakesTheFocus) {
    TestUIInfo& owner = Owner();
    struct Case {
        const char* focusControl;
        int focusedId;  // 0: the dialog manager's choice
    };
    const Case cases[] = {
        {"CHK_D900_Focus", kTestFocusControl},
        {"", 0},
        {"NO_SUCH_CONTROL", 0},
    };
    for (const Case& c : cases) {
        Qzpf::CDspDlg dialog(&owner, &Data(), kDialog, 1);
        dialog.SetInitialFocusControl(c.focusControl);
        int focused = -1;
        qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
            focused = GetDlgCtrlID(GetFocus());
            qz::ui::PressDialogCancel(window);
        });
        dialog.Open();
        if (c.focusedId)
            EXPECT_EQ(focused, c.focusedId) << c.focusControl;
        else  // the first tab stop
            EXPECT_EQ(focused, 2902) << c.focusControl;
    }
    // WM_INITDIALOG answers FALSE when the display set the focus itself.
    Qzpf::CDspDlg dialog(&owner, &Data(), kDialog, 1);
    dialog.SetInitialFocusControl("CHK_D900_Focus");
    INT_PTR answer = -1;
    qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
        // The answer to WM_INITDIALOG itself cannot be seen from here, so the same method is
        // called again on the open dialog. FALSE tells the dialog manager to leave the focus where
        // it is.
        answer = dialog.SetInitialFocus(0);
        qz::ui::PressDialogCancel(window);
    });
    dialog.Open();
    EXPECT_EQ(answer, FALSE);
}

// Open passes the -1 of DialogBoxParamW on instead of turning it into IDCANCEL, so a caller can
// tell a dialog that failed from one the user closed. No activation may be left behind on this way
// out.
TEST_F(DspDlgTest, ADialogWithoutTemplateFailsToOpen) {
    TestUIInfo& owner = Owner();
    for (const char* name : {"CHK_D900_EcoMode", "DLG_D999_Missing"}) {
        Qzpf::CDspDlg dialog(&owner, &Data(), name, 1);
        EXPECT_EQ(dialog.Open(), -1) << name;
        EXPECT_EQ(qz::ActiveActivations(), 0u);
    }
}

// The pages exist as soon as the sheet is constructed, before Open. The start page counts from 0,
// so the second page is 1 and an absent name gives 2, one past the last page, for which PageAt
// returns null.
TEST_F(DspDlgTest, TheNestedSheetMakesItsPagesAndFindsItsStartPage) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspPropSheet sheet(&owner, &Data(), kSheet, 1);
    ASSERT_EQ(sheet.PageCount(), 2u);
    EXPECT_EQ(sheet.PageAt(0)->GetName(), "CTAB_C901_First");
    EXPECT_EQ(sheet.PageAt(1)->GetName(), "CTAB_C902_Second");
    EXPECT_EQ(sheet.GetStartPage(), 0);
    sheet.FindStartPage("CTAB_C902_Second");
    EXPECT_EQ(sheet.GetStartPage(), 1);
    sheet.FindStartPage("CTAB_C999_Absent");
    EXPECT_EQ(sheet.GetStartPage(), 2);
    // Names the layout does not have make an empty sheet, not a failure.
    Qzpf::CDspPropSheet missing(&owner, &Data(), "DLG_D999_Missing", 1);
    EXPECT_EQ(missing.PageCount(), 0u);
}

TEST_F(DspDlgTest, TheNestedSheetRunsModallyFromItsStartPage) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspPropSheet sheet(&owner, &Data(), kSheet, 1);
    sheet.FindStartPage("CTAB_C902_Second");
    struct Seen {
        int current = -1;
        std::u16string caption;
        size_t activations = 0;
        // Starts as true so that the check for a hidden Apply button fails if the script did not
        // run.
        bool applyButton = true;
    } seen;
    qz::PushPropertySheetScript([&](HWND window) {
        seen.current = qz::GetPropertySheetState(window).currentPage;
        seen.caption = qz::ui::Text(window);
        seen.activations = qz::ActiveActivations();
        seen.applyButton = qz::ui::IsVisible(GetDlgItem(window, IDC_APPLYNOW));
        qz::ui::PressOk(window);
    });
    EXPECT_EQ(sheet.Open(), IDOK);
    EXPECT_EQ(seen.current, 1);
    EXPECT_NE(seen.caption.find(u"Display Sheet"), std::u16string::npos);
    EXPECT_EQ(seen.activations, 1u);
    EXPECT_FALSE(seen.applyButton);
    EXPECT_EQ(qz::LiveActivationContexts(), 0u);
    // Its pages report nothing to the core's sheet.
    EXPECT_THAT(owner.results, IsEmpty());

    // The same sheet object is opened a second time; a result stored by the first run must not
    // turn this Cancel into IDOK.
    qz::PushPropertySheetScript([](HWND window) { qz::ui::PressCancel(window); });
    EXPECT_EQ(sheet.Open(), IDCANCEL);
}

TEST_F(DspDlgTest, APageOfTheNestedSheetRefusesApplyAndKeepsTheSheet) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspPropSheet sheet(&owner, &Data(), kSheet, 1);
    int current = -1;
    LONG_PTR answer = -1;
    qz::PushPropertySheetScript([&](HWND window) {
        // Both pages made, a refusing control on the second, back on the first.
        ASSERT_TRUE(qz::ui::SwitchPage(window, 1));
        ASSERT_TRUE(qz::ui::SwitchPage(window, 0));
        // The second page has a window to hold the recorder only because it was shown once. The
        // first page is current again when OK is pressed, so a current page of 1 afterwards proves
        // that the sheet moved to the page that refused.
        Qzpf::CDspPropPage* second = sheet.PageAt(1);
        RecordingControl* rec = AddRecorder(*second, "rec", 2951);
        ASSERT_NE(rec, nullptr);
        rec->valid = false;
        qz::ui::PressOk(window);
        current = qz::GetPropertySheetState(window).currentPage;
        // A dialog procedure hands its answer to a notification back through DWLP_MSGRESULT, so
        // the refusal is read from the page's window while that still exists.
        answer = GetWindowLongPtrW(second->GetWindow(), DWLP_MSGRESULT);
        qz::ui::PressCancel(window);
    });
    EXPECT_EQ(sheet.Open(), IDCANCEL);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(answer, PSNRET_INVALID);
}

TEST_F(DspDlgTest, APageOfTheNestedSheetNeitherRecordsItselfNorTellsTheSheet) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspPropSheet sheet(&owner, &Data(), kSheet, 1);
    int changed = -1;
    qz::PushPropertySheetScript([&](HWND window) {
        // Activation records the page; a change does not.
        EXPECT_EQ(Option("CurrentDisplay"), "CTAB_C901_First");
        // No page has this name: if the click recorded the page again, the value would be
        // overwritten and the last check would fail.
        ASSERT_EQ(Data().SetOption("CurrentDisplay", "Elsewhere"), S_OK);
        Qzpf::CDspPropPage* first = sheet.PageAt(0);
        RecordingControl* rec = AddRecorder(*first, "rec", 2951);
        ASSERT_NE(rec, nullptr);
        rec->changes = 2;
        log_.clear();
        qz::ui::Click(rec->GetWindow());
        qz::PumpMessages();
        changed = qz::GetPropertySheetState(window).changedCount;
        qz::ui::PressCancel(window);
    });
    sheet.Open();
    // The first two calls come from the click, the last one from Cancel.
    EXPECT_THAT(log_, ElementsAre("rec.OnCommand", "rec.UpdateDisplay", "rec.OnCloseDisplay"));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Option("CurrentDisplay"), "Elsewhere");
}

TEST_F(DspDlgTest, ASheetThatCannotBeShownCountsAsCancelled) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspPropSheet empty(&owner, &Data(), "DLG_D902_EmptySheet", 1);
    EXPECT_EQ(empty.PageCount(), 0u);
    EXPECT_EQ(empty.Open(), IDCANCEL);
}

}  // namespace
}  // namespace qztest
