// The input-tray list: the valid trays of the automatic sequence, their
// numbers, and each tray's paper texts as the device reports them.
#include "config/ui/controls/ctrl_tray_combo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/paper_texts.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/creation/ctrl_creator_seams.h"
#include "config/ui/display/dsp_basic.h"
#include "platform/user/user_driver.h"

namespace qztest {
namespace {

// Leading, repeated and trailing separators must add no empty names, and a text made only of them
// gives an empty list.
TEST(TrayTexts, ValidTrayTextsKeepEveryNamedTray) {
    struct Case {
        const char* text;
        std::vector<std::string> trays;
    };
    const Case cases[] = {
        {"Tray1#Tray2#", {"Tray1", "Tray2"}},
        {"Tray1#Tray2", {"Tray1", "Tray2"}},  // the last one without its "#"
        {"##Tray1###Bypass#", {"Tray1", "Bypass"}},
        {"", {}},
        {"###", {}},
        {"Tray1", {"Tray1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Qzpf::ParseValidTrays(c.text), c.trays) << c.text;
}

// A size needs the exact prefix and two non-negative numbers with nothing around them. Zero is
// accepted, a space or a third number is not, and 99999999999 is refused because it exceeds the
// 32-bit LONG.
TEST(TrayTexts, CustomSizesAreReadOnlyWhenWhole) {
    struct Case {
        const char* text;
        bool ok;
        LONG width, length;
    };
    const Case cases[] = {
        {"*Size:100000,148000", true, 100000, 148000},
        {"*Size:0,0", true, 0, 0},
        {"*Size:100000", false, 0, 0},
        {"*Size:-5,10", false, 0, 0},
        {"*Size:1,2,3", false, 0, 0},
        {"*Size:99999999999,1", false, 0, 0},
        {"*Size: 1,2", false, 0, 0},
        {"A4", false, 0, 0},
        {"*Size:", false, 0, 0},
    };
    for (const Case& c : cases) {
        LONG width = 0, length = 0;
        EXPECT_EQ(Qzpf::ParseCustomSizeText(c.text, width, length), c.ok) << c.text;
        // The values are compared only after a success; for refused texts the outputs are left
        // unchecked.
        if (c.ok) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(length, c.length);
        }
    }
}

// The Paper page's tray list as the input-tray combo box, over a device that
// reports the paper in its trays.
class TrayList : public SheetSessionTest {
  protected:
    // Supplies the features that the list reads. The macro returns Tray1 and Tray2, from which the
    // control itself must build "ValidTray", whose default here is empty.
    std::string ExtraSite() const override {
        std::string site = R"dqd(
*Feature: PaperType
{
    *Name: "Paper Type"
    *InputType: PickOne
    *DefaultOption: Plain
    *OEMDataType: TEMPORARY
    *Option: Plain
    {
        *Name: "Plain (64-90 g/m2)"
    }
    *Option: Recycled
    {
        *Name: "Recycled"
    }
}
*Feature: PaperColor
{
    *Name: "Paper Colour"
    *InputType: PickOne
    *DefaultOption: White
    *OEMDataType: TEMPORARY
    *Option: White
    {
        *Name: "White"
    }
    *Option: Yellow
    {
        *Name: "Yellow"
    }
}
*Feature: ValidTray
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(64)
    *OEMDataType: TEMPORARY
}
*ConstraintMacro: CM_InputBin_ADCSequence
{
    *Return: LIST(Tray1,Tray2)
}
)dqd";
        // The bypass tray comes after trays 1 and 2 in the list, so they keep
        // their numbers: their papers are read from the settings of trays 1 and 2.
        const char* trays[][5] = {{"1", "A4", "Plain", "White", "LEF"},
                                  {"2", "A4", "Recycled", "*Undefined", "SEF"}};
        // Writes eight text features, four for each tray. Column 0 holds the tray number and
        // columns 1 to 4 line up with `kinds`, so the first pass produces "PaperSize_Tray1" with
        // the default "A4".
        for (const auto& tray : trays)
            for (int i = 1; i < 5; ++i) {
                static const char* kinds[] = {"", "PaperSize_Tray", "PaperType_Tray",
                                              "PaperColor_Tray", "PaperDirection_Tray"};
                site += std::string("*Feature: ") + kinds[i] + tray[0] +
                        "\n{\n    *InputType: Text\n    *DefaultOption: \"" + tray[i] +
                        "\"\n    *DataType: STR(32)\n    *OEMDataType: TEMPORARY\n}\n";
            }
        return site;
    }
    void SetUp() override {
        SheetSessionTest::SetUp();
        // The factory has to be in place before the test opens the sheet, so that the page gets
        // this list. The final `true` turns on the automatic tray's paper texts, which the test
        // expects as "Plain" and "White".
        Qzpf::SetTestControlFactory([](Qzpf::CSystemUIInfo* owner, Qzpf::IDataMgr* data,
                                       HWND dialog, const std::string& name,
                                       const std::string&) -> std::unique_ptr<Qzpf::CCtrlBase> {
            if (name != "CMB_T002_InputBin") return nullptr;
            return std::make_unique<Qzpf::CComboBox_InputBinAndPaperInfo>(owner, data, dialog, name,
                                                                          true);
        });
    }
    void TearDown() override {
        // The factory outlives the fixture object, so it is reset here to keep it from reaching
        // later tests.
        Qzpf::SetTestControlFactory({});
        SheetSessionTest::TearDown();
    }
};

// Copies the results out of the running sheet and compares them afterwards, since the controls
// belong to the open page. A failed ASSERT inside the lambda leaves only the lambda; the checks
// after RunSheet still run, on whatever was collected.
TEST_F(TrayList, EachTrayShowsThePaperTheDeviceReports) {
    std::string valid;
    std::vector<int> numbers;
    std::vector<std::u16string> sizes, types, colors;
    std::u16string tip;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Paper");
        ASSERT_NE(page, nullptr);
        valid = Live("ValidTray");
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        Qzpf::CComboBox_InputBinAndPaperInfo* trays = nullptr;
        // Finds the list by its type among the page's controls; if several matched, the last would
        // be used.
        for (size_t i = 0; i < display->ControlCount(); ++i)
            if (auto* found =
                    dynamic_cast<Qzpf::CComboBox_InputBinAndPaperInfo*>(display->ControlAt(i)))
                trays = found;
        ASSERT_NE(trays, nullptr);
        for (const char* option : {"Auto", "Tray1", "Tray2", "Bypass"}) {
            numbers.push_back(trays->TrayNumberOf(option));
            const Qzpf::CTrayInfo* info = trays->GetTrayInfo(option);
            // Each of the four options must have stored texts, even those without a tray number:
            // an entry is made for every shown row.
            ASSERT_NE(info, nullptr) << option;
            sizes.push_back(info->sizeText);
            types.push_back(info->typeText);
            colors.push_back(info->colorText);
        }
        tip = trays->GetCurrentOptionDisplayName();
    });
    EXPECT_EQ(valid, "Tray1#Tray2#");
    // "Auto" and "Bypass" are not in "ValidTray" and give -1. The bypass is third among the
    // numbered rows, so places 1 and 2 are not moved up.
    EXPECT_EQ(numbers, (std::vector<int>{-1, 1, 2, -1}));
    // The short size names and the feed directions.
    EXPECT_EQ(sizes, (std::vector<std::u16string>{u"", u"A4 Long Edge", u"A4 Short Edge", u""}));
    // The first "Plain" comes from the document's PaperType, whose full name "Plain (64-90 g/m2)"
    // is shortened; the next two come from the tray settings.
    EXPECT_EQ(types, (std::vector<std::u16string>{u"Plain", u"Plain", u"Recycled", u""}));
    // Tray2 reports "*Undefined" as its colour, which must appear as a blank and not as that word.
    EXPECT_EQ(colors, (std::vector<std::u16string>{u"White", u"White", u"", u""}));
    // The automatic tray's line, each text padded to its column.
    EXPECT_EQ(tip.rfind(u"Auto Select", 0), 0u);
    // Only the presence of the texts is checked, because the number of spaces between them depends
    // on measured font widths.
    EXPECT_NE(tip.find(u"Plain"), std::u16string::npos);
    EXPECT_NE(tip.find(u"White"), std::u16string::npos);
}

}  // namespace
}  // namespace qztest
