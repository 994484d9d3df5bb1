// The control base over the sample printer: the layout, display names and
// dialog template of the sample package, in the window system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet.h"
#include "config/testing/config_fixture.h"
#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/tool_tip.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Lets the static window procedure reach the control under test. While it is null the page answers
// no notification, and TearDown resets it because the control itself lives in a test body.
Qzpf::CCtrlBase* g_sampleControl = nullptr;

INT_PTR CALLBACK SamplePageProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NOTIFY || !g_sampleControl) return FALSE;
    // The header comes first in the larger tool-tip record, so its code is read before lParam is
    // treated as that record. Other notifications fall through unhandled.
    if (reinterpret_cast<const NMHDR*>(lParam)->code != TTN_GETDISPINFOW) return FALSE;
    Qzpf::CMsgInfo info(message, wParam, lParam, nullptr);
    g_sampleControl->OnGetToolTipText(info);
    return TRUE;
}

class CtrlBaseSampleTest : public ConfigTest {
  protected:
    void TearDown() override {
        g_sampleControl = nullptr;
        // The interface was attached to printer_, so it is released before the base fixture tears
        // down. It is still null if a test stops before MakePage.
        if (ui_) ui_->Release();
        ConfigTest::TearDown();
    }
    // The Basic tab's page made from the sample's template.
    HWND MakePage() {
        // The checks here are EXPECT because ASSERT needs a void function. A failure therefore
        // runs on, and the callers assert on the page they get back.
        ui_ = new Qzpf::IOemUI();
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
        EXPECT_EQ(ui_->AttachPrinter(printer_, nullptr, {}), S_OK);
        ui_->BuildDataManager();
        std::u16string dlls;
        UINT id = 0;
        // Yields both halves of the resource address: dlls and id select the module, and the same
        // id then names the dialog template in it.
        EXPECT_TRUE(ui_->Data().GetLayoutResource("TAB_T001_Basic", "Resource", dlls, id));
        HMODULE module = ui_->Data().GetResourceModule(dlls, id, RT_DIALOG, 0);
        EXPECT_NE(module, nullptr);
        qz::WindowSpec frame;
        frame.className = u"#32770";
        // The host is visible because a child window shows only inside a shown parent. A hidden
        // host would spoil the visibility checks.
        frame.style = WS_POPUP | WS_VISIBLE;
        frame.rect = {0, 0, 600, 500};
        HWND host = qz::CreateWindowFromSpec(frame);
        EXPECT_NE(host, nullptr);
        HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(id), host, &SamplePageProc, 0);
        // A template without WS_VISIBLE creates a hidden page, so it is shown explicitly.
        if (page) ShowWindow(page, SW_SHOW);
        return page;
    }
    Qzpf::IOemUI* ui_ = nullptr;
};

