// Restoring defaults: which features a Default command of a dialog and the
// Default-all command put back, by their attributes and the sheet's kind, and
// the tab lists they consult, per printer model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/testing/config_fixture.h"
#include "config/ui/commands/ui_cmd.h"
#include "framework/model/testing/fake_data_mgr.h"

namespace qztest {
namespace {

// One feature of the table: its attributes, its option before the command,
// and its option after a dialog's Default (document and printer sheet), the
// function-ID Default and Default-all on the document sheet.
struct Row {
    const char* feature;
    std::vector<std::pair<const char*, std::vector<std::string>>> attributes;
    const char* before;
    const char* defaultDocument;
    const char* defaultPrinter;
    const char* defaultFuncId;
    const char* defaultAll;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"Plain",
         {{"DefaultOption", {"A"}}, {"*OEMDataType:", {"OEMDM_MUST"}}},
         "B",
         "A",
         "B",
         "A",
         "A"},
        {"PrinterOne",
         {{"DefaultOption", {"A"}},
          {"*OEMDataType:", {"PRINTERDATA"}},
          {"*Featuretype:", {"PRINTER_PROPERTY"}}},
         "B",
         "B",
         "A",
         "B",
         "B"},
        {"NoDefault", {{"*OEMDataType:", {"OEMDM_MUST"}}}, "B", "B", "B", "B", "B"},
        {"NotStored",
         {{"DefaultOption", {"A"}}, {"*OEMDataType:", {"NODATA"}}},
         "B",
         "B",
         "B",
         "B",
         "B"},
        {"CoreMapped",
         {{"DefaultOption", {"A"}}, {"*GPDKeywordMap:", {"X"}}},
         "B",
         "A",
         "B",
         "A",
         "A"},
        {"Outside",
         {{"DefaultOption", {"A"}}, {"*OEMDataType:", {"EXTERNAL"}}},
         "B",
         "A",
         "B",
         "B",
         "B"},
        {"Invoked",
         {{"DefaultOption", {"A"}},
          {"*OEMDataType:", {"TEMPORARY"}},
          {"*InvocationFeature:", {"True"}}},
         "B",
         "A",
         "B",
         "A",
         "B"},
        {"HFFont",
         {{"DefaultOption", {"A"}}, {"*OEMDataType:", {"OEMDM_MUST"}}},
         "B",
         "B",
         "B",
         "B",
         "B"},
        // A sheet-run state: only Default-all leaves it.
        {"DecimalComma",
         {{"DefaultOption", {"."}}, {"*OEMDataType:", {"TEMPORARY"}}},
         ",",
         ".",
         ",",
         ".",
         ","},
        {"Title",
         {{"DefaultOption", {"Hello"}},
          {"*OEMDataType:", {"OEMDM_MUST"}},
          {"*DataType:", {"STR(16)"}}},
         "Bye",
         "Hello",
         "Bye",
         "Hello",
         "Hello"},
    };
    return rows;
}

class DefaultData : public FakeDataMgr {
  public:
    DefaultData() {
        layoutChildren["DLG_D900_Test"] = {"CMB_One", "MN_Menu"};
        layoutChildren["MN_Menu"] = {"MI_Item"};
        layoutFeatures["CMB_One"] = {"Plain", "PrinterOne", "NoDefault", "NotStored", "CoreMapped"};
        layoutFeatures["MI_Item"] = {"Outside", "Invoked", "HFFont", "DecimalComma", "Title"};
        for (const Row& row : Rows()) {
            options[row.feature] = row.before;
            for (const auto& [keyword, values] : row.attributes)
                featureAttributes[{row.feature, keyword}] = values;
        }
        options["IsEnableChangeHF"] = "True";
    }
    int GetLayoutTypeID(const char* name) override {
        return std::string(name) == "MN_Menu" ? 26 : 9;
    }
};

TEST(DefaultCommands, ResetTheFeaturesOfTheirSheetKindThatAreStored) {
    enum Command { kDocument, kPrinter, kFuncId, kAll };
    for (Command command : {kDocument, kPrinter, kFuncId, kAll}) {
        SCOPED_TRACE(command);
        DefaultData data;
        switch (command) {
            case kDocument:
                EXPECT_EQ(Qzpf::CUICmd_Default(&data, "DLG_D900_Test", 1).Execute(), 1);
                break;
            case kPrinter:
                EXPECT_EQ(Qzpf::CUICmd_Default(&data, "DLG_D900_Test", 2).Execute(), 1);
                break;
            case kFuncId:
                EXPECT_EQ(Qzpf::CUICmd_Default_FuncID1646(&data, "DLG_D900_Test", 1).Execute(), 1);
                break;
            case kAll:
                EXPECT_EQ(Qzpf::CUICmd_DefaultAll(&data, 1).Execute(), 1);
                break;
        }
        for (const Row& row : Rows()) {
            const char* expected[] = {row.defaultDocument, row.defaultPrinter, row.defaultFuncId,
                                      row.defaultAll};
            EXPECT_EQ(data.options[row.feature], expected[command]) << row.feature;
        }
    }
}

