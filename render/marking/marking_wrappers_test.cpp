// The marking module wrappers against the recording fake library installed
// on the sample printer's machine: a handle per page description language,
// the IDs filled from the job's setting items, settings, the job
// information record, marks per output and the codes of every refusal.
#include "render/marking/marking_wrappers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/devmode/testing/fake_marking_library.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "render/settings/host_helpers.h"
#include "render/settings/host_helpers_seams.h"
#include "render/testing/render_settings_fixture.h"

namespace {

using qztest::FakeMarkingLibrary;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MarkingWrappersTest : public rendertest::RenderSettingsTest {
  protected:
    void SetUp() override {
        RenderSettingsTest::SetUp();
        ResetHostHelperState();
        // The plug-in runs from the driver folder, where its resource strings are.
        setProcess(std::u16string(qz::kDriverFolder) + u"qzrender.dll", u"qzrender.dll");
    }
    void TearDown() override {
        FreeResourceStringDll();
        ResetHostHelperState();
        RenderSettingsTest::TearDown();
    }
};

TEST_F(MarkingWrappersTest, AHandleForEachLanguageAndItsRefusals) {
    FakeMarkingLibrary fake(root());
    MARKING_HANDLE* block = nullptr;
    // An unknown language key loads nothing; without the resource strings
    // there is no language ID.
    EXPECT_EQ(OpenMarkingHandle(u"QZ Sample 5500", u"QZ Driver", 3, &block), -1);
    EXPECT_EQ(OpenMarkingHandle(u"QZ Sample 5500", u"QZ Driver", -1, &block), -1);
    EXPECT_EQ(OpenMarkingHandle(nullptr, u"QZ Driver", 1, &block), -1);
    EXPECT_EQ(OpenMarkingHandle(u"QZ Sample 5500", u"QZ Driver", 1, &block), -8);
    EXPECT_TRUE(fake.TakeCalls().empty());
    LoadResourceStringDll(&pdev_);
    for (int key = 0; key < 3; ++key) {
        ASSERT_EQ(OpenMarkingHandle(u"QZ Sample 5500", u"QZ Driver", key, &block), 1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(ReleaseMarkingHandle(block), 1);
    }
    EXPECT_THAT(
        fake.TakeCalls(),
        ElementsAre(
            "CreateHandle(QZ Sample 5500,QZ Driver,ORVEX,1033) -> handle", "ReleaseHandle()",
            "CreateHandle(QZ Sample 5500,QZ Driver,PCLXL,1033) -> handle", "ReleaseHandle()",
            "CreateHandle(QZ Sample 5500,QZ Driver,RXPL,1033) -> handle", "ReleaseHandle()"));
    fake.Script("CreateHandle=0");
    EXPECT_EQ(OpenMarkingHandle(u"QZ Sample 5500", u"QZ Driver", 2, &block), -101);
    EXPECT_EQ(ReleaseMarkingHandle(nullptr), -1);
    EXPECT_EQ(ReleaseMarkingHandle(new MARKING_HANDLE{}), -10);
}

TEST_F(MarkingWrappersTest, IdsSettingsJobInformationAndMarks) {
    FakeMarkingLibrary fake(root());
    LoadResourceStringDll(&pdev_);
    MARKING_HANDLE* block = nullptr;
    ASSERT_EQ(OpenMarkingHandle(u"P", u"D", 1, &block), 1);
    // IDs are the setting items they ask for.
    fake.Script("IDs=264,295");
    MARKING_ID_LIST* list = nullptr;
    ASSERT_EQ(GetMarkingIds(block, record_.get(), nullptr, 0, &list), 1);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->rows[0].functionId, 264);
    EXPECT_EQ(list->rows[0].size, 12u);
    EXPECT_NE(list->rows[1].value, -7);  // overwritten with the item's value
    EXPECT_EQ(SetMarkingDriverSettings(block, list), 1);
    const BYTE settings[] = {'V', 'T', 'G'};
    EXPECT_EQ(CheckMarkingConflict(nullptr, block, list, settings, 3), 1);
    fake.Script("CheckConflict=0");
    EXPECT_EQ(CheckMarkingConflict(nullptr, block, list, settings, 3), 4);
    fake.Script("CheckConflict=5");
    EXPECT_EQ(CheckMarkingConflict(nullptr, block, list, settings, 3), -101);
    fake.Script("NumOfOutputs=2");
    LONG outputs = 0;
    EXPECT_EQ(SetMarkingSettings(block, settings, 3, nullptr, 0, &outputs), 1);
    EXPECT_EQ(outputs, 2);
    // Job information: mode 1 only; texts in their fields.
    MARKING_JOB_TEXTS texts{u"A-text", u"Owner", u"Report.doc", u"HOST"};
    EXPECT_EQ(SetMarkingJobInfo(block, 2, texts), -9);
    EXPECT_EQ(SetMarkingJobInfo(block, 1, texts), 1);
    // Marks: an index above the outputs calls nothing.
    EXPECT_EQ(AddMarks(block, 3, u"in.prn", u"out.prn", 0), -11);
    EXPECT_EQ(AddMarks(block, 2, u"in.prn", u"out.prn", 5), 1);
    fake.Script("AddVT=0;SetJobInfo=0;SetDriverSettings=0;NumOfOutputs=2");
    EXPECT_EQ(AddMarks(block, 1, u"in.prn", u"out.prn", 5), -101);
    EXPECT_EQ(SetMarkingJobInfo(block, 1, texts), -101);
    EXPECT_EQ(SetMarkingDriverSettings(block, list), -101);
    const auto calls = fake.TakeCalls();
    EXPECT_THAT(calls, testing::Contains("SetJobInfo(800,A-text,Owner,Report.doc,HOST) -> 1"));
    EXPECT_THAT(calls, testing::Contains("AddVT(in.prn,out.prn,5,2) -> 1"));
    EXPECT_THAT(calls, testing::Not(testing::Contains(HasSubstr("AddVT(in.prn,out.prn,0,3)"))));
    FreeMarkingIdList(list);

    // Lists: empty, unknown items, counts beyond what is taken.
    fake.Script("IDs=");
    EXPECT_EQ(GetMarkingIds(block, record_.get(), nullptr, 0, &list), -100);
    fake.Script("IDs=264,65000");
    EXPECT_EQ(GetMarkingIds(block, record_.get(), nullptr, 0, &list), -4);
    EXPECT_EQ(list, nullptr);
    fake.Script("NumOfIDs=100000");
    EXPECT_EQ(GetMarkingIds(block, record_.get(), nullptr, 0, &list), -101);
    fake.Script("IDs=264;GetIDList=0");
    EXPECT_EQ(GetMarkingIds(block, record_.get(), nullptr, 0, &list), -101);
    EXPECT_EQ(ReleaseMarkingHandle(block), 1);
    MARKING_HANDLE none;
    EXPECT_EQ(SetMarkingSettings(&none, settings, 3, nullptr, 0, &outputs), -10);
    EXPECT_EQ(SetMarkingJobInfo(&none, 1, texts), -10);
    EXPECT_EQ(CheckMarkingConflict(nullptr, &none, nullptr, settings, 3), -10);
}

TEST_F(MarkingWrappersTest, AvailabilityNeedsTheCapabilityTheModuleAndTheModel) {
    FakeMarkingLibrary fake(root());
    FakeMarkingLibrary::AddPrintersValue(u"TYPE_1", u"\"QZ Sample 5500\"");
    EXPECT_EQ(IsMarkingAvailable(record_.get(), nullptr, nullptr), -1);
    // The sample description says "FALSE".
    EXPECT_EQ(IsMarkingAvailable(record_.get(), nullptr, u"QZ Sample 5500"), 0);
    EXPECT_EQ(ReadMarkingInstallPath(), 1);
    FakeMarkingLibrary::Unregister();
    EXPECT_EQ(ReadMarkingInstallPath(), 0);
}

TEST_F(MarkingWrappersTest, DoubleByteCharactersAreNotSplitByTheCut) {
    setAnsiCodePage(932);
    char big[256];
    // U+3042 is two bytes in code page 932; its first byte falls on byte 254.
    const std::u16string cut = std::u16string(254, u'x') + u"\u3042z";
    EXPECT_EQ(CopyAnsiBounded(cut.c_str(), big, sizeof big), 1);
    EXPECT_EQ(std::string(big), std::string(254, 'x'));
    // One character earlier it fits whole: 255 bytes.
    const std::u16string fits = std::u16string(253, u'x') + u"\u3042z";
    EXPECT_EQ(CopyAnsiBounded(fits.c_str(), big, sizeof big), 1);
    EXPECT_EQ(std::string(big).size(), 255u);
    EXPECT_EQ(static_cast<unsigned char>(big[253]), 0x82);
}

TEST(CopyAnsiBounded, CutsWithoutSplittingACharacter) {
    char field[8];
    EXPECT_EQ(CopyAnsiBounded(u"short", field, sizeof field), 1);
    EXPECT_STREQ(field, "short");
    EXPECT_EQ(CopyAnsiBounded(u"exactly7", field, sizeof field), 1);
    EXPECT_STREQ(field, "exactly");
    std::u16string many(300, u'x');
    char big[256];
    EXPECT_EQ(CopyAnsiBounded(many.c_str(), big, sizeof big), 1);
    EXPECT_EQ(std::string(big).size(), 255u);
    EXPECT_EQ(CopyAnsiBounded(nullptr, field, sizeof field), 0);
    EXPECT_EQ(CopyAnsiBounded(u"x", field, 0), 0);
}

}  // namespace
