// Render state helpers: unit conversions in single precision (A4 at 600 dpi
// among them), halftone sizes, the layer tests and their setter, typed
// setting reads on the sample printer, and the paper records of the sample
// device database and of records made for the size tests.
#include "render/settings/state_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/text.h"
#include "render/devicedb/ddd_file.h"
#include "render/testing/ddd_fixture.h"
#include "render/testing/render_settings_fixture.h"

namespace {

// Expected values come from single-precision arithmetic with truncation, so a conversion rewritten
// to round or to use another precision may fail here by one.
TEST(RenderUnits, SinglePrecisionConversions) {
    EXPECT_EQ(UnitsToTenthMm(18432), 254);  // one inch
    EXPECT_EQ(UnitsToTenthMm(36), 0);       // 0.4963 rounds down
    EXPECT_EQ(UnitsToTenthMm(37), 1);
    EXPECT_EQ(MicronsToUnits(210000), 152390);  // A4 width, 152390.55 truncated
    // 297000 x 18432 / 25400 is 215523.78; rounding to nearest would give 215524.
    EXPECT_EQ(MicronsToUnits(297000), 215523);
    // The exact value is -3047.81, which a floor would turn into -3048.
    EXPECT_EQ(MicronsToUnits(-4200), -3047);  // toward zero
    // One micrometre short of the 210000 that produced these units, since both conversions
    // truncate.
    EXPECT_EQ(UnitsToMicrons(152390), 209999);
    // 152390 x 600 / 18432 is 4960.6, cut to 4960.
    EXPECT_EQ(UnitsToPixels(152390, 600), 4960);
    EXPECT_EQ(UnitsToPixels(215523, 600), 7015);
    // Read as signed, this value would be negative and so would the pixel count.
    EXPECT_EQ(UnitsToPixels(0x80000000u, 1), 116508);  // the units are unsigned

    PAGE_LAYOUT layout;
    layout.resolutionX = 600;
    layout.resolutionY = 300;
    // Starts at a value the conversion would not produce, so an unwritten output can be told from
    // a written one.
    float out = -1;
    // 254 tenths of a millimetre are one inch, so the result equals the resolution of the chosen
    // axis.
    EXPECT_EQ(TenthMmToPixelsByAxis(&layout, &out, 254.0f, 1), 0);
    EXPECT_FLOAT_EQ(out, 600.0f);
    EXPECT_EQ(TenthMmToPixelsByAxis(&layout, &out, 254.0f, 2), 0);
    EXPECT_FLOAT_EQ(out, 300.0f);
    layout.resolutionY = 0;
    out = -1;
    // Axis 0 falls to the Y resolution just as axis 2 does.
    EXPECT_EQ(TenthMmToPixelsByAxis(&layout, &out, 254.0f, 0), 0);
    EXPECT_FLOAT_EQ(out, -1.0f);  // not written
    EXPECT_EQ(TenthMmToPixelsByAxis(nullptr, &out, 1.0f, 1), -1);
    EXPECT_EQ(TenthMmToPixelsByAxis(&layout, nullptr, 1.0f, 1), -1);

    const float a = 2, b = 3, c = 4, d = 0.5f;
    // 2 x 3 + 4 x 0.5 = 8.
    EXPECT_EQ(ComputeAffineTerm(&out, &a, &b, &c, &d), 0);
    EXPECT_FLOAT_EQ(out, 8.0f);
    EXPECT_EQ(ComputeAffineTerm(&out, &a, nullptr, &c, &d), -1);
}

// Checks that the smaller of the two values selects the size and that the reduce flag takes 2 off
// it.
TEST(RenderUnits, HalftonePatternSizes) {
    struct Case {
        int32_t a, b;
        int reduce, size;
    };
    // The rows sit on both sides of the limits 180, 400, 900, 1200, 1800 and 2400. In 2400 with
    // 1200 the second value decides, in 179 with 600 the first.
    for (const Case& c :
         {Case{600, 600, 0, 7}, Case{2400, 1200, 0, 11}, Case{150, 150, 1, 1}, Case{179, 600, 0, 3},
          Case{180, 600, 0, 5}, Case{399, 399, 0, 5}, Case{400, 400, 0, 7}, Case{899, 900, 0, 7},
          Case{900, 900, 0, 9}, Case{1199, 1200, 0, 9}, Case{1799, 1800, 0, 11},
          Case{1800, 1800, 0, 13}, Case{2399, 2400, 0, 13}, Case{2400, 2400, 0, 15},
          Case{2400, 2400, 1, 13}}) {
        EXPECT_EQ(GetHalftonePatternSize(c.a, c.b, c.reduce), c.size) << c.a << "," << c.b;
    }
}

// Runs the three layer tests on the same record, because they weigh the stamp and header flags
// differently.
TEST(RenderLayers, DrawingClipAndColourTests) {
    struct Case {
        int stamp, header, sheet, page, layoutHeader, swap;
        int active, clipFixed, swapped;
    };
    // In the last row both modes are on: layoutHeader 1 sets the clip answer to 0 although the
    // sheet watermark alone would give 1, while the swap answer ignores the header and stays 1.
    for (const Case& c : {
             Case{0, 0, 0, 0, 0, 0, 0, 0, 0},  // no layer
             Case{0, 1, 0, 0, 0, 0, 1, 1, 0},  // header layer
             Case{0, 1, 0, 0, 1, 0, 1, 0, 0},  // header layer of a booklet layout
             Case{1, 0, 0, 0, 0, 1, 0, 0, 0},  // stamp without watermark
             Case{1, 0, 1, 0, 0, 1, 1, 1, 1},  // sheet watermark
             Case{1, 0, 0, 1, 0, 0, 1, 0, 0},  // page watermark: the call's clip
             Case{1, 1, 0, 1, 0, 0, 1, 1, 0},  // with the header flag the header rule decides
             Case{1, 1, 1, 0, 1, 1, 1, 0, 1},
         }) {
        // A fresh record for each row keeps flags from carrying over.
        auto pdev = std::make_unique<RENDER_PDEV>();
        pdev->stampMode = c.stamp;
        pdev->pageEmission.headerMode = c.header;
        pdev->jobSettings.annotation[0] = c.sheet;
        pdev->jobSettings.annotation[1] = c.page;
        pdev->jobSettings.annotation[3] = c.swap;
        pdev->jobSettings.layoutHeader = c.layoutHeader;
        SCOPED_TRACE(testing::Message()
                     << c.stamp << c.header << c.sheet << c.page << c.layoutHeader << c.swap);
        EXPECT_EQ(IsLayerDrawingActive(pdev.get()), c.active);
        EXPECT_EQ(IsLayerClipFixed(pdev.get()), c.clipFixed);
        EXPECT_EQ(IsStampColourSwapped(pdev.get()), c.swapped);
    }
    EXPECT_EQ(IsLayerDrawingActive(nullptr), 0);
    EXPECT_EQ(IsLayerClipFixed(nullptr), 0);
    EXPECT_EQ(IsStampColourSwapped(nullptr), 0);
}

// The steps build on one another: each call starts from the stamp and header modes the previous
// one left, so their order matters.
TEST(RenderLayers, EnteringAndLeavingTheLayers) {
    auto pdev = std::make_unique<RENDER_PDEV>();
    // Two of the three flags SetLayerMode asks for; the sheet side is added below.
    pdev->pageEmission.emissionFlags = kPageDocumentOpen | kPageEmissionStarted;
    EXPECT_EQ(SetLayerMode(pdev.get(), 0, 1), -1);  // no sheet side open
    EXPECT_EQ(pdev->pageEmission.headerMode, 0);
    pdev->pageEmission.emissionFlags |= kPageSheetSideOpen;
    // The emitting test needs only the first two flags, so the third does not disturb it.
    EXPECT_EQ(IsDocumentEmitting(pdev.get()), 1);

    // Stamp mode without anything to stamp fails but stays entered.
    pdev->pageEmission.headerMode = 1;
    EXPECT_EQ(SetLayerMode(pdev.get(), 1, 0), -1);
    EXPECT_EQ(pdev->stampMode, 1);
    EXPECT_EQ(pdev->pageEmission.headerMode, 1);   // not changed
    // stampMode is already 1, so the entry check is skipped and the header mode is now written.
    EXPECT_EQ(SetLayerMode(pdev.get(), 1, 0), 0);  // already entered
    EXPECT_EQ(pdev->pageEmission.headerMode, 0);
    // Leaves stamp mode, which makes the next entry run its check again, and shows that a header
    // argument of 7 is stored as 1.
    EXPECT_EQ(SetLayerMode(pdev.get(), 0, 7), 0);
    EXPECT_EQ(pdev->stampMode, 0);
    EXPECT_EQ(pdev->pageEmission.headerMode, 1);
    // No watermark is set on this record, so this field alone lets the entry succeed.
    pdev->jobSettings.headerFooter = 1;
    EXPECT_EQ(SetLayerMode(pdev.get(), 1, 0), 0);  // a header/footer is something to stamp
    EXPECT_EQ(SetLayerMode(nullptr, 0, 0), -1);

    EXPECT_EQ(SetCallStartPage(pdev.get(), 5), 0);
    EXPECT_EQ(pdev->callStartPage, 5);
    EXPECT_EQ(SetCallStartPage(nullptr, 5), -1);
    // Just a non-null marker that StoreJobId replaces without using it as a handle.
    pdev->jobIdPair.pendingDocument = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(StoreJobId(pdev.get(), 42), 0);
    EXPECT_EQ(pdev->jobIdPair.jobId, 42u);
    EXPECT_EQ(pdev->jobIdPair.pendingDocument, nullptr);
    pdev->pageEmission.holdFlag = 3;
    EXPECT_EQ(GetHoldFlag(*pdev), 3);
    // Nothing has given this record a drawer.
    EXPECT_EQ(HasDrawer(pdev.get()), 0);
    // Drops the started flag, leaving only one of the two that are needed.
    pdev->pageEmission.emissionFlags = kPageDocumentOpen;
    EXPECT_EQ(IsDocumentEmitting(pdev.get()), 0);

    // a and b differ in the fourth word only, a and c in the third.
    const uint16_t a[4] = {9, 2100, 2970, 1}, b[4] = {9, 2100, 2970, 2}, c[4] = {9, 2100, 2971, 1};
    EXPECT_EQ(SamePaperBlock(a, b), 1);  // only the first three words count
    EXPECT_EQ(SamePaperBlock(a, c), 0);
    EXPECT_EQ(SamePaperBlock(a, nullptr), 0);
}

class TypedItems : public rendertest::RenderSettingsTest {};

// Reads one item through each typed getter, then tries a write that is accepted and one that is
// refused.
TEST_F(TypedItems, ReadAndWriteInTheirWidths) {
    Set("MultipleUp", "4Up");  // item 264 then reads 1
    EXPECT_EQ(GetItemCode(record_.get(), 264), 1);
    EXPECT_EQ(GetItemWord(record_.get(), 21), 100);  // not in the default table: typed by the call
    EXPECT_EQ(GetItemFlag(record_.get(), 1281), 1u);
    EXPECT_EQ(GetItemLong(record_.get(), 392), 0u);
    EXPECT_EQ(qz::WView(GetItemText(record_.get(), 5633)), u"UnknownUser");
    // The failed read reaches the caller as null, not as an error code.
    EXPECT_EQ(GetItemText(record_.get(), 30000), nullptr);
    // A null record ends the same way, so callers of the getters get no separate sign of it.
    EXPECT_EQ(GetItemText(nullptr, 5633), nullptr);
    // The write goes in by item number and is checked through the keyword, which shows that both
    // reach the same setting.
    EXPECT_EQ(SetItemWord(record_.get(), 334, 1), 0);
    EXPECT_EQ(Get("JobType"), "SecurePrint");
    // Item 5633 was read as text above, so writing it as a word is refused, and the setter's
    // status comes back unchanged.
    EXPECT_EQ(SetItemWord(record_.get(), 5633, 1), 16);
}

class PaperRecords : public dddtest::DatabaseTest {};

// Follows one paper from its code through the filled info to device pixels, then covers the
// borderless form and the searches that fail.
TEST_F(PaperRecords, A4At600DpiFromTheSampleDatabase) {
    ASSERT_EQ(Open(dddtest::SampleDatabase()), 0);
    DDD_RECORD* record = nullptr;
    ASSERT_EQ(FindPaperRecord(&ddd_, &cdd_, 9, &record), 0);
    // Used without margins removed: borderless is passed as 0 in the next call.
    PAPER_INFO paper;
    ASSERT_EQ(FillPaperInfoFromRecord(record, &paper, 0), 1);
    EXPECT_EQ(qz::WView(paper.formName), u"A4");
    EXPECT_EQ(paper.width, 152390);
    EXPECT_EQ(paper.height, 215523);
    EXPECT_EQ(paper.imageableLeft, 3047);  // 4.2 mm
    EXPECT_EQ(paper.imageableTop, 3047);
    // The right edge is (2100 - 42) tenths converted in one go; 152390 - 3047 would be 149343, one
    // more.
    EXPECT_EQ(paper.imageableRight, 149342);
    EXPECT_EQ(paper.imageableBottom, 212475);
    EXPECT_EQ(paper.paperRecord, record);
    EXPECT_EQ(UnitsToPixels(paper.width, 600), 4960);
    EXPECT_EQ(UnitsToPixels(paper.height, 600), 7015);
    // 3047 x 600 / 18432 is 99.2, cut to 99.
    EXPECT_EQ(UnitsToPixels(paper.imageableLeft, 600), 99);
    EXPECT_EQ(HasDevicePaperNumber(record), 1);
    // A size equal to the record's does not exceed it; one unit more in either direction does.
    EXPECT_EQ(ExceedsRecordSize(record, paper.width, paper.height), 0);
    EXPECT_EQ(ExceedsRecordSize(record, paper.width + 1, paper.height), 1);
    EXPECT_EQ(ExceedsRecordSize(record, paper.width, paper.height + 1), 1);

    PAPER_INFO borderless;
    ASSERT_EQ(FillPaperInfoFromRecord(record, &borderless, 1), 1);
    // With the margins zeroed, the imageable area runs from 0 to the full paper size.
    EXPECT_EQ(borderless.imageableLeft, 0);
    EXPECT_EQ(borderless.imageableRight, paper.width);
    EXPECT_EQ(borderless.imageableBottom, paper.height);
    // Freed before the variable is reused, since the next search overwrites the pointer. From here
    // on the paperRecord members of both infos must not be used.
    ddd_FreeRecord(&record, 10);

    // A paper kept in the companion file; a code no record has.
    ASSERT_EQ(FindPaperRecord(&ddd_, &cdd_, 8, &record), 0);
    EXPECT_EQ(static_cast<DDD_PAPER_RECORD*>(record)->name.text, u"A3");
    ddd_FreeRecord(&record, 10);
    // The scan ran out of records, and the pointer was cleared at its start.
    EXPECT_EQ(FindPaperRecord(&ddd_, &cdd_, 77, &record), DDD_NOT_FOUND);
    EXPECT_EQ(record, nullptr);
    // Code 0 is turned away with 1 before any record is read, as is a missing database in the next
    // check.
    EXPECT_EQ(FindPaperRecord(&ddd_, &cdd_, 0, &record), 1);
    EXPECT_EQ(FindPaperRecord(nullptr, &cdd_, 9, &record), 1);
}

// Adds one paper with a size range and one whose two sizes are equal, so the range tests can be
// seen to tell them apart.
TEST_F(PaperRecords, VariableSizesAndDeviceNumbers) {
    dddbuild::Database db = dddtest::SampleDatabase();
    // Sizes are in tenths of a millimetre, smallest pair first: record 30 runs from 100 x 148 mm
    // to 297 x 420 mm, while record 31 repeats 148 x 210 mm.
    db.add(17, 30, dddbuild::Body().i16(1000).i16(1480).i16(2970).i16(4200));
    db.add(17, 31, dddbuild::Body().i16(1480).i16(2100).i16(1480).i16(2100));
    // The sizes argument is the number of one of the kind-17 records above, and number is the word
    // HasDevicePaperNumber compares with 0xFFFF.
    auto paper = [](const char* name, uint16_t sizes, uint16_t number) {
        return dddbuild::Body()
            .str(name)
            .u8(0)
            .u16(sizes)
            .u16(10)
            .u16(11)
            .u16(number)
            .u16(0)
            .u8(0)
            .u16(0)
            .u16(0);
    };
    db.add(10, 300, paper("Free", 30, 0xFFFF));
    db.add(10, 301, paper("Fixed", 31, 11));
    ASSERT_EQ(Open(db), 0);
    DDD_RECORD* free = nullptr;
    DDD_RECORD* fixed = nullptr;
    ASSERT_EQ(FindPaperRecord(&ddd_, &cdd_, 300, &free), 0);
    ASSERT_EQ(FindPaperRecord(&ddd_, &cdd_, 301, &fixed), 0);
    EXPECT_EQ(IsVariableSizeRecord(free), 1);
    EXPECT_EQ(IsVariableSizeRecord(fixed), 0);
    EXPECT_EQ(HasDevicePaperNumber(free), 0);
    EXPECT_EQ(HasDevicePaperNumber(fixed), 1);
    // 150 x 200 mm, inside the free paper's range but not the fixed paper's only size.
    const int32_t w = MicronsToUnits(150000), h = MicronsToUnits(200000);
    EXPECT_EQ(FitsRecordSizeRange(free, w, h), 1);
    // Exactly the smallest size: both sides convert to the same units, so the inclusive limit
    // holds.
    EXPECT_EQ(FitsRecordSizeRange(free, MicronsToUnits(100000), MicronsToUnits(148000)), 1);
    // One millimetre under the smallest width; the next check is one millimetre over the greatest
    // height.
    EXPECT_EQ(FitsRecordSizeRange(free, MicronsToUnits(99000), h), 0);
    EXPECT_EQ(FitsRecordSizeRange(free, w, MicronsToUnits(421000)), 0);
    EXPECT_EQ(FitsRecordSizeRange(fixed, w, h), 0);
    ddd_FreeRecord(&free, 10);
    ddd_FreeRecord(&fixed, 10);

    // A record of another kind has no paper blocks.
    DDD_RECORD* other = nullptr;
    ASSERT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 19, 1, 0, &other), 0);
    // The answer for a record that is not a paper is 1, not 0.
    EXPECT_EQ(HasDevicePaperNumber(other), 1);
    EXPECT_EQ(IsVariableSizeRecord(other), 0);
    PAPER_INFO info;
    // The kind is checked before anything is written to info.
    EXPECT_EQ(FillPaperInfoFromRecord(other, &info, 0), 0);
    ddd_FreeRecord(&other, DDD_OWN_TYPE);
}

}  // namespace
