/*
 * Tests the tool-tip wrapper against a real owner window with one button in it. OwnerProc stands
 * in for a display: it counts the text requests and answers them from g_answer, so a test can tell
 * a callback text from a fixed one by the counter. The hover helpers return the text a user would
 * see, with an empty string for no tip. SetUp resets both globals, because they outlive the single
 * test.
 */
#include "config/ui/controls/tool_tip.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/user/commctrl.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace qztest {
namespace {

using Qzpf::CToolTip;

// The owner answers callback texts from `g_answer`; an empty answer leaves
// the request's text as the tool-tip control gave it (empty).
std::u16string g_answer;
int g_requests = 0;

// The request is read through its NMHDR first, which starts every WM_NOTIFY structure; the
// remaining fields are touched only once the code says TTN_GETDISPINFOW.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        auto* request = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (request->hdr.code == TTN_GETDISPINFOW) {
            ++g_requests;
            // The control gets a pointer into g_answer, not a copy made here, so the string must
            // stay unchanged until the control has used the text.
            if (!g_answer.empty()) request->lpszText = g_answer.data();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class ToolTipTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        g_answer.clear();
        g_requests = 0;
        qz::WindowSpec spec;
        spec.className = u"QzToolTipOwner";
        spec.rect = {0, 0, 300, 200};
        owner_ = qz::CreateWindowFromSpec(spec);
        ASSERT_TRUE(owner_);
        // The window procedure is replaced after creation, so requests for callback texts reach
        // OwnerProc; other messages go on to DefWindowProcW.
        SetWindowLongPtrW(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnerProc));
        qz::WindowSpec child;
        child.className = u"Button";
        child.parent = owner_;
        child.id = 5;
        child.rect = {10, 10, 60, 30};
        button_ = qz::CreateWindowFromSpec(child);
        ASSERT_TRUE(button_);
    }
    HWND owner_ = nullptr;
    HWND button_ = nullptr;
};

TEST_F(ToolTipTest, CreateMakesTheTopmostTipWindowOfTheOwner) {
    // The list of calls may already hold entries from earlier, so the test compares with the count
    // taken before Create.
    const size_t before = qz::InitCommonControlsCalls().size();
    CToolTip tip;
    ASSERT_TRUE(tip.Create(owner_, 256));
    HWND window = tip.GetWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(tip.GetOwnerWindow(), owner_);
    WCHAR name[32] = {};
    GetClassNameW(window, name, 32);
    EXPECT_EQ(std::u16string(name), u"tooltips_class32");
    EXPECT_EQ(GetParent(window), owner_);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP),
              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(SendMessageW(window, TTM_GETMAXTIPWIDTH, 0, 0), 256);
    const auto calls = qz::InitCommonControlsCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), 0xFFu);
    // No width given: the control's own (no wrapping).
    CToolTip unbounded;
    // A width of 0 makes Create skip TTM_SETMAXTIPWIDTH, which leaves the control's default of -1.
    ASSERT_TRUE(unbounded.Create(owner_, 0));
    EXPECT_EQ(SendMessageW(unbounded.GetWindow(), TTM_GETMAXTIPWIDTH, 0, 0), -1);
}

TEST_F(ToolTipTest, ToolRecordsAreShorterOnWindows2000) {
    const struct {
        DWORD major, minor;
        UINT size;
    } cases[] = {{5, 0, Qzpf::kToolInfoSizeV2},
                 {5, 1, Qzpf::kToolInfoSizeV3},
                 {10, 0, Qzpf::kToolInfoSizeV3}};
    for (const auto& c : cases) {
        // The version has to be set before Create, since the record size is chosen there and kept
        // for the life of that window.
        setOsVersion(c.major, c.minor);
        CToolTip tip;
        ASSERT_TRUE(tip.Create(owner_, 256));
        EXPECT_EQ(tip.GetToolInfoSize(), c.size) << c.major << "." << c.minor;
        // Either size carries every field the tools use.
        g_answer = u"Staple";
        EXPECT_TRUE(tip.AddTool(button_));
        EXPECT_EQ(qz::ui::Hover(tip.GetWindow(), button_), u"Staple");
    }
    // The two sizes differ by exactly one pointer, the lpReserved field at the end of the record.
    static_assert(Qzpf::kToolInfoSizeV3 - Qzpf::kToolInfoSizeV2 == sizeof(void*));
}

