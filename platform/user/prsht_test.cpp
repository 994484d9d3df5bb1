/*
 * Drives property sheets end to end and checks which notifications the pages get, in what order,
 * and what the sheet returns. Most tests go through a fixture that queues a script and then opens
 * a modal sheet, so the checks inside the script run while PropertySheetW is still on the stack.
 * Page windows are learned from WM_INITDIALOG, and the recorded messages are turned into
 * "page:code" strings by matching those handles. The later tests build their own headers to cover
 * page handles, modeless sheets, nesting and activation contexts.
 */
#include "platform/user/prsht.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/user/activation.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"

namespace {

using qztest::MessageRecorder;

// The IDs must stay consecutive from 300, because the fixture picks the template of page i as 300
// + i. The captions matter too: pages without PSP_USETITLE take their title from here, as the
// check for "Advanced" on page 2 relies on.
constexpr char kScript[] = R"(
300 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | WS_CHILD | WS_CAPTION
CAPTION "Layout"
FONT 8, "MS Shell Dlg"
BEGIN
    CONTROL "Duplex", 10, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 7, 100, 10
END
301 DIALOGEX 0, 0, 220, 140
STYLE DS_SETFONT | WS_CHILD | WS_CAPTION
CAPTION "Paper"
FONT 8, "MS Shell Dlg"
BEGIN
    EDITTEXT 20, 7, 7, 40, 14
END
302 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | WS_CHILD | WS_CAPTION
CAPTION "Advanced"
FONT 8, "MS Shell Dlg"
BEGIN
    PUSHBUTTON "More...", 30, 7, 7, 50, 14
END
)";

// What a page description carries after the structure itself.
struct PageWithData {
    // Must stay the first member: the pointer the page receives in WM_INITDIALOG is cast from the
    // description to the whole PageWithData.
    PROPSHEETPAGEW psp;
    int pageNumber;
};

// Holds the three page descriptions, the window each page got, and the recorder that all pages
// share through one dialog procedure. A null entry in pageWindows_ means that page has not been
// made yet.
class PropertySheetTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        module_ = LoadResources(kScript);
        ASSERT_TRUE(module_);
        for (int i = 0; i < 3; ++i) {
            PageWithData& p = pages_[i];
            p = {};
            // Covers the extra field, so pageNumber is copied with the description. It also has to
            // match the real element size, since the pages are passed to the sheet as an array.
            p.psp.dwSize = sizeof(PageWithData);
            p.psp.hInstance = module_;
            p.psp.pszTemplate = MAKEINTRESOURCEW(300 + i);
            p.psp.pfnDlgProc = &MessageRecorder::DialogProc;
            p.psp.lParam = 1000 + i;
            p.pageNumber = i;
        }
        // Learns which window belongs to which page. It reads pageNumber from the description, so
        // a test whose pages are plain PROPSHEETPAGEW structures has to replace or drop this
        // handler first.
        recorder_.onMessage = [this](HWND h, UINT m, WPARAM, LPARAM l) -> INT_PTR {
            if (m == WM_INITDIALOG) {
                // The page's own copy of its description, extra data included.
                auto* copy = reinterpret_cast<const PageWithData*>(l);
                pageWindows_[copy->pageNumber] = h;
                lParams_.push_back(copy->psp.lParam);
            }
            return FALSE;
        };
    }

    // Runs a modal sheet over the three pages, starting at `start`, with `script`.
    INT_PTR Run(int start, std::function<void(HWND)> script, DWORD flags = 0) {
        // The script must be queued before PropertySheetW is called, because the modal call runs
        // it and returns only when the sheet is finished. The reference captures are therefore
        // still valid when the script runs. The result is that of PropertySheetW, so callers can
        // check whether anything was stored.
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.hInstance = module_;
        h.pszCaption = u"Printing Preferences";
        h.nPages = 3;
        h.nStartPage = static_cast<UINT>(start);
        h.ppsp = &pages_[0].psp;
        qz::PushPropertySheetScript([&, script](HWND sheet) {
            sheet_ = sheet;
            // Drops what the start page received while the sheet was being opened, so a trace
            // begins with the script's own actions. lParams_ is not cleared and still shows every
            // page made.
            recorder_.clear();
            script(sheet);
        });
        return PropertySheetW(&h);
    }

    // The notifications of the pages as "page:code" (WM_INITDIALOG as "page:INIT").
    std::vector<std::string> Trace() const {
        // Messages other than WM_INITDIALOG and WM_NOTIFY are left out. A window that matches no
        // known page is written as page -1, which makes a comparison fail visibly instead of
        // hiding the message.
        std::vector<std::string> out;
        for (const auto& s : recorder_.seen()) {
            int page = -1;
            for (int i = 0; i < 3; ++i)
                if (pageWindows_[i] == s.window) page = i;
            if (s.message == WM_INITDIALOG)
                out.push_back(std::to_string(page) + ":INIT");
            else if (s.message == WM_NOTIFY)
                out.push_back(std::to_string(page) + ":" + s.name);
        }
        return out;
    }

    HINSTANCE module_ = nullptr;
    PageWithData pages_[3];
    HWND pageWindows_[3] = {};
    std::vector<LPARAM> lParams_;
    HWND sheet_ = nullptr;
    MessageRecorder recorder_;
};

