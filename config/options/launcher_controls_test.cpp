// What the launchers hand to the shell: the device's web page only for a
// host address a URL can name, the web site only as an http or https URL,
// each call recorded exactly; and the link picture polling on the timer
// clock while bidirectional communication is on.
#include "config/options/launcher_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "platform/base/text.h"
#include "platform/user/messages.h"
#include "platform/user/shell_execute.h"
#include "platform/user/timer_clock.h"
#include "platform/user/user_seams.h"

namespace qztest {
namespace {

// Runs each row through the URL builder, where a null `url` marks a rejected address. The accepted
// rows show that the host text is carried over unchanged: a trailing dot, upper-case hex digits
// and an IPv4 tail inside an IPv6 address all stay as given, and only IPv6 addresses gain
// brackets.
TEST(DeviceWebPage, OnlyAHostAddressBecomesAUrl) {
    struct Case {
        const char* address;
        const char16_t* url;  // null: nothing opens
    } cases[] = {
        {"192.168.7.7", u"http://192.168.7.7/"},
        {"printer.example.com", u"http://printer.example.com/"},
        {"printer-1.", u"http://printer-1./"},
        {"fe80::1", u"http://[fe80::1]/"},
        {"2001:db8:0:0:0:0:0:1", u"http://[2001:db8:0:0:0:0:0:1]/"},
        {"::ffff:10.0.0.1", u"http://[::ffff:10.0.0.1]/"},
        {"2001:DB8::a:F", u"http://[2001:DB8::a:F]/"},
        {"", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3", nullptr},
        {"01.2.3.4", nullptr},
        {"10.0.0.1/admin", nullptr},
        {"10.0.0.1:8080", nullptr},
        {"user@10.0.0.1", nullptr},
        {"evil.com\" -x", nullptr},
        {"host name", nullptr},
        {"-bad.example", nullptr},
        {"a..b", nullptr},
        {"1::2::3", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"12345::1", nullptr},
        {"javascript:alert(1)", nullptr},
        {"\xef\xbc\x91\xef\xbc\x90.0.0.1", nullptr},  // full-width digits
        {"file://c/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The string starts non-empty so that a rejected address must also clear it. A builder
        // that returned false but left "kept" behind would fail the comparison with "" below.
        std::u16string url = u"kept";
        EXPECT_EQ(Qzpf::BuildDeviceWebPageUrl(c.address, url), c.url != nullptr);
        EXPECT_EQ(url, c.url ? c.url : u"");
    }
    // 250 letters plus ".com" make 254 characters, beyond the 253 a DNS name may have in text
    // form; the first label alone also exceeds its limit of 63.
    std::string tooLong(250, 'a');
    tooLong += ".com";
    std::u16string url;
    EXPECT_FALSE(Qzpf::BuildDeviceWebPageUrl(tooLong, url));
    // The two sides of the DNS label limit: 64 letters before the dot are refused, 63 are
    // accepted.
    EXPECT_FALSE(Qzpf::BuildDeviceWebPageUrl(std::string(64, 'a') + ".com", url));
    EXPECT_TRUE(Qzpf::BuildDeviceWebPageUrl(std::string(63, 'a') + ".com", url));
}

TEST(WebUrl, OnlyHttpAndHttpsWithAHostOpen) {
    struct Case {
        const char16_t* url;
        bool opens;
    } cases[] = {
        {u"http://www.example.com/", true},
        {u"HTTPS://www.example.com", true},
        {u"https://x", true},
        {u"ftp://www.example.com/", false},
        {u"file:///C:/Windows/x.exe", false},
        {u"C:\\Windows\\System32\\cmd.exe", false},
        {u"http://", false},
        {u"http:///path", false},
        {u"http://a b", false},
        {u"https://a\tb", false},
        {u"http://a\x7f", false},
        {u"\xff48ttp://a", false},
        {u"", false},
        {u"javascript:alert(1)", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Qzpf::IsWebUrl(c.url), c.opens) << qz::ToUtf8(c.url);
}

// Control IDs 90 and 91 must match the "Resource" numbers that SetUp enters in the layout data, as
// well as the IDs the tests use in their messages.
constexpr char kLauncherScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    PUSHBUTTON      "Web", 90, 5, 5, 40, 14
    LTEXT           "", 91, 5, 30, 40, 40
END
)rc";

class LauncherTest : public OptionDialogTest {
  protected:
    // Links each layout name to its feature and its dialog control, and gives both features a
    // current option. The shell record is emptied last, so that each test counts only its own
    // launches.
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kLauncherScript, "launch");
        data_.layoutFeature["BTN_D029_ExecuteWebSite"] = "ExecuteWebSite";
        data_.layoutResources[{"BTN_D029_ExecuteWebSite", "Resource"}] = 90;
        data_.layoutFeature["BMP_T003_BidiLink"] = "BidiLink";
        data_.layoutResources[{"BMP_T003_BidiLink", "Resource"}] = 91;
        data_.options["ExecuteWebSite"] = "A";
        data_.options["BidiLink"] = "A";
        qz::ClearShellExecuteCalls();
    }
    void TearDown() override {
        qz::ClearShellExecuteCalls();
        OptionDialogTest::TearDown();
    }
    LayoutDataMgr data_;
};

// One button serves all rows while string 8311 changes beneath it, so the address has to be read
// at each click and not kept from Initialize.
TEST_F(LauncherTest, TheWebSiteOpensExactlyAndOnlyAsAWebAddress) {
    Qzpf::CButton_ExecuteWebSite button(&owner_, &data_, dialog_, "BTN_D029_ExecuteWebSite", "");
    ASSERT_TRUE(button.Initialize(nullptr));
    struct Case {
        const char16_t* text;  // null: string 8311 missing
        bool opens;
    } cases[] = {
        {u"https://www.qz.example/support", true},
        {u"C:\\Windows\\System32\\cmd.exe", false},
        {u"file:///C:/x.exe", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? qz::ToUtf8(c.text) : "missing");
        // The entry is erased for the null row because the address of the row before would
        // otherwise still be there.
        if (c.text)
            data_.defaultStrings[Qzpf::kWebSiteString] = c.text;
        else
            data_.defaultStrings.erase(Qzpf::kWebSiteString);
        Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(90, BN_CLICKED), 0, dialog_);
        // A click counts as handled, with result 1, even when its address is refused and nothing
        // opens.
        EXPECT_EQ(button.OnCommand(click), 1);
        EXPECT_FALSE(click.IsPosted());  // nothing of the settings changed
        const auto calls = qz::ShellExecuteCalls();
        qz::ClearShellExecuteCalls();
        // Stops the test on a wrong count, so calls[0] is read only when a call was recorded.
        ASSERT_EQ(calls.size(), c.opens ? 1u : 0u);
        if (!c.opens) continue;
        EXPECT_EQ(calls[0].verb, u"open");
        EXPECT_EQ(calls[0].file, c.text);
        EXPECT_EQ(calls[0].parameters, u"");
        EXPECT_EQ(calls[0].directory, u"");
        EXPECT_EQ(calls[0].show, SW_SHOW);
    }
    // Another notification of the button does nothing.
    Qzpf::CMsgInfo focus(WM_COMMAND, MAKEWPARAM(90, BN_SETFOCUS), 0, dialog_);
    // A click returned 1 even with the string missing, so the 0 here comes from the notification
    // code and not from the lack of an address.
    EXPECT_EQ(button.OnCommand(focus), 0);
    EXPECT_TRUE(qz::ShellExecuteCalls().empty());
}

TEST_F(LauncherTest, TheLinkPicturePollsOnlyWhileCommunicationIsOn) {
    for (const char* bidi : {"Off", "On"}) {
        SCOPED_TRACE(bidi);
        data_.options["BiDirectionalCommunication"] = bidi;
        const bool on = std::string(bidi) == "On";
        {
            // The inner block ends the picture's life before the timer checks that follow it.
            Qzpf::CActionBitmap_BidiLink link(&owner_, &data_, dialog_, "BMP_T003_BidiLink");
            ASSERT_TRUE(link.Initialize(nullptr));
            link.OnShowDisplay(0);
            EXPECT_EQ(link.IsPolling(), on);
            EXPECT_EQ(qz::IsTimerSet(Item(91), Qzpf::kBidiLinkTimer), on);
            // Without a link the picture stays hidden and disabled.
            link.UpdateDisplay();
            EXPECT_FALSE(Shown(91));
            EXPECT_FALSE(Enabled(91));
            // Nothing before five seconds; then every five seconds one refresh
            // of the page, naming the picture.
            qz::AdvanceTimerClock(4999);
            MSG message{};
            EXPECT_FALSE(PeekMessageW(&message, dialog_, WM_APP + 1, WM_APP + 1, PM_REMOVE));
            // The clock now stands at 5000 ms, the first tick. The next 10000 ms take it to 15000
            // and pass two more, at 10000 and 15000.
            EXPECT_EQ(qz::AdvanceTimerClock(1), on ? 1u : 0u);
            EXPECT_EQ(qz::AdvanceTimerClock(10000), on ? 2u : 0u);
            int refreshes = 0;
            // Taking the messages off the queue leaves it empty for the next pass; the three
            // expected are the one tick and the two after it.
            while (PeekMessageW(&message, dialog_, WM_APP + 1, WM_APP + 1, PM_REMOVE)) {
                EXPECT_EQ(message.wParam, 91u);
                ++refreshes;
            }
            EXPECT_EQ(refreshes, on ? 3 : 0);
            EXPECT_EQ(link.GetLinkState(), 0u);  // no printer: no link
        }
        // The picture's end stops the timer.
        EXPECT_FALSE(qz::IsTimerSet(Item(91), Qzpf::kBidiLinkTimer));
        EXPECT_EQ(qz::AdvanceTimerClock(5000), 0u);
    }
}

}  // namespace
}  // namespace qztest
