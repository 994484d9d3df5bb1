// Pages of the core's sheet end to end: tabs of the sample package added
// through the core's callback, shown in a property sheet of the window
// system, driven as a person would (switch pages, OK, Apply, Cancel), with
// recording controls that show what the display asks of its controls.
#include "config/ui/display/dsp_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/ui/controls/tool_tip.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/devmode/vtg_handler.h"
#include "framework/model/data_mgr.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Layout names of two tabs of the sample package. A tab writes its name to "CurrentDisplay", so
// the tests compare that option with these.
constexpr char kBasic[] = "TAB_T001_Basic";
constexpr char kPaper[] = "TAB_T002_Paper";

// A marking handler whose interaction is on and whose conflict check answers
// `answer`; counts the checks.
class FakeMarking : public Qzpf::CVtgHandler {
  public:
    // The base gets neither printer nor device model manager; the two overrides below do not touch
    // them. The count is held by reference because the handler is gone after each check.
    FakeMarking(LONG answer, int& checks)
        : CVtgHandler(nullptr, nullptr), answer_(answer), checks_(checks) {}
    bool IsInteractionEnabled() override { return true; }
    LONG CheckConflict(HWND) override {
        ++checks_;
        return answer_;
    }

  private:
    LONG answer_;
    int& checks_;
};

// A tab whose marking check gives a fixed answer. PassesMarkingCheck makes a new handler for each
// call, so the count is kept here, where it adds up and can be read after the sheet has closed.
class MarkedTab : public Qzpf::CDspTab {
  public:
    MarkedTab(Qzpf::CSystemUIInfo* owner, Qzpf::CDataMgr* data, std::string name, LONG answer)
        : CDspTab(owner, data, std::move(name), 1), answer_(answer) {}
    int checks = 0;

  protected:
    std::unique_ptr<Qzpf::CVtgHandler> CreateMarkingHandler() override {
        return std::make_unique<FakeMarking>(answer_, checks);
    }

  private:
    LONG answer_;
};

class DspTabTest : public DisplayWindowTest {
  protected:
    // Two tabs added to the core's sheet and shown; both pages made once
    // (the second by a visit), a recorder on each, back on the first page.
    void OpenTwoTabs(int uiKind = Qzpf::kUIKindDocument) {
        owner_ = &Owner(uiKind);
        basic_ = std::make_unique<Qzpf::CDspTab>(owner_, &Data(), kBasic, 1);
        paper_ = std::make_unique<Qzpf::CDspTab>(owner_, &Data(), kPaper, 1);
        // The order of these calls fixes the page indexes used throughout: Basic is 0, Paper is 1.
        ASSERT_NE(basic_->CreatePage(), 0);
        ASSERT_NE(paper_->CreatePage(), 0);
        sheet_ = ShowSheet(*owner_);
        ASSERT_NE(sheet_, nullptr);
        ASSERT_TRUE(qz::ui::SwitchPage(sheet_, 1));
        ASSERT_TRUE(qz::ui::SwitchPage(sheet_, 0));
        one_ = AddRecorder(*basic_, "one", 3001);
        two_ = AddRecorder(*paper_, "two", 3002);
        ASSERT_TRUE(one_ && two_);
        // Runs whatever opening the pages and adding the recorders has posted, then empties the
        // log, so each test sees only the calls it causes itself.
        qz::PumpMessages();
        log_.clear();
    }
    int CurrentPage() { return qz::GetPropertySheetState(sheet_).currentPage; }
    // The default option of "Units" as the data manager reports it, or an empty string when it
    // lists none.
    std::string UnitsDefault() {
        std::vector<std::string> values;
        EXPECT_EQ(Data().GetFeatureAttributeValues("Units", "DefaultOption", values), S_OK);
        return values.empty() ? "" : values.front();
    }
    void TearDown() override {
        // The sheet goes first, while the displays its page windows point to still exist. A test
        // that closed the sheet itself leaves a handle that is no longer a window, hence the
        // check.
        if (sheet_ && IsWindow(sheet_)) DestroyWindow(sheet_);
        basic_.reset();
        paper_.reset();
        DisplayWindowTest::TearDown();
    }