TEST_F(PropertySheetTest, OnlyTheStartPageIsMadeAndActivated) {
    Run(1, [&](HWND sheet) {
        EXPECT_EQ(qz::SheetPageWindow(sheet, 0), nullptr);
        EXPECT_NE(qz::SheetPageWindow(sheet, 1), nullptr);
        EXPECT_EQ(qz::SheetPageWindow(sheet, 2), nullptr);
        // An index equal to the page count gives a null window, and below an empty title, rather
        // than a failure.
        EXPECT_EQ(qz::SheetPageWindow(sheet, 3), nullptr);  // past the last page
        EXPECT_EQ(qz::SheetPageTitle(sheet, 3), u"");
        EXPECT_EQ(qz::GetPropertySheetState(sheet).currentPage, 1);
        EXPECT_EQ(GetParent(qz::SheetPageWindow(sheet, 1)), sheet);
        EXPECT_EQ(qz::SheetPageTitle(sheet, 2), u"Advanced");
        EXPECT_TRUE(qz::ui::PressCancel(sheet));
    });
    // Page i carries lParam 1000 + i, so the single value 1001 proves that page 1 was the only one
    // initialised during the whole run.
    EXPECT_EQ(lParams_, std::vector<LPARAM>{1001});
}

TEST_F(PropertySheetTest, PageChangesFollowWindowsOrder) {
    struct Step {
        int to;
        bool refusedByLeaving;  // the current page answers TRUE to PSN_KILLACTIVE
        bool switched;
        std::vector<std::string> trace;
    };
    // The steps build on each other, so their order matters: 0 to 2, back to 0, a refused move to
    // 1 that stays on 0, then 0 again. Page 2 shows INIT because it is new, while page 0 already
    // exists and gets only PSN_SETACTIVE. Switching to the current page succeeds without any
    // notification.
    const Step steps[] = {
        {2, false, true, {"0:PSN_KILLACTIVE", "2:INIT", "2:PSN_SETACTIVE"}},
        {0, false, true, {"2:PSN_KILLACTIVE", "0:PSN_SETACTIVE"}},  // made once only
        {1, true, false, {"0:PSN_KILLACTIVE"}},
        {0, false, true, {}},  // already there
    };
    Run(0, [&](HWND sheet) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.to);
            recorder_.clear();
            // Read before the switch, since the page being left is the one that answers
            // PSN_KILLACTIVE and the one that must be current after a refusal.
            const int from = qz::GetPropertySheetState(sheet).currentPage;
            recorder_.answerNotify(pageWindows_[from], PSN_KILLACTIVE,
                                   s.refusedByLeaving ? TRUE : FALSE);
            EXPECT_EQ(qz::ui::SwitchPage(sheet, s.to), s.switched);
            EXPECT_EQ(Trace(), s.trace);
            EXPECT_EQ(qz::GetPropertySheetState(sheet).currentPage, s.switched ? s.to : from);
            if (s.switched) {
                EXPECT_TRUE(IsWindowVisible(pageWindows_[s.to]));
                // When the sheet stays on the same page, that page is both the old and the new one
                // and must remain visible.
                if (from != s.to) {
                    EXPECT_FALSE(IsWindowVisible(pageWindows_[from]));
                }
            }
        }
        recorder_.answerNotifyAnyWindow(PSN_KILLACTIVE, FALSE);
        qz::ui::PressCancel(sheet);
    });
}