TEST_F(ToolTipTest, WindowToolsAskTheOwnerEachTime) {
    CToolTip tip;
    ASSERT_TRUE(tip.Create(owner_, 256));
    ASSERT_TRUE(tip.AddTool(button_));
    g_answer = u"Paper size";
    EXPECT_EQ(qz::ui::Hover(tip.GetWindow(), button_), u"Paper size");
    g_answer = u"Paper source";
    EXPECT_EQ(qz::ui::HoverControl(button_), u"Paper source");
    // One request for each of the two hovers shows that the first text was not kept and reused.
    EXPECT_EQ(g_requests, 2);
    // An owner that leaves the text empty shows no tip.
    g_answer.clear();
    EXPECT_EQ(qz::ui::Hover(tip.GetWindow(), button_), u"");
    // A fixed text replaces the callback; the update repaints the tip.
    tip.UpdateToolText(button_, u"Fixed");
    EXPECT_EQ(qz::ui::Hover(tip.GetWindow(), button_), u"Fixed");
    // The hover with the empty answer was the third request; the one after UpdateToolText added
    // none, so the count stays at 3.
    EXPECT_EQ(g_requests, 3);
}

TEST_F(ToolTipTest, FixedTextAndRectangleTools) {
    CToolTip tip;
    ASSERT_TRUE(tip.Create(owner_, 256));
    EXPECT_TRUE(tip.AddToolText(button_, u"Duplex"));
    EXPECT_EQ(qz::ui::HoverControl(button_), u"Duplex");
    EXPECT_EQ(g_requests, 0);

    EXPECT_TRUE(tip.AddToolRect(7, RECT{100, 100, 150, 120}, u"Tray 1"));
    EXPECT_EQ(qz::ui::HoverAt(owner_, POINT{110, 110}), u"Tray 1");
    // x = 160 lies right of the rectangle, which spans 100 to 150, while y = 110 is inside it;
    // only the horizontal bound is tried.
    EXPECT_EQ(qz::ui::HoverAt(owner_, POINT{160, 110}), u"");
    tip.UpdateToolRectText(7, u"Tray 2");
    EXPECT_EQ(qz::ui::HoverAt(owner_, POINT{110, 110}), u"Tray 2");
    // The move changes the place only: the old point (110, 110) goes silent and (210, 110) shows
    // the text set before, "Tray 2".
    tip.SetToolRect(7, RECT{200, 100, 250, 120});
    EXPECT_EQ(qz::ui::HoverAt(owner_, POINT{110, 110}), u"");
    EXPECT_EQ(qz::ui::HoverAt(owner_, POINT{210, 110}), u"Tray 2");
    tip.Update();
    // The button and rectangle 7 make two tools; the updates changed tool 7 in place and added no
    // further one.
    EXPECT_EQ(SendMessageW(tip.GetWindow(), TTM_GETTOOLCOUNT, 0, 0), 2);
}

TEST_F(ToolTipTest, WithoutWindowNothingIsAddedAndNothingBreaks) {
    CToolTip never;
    EXPECT_EQ(never.GetWindow(), nullptr);
    EXPECT_FALSE(never.AddTool(button_));
    EXPECT_FALSE(never.AddToolText(button_, u"x"));
    EXPECT_FALSE(never.AddToolRect(1, RECT{0, 0, 1, 1}, u"x"));
    // These methods return nothing, so the check is that they pass with a null window and that the
    // hover below still finds no tip.
    never.UpdateToolText(button_, u"x");
    never.UpdateToolRectText(1, u"x");
    never.SetToolRect(1, RECT{0, 0, 1, 1});
    never.Update();
    EXPECT_EQ(qz::ui::HoverControl(button_), u"");
    // An owner that is no window: creation fails.
    CToolTip orphan;
    EXPECT_FALSE(orphan.Create(reinterpret_cast<HWND>(0x7777), 256));
    // The failed Create left the window handle null, so adding fails just as it does on an object
    // that was never created.
    EXPECT_FALSE(orphan.AddTool(button_));
}

TEST_F(ToolTipTest, TheTipWindowGoesWithItsObjectOrItsOwner) {
    HWND window = nullptr;
    {
        CToolTip tip;
        ASSERT_TRUE(tip.Create(owner_, 256));
        window = tip.GetWindow();
    }
    EXPECT_FALSE(IsWindow(window));
    // The owner destroyed first: the object leaves the gone window alone.
    CToolTip tip;
    ASSERT_TRUE(tip.Create(owner_, 256));
    // Destroying an owner also destroys the windows it owns. The object still holds the stale
    // handle, and its destructor has to notice that through IsWindow.
    DestroyWindow(owner_);
    EXPECT_FALSE(IsWindow(tip.GetWindow()));
}

}  // namespace
}  // namespace qztest
