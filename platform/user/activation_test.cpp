/*
 * Exercises the context and help functions through their public calls. One test walks a context
 * from creation through nested activations to release and then provokes both creation errors; the
 * other opens, reuses and closes the help window and afterwards reads the log.
 */
#include "platform/user/activation.h"

#include <gtest/gtest.h>

#include "platform/base/lasterror.h"
#include "testing/ui_fixture.h"

namespace {

class ActivationTest : public qztest::UiTest {};

TEST_F(ActivationTest, ContextsOfAModulesManifestCountTheirActivations) {
    HINSTANCE module = LoadResources("2 24 \"qzui.manifest\"\n");
    writeFile(u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\qzui.manifest", "<assembly/>");
    ASSERT_TRUE(module);
    ACTCTXW ctx{};
    ctx.cbSize = sizeof ctx;
    ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    // The module's resources define the manifest as id 2 of type 24, the pair CreateActCtxW looks
    // up.
    ctx.hModule = module;
    ctx.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE h = CreateActCtxW(&ctx);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ULONG_PTR outer = 0, inner = 0;
    ASSERT_TRUE(ActivateActCtx(h, &outer));
    ASSERT_TRUE(ActivateActCtx(h, &inner));
    EXPECT_EQ(qz::ActiveActivations(), 2u);
    // The refused call must leave the stack as it was, or the two ordered calls below would fail.
    EXPECT_FALSE(DeactivateActCtx(0, outer));  // out of order
    EXPECT_TRUE(DeactivateActCtx(0, inner));
    EXPECT_TRUE(DeactivateActCtx(0, outer));
    ReleaseActCtx(h);
    EXPECT_EQ(qz::LiveActivationContexts(), 0u);

    ctx.lpResourceName = MAKEINTRESOURCEW(3);  // no such manifest
    EXPECT_EQ(CreateActCtxW(&ctx), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    // Four bytes end long before hModule, so the size check fails before the resource is looked
    // up.
    ctx.cbSize = 4;
    EXPECT_EQ(CreateActCtxW(&ctx), INVALID_HANDLE_VALUE);
}

TEST_F(ActivationTest, HelpRequestsAreRecordedAndAnswerAStandInWindow) {
    HWND topic = HtmlHelpW(nullptr, u"C:\\drivers\\qzsample.chm", HH_DISPLAY_TOPIC,
                           reinterpret_cast<DWORD_PTR>(u"layout.htm"));
    ASSERT_TRUE(topic);
    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_GET_WIN_HANDLE, reinterpret_cast<DWORD_PTR>(u"main")),
              topic);
    EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\drivers\\qzsample.chm", HH_HELP_CONTEXT, 42), topic);
    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
    EXPECT_FALSE(IsWindow(topic));
    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_GET_WIN_HANDLE, reinterpret_cast<DWORD_PTR>(u"main")),
              nullptr);
    auto log = qz::TakeHelpRequests();
    // Queries and the close are logged too: five calls give five entries, with the context number
    // 42 at index 2 and the close at index 3.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].text, u"layout.htm");
    EXPECT_EQ(log[2].data, 42u);
    EXPECT_EQ(log[3].command, HH_CLOSE_ALL);
}

}  // namespace