TEST_F(CtrlBaseSampleTest, ComboOfTheBasicTabBindsPaperSize) {
    HWND page = MakePage();
    ASSERT_TRUE(page);
    Qzpf::CDataMgr& data = ui_->Data();
    Qzpf::CSystemUIInfo owner(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
    // Permission is granted first so that the later state 8 can come only from withdrawing it.
    owner.SetPermission(1);
    Qzpf::CToolTip tip;
    ASSERT_TRUE(tip.Create(page, 256));
    Qzpf::CCtrlBase control(&owner, &data, page, "CMB_T001_PaperSize", 0);
    g_sampleControl = &control;
    EXPECT_EQ(control.GetControlID(), 1100);
    EXPECT_EQ(control.GetWindow(), GetDlgItem(page, 1100));
    // This element has no title window, yet it still has a display name and a tip, as the checks
    // below show.
    EXPECT_EQ(control.GetTitleWindow(), nullptr);
    EXPECT_TRUE(control.UseToolTip());
    ASSERT_TRUE(control.Initialize(&tip));
    control.UpdateDisplay();
    EXPECT_EQ(control.GetFeatureName(), "PaperSize");
    std::u16string name;
    ASSERT_TRUE(data.GetFeatureDisplayName("PaperSize", name));
    EXPECT_EQ(control.GetFeatureDisplayName(), name);
    EXPECT_EQ(control.GetState(), 0);
    EXPECT_TRUE(qz::ui::IsEnabled(control.GetWindow()));
    // The tip is the title without accelerator marks.
    const std::u16string shown = qz::ui::Hover(tip.GetWindow(), control.GetWindow());
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.find(u'&'), std::u16string::npos);
    // The options are the feature's, with their display names.
    Qzpf::CDspInfo* info = control.GetDspInfo();
    // Asserted, as are the option names and their count below, because the loop dereferences info
    // and indexes both lists in step.
    ASSERT_NE(info, nullptr);
    std::vector<std::string> options;
    ASSERT_EQ(data.GetOptionNames("PaperSize", options, 0), S_OK);
    ASSERT_EQ(info->GetOptionCount(), static_cast<int>(options.size()));
    for (size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(info->GetOptionName(static_cast<int>(i)), options[i]);
        std::u16string text;
        data.GetOptionDisplayName("PaperSize", options[i], text);
        EXPECT_EQ(info->GetOptionText(static_cast<int>(i)), text);
    }
    // Without permission the document's controls are greyed.
    owner.SetPermission(0);
    // The permission is read again at the update, so the same control goes from 0 to 8 without
    // being rebuilt.
    control.UpdateState();
    EXPECT_EQ(control.GetState(), 8);
    EXPECT_FALSE(qz::ui::IsEnabled(control.GetWindow()));
}

TEST_F(CtrlBaseSampleTest, AControlOfAFeatureTheModelLacksStaysHidden) {
    // A layout element of the site description bound to a feature the
    // model does not have, on the Basic tab's eco-mode check box.
    const char kSite[] = R"(
*Tab: TAB_T098_ControlCheck
{
    *Resource: RES.2001
    *CheckBox: CHK_T098_Missing
    {
        *Resource: RES.1190
        *Feature: NoSuchFeatureInThisModel
    }
}
)";
    // The variant has to take the place of printer_ before MakePage, which attaches whatever
    // handle printer_ holds. The old handle is closed first, since the assignment would lose it.
    HANDLE variant = InstallVariant(u"QZ Control Check", kSite, {});
    ASSERT_NE(variant, nullptr);
    ClosePrinter(printer_);
    printer_ = variant;
    HWND page = MakePage();
    ASSERT_TRUE(page);
    Qzpf::CSystemUIInfo owner(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
    owner.SetPermission(1);
    Qzpf::CCtrlBase missing(&owner, &ui_->Data(), page, "CHK_T098_Missing", 0);
    // The element is declared under another tab, but its window is looked up by ID on the page
    // passed in. Finding it here proves that the later invisibility is a matter of state and not
    // of a missing window.
    ASSERT_EQ(missing.GetWindow(), GetDlgItem(page, 1190));
    EXPECT_FALSE(missing.Initialize());
    // The second pass refreshes with unchanged data and must not bring the window back.
    for (int refresh = 0; refresh < 2; ++refresh) {
        missing.UpdateDisplay();
        EXPECT_EQ(missing.GetState(), 9);
        EXPECT_FALSE(qz::ui::IsVisible(missing.GetWindow()));
    }
    // Its neighbour of a listed feature is shown.
    Qzpf::CCtrlBase known(&owner, &ui_->Data(), page, "CMB_T001_Duplex", 0);
    // Same page, same owner and same data, so the hidden check box cannot be explained by a hidden
    // page.
    EXPECT_TRUE(known.Initialize());
    known.UpdateDisplay();
    EXPECT_TRUE(qz::ui::IsVisible(known.GetWindow()));
}

}  // namespace
}  // namespace qztest