TEST_F(PropertySheetTest, OkAndApplyAskEveryMadePageInOrderAndHonourRefusals) {
    struct Case {
        const char* name;
        bool ok;                // OK, else Apply
        int refusingPage;       // -1: none
        LRESULT refusal;        // PSN_APPLY answer of that page
        bool refuseKillActive;  // the current page refuses to be left
        std::vector<std::string> trace;
        int currentAfter;
        bool ended;
    };
    // Page 2 is current and is asked first whether it can be left; then the made pages get
    // PSN_APPLY in index order, so page 1 is missing from every trace. A refusal by page 0 stops
    // the round before page 2 is asked. PSNRET_INVALID then makes page 0 current, while
    // PSNRET_INVALID_NOCHANGEPAGE leaves page 2 current. A successful Apply activates page 2
    // again, where OK ends the sheet instead.
    const Case cases[] = {
        {"ok", true, -1, 0, false, {"2:PSN_KILLACTIVE", "0:PSN_APPLY", "2:PSN_APPLY"}, 2, true},
        {"apply",
         false,
         -1,
         0,
         false,
         {"2:PSN_KILLACTIVE", "0:PSN_APPLY", "2:PSN_APPLY", "2:PSN_SETACTIVE"},
         2,
         false},
        {"invalid moves to the page",
         false,
         0,
         PSNRET_INVALID,
         false,
         {"2:PSN_KILLACTIVE", "0:PSN_APPLY"},
         0,
         false},
        {"invalid, no page change",
         true,
         0,
         PSNRET_INVALID_NOCHANGEPAGE,
         false,
         {"2:PSN_KILLACTIVE", "0:PSN_APPLY"},
         2,
         false},
        {"leaving refused", true, -1, 0, true, {"2:PSN_KILLACTIVE"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> trace;
        int currentAfter = -1;
        bool ended = false;
        // Each case opens a new sheet, so the handles of the previous one must not be matched
        // against its windows.
        pageWindows_[0] = pageWindows_[1] = pageWindows_[2] = nullptr;
        Run(0, [&](HWND sheet) {
            // Pages 0 and 2 are made; 1 never is.
            ASSERT_TRUE(qz::ui::SwitchPage(sheet, 2));
            // Apply can be pressed only after a page has reported a change.
            SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(pageWindows_[2]), 0);
            recorder_.clear();
            // The recorder is shared by all cases, so each answer is set again here, with the
            // refusing page's own answer last.
            recorder_.answerNotifyAnyWindow(PSN_APPLY, PSNRET_NOERROR);
            recorder_.answerNotifyAnyWindow(PSN_KILLACTIVE, c.refuseKillActive ? TRUE : FALSE);
            if (c.refusingPage >= 0)
                recorder_.answerNotify(pageWindows_[c.refusingPage], PSN_APPLY, c.refusal);
            const bool pressed = c.ok ? qz::ui::PressOk(sheet) : qz::ui::PressApply(sheet);
            // A press succeeds if it ends the sheet or if it is an Apply that no page refuses. The
            // plain "apply" case is therefore true although the sheet stays open, and "invalid
            // moves to the page" is false.
            EXPECT_EQ(pressed, c.ended || (!c.ok && c.refusingPage < 0));
            // Taken before the clean-up below, whose Cancel would add its own notifications.
            trace = Trace();
            // The window still exists while the script runs, so being hidden is what shows that
            // the sheet has ended.
            ended = !IsWindowVisible(sheet);
            currentAfter = qz::GetPropertySheetState(sheet).currentPage;
            if (!ended) {
                recorder_.answerNotifyAnyWindow(PSN_KILLACTIVE, FALSE);
                recorder_.answerNotifyAnyWindow(PSN_APPLY, PSNRET_NOERROR);
                recorder_.answerNotify(pageWindows_[0], PSN_APPLY, PSNRET_NOERROR);
                EXPECT_TRUE(qz::ui::PressCancel(sheet));
            }
        });
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(currentAfter, c.currentAfter);
        EXPECT_EQ(ended, c.ended);
    }
}

// Only the current page may veto with PSN_QUERYCANCEL. Once it agrees, PSN_RESET goes to the made
// pages in index order, here 0 and 1; page 2 was never shown and gets nothing.
TEST_F(PropertySheetTest, CancelAsksTheCurrentPageThenResetsEveryMadePage) {
    INT_PTR result = Run(0, [&](HWND sheet) {
        qz::ui::SwitchPage(sheet, 1);
        recorder_.clear();
        recorder_.answerNotify(pageWindows_[1], PSN_QUERYCANCEL, TRUE);
        EXPECT_FALSE(qz::ui::PressCancel(sheet));  // the page keeps the sheet open
        EXPECT_EQ(Trace(), std::vector<std::string>{"1:PSN_QUERYCANCEL"});
        recorder_.clear();
        recorder_.answerNotify(pageWindows_[1], PSN_QUERYCANCEL, FALSE);
        EXPECT_TRUE(qz::ui::PressCancel(sheet));
        EXPECT_EQ(Trace(),
                  (std::vector<std::string>{"1:PSN_QUERYCANCEL", "0:PSN_RESET", "1:PSN_RESET"}));
    });
    EXPECT_EQ(result, 0);  // nothing stored
}

TEST_F(PropertySheetTest, ApplyButtonFollowsPsmChangedAndTheResultTellsWhetherAnythingWasStored) {
    INT_PTR result = Run(0, [&](HWND sheet) {
        HWND apply = GetDlgItem(sheet, IDC_APPLYNOW);
        EXPECT_FALSE(IsWindowEnabled(apply));
        EXPECT_FALSE(qz::ui::PressApply(sheet));
        // A page reports a change the way pages do: to its parent.
        HWND page = qz::SheetPageWindow(sheet, 0);
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        auto state = qz::GetPropertySheetState(sheet);
        // The count is of messages, not of distinct pages: the same page reporting twice gives 2.
        EXPECT_EQ(state.changedCount, 2);
        EXPECT_TRUE(state.applyEnabled);
        EXPECT_TRUE(qz::ui::PressApply(sheet));
        EXPECT_FALSE(IsWindowEnabled(apply));
        // Cancel after Apply: what Apply stored stays stored.
        EXPECT_TRUE(qz::ui::PressCancel(sheet));
    });
    // The earlier Apply decides the result, so closing with Cancel still returns 1.
    EXPECT_EQ(result, 1);
}

// A reported change neither shows the Apply button nor lets it be pressed under PSH_NOAPPLYNOW,
// while OK keeps working.
TEST_F(PropertySheetTest, NoApplyButtonWhenTheSheetSaysSo) {
    Run(
        0,
        [&](HWND sheet) {
            HWND page = qz::SheetPageWindow(sheet, 0);
            SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDC_APPLYNOW)));
            EXPECT_FALSE(qz::ui::PressApply(sheet));
            EXPECT_TRUE(qz::ui::PressOk(sheet));
        },
        PSH_NOAPPLYNOW);
}

