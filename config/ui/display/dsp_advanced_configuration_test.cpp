// The advanced configuration tab of a printer's properties, on a variant of
// the sample printer that shows it: its caption naming the printer, the
// DEVMODE-emulation switch from the driver's ".cfg" file, the units of its
// numbers, a row per TrueType font choosing its substitute (kept on apply),
// Defaults that leave the account-control settings, and the outside
// settings that stay enabled for a user without permission.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/display/dsp_advanced.h"
#include "framework/features/font_substitute.h"
#include "platform/user/compstui.h"

namespace qztest {
namespace {

constexpr char kConfigurationSite[] = R"(
*Feature: DevmodeEmulationDisplaySwitch
{
    *InputType: PickOne
    *DefaultOption: False
    *OEMDataType: TEMPORARY
    *Option: False
    {
    }
    *Option: True
    {
    }
}
*Feature: UsedPSMemory
{
    *InputType: Integer
    *DefaultOption: 512
    *DataType: WORD
    *OEMDataType: TEMPORARY
    *MinValue: 0
    *MaxValue: 8192
}
*Feature: JobTimeOut
{
    *InputType: Integer
    *DefaultOption: 30
    *DataType: WORD
    *OEMDataType: TEMPORARY
    *MinValue: 0
    *MaxValue: 999
}
*Feature: CACMode
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
*Feature: ExternalSwitch
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: EXTERNAL
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
*Tab: TAB_T907_AdvancedTest
{
    *rcNameID: RES.2093
    *Tree: TRE_T907_AdvancedTest
    {
        *Node: ND_T007_DocumentOption
        {
            *rcNameID: RES.9312
            *Node: ND_T907_Density
            {
                *Feature: SampleDensity
            }
        }
    }
}
*Tab: TAB_T008_AdvancedConfiguration
{
    *rcNameID: RES.1443
    *Tree: TRE_T008_AdvancedConfiguration
    {
        *Node: ND_T008_Memory
        {
            *Feature: UsedPSMemory
        }
        *Node: ND_T008_JobTimeOut
        {
            *Feature: JobTimeOut
        }
        *Node: ND_T008_CACMode
        {
            *Feature: CACMode
        }
        *Node: ND_T008_External
        {
            *Feature: ExternalSwitch
        }
        *Node: ND_T008_Density
        {
            *Feature: SampleDensity
        }
        *Node: ND_T008_TrueTypeFontTable
        {
            *rcNameID: RES.1444
        }
    }
}
)";

// The properties' context of the printer, with or without permission.
class PrinterContext : public Qzpf::CSystemUIInfo {
  public:
    PrinterContext(HANDLE printer, std::u16string name, BYTE permission)
        : CSystemUIInfo(Qzpf::kUIKindPrinter, nullptr, nullptr, nullptr) {
        printer_ = printer;
        printerName_ = std::move(name);
        permission_ = permission;
    }
};

class AdvancedConfigurationTab : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kConfigurationSite; }
    static int IndexOf(const Qzpf::CDspTreeTab& tab, const std::string& feature) {
        const auto& items = tab.GetItems();
        for (size_t i = 0; i < items.size(); ++i) {
            Qzpf::CTreeItemInfo* info = Qzpf::CDspTreeTab::InfoOf(items[i]);
            if (info && info->feature == feature) return static_cast<int>(i);
        }
        return -1;
    }
    static std::vector<size_t> FontRows(const Qzpf::CDspTreeTab& tab) {
        std::vector<size_t> rows;
        for (size_t i = 0; i < tab.GetItems().size(); ++i)
            if (tab.GetItems()[i].UserItemID == Qzpf::CDspAdvancedConfiguration::kFontRow)
                rows.push_back(i);
        return rows;
    }
    LONG Choose(Qzpf::CDspAdvancedConfiguration& tab, size_t index, LONG_PTR sel) {
        OPTITEM& item = const_cast<OPTITEM&>(tab.GetItems()[index]);
        CPSUICBPARAM param{};
        param.cbSize = sizeof param;
        param.Reason = CPSUICB_REASON_SEL_CHANGED;
        param.pCurItem = &item;
        param.OldSel = item.Sel;
        item.Sel = sel;
        item.Flags |= OPTIF_CHANGED | OPTIF_CHANGEONCE;
        return tab.OnItemValueChanged(&param);
    }
};

TEST_F(AdvancedConfigurationTab, NamesThePrinterShowsUnitsAndTheEmulationSwitch) {
    RunSheet([&](HWND) {
        PrinterContext context(printer_, u"QZ Session Printer", 1);
        Qzpf::CDspAdvancedConfiguration tab(&context, &ui_->Data(),
                                            "TAB_T008_AdvancedConfiguration", 1);
        EXPECT_EQ(tab.GetTabCaption(), u"Advanced Configuration of QZ Session Printer");
        // The sample's ".cfg" file has the emulation definition 1.
        EXPECT_EQ(Live("DevmodeEmulationDisplaySwitch"), "True");
        const auto& items = tab.GetItems();
        const int memory = IndexOf(tab, "UsedPSMemory");
        const int timeout = IndexOf(tab, "JobTimeOut");
        const int density = IndexOf(tab, "SampleDensity");
        ASSERT_GE(memory, 0);
        ASSERT_GE(timeout, 0);
        ASSERT_GE(density, 0);
        EXPECT_EQ(std::u16string(items[memory].pOptType->pOptParam[0].pData), u"KB");
        EXPECT_EQ(std::u16string(items[timeout].pOptType->pOptParam[0].pData), u"seconds");
        EXPECT_EQ(items[density].pOptType->pOptParam[0].pData, nullptr);
        // The memory item writes its number as text.
        EXPECT_EQ(Choose(tab, static_cast<size_t>(memory), 1024), CPSUICB_ACTION_OPTIF_CHANGED);
        EXPECT_EQ(Live("UsedPSMemory"), "1024");
    });
}