    TestUIInfo* owner_ = nullptr;
    std::unique_ptr<Qzpf::CDspTab> basic_, paper_;
    HWND sheet_ = nullptr;
    RecordingControl* one_ = nullptr;
    RecordingControl* two_ = nullptr;
};

TEST_F(DspTabTest, PagesAreAddedWithTheirTemplateTitleAndTheModulesManifest) {
    TestUIInfo& owner = Owner();
    Qzpf::CDspTab basic(&owner, &Data(), kBasic, 1);
    Qzpf::CDspTab paper(&owner, &Data(), kPaper, 1);
    const LONG_PTR handle = basic.CreatePage();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(basic.GetPageHandle(), handle);
    ASSERT_NE(paper.CreatePage(), 0);
    ASSERT_EQ(owner.described.size(), 2u);
    // The Paper tab names its title string; the Basic tab has none and keeps
    // its template's caption.
    EXPECT_EQ(owner.described[1].dwFlags, PSP_USETITLE | PSP_USEFUSIONCONTEXT);
    ASSERT_NE(owner.described[1].pszTitle, nullptr);
    EXPECT_EQ(std::u16string(owner.described[1].pszTitle), u"Paper");
    const PROPSHEETPAGEW& page = owner.described[0];
    // An empty title leaves FillPage's flags at 0, so the context flag added by CreatePage is the
    // only one here, whereas the Paper page above carries both.
    EXPECT_EQ(page.dwFlags, static_cast<DWORD>(PSP_USEFUSIONCONTEXT));
    EXPECT_EQ(page.pszTitle, nullptr);
    EXPECT_EQ(page.pszTemplate, MAKEINTRESOURCEW(2001));
    EXPECT_EQ(page.pfnDlgProc, &Qzpf::DspPropPageProc);
    // The page borrows the very handle the tab holds; it is not a second context.
    EXPECT_EQ(page.hActCtx, basic.GetActivationContext());
    EXPECT_NE(page.hActCtx, INVALID_HANDLE_VALUE);
    // One context per tab, released with the tab.
    EXPECT_EQ(qz::LiveActivationContexts(), 2u);
}

TEST_F(DspTabTest, ThePageIsMadeInsideItsTabsActivationContext) {
    struct Tab : Qzpf::CDspTab {
        using CDspTab::CDspTab;
        INT_PTR OnInitDialog() override {
            // Sampled during WM_INITDIALOG because the activation lasts only while the page is
            // being made: one is active here, none once ShowSheet has returned.
            activeAtInit = qz::ActiveActivations();
            return CDspTab::OnInitDialog();
        }
        size_t activeAtInit = 0;
    };
    TestUIInfo& owner = Owner();
    Tab tab(&owner, &Data(), kBasic, 1);
    ASSERT_NE(tab.CreatePage(), 0);
    HWND sheet = ShowSheet(owner);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(tab.activeAtInit, 1u);
    EXPECT_EQ(qz::ActiveActivations(), 0u);
    // Closed while the local tab is still alive, so the messages of the closing window reach a
    // valid display.
    DestroyWindow(sheet);
}

// The inner scope ends the tab without a sheet ever being shown, so the count can only fall from 1
// to 0 through the tab's own destructor.
TEST_F(DspTabTest, ActivationContextsGoWithTheirTabs) {
    TestUIInfo& owner = Owner();
    {
        Qzpf::CDspTab basic(&owner, &Data(), kBasic, 1);
        ASSERT_NE(basic.CreatePage(), 0);
        EXPECT_EQ(qz::LiveActivationContexts(), 1u);
    }
    EXPECT_EQ(qz::LiveActivationContexts(), 0u);
}