// An empty script leaves the sheet open when it returns. The sheet must then close itself with the
// cancel notifications, return 0 and leave no window behind.
TEST_F(PropertySheetTest, ASheetLeftOpenIsClosedAsByTheCloseBox) {
    INT_PTR result = Run(0, [&](HWND) {});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"0:PSN_QUERYCANCEL", "0:PSN_RESET"}));
    EXPECT_EQ(qz::WindowCount(), 0u);
}

// The page's lParam points to the vector that collects the calls, so that vector must outlive the
// last PSPCB_RELEASE. The nonzero return lets the page be made, since a zero answer to
// PSPCB_CREATE would prevent it.
UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* p) {
    reinterpret_cast<std::vector<UINT>*>(p->lParam)->push_back(msg);
    return 1;
}

TEST_F(PropertySheetTest, PageHandlesAreCopiesWithCallbacksAndTheSheetReleasesThem) {
    recorder_.onMessage = nullptr;  // these pages carry no page number
    std::vector<UINT> calls;
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USECALLBACK | PSP_USETITLE;
    psp.hInstance = module_;
    psp.pszTemplate = MAKEINTRESOURCEW(300);
    psp.pszTitle = u"Mine";
    psp.pfnDlgProc = &MessageRecorder::DialogProc;
    psp.pfnCallback = &PageCallback;
    psp.lParam = reinterpret_cast<LPARAM>(&calls);
    HPROPSHEETPAGE pages[2] = {CreatePropertySheetPageW(&psp), nullptr};
    // Reusing the same structure shows that the first handle holds its own copy: page 0 must still
    // be titled "Mine".
    psp.pszTitle = u"Other";
    pages[1] = CreatePropertySheetPageW(&psp);
    EXPECT_EQ(calls, (std::vector<UINT>{PSPCB_ADDREF, PSPCB_ADDREF}));
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    // Without PSH_PROPSHEETPAGE in dwFlags the union is read as phpage, an array of handles,
    // instead of ppsp.
    h.nPages = 2;
    h.phpage = pages;
    qz::PushPropertySheetScript([&](HWND sheet) {
        EXPECT_EQ(qz::SheetPageTitle(sheet, 0), u"Mine");
        qz::ui::PressOk(sheet);
    });
    EXPECT_EQ(PropertySheetW(&h), 1);
    // Both pages get ADDREF and RELEASE, but there is one CREATE because the second page is never
    // shown. Destroying the sheet releases unshown pages as well.
    EXPECT_EQ(calls, (std::vector<UINT>{PSPCB_ADDREF, PSPCB_ADDREF, PSPCB_CREATE, PSPCB_RELEASE,
                                        PSPCB_RELEASE}));

    // Descriptions too short to be one are refused.
    psp.dwSize = 8;
    EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
}