TEST_F(AdvancedConfigurationTab, FontRowsChooseSubstitutesThatApplyKeeps) {
    RunSheet([&](HWND) {
        PrinterContext context(printer_, u"QZ Session Printer", 1);
        Qzpf::CDspAdvancedConfiguration tab(&context, &ui_->Data(),
                                            "TAB_T008_AdvancedConfiguration", 1);
        Qzpf::CFontSubstitute* table = tab.GetFontSubstitute();
        ASSERT_NE(table, nullptr);
        std::vector<std::u16string> fonts, choices;
        table->GetTrueTypeFonts(fonts);
        table->GetSubstituteChoices(choices);
        const std::vector<size_t> rows = FontRows(tab);
        ASSERT_EQ(rows.size(), fonts.size());
        if (rows.empty() || choices.size() < 2) GTEST_SKIP() << "no fonts to substitute";
        const OPTITEM& first = tab.GetItems()[rows[0]];
        EXPECT_EQ(std::u16string(first.pName), fonts[0]);
        EXPECT_EQ(first.pOptType->Count, choices.size());
        // The node above the rows is collapsed.
        EXPECT_TRUE(tab.GetItems()[rows[0] - 1].Flags & OPTIF_COLLAPSE);
        // A font row's choice waits for apply: a substitute other than the
        // row's default one.
        const LONG_PTR initial = first.Sel;
        const LONG_PTR target = initial == 1 ? 2 : 1;
        if (static_cast<size_t>(target) >= choices.size()) GTEST_SKIP() << "too few substitutes";
        EXPECT_EQ(Choose(tab, rows[0], target), CPSUICB_ACTION_NONE);
        std::u16string before;
        table->GetSubstitution(fonts[0], before);
        EXPECT_NE(before, choices[static_cast<size_t>(target)]);
        CPSUICBPARAM apply{};
        apply.cbSize = sizeof apply;
        apply.Reason = CPSUICB_REASON_APPLYNOW;
        tab.OnApplyNow(&apply);
        std::u16string after;
        table->GetSubstitution(fonts[0], after);
        EXPECT_EQ(after, choices[static_cast<size_t>(target)]);
        // A new tab reads the kept table.
        Qzpf::CDspAdvancedConfiguration again(&context, &ui_->Data(),
                                              "TAB_T008_AdvancedConfiguration", 1);
        EXPECT_EQ(again.GetItems()[FontRows(again)[0]].Sel, target);
        // Defaults puts the description's table back and the rows show it.
        again.ResetToDefaults();
        std::u16string reset;
        again.GetFontSubstitute()->GetSubstitution(fonts[0], reset);
        const auto at = std::find(choices.begin(), choices.end(), reset);
        EXPECT_EQ(again.GetItems()[FontRows(again)[0]].Sel,
                  at == choices.end() ? 0 : at - choices.begin());
        EXPECT_TRUE(again.GetItems()[FontRows(again)[0]].Flags & OPTIF_CHANGED);
    });
}

TEST_F(AdvancedConfigurationTab, DefaultsKeepTheAccountControlAndOutsideSettingsStayOpen) {
    RunSheet([&](HWND) {
        PrinterContext context(printer_, u"QZ Session Printer", 1);
        Qzpf::CDspAdvancedConfiguration tab(&context, &ui_->Data(),
                                            "TAB_T008_AdvancedConfiguration", 1);
        SetLive("CACMode", "On");
        SetLive("JobTimeOut", "90");
        tab.ResetToDefaults();
        EXPECT_EQ(Live("CACMode"), "On");
        EXPECT_EQ(Live("JobTimeOut"), "30");
        // Without permission only the outside setting stays enabled.
        PrinterContext locked(printer_, u"QZ Session Printer", 0);
        Qzpf::CDspAdvancedConfiguration view(&locked, &ui_->Data(),
                                             "TAB_T008_AdvancedConfiguration", 0);
        const auto& items = view.GetItems();
        EXPECT_FALSE(items[IndexOf(view, "ExternalSwitch")].Flags & OPTIF_DISABLED);
        EXPECT_TRUE(items[IndexOf(view, "CACMode")].Flags & OPTIF_DISABLED);
    });
}

// The advanced tab's document-option heading (on a tab of the variant that
// has one): a heading of its own icon with the node's children below it.
TEST_F(AdvancedConfigurationTab, TheDocumentOptionHeadingHasItsOwnIcon) {
    RunSheet([&](HWND) {
        Qzpf::CDspAdvanced tab(nullptr, &ui_->Data(), "TAB_T907_AdvancedTest", 1);
        const auto& items = tab.GetItems();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].pOptType, nullptr);
        EXPECT_EQ(items[0].Sel, 64066);
        EXPECT_EQ(std::u16string(items[0].pName), u"Advanced Settings");
        EXPECT_EQ(items[1].Level, items[0].Level + 1);
        EXPECT_EQ(Qzpf::CDspTreeTab::InfoOf(items[1])->feature, "SampleDensity");
        // A node is added (again); the tree itself is no node.
        EXPECT_TRUE(tab.AddOptItem("ND_T907_Density", false));
        EXPECT_FALSE(tab.AddOptItem("TRE_T907_AdvancedTest", false));
    });
}

}  // namespace
}  // namespace qztest