TEST_F(DspTabTest, WhatIsNoPageAddsNothingAndNeverStops) {
    TestUIInfo& owner = Owner();
    // The base display is no page; a name the layout does not have, or a
    // layout element without a template, makes none either.
    Qzpf::CDspBase base(&owner, &Data(), kBasic, 1);
    EXPECT_EQ(base.CreatePage(), 0);
    Qzpf::CDspTab unknown(&owner, &Data(), "TAB_T999_Missing", 1);
    // Template id 0 makes CreatePage return before it looks for a module, so the owner is never
    // handed a description.
    EXPECT_EQ(unknown.GetTemplateID(), 0u);
    EXPECT_EQ(unknown.CreatePage(), 0);
    Qzpf::CDspTab noTemplate(&owner, &Data(), "CHK_D900_EcoMode", 1);
    EXPECT_EQ(noTemplate.CreatePage(), 0);
    EXPECT_THAT(owner.described, IsEmpty());
    // Without a core nothing is added and the handle stays 0.
    Qzpf::CSystemUIInfo coreless(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
    Qzpf::CDspTab tab(&coreless, &Data(), kBasic, 1);
    // This tab does have a template, so CreatePage gets as far as the owner; the owner's 0 is then
    // both returned and stored as the page handle.
    EXPECT_EQ(tab.CreatePage(), 0);
    EXPECT_EQ(tab.GetPageHandle(), 0);
}

TEST_F(DspTabTest, ThePageIsBoundToItsDisplayWithAPointerSizedSlot) {
    OpenTwoTabs();
    HWND page = basic_->GetWindow();
    ASSERT_NE(page, nullptr);
    // The slot must hold the address as a CDspBasic*, the type the dialog procedure casts it back
    // to, and at full pointer width: a 32-bit slot would cut it short in a 64-bit process.
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_USER),
              reinterpret_cast<LONG_PTR>(static_cast<Qzpf::CDspBasic*>(basic_.get())));
    // The tool tip belongs to the page.
    ASSERT_NE(basic_->GetToolTip(), nullptr);
    EXPECT_EQ(basic_->GetToolTip()->GetOwnerWindow(), page);
    EXPECT_EQ(one_->givenToolTip, basic_->GetToolTip());
    // A window the display does not know answers nothing.
    HWND stray = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    // The window was not made from a page description, so its DWLP_USER is 0 and the procedure
    // returns FALSE before any dispatch.
    EXPECT_EQ(Qzpf::DspPropPageProc(stray, WM_COMMAND, 1, 0), FALSE);
    DestroyWindow(stray);
}

TEST_F(DspTabTest, ControlsTakeTheToolTipUnlessTheyRefuseAndFailedOnesAreDropped) {
    OpenTwoTabs();
    // The page may have controls besides the recorder, so the count is compared with this starting
    // value and not with a fixed number.
    const size_t before = basic_->ControlCount();
    auto quiet = std::make_unique<RecordingControl>(log_, "quiet", basic_->GetWindow(), 3101);
    quiet->wantsToolTip = false;
    // The display owns the control after the move; this pointer stays usable because a control
    // that initializes is kept.
    RecordingControl* kept = quiet.get();
    basic_->AddControl(std::move(quiet));
    EXPECT_EQ(kept->givenToolTip, nullptr);
    auto failing = std::make_unique<RecordingControl>(log_, "failing", basic_->GetWindow(), 3102);
    failing->initializes = false;
    basic_->AddControl(std::move(failing));
    basic_->AddControl(nullptr);
    // Three controls are offered and one stays: "quiet" only declines the tool tip, "failing" does
    // not initialize, and the null is ignored.
    EXPECT_EQ(basic_->ControlCount(), before + 1);
    EXPECT_THAT(log_, ElementsAre("quiet.Initialize", "failing.Initialize"));
}