TEST_F(PropertySheetTest, AModelessSheetIsTheCallersAndReleasesItsPagesWhenDestroyed) {
    recorder_.onMessage = nullptr;
    std::vector<UINT> calls;
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USECALLBACK;
    psp.hInstance = module_;
    psp.pszTemplate = MAKEINTRESOURCEW(300);
    psp.pfnDlgProc = &MessageRecorder::DialogProc;
    psp.pfnCallback = &PageCallback;
    psp.lParam = reinterpret_cast<LPARAM>(&calls);
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_MODELESS;
    h.nPages = 1;
    h.phpage = &page;
    // No script is queued, because with PSH_MODELESS the call returns at once and the result is
    // the sheet's window handle.
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_TRUE(IsWindow(sheet));
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_TRUE(qz::ui::PressOk(sheet));
    // Ended but still there until its owner destroys it.
    EXPECT_TRUE(IsWindow(sheet));
    // A null current page is how the owner of a modeless sheet learns that it has ended and should
    // be destroyed.
    EXPECT_EQ(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
    DestroyWindow(sheet);
    EXPECT_EQ(calls, (std::vector<UINT>{PSPCB_ADDREF, PSPCB_CREATE, PSPCB_RELEASE}));
}

// The inner sheet is opened from within the outer one's script. The order 1, 2, 3 shows that the
// inner script runs to its end before the outer one continues. The outer sheet, as parent, is
// disabled meanwhile and enabled again afterwards.
TEST_F(PropertySheetTest, ASheetInsideAPageRunsItsOwnScript) {
    std::vector<int> order;
    Run(0, [&](HWND sheet) {
        order.push_back(1);
        PROPSHEETHEADERW inner{};
        inner.dwSize = sizeof inner;
        inner.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
        inner.hwndParent = sheet;
        inner.nPages = 1;
        inner.ppsp = &pages_[2].psp;
        qz::PushPropertySheetScript([&](HWND nested) {
            order.push_back(2);
            EXPECT_FALSE(IsWindowEnabled(sheet));
            qz::ui::PressOk(nested);
        });
        EXPECT_EQ(PropertySheetW(&inner), 1);
        EXPECT_TRUE(IsWindowEnabled(sheet));
        order.push_back(3);
        qz::ui::PressCancel(sheet);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(PropertySheetTest, APageWithItsOwnActivationContextIsMadeInsideIt) {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qzconfig.dll";
    request.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE context = CreateActCtxW(&request);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, so a check against null would miss
    // it.
    ASSERT_NE(context, INVALID_HANDLE_VALUE);
    pages_[1].psp.dwFlags |= PSP_USEFUSIONCONTEXT;
    pages_[1].psp.hActCtx = context;
    std::vector<size_t> active;
    recorder_.onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // Counts the active contexts while the page is being initialised, which is when the page's
        // own one has to be in force.
        if (m == WM_INITDIALOG) active.push_back(qz::ActiveActivations());
        return FALSE;
    };
    Run(0, [](HWND sheet) {
        qz::ui::SwitchPage(sheet, 1);
        qz::ui::PressCancel(sheet);
    });
    // The first page has none; the second is made inside its own, undone after.
    EXPECT_EQ(active, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(qz::ActiveActivations(), 0u);
    // Released only after the sheet is gone, because the page description refers to this handle
    // while the page is being made.
    ReleaseActCtx(context);
}

}  // namespace