TEST(DefaultCommands, AZoomValueIsSetAgainAndAFeatureAtItsDefaultIsLeftAlone) {
    DefaultData data;
    data.layoutFeatures["CMB_One"] = {"SpecifyZoomValue", "Plain"};
    data.featureAttributes[{"SpecifyZoomValue", "DefaultOption"}] = {"100"};
    data.featureAttributes[{"SpecifyZoomValue", "*OEMDataType:"}] = {"OEMDM_MUST"};
    data.options["SpecifyZoomValue"] = "100";
    data.options["Plain"] = "A";
    Qzpf::CUICmd_Default(&data, "DLG_D900_Test", 1).Execute();
    int zoomSets = 0, plainSets = 0;
    for (const auto& [feature, option] : data.setCalls) {
        zoomSets += feature == "SpecifyZoomValue";
        plainSets += feature == "Plain";
    }
    // Both passes set it: it counts as changed whatever it holds.
    EXPECT_EQ(zoomSets, 2);
    EXPECT_EQ(plainSets, 0);
}

// A data type names a byte array or a text only with a length; blanks and
// tabs around its words are no part of them. The favourites store writes the
// default of a byte array as hexadecimal bytes, of anything else as its text.
TEST(DefaultCommands, DataTypesAreReadWordByWord) {
    struct Case {
        const char* type;
        bool byteArray;
        bool text;
    };
    const Case cases[] = {
        {"BYTE(4)", true, false},       {"BYTE (4)", true, false},  {" BYTE(4) ", true, false},
        {"\tBYTE\t( 4 )", true, false}, {"BYTE", false, false},     {"BYTE()", false, false},
        {"BYTES(4)", false, false},     {"XBYTE(4)", false, false}, {"byte(4)", false, false},
        {"STR(16)", false, true},       {"STR (16)", false, true},  {" STR(16)", false, true},
        {"STR", false, false},          {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FakeDataMgr data;
        data.featureAttributes[{"Data", "*DataType:"}] = {c.type};
        Qzpf::CUICmd_DefaultAll command(&data, 1);
        EXPECT_EQ(command.IsByteArrayFeature("Data"), c.byteArray);
        EXPECT_EQ(command.IsStringFeature("Data"), c.text);
    }
    // No data type at all, or one without a value.
    FakeDataMgr data;
    Qzpf::CUICmd_DefaultAll command(&data, 1);
    EXPECT_FALSE(command.IsByteArrayFeature("Data"));
    data.featureAttributes[{"Data", "*DataType:"}] = {};
    EXPECT_FALSE(command.IsByteArrayFeature("Data"));
    EXPECT_FALSE(command.IsStringFeature("Data"));
}

// The tab names the Default command descends from are those of the printer
// model it serves, also with two models in one process.
class SheetTabsPerModel : public ConfigTest {};

TEST_F(SheetTabsPerModel, EachModelHasItsOwnTabs) {
    auto tabsOf = [&](HANDLE printer) {
        auto* ui = new Qzpf::IOemUI();
        EXPECT_EQ(ui->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
        EXPECT_EQ(ui->AttachPrinter(printer, nullptr, {}), S_OK);
        ui->BuildDataManager();
        std::vector<std::string> tabs = Qzpf::SheetTabNames(&ui->Data());
        ui->Release();
        return tabs;
    };
    auto has = [](const std::vector<std::string>& tabs, const char* tab) {
        return std::find(tabs.begin(), tabs.end(), tab) != tabs.end();
    };
    const std::vector<std::string> first = tabsOf(printer_);
    // A second model (its own per-user key) with other tabs in the same process
    // (a key no other test's model has: the names are kept for the process).
    HANDLE other =
        InstallVariant(u"QZ Other Model",
                       "\r\n*RegSubKey: \"QZ Sample\\QZ Tabs Model 7710\"\r\n"
                       "*LayoutHierarchy: DOCPROP\r\n{\r\n    *Tab: TAB_T001_Basic\r\n}\r\n",
                       {});
    ASSERT_NE(other, nullptr);
    const std::vector<std::string> second = tabsOf(other);
    ClosePrinter(other);
    EXPECT_TRUE(has(first, "TAB_T091_AllControls"));
    EXPECT_TRUE(has(first, "TAB_T010_DeviceOptions"));
    EXPECT_FALSE(has(second, "TAB_T091_AllControls"));
    EXPECT_TRUE(has(second, "TAB_T001_Basic"));
    EXPECT_TRUE(has(second, "TAB_T010_DeviceOptions"));
}

}  // namespace
}  // namespace qztest