// The display's routing, message by message, against a control on a live page.
TEST_F(DspTabTest, MessagesReachTheControlHandlerOfTheirKind) {
    OpenTwoTabs();
    HWND control = one_->GetWindow();
    HWND label = CreateWindowExW(0, u"Static", u"Label", WS_CHILD, 0, 0, 10, 10,
                                 basic_->GetWindow(), nullptr, nullptr, nullptr);
    // Makes the static text the control's title, so that the context menu and help cases can find
    // the control through a window other than its own.
    one_->title = label;
    // One header per notification case (the cases are made before they run).
    std::vector<std::unique_ptr<NMHDR>> headers;
    auto notify = [&](UINT code, UINT_PTR from) {
        // Each header has its own allocation, so the address stored in a case stays valid while
        // the vector grows and until the loop below has run.
        headers.push_back(std::make_unique<NMHDR>(NMHDR{control, from, code}));
        return reinterpret_cast<LPARAM>(headers.back().get());
    };
    DRAWITEMSTRUCT draw{};
    draw.CtlID = 3001;
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* handler;  // null: no control handler runs
        INT_PTR result;
    };
    const INT_PTR kH = RecordingControl::kHandled;
    // Commands and scrolling expect 0 although a handler runs, while the other handled cases
    // expect the handler's own answer, kH. The tool-tip case names the control by its window
    // handle in the header's idFrom, and the other notifications by id 3001. The lParam of -1 is
    // what Windows sends for a context menu opened from the keyboard.
    const Case cases[] = {
        {"command by window", WM_COMMAND, MAKEWPARAM(3001, BN_CLICKED),
         reinterpret_cast<LPARAM>(control), "OnCommand", 0},
        {"command by id alone", WM_COMMAND, MAKEWPARAM(3001, BN_CLICKED), 0, "OnCommand", 0},
        {"command of no control", WM_COMMAND, MAKEWPARAM(3999, BN_CLICKED), 0, nullptr, 0},
        {"scroll", WM_HSCROLL, 0, reinterpret_cast<LPARAM>(control), "OnHScroll", 0},
        {"draw", WM_DRAWITEM, 3001, reinterpret_cast<LPARAM>(&draw), "OnDrawItem", kH},
        {"static colour", WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(control),
         "OnCtlColorStatic", kH},
        {"click", WM_NOTIFY, 3001, notify(NM_CLICK, 3001), "OnClick", kH},
        {"double click", WM_NOTIFY, 3001, notify(NM_DBLCLK, 3001), "OnDblClk", kH},
        {"item changed", WM_NOTIFY, 3001, notify(LVN_ITEMCHANGED, 3001), "OnItemChanged", kH},
        {"list key", WM_NOTIFY, 3001, notify(LVN_KEYDOWN, 3001), "OnKeyDown", kH},
        {"tool-tip text", WM_NOTIFY, 0,
         notify(TTN_GETDISPINFOW, reinterpret_cast<UINT_PTR>(control)), "OnGetToolTipText", kH},
        {"spin", WM_NOTIFY, 3001, notify(UDN_DELTAPOS, 3001), "OnDeltaPos", kH},
        {"date", WM_NOTIFY, 3001, notify(DTN_DATETIMECHANGE, 3001), "OnDateTimeChange", kH},
        {"other notification", WM_NOTIFY, 3001, notify(NM_RETURN, 3001), nullptr, 0},
        {"notification without header", WM_NOTIFY, 0, 0, nullptr, 0},
        {"context menu on the control", WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), -1,
         "OnContextMenu", kH},
        {"context menu on its title", WM_CONTEXTMENU, reinterpret_cast<WPARAM>(label), -1,
         "OnContextMenu", kH},
        {"unrouted message", WM_TIMER, 3001, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a match proves exactly one handler ran for that message.
        log_.clear();
        EXPECT_EQ(basic_->DispatchMessage(c.message, c.wParam, c.lParam), c.result) << c.what;
        if (c.handler)
            EXPECT_THAT(log_, ElementsAre(std::string("one.") + c.handler)) << c.what;
        else
            EXPECT_THAT(log_, IsEmpty()) << c.what;
    }
    // Help finds the control by its title too.
    HELPINFO help{};
    help.cbSize = sizeof help;
    // Help names the label, not the control, so the answer must come through the title.
    help.hItemHandle = label;
    Qzpf::CMsgInfo request(WM_HELP, 0, reinterpret_cast<LPARAM>(&help), basic_->GetWindow());
    log_.clear();
    EXPECT_EQ(basic_->OnHelp(request), RecordingControl::kHandled);
    EXPECT_THAT(log_, ElementsAre("one.OnHelpRequest"));
}

