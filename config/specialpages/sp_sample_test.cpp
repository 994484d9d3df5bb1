// The special pages against the sample printer's own description: the
// summary codes come from its options' "*Value:" entries as the description
// reader gives them, the whole summary fits its setting, and a second sheet
// that loads the stored value shows the same pages (a code two options share
// belongs to the one read last; an option without a code is not kept).
#include <gtest/gtest.h>

#include <vector>

#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/model/data_mgr.h"

namespace qztest {
namespace {

using Qzpf::CSP_ListViewDisplayInfo;

class SampleSpecialPagesTest : public DisplayWindowTest {
  protected:
    void TearDown() override {
        Qzpf::ReleaseSheetSpecialPages(&Data());
        DisplayWindowTest::TearDown();
    }
};

TEST_F(SampleSpecialPagesTest, TheSummaryCarriesTheSampleCodesAndLoadsBack) {
    CSP_ListViewDisplayInfo* list = Qzpf::GetSheetSPList(&Data());
    ASSERT_NE(list, nullptr);
    list->Append(Front(Paper("A4", "Blue", "Coated"), "PrintOutside", "Both", "On"));
    list->Append(Insert(3, 2, Paper("Letter", "Yellow", "Recycled")));
    list->Append(Insert(4, 1, Paper("A4", "White", "Plain")));
    list->Append(Exception(5, 7, Paper("A3", "White", "Heavy"), "TwoSided"));
    list->BuildOptionTables(&Data());
    DWORD length = 0;
    const BYTE* summary = list->BuildSummary(length);
    ASSERT_NE(summary, nullptr);
    ASSERT_EQ(length, 8283u);
    // The front cover's record: kind, length, "Both", A4 (9), Blue, Coated,
    // printed outside, tray-8 inserter on; the exception's: A3 (8, from the
    // second paper's sizes), type without a code (0), "TwoSided".
    const std::vector<BYTE> front(summary + 4, summary + 4 + 9);
    EXPECT_EQ(front, (std::vector<BYTE>{1, 14, 3, 9, 0, 2, 2, 1, 1}));
    const BYTE* exception = summary + 4 + 14 + 17 + 17;
    EXPECT_EQ(std::vector<BYTE>(exception, exception + 7),
              (std::vector<BYTE>{4, 16, 8, 0, 1, 0, 2}));
    ASSERT_EQ(Data().SetFeatureValue("SpecialPagesSummary", summary, length), S_OK);

    // The sheet's list forgotten, the stored value loads the pages again.
    Qzpf::ReleaseSheetSpecialPages(&Data());
    CSP_ListViewDisplayInfo* loaded = Qzpf::GetSheetSPList(&Data());
    ASSERT_TRUE(loaded->LoadFromSettings(&Data()));
    ASSERT_EQ(loaded->Elements().size(), 4u);
    EXPECT_EQ(Describe(loaded->Elements()), "F* I3 I4 E5-7:A3");
    std::vector<const Qzpf::CSPElement*> elements;
    for (const auto& element : loaded->Elements()) elements.push_back(element.get());
    EXPECT_EQ(elements[0]->GetPaperColor(), "Blue");
    EXPECT_EQ(elements[0]->GetPaperType(), "Coated");
    EXPECT_EQ(elements[0]->GetPrintingOption(), "PrintOutside");
    EXPECT_EQ(elements[0]->GetTray8Inserter(), "On");
    EXPECT_EQ(elements[1]->GetPaperSize(), "Letter");
    EXPECT_EQ(elements[1]->GetQuantity(), 2);
    // "Recycled" repeats the code of "Plain", and the second paper's "Plain"
    // (read later) takes code 1 back: "Recycled" has no code of its own
    // left and is not kept; "Plain" is.
    EXPECT_EQ(elements[1]->GetPaperType(), "");
    EXPECT_EQ(elements[2]->GetPaperType(), "Plain");
    EXPECT_EQ(elements[3]->GetPaperType(), "");
    EXPECT_EQ(elements[3]->GetDuplexOption(), "TwoSided");
}

}  // namespace
}  // namespace qztest
