// The e-mail and web-address dialogs as a user meets them: OK follows the
// text, and a cancelled web address that stays empty turns the browser off.
#include "config/options/address_controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr int kEmailDialog = 2405, kEmailField = 3780;
constexpr int kUrlDialog = 2406, kUrlField = 3781;

class AddressDialogsTest : public DisplayWindowTest {
  protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    }
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    void Set(const char* feature, const std::string& value) {
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature << "=" << value;
    }
    std::unique_ptr<Qzpf::CDspBase> Make(const char* name) {
        return Qzpf::CDspCreator::CreateDlgByName(Owner(), Data(), 1, name);
    }
};

TEST_F(AddressDialogsTest, TheEmailOkButtonFollowsTheTypedAddress) {
    Set("EMailAddress", "");
    std::vector<bool> enabled;
    std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D027_EMailJobConfirmation");
    auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
    ASSERT_NE(dialog, nullptr);
    qz::SetDialogScript(kEmailDialog, [&](HWND window) {
        HWND ok = GetDlgItem(window, IDOK);
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kEmailField), u"a");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kEmailField), u"");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kEmailField), u"ann@example.test");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::PressDialogOk(window);
    });
    EXPECT_EQ(dialog->Open(), IDOK);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(Option("EMailAddress"), "ann@example.test");
}

TEST_F(AddressDialogsTest, TheUrlOkButtonFollowsTheTypedAddress) {
    Set("SpecifyURL", "https://print.example.test/");
    std::vector<bool> enabled;
    std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D075_EnterURL");
    auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
    ASSERT_NE(dialog, nullptr);
    qz::SetDialogScript(kUrlDialog, [&](HWND window) {
        HWND ok = GetDlgItem(window, IDOK);
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kUrlField), u"");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::Type(GetDlgItem(window, kUrlField), u"h");
        enabled.push_back(qz::ui::IsEnabled(ok));
        qz::ui::PressDialogCancel(window);
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
}

TEST_F(AddressDialogsTest, CancellingTheUrlDialogRestoresAndTurnsTheBrowserOffWithoutAnAddress) {
    struct Case {
        const char* what;
        std::string stored;
        std::u16string typed;
        std::string browserAfter;
    };
    const Case cases[] = {
        {"an address kept", "https://print.example.test/", u"", "On"},
        {"an address typed, none kept", "", u"https://other.example.test/", "Off"},
        {"no address at all", "", u"", "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set("SpecifyURL", c.stored);
        Set("LaunchWebBrowser", "On");
        std::unique_ptr<Qzpf::CDspBase> display = Make("DLG_D075_EnterURL");
        auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
        ASSERT_NE(dialog, nullptr);
        std::string storedWhileOpen;
        qz::SetDialogScript(kUrlDialog, [&](HWND window) {
            qz::ui::Type(GetDlgItem(window, kUrlField), c.typed);
            storedWhileOpen = Option("SpecifyURL");
            qz::ui::PressDialogCancel(window);
        });
        Qzpf::CUICmd_OpenDlg_SpecifyURL command(dialog, &Data());
        EXPECT_EQ(command.Execute(), IDCANCEL);
        EXPECT_EQ(Option("SpecifyURL"), c.stored);
        EXPECT_EQ(Option("LaunchWebBrowser"), c.browserAfter);
    }
    // Without a dialog there is nothing to open.
    Qzpf::CUICmd_OpenDlg_SpecifyURL none(nullptr, &Data());
    EXPECT_EQ(none.Execute(), 0);
}

}  // namespace
}  // namespace qztest