TEST_F(DspTabTest, AClickThatChangesThreeSettingsRefreshesEveryControlOnce) {
    OpenTwoTabs();
    // One click now changes three settings; the expectations below show that this still leads to
    // one refresh and one notice to the sheet.
    one_->changes = 3;
    auto* second = AddRecorder(*basic_, "second", 3003);
    ASSERT_NE(second, nullptr);
    const int changedBefore = qz::GetPropertySheetState(sheet_).changedCount;
    // A value no tab would write, so the last check proves that the change itself recorded the
    // page and not the earlier opening.
    ASSERT_EQ(Data().SetOption("CurrentDisplay", "Elsewhere"), S_OK);
    log_.clear();
    ASSERT_TRUE(qz::ui::Click(one_->GetWindow()));
    // Exactly one message is waiting after the click, however many settings changed; it brings the
    // refresh of both controls.
    EXPECT_EQ(qz::PumpMessages(), 1u);
    EXPECT_THAT(log_, ElementsAre("one.OnCommand", "one.UpdateDisplay", "second.UpdateDisplay"));
    // The sheet learns of the change once; the page is the last one changed.
    EXPECT_EQ(qz::GetPropertySheetState(sheet_).changedCount, changedBefore + 1);
    EXPECT_TRUE(qz::GetPropertySheetState(sheet_).applyEnabled);
    EXPECT_EQ(Option("CurrentDisplay"), kBasic);
}

TEST_F(DspTabTest, PaletteMessagesRefreshWithoutTellingTheSheet) {
    OpenTwoTabs();
    // Palette messages skip OnTabSettingsChanged, so this value must survive them, and the sheet
    // must not count a change.
    ASSERT_EQ(Data().SetOption("CurrentDisplay", "Elsewhere"), S_OK);
    const int changedBefore = qz::GetPropertySheetState(sheet_).changedCount;
    for (UINT message : {WM_PALETTECHANGED, WM_QUERYNEWPALETTE}) {
        log_.clear();
        SendMessageW(basic_->GetWindow(), message, 0, 0);
        EXPECT_THAT(log_, ElementsAre("one.UpdateDisplay")) << message;
    }
    EXPECT_EQ(qz::GetPropertySheetState(sheet_).changedCount, changedBefore);
    EXPECT_EQ(Option("CurrentDisplay"), "Elsewhere");
    // The refresh answers what any control answered.
    auto* second = AddRecorder(*basic_, "second", 3003);
    ASSERT_NE(second, nullptr);
    // The control with the non-zero answer comes first. If a later answer replaced an earlier one,
    // the 0 of "second" would hide the 2; combining the bits keeps it.
    one_->updateResult = 2;
    second->updateResult = 0;
    const size_t count = basic_->ControlCount();
    INT_PTR expected = 0;
    // Every control of the page is asked directly and the answers are combined bit by bit, since
    // the page may hold more controls than the two recorders.
    for (size_t i = 0; i < count; ++i) expected |= basic_->ControlAt(i)->UpdateDisplay();
    EXPECT_EQ(basic_->DispatchMessage(WM_PALETTECHANGED, 0, 0), expected);
    EXPECT_EQ(expected & 2, 2);
}

