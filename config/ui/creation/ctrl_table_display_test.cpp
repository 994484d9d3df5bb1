// The specific creation table under a real display of the sample printer:
// a modal dialog builds its controls from its layout, feature-specific
// classes among generic ones, and closing it frees every constraint handler
// its controls own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "config/ui/creation/ctrl_table.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/creation/specific_static.h"
#include "config/ui/creation/testing/counted_handler.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr char kDialog[] = "DLG_D952_OwnedHandlers";

class CtrlTableDisplayTest : public DisplayWindowTest {
  protected:
    // Elements of table names (and one of none) on the fixture's dialog
    // template, bound to the sample's eco mode.
    std::string ExtraSite() const override {
        std::string site =
            "\r\n*Dialog: DLG_D952_OwnedHandlers\r\n{\r\n"
            "    *Resource: DSP.2900\r\n    *rcNameID: DSP.2901\r\n";
        const std::pair<const char*, const char*> elements[] = {
            {"*CheckBox:", "CHK_D052_AddCustomForm"}, {"*CheckBox:", "CHK_D052_ShareCustomForm"},
            {"*ComboBox:", "CMB_T013_Booklet"},       {"*PushButton:", "BTN_T003_LoadSetting"},
            {"*PushButton:", "BTN_T003_SaveSetting"}, {"*StaticText:", "TXT_T016_OutputBin"},
            {"*CheckBox:", "CHK_T005_TonerSave"},     {"*CheckBox:", "CHK_D952_Plain"}};
        int id = 2902;
        for (const auto& [keyword, name] : elements) {
            site += std::string("    ") + keyword + " " + name +
                    "\r\n    {\r\n        *Resource: DSP." + std::to_string(id) +
                    "\r\n        *Feature: EcoMode\r\n    }\r\n";
            id = id == 2902 ? 2903 : 2902;
        }
        return site + "}\r\n";
    }
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
};

const std::type_info& DisplayedTypeOf(const Qzpf::CCtrlBase& control) {
    return typeid(control);
}

TEST_F(CtrlTableDisplayTest, ADialogMakesItsTableClassesAndClosingFreesTheirHandlers) {
    TestUIInfo& owner = Owner();
    std::map<std::string, const std::type_info*> made;
    FakeDataMgr handlerData;
    int live = 0;
    int liveWhileOpen = 0;
    {
        Qzpf::CDspDlg dialog(&owner, &Data(), kDialog, 1);
        qz::SetDialogScript(kTestDialogTemplate, [&](HWND window) {
            for (size_t i = 0; i < dialog.ControlCount(); ++i) {
                Qzpf::CCtrlBase* control = dialog.ControlAt(i);
                made[control->GetName()] = &DisplayedTypeOf(*control);
                // What each control's own initialisation makes in its dialog's behaviour.
                if (auto* handlers = dynamic_cast<Qzpf::COwnedCstHandler*>(control))
                    handlers->SetOwnedCstHandler(
                        std::make_unique<CountedHandler>(handlerData, live));
            }
            liveWhileOpen = live;
            qz::ui::PressDialogOk(window);
        });
        EXPECT_EQ(dialog.Open(), IDOK);
    }
    const std::map<std::string, const std::type_info*> expected = {
        {"CHK_D052_AddCustomForm", &typeid(Qzpf::CCheckBox_AddCustomForm)},
        {"CHK_D052_ShareCustomForm", &typeid(Qzpf::CCheckBox_ShareCustomForm)},
        {"CMB_T013_Booklet", &typeid(Qzpf::CComboBox_Booklet)},
        {"BTN_T003_LoadSetting", &typeid(Qzpf::CButton_OpenLoadSetting)},
        {"BTN_T003_SaveSetting", &typeid(Qzpf::CButton_OpenSaveSetting)},
        {"TXT_T016_OutputBin", &typeid(Qzpf::CStaticText_OutputBin)},
        {"CHK_T005_TonerSave", &typeid(Qzpf::CCheckBox_TonerSave)},
        {"CHK_D952_Plain", &typeid(Qzpf::CCheckBox)},
    };
    ASSERT_EQ(made.size(), expected.size());
    for (const auto& [name, cls] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(made.count(name));
        EXPECT_EQ(*made[name], *cls);
    }
    // Five of the controls owned a handler; the dialog took them all with it.
    EXPECT_EQ(liveWhileOpen, 5);
    EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace qztest