TEST_F(DspTabTest, PageChangesValidateLeaveAndShowInOrder) {
    OpenTwoTabs();
    const std::string units = UnitsDefault();
    // Picks a value that differs from the default, whichever that is, since otherwise the reset
    // could not be seen.
    const std::string other = units == "Inches" ? "Millimeter" : "Inches";
    ASSERT_EQ(Data().SetOption("Units", other), S_OK);
    ASSERT_TRUE(qz::ui::SwitchPage(sheet_, 1));
    // The first page validates and then closes in OnKillActive; only after that does OnSetActive
    // show the second.
    EXPECT_THAT(log_, ElementsAre("one.Validate", "one.OnCloseDisplay", "two.OnShowDisplay"));
    EXPECT_EQ(CurrentPage(), 1);
    EXPECT_EQ(Option("CurrentDisplay"), kPaper);
    // "Units" the user changed goes back to its default on the next page.
    EXPECT_EQ(Option("Units"), units);
}

TEST_F(DspTabTest, ARefusingControlKeepsThePage) {
    OpenTwoTabs();
    one_->valid = false;
    EXPECT_FALSE(qz::ui::SwitchPage(sheet_, 1));
    EXPECT_EQ(CurrentPage(), 0);
    // No OnCloseDisplay follows, because OnKillActive tells the controls only after validation has
    // passed.
    EXPECT_THAT(log_, ElementsAre("one.Validate"));
    EXPECT_EQ(GetWindowLongPtrW(basic_->GetWindow(), DWLP_MSGRESULT), TRUE);
    // The second page was never activated, so its OnSetActive did not overwrite the option.
    EXPECT_EQ(Option("CurrentDisplay"), kBasic);
}

TEST_F(DspTabTest, OkAndApplyReportEveryPagesResult) {
    OpenTwoTabs();
    one_->changes = 1;
    // The click marks the page as changed, which is what enables the Apply button; pumping then
    // runs the refresh before the log is emptied.
    ASSERT_TRUE(qz::ui::Click(one_->GetWindow()));
    qz::PumpMessages();
    log_.clear();
    ASSERT_TRUE(qz::ui::PressApply(sheet_));
    EXPECT_THAT(log_, ElementsAre("one.Validate", "one.OnCloseDisplay",  // leaving for apply
                                  "one.Validate", "two.Validate",        // PSN_APPLY per page
                                  "one.OnShowDisplay"));                 // active again
    // Both pages report, including the one that was not showing, in the order they were added.
    ASSERT_EQ(owner_->results.size(), 2u);
    EXPECT_EQ(owner_->results[0], basic_->GetPageHandle());
    EXPECT_EQ(owner_->results[1], paper_->GetPageHandle());
    EXPECT_FALSE(qz::GetPropertySheetState(sheet_).applyEnabled);
}

TEST_F(DspTabTest, ARefusedApplyStopsAtThatPageAndReportsNothingFurther) {
    OpenTwoTabs();
    // Only the second page refuses. The sheet opens on the first, so the first applies and reports
    // before the refusal is met.
    two_->valid = false;
    qz::ui::PressOk(sheet_);
    ASSERT_TRUE(IsWindow(sheet_));
    // PSNRET_INVALID brings the refusing page to the front, so the sheet has moved from page 0 to
    // page 1.
    EXPECT_EQ(CurrentPage(), 1);
    ASSERT_EQ(owner_->results.size(), 1u);
    EXPECT_EQ(owner_->results[0], basic_->GetPageHandle());
    EXPECT_EQ(GetWindowLongPtrW(paper_->GetWindow(), DWLP_MSGRESULT), PSNRET_INVALID);
}

TEST_F(DspTabTest, AFailedMarkingCheckKeepsThePageWithoutAResult) {
    // The sheet's kind and the check's answer go in; whether the page reports a result and how
    // often the check runs come out. With kind document and answer 0 the check runs once and
    // nothing is reported. With the printer kind the same 0 is never asked for, so the count is 0
    // and the page applies.
    struct Case {
        int uiKind;
        LONG answer;
        bool applied;
        int checks;
    };
    const Case cases[] = {
        {Qzpf::kUIKindDocument, 0, false, 1},  // refused
        {Qzpf::kUIKindDocument, 1, true, 1},   // accepted
        {Qzpf::kUIKindDocument, -1, true, 1},  // could not check: not a refusal
        {Qzpf::kUIKindPrinter, 0, true, 0},    // printer properties are not checked
    };
    for (const Case& c : cases) {
        TestUIInfo& owner = Owner(c.uiKind);
        MarkedTab tab(&owner, &Data(), kBasic, c.answer);
        ASSERT_NE(tab.CreatePage(), 0);
        HWND sheet = ShowSheet(owner);
        ASSERT_NE(sheet, nullptr);
        qz::ui::PressOk(sheet);
        EXPECT_EQ(tab.checks, c.checks) << c.uiKind << "/" << c.answer;
        EXPECT_EQ(owner.results.size(), c.applied ? 1u : 0u) << c.uiKind << "/" << c.answer;
        if (!c.applied)
            EXPECT_EQ(GetWindowLongPtrW(tab.GetWindow(), DWLP_MSGRESULT),
                      PSNRET_INVALID_NOCHANGEPAGE);
        // A refused OK leaves the sheet open; it has to go before the tab of this round does.
        if (IsWindow(sheet)) DestroyWindow(sheet);
    }
}

TEST_F(DspTabTest, CancelTellsTheCurrentPagesControlsAndWritesNothing) {
    OpenTwoTabs();
    qz::ui::PressCancel(sheet_);
    // Only the current page is asked about the cancel, so "two" logs nothing, and "one" closes
    // without a Validate.
    EXPECT_THAT(log_, ElementsAre("one.OnCloseDisplay"));
    // A page reports its result only in OnApply, which a cancel does not reach.
    EXPECT_THAT(owner_->results, IsEmpty());
}

TEST_F(DspTabTest, DeferredMessagesShowOnceThenThePageRefreshes) {
    OpenTwoTabs();
    // Writes to the test's log through a reference, because the display takes over the message
    // object and the test keeps no pointer to it.
    struct Shown : Qzpf::CDeferredMessage {
        explicit Shown(CallLog& log) : log(log) {}
        void Show() override { log.push_back("message.Show"); }
        CallLog& log;
    };
    basic_->AddDeferredMessage(std::make_unique<Shown>(log_));
    basic_->AddDeferredMessage(std::make_unique<Shown>(log_));
    EXPECT_EQ(basic_->DispatchMessage(Qzpf::kMsgShowDeferred, 0, 0), TRUE);
    EXPECT_EQ(basic_->DeferredMessageCount(), 0u);
    // Both messages were shown inside the dispatch; what is left in the queue is the single
    // refresh.
    EXPECT_EQ(qz::PumpMessages(), 1u);
    EXPECT_THAT(log_, ElementsAre("message.Show", "message.Show", "one.UpdateDisplay"));
    // A second rebuild has nothing left to show.
    log_.clear();
    // Sent to the window this time, so it takes the way through the dialog procedure. The refresh
    // comes even with no message to show.
    SendMessageW(basic_->GetWindow(), Qzpf::kMsgShowDeferred, 0, 0);
    qz::PumpMessages();
    EXPECT_THAT(log_, ElementsAre("one.UpdateDisplay"));
}

TEST_F(DspTabTest, TheHotKeyTableCollectsEveryControlsKeysInOrder) {
    OpenTwoTabs();
    one_->hotKeys = "pd";
    auto* second = AddRecorder(*basic_, "second", 3003);
    second->hotKeys = "o";
    const size_t count = basic_->ControlCount();
    // Built from the controls as they stand, because others on the page may add keys too. "pdo"
    // has to appear unbroken since "second" was added right after "one".
    std::string expected;
    for (size_t i = 0; i < count; ++i) {
        std::string keys;
        basic_->ControlAt(i)->GetHotKeys(keys);
        expected += keys;
    }
    ASSERT_NE(expected.find("pdo"), std::string::npos);
    EXPECT_EQ(SendMessageW(basic_->GetWindow(), Qzpf::kMsgSaveHotKeys, 0, 0), 0);
    EXPECT_EQ(Option("HotKeyTable"), expected);
    // Whatever the message carries, it is no notification header.
    auto small = std::make_unique<char>('x');
    EXPECT_EQ(
        basic_->DispatchMessage(Qzpf::kMsgSaveHotKeys, 0, reinterpret_cast<LPARAM>(small.get())),
        0);
}

TEST_F(DspTabTest, ClosingTheSheetClosesAnOpenHelpViewer) {
    OpenTwoTabs();
    owner_->helpFile = u"C:\\help\\qzsample.chm";
    HWND viewer = HtmlHelpW(nullptr, owner_->helpFile.c_str(), HH_DISPLAY_TOPIC,
                            reinterpret_cast<DWORD_PTR>(u"basic.htm"));
    ASSERT_NE(viewer, nullptr);
    // Discards the request that opened the viewer, so that the list below holds only what closing
    // the sheet asked for.
    qz::TakeHelpRequests();
    DestroyWindow(sheet_);
    EXPECT_FALSE(IsWindow(viewer));
    std::vector<UINT> commands;
    for (const qz::HelpRequest& r : qz::TakeHelpRequests()) commands.push_back(r.command);
    // Each page asks; the first closes every viewer, the second finds none.
    EXPECT_THAT(commands, ElementsAre(HH_GET_WIN_HANDLE, HH_CLOSE_ALL, HH_GET_WIN_HANDLE));
}

TEST_F(DspTabTest, WithoutAHelpFileOrViewerNothingIsClosed) {
    OpenTwoTabs();
    owner_->helpFile = u"C:\\help\\qzsample.chm";
    // A help file is set but no viewer is open: the page asks for the viewer's window, finds none
    // and sends no close request.
    SendMessageW(basic_->GetWindow(), WM_DESTROY, 0, 0);
    std::vector<UINT> commands;
    for (const qz::HelpRequest& r : qz::TakeHelpRequests()) commands.push_back(r.command);
    EXPECT_THAT(commands, ElementsAre(HH_GET_WIN_HANDLE));
    owner_->helpFile.clear();
    // With no help file the page does not even ask. The requests of the first round were already
    // taken above, so an empty list refers to this message alone.
    SendMessageW(basic_->GetWindow(), WM_DESTROY, 0, 0);
    EXPECT_THAT(qz::TakeHelpRequests(), IsEmpty());
}

// A display destroyed while its page window lives on (the sheet run closes
// before the windows go) leaves the window no pointer to it: later messages
// reach no display.
TEST_F(DspTabTest, ADestroyedDisplayLeavesItsWindowNoPointer) {
    OpenTwoTabs();
    HWND page = basic_->GetWindow();
    ASSERT_TRUE(IsWindow(page));
    ASSERT_EQ(GetWindowLongPtrW(page, DWLP_USER), reinterpret_cast<LONG_PTR>(basic_.get()));
    // Only the display goes; the sheet and its page window stay, and TearDown later finds this
    // pointer already empty.
    basic_.reset();
    EXPECT_TRUE(IsWindow(page));
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_USER), 0);
    // The procedure now reads 0 from DWLP_USER and returns FALSE without touching a display, which
    // the sender sees as 0.
    EXPECT_EQ(SendMessageW(page, Qzpf::kMsgSettingsChanged, 0, 0), 0);
    EXPECT_EQ(SendMessageW(page, WM_DESTROY, 0, 0), 0);
}

}  // namespace
}  // namespace qztest
