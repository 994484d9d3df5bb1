// Page records: the job wrapper record the library receives, the rounding of
// page sizes into the page header, the replay's refusals and the colour of a
// sheet side made of two stored pages.
#include "render/job/page_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/kernel/machine.h"
#include "render/devicedb/ddd_types.h"
#include "render/drawing/page_transform.h"
#include "render/encoder/rxlib.h"
#include "render/encoder/store.h"
#include "render/job/page_store.h"
#include "render/testing/fake_render_core.h"

namespace {

TEST(PageRecords, JobWrapperRecords) {
    RX_CONTEXT context;
    const uint8_t header[] = {'@', 'P', 'J', 'L'};
    ASSERT_EQ(SetRxJobRecord(&context, 1, header, sizeof header), 0);
    // {total size, text length, text}, little-endian.
    const std::vector<uint8_t> record = {12, 0, 0, 0, 4, 0, 0, 0, '@', 'P', 'J', 'L'};
    EXPECT_EQ(context.jobHeader, record);
    ASSERT_EQ(SetRxJobRecord(&context, 0, nullptr, 0), 0);
    EXPECT_EQ(context.jobTrailer, (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(context.jobHeader, record);
    EXPECT_EQ(SetRxJobRecord(&context, 1, nullptr, 3), -1);
    EXPECT_EQ(SetRxJobRecord(nullptr, 1, header, sizeof header), -1);
}

TEST(PageRecords, HalfUpRounding) {
    const struct {
        int64_t a, b, c;
        int32_t result;
    } cases[] = {
        // A custom paper of 210.04 mm is 2100 tenths, 297 mm 2970.
        {21004, 1, 10, 2100},   {2970, 1, 1, 2970},     {5, 1, 10, 1},  // 0.5 rounds up
        {4, 1, 10, 0},                                                  // 0.4 rounds down
        {4961, 254, 600, 2100}, {4962, 254, 600, 2101}, {1, 1, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfUp(c.a, c.b, c.c), c.result) << c.a << " x " << c.b << " / " << c.c;
}

TEST(PageRecords, ReplayRefusals) {
    RENDER_PDEV pdev;
    const PAGE_AXIS axis;
    // Emission has not started.
    EXPECT_EQ(ReplayStoredPage(&pdev, 1, 0xE, &axis, -1, 0, 0xFFFF), -1);
    pdev.pageEmission.emissionFlags = 0x7;
    // Nothing stored: nothing to do.
    EXPECT_EQ(ReplayStoredPage(&pdev, 1, 0xE, &axis, -1, 0, 0xFFFF), 0);
    // A page cannot be placed beside itself.
    pdev.pageEmission.storeState = 0x8000;
    EXPECT_EQ(ReplayStoredPage(&pdev, 4, 0xE, &axis, 4, 0, 0xFFFF), -1);
    EXPECT_EQ(ReplayStoredPage(nullptr, 4, 0xE, &axis, -1, 0, 0xFFFF), -1);
    // A closed page is sent at once only while no page is kept for the job's
    // end: with one kept, it is refused and the store is left recording.
    pdev.pageEmission.storeState = 0x8000;
    pdev.pageEmission.storedCount = 1;
    EXPECT_EQ(EmitClosedPageNow(&pdev), -1);
    EXPECT_EQ(pdev.pageEmission.storeState, 0x8000u);
    EXPECT_EQ(pdev.pageEmission.storedCount, 1u);
    EXPECT_EQ(EmitClosedPageNow(nullptr), -1);
}

// The paper a page start names: the database record's code for a fixed
// paper (size 0 x 0), the paper's own size under the custom code for a ranged
// one (A4's size there is code 2), a refusal for a ranged paper with a code
// of its own or a record without size blocks.
TEST(PageRecords, PageStartPaper) {
    auto paper = [](uint16_t code, int16_t w1, int16_t h1, int16_t w2, int16_t h2) {
        auto r = std::make_unique<DDD_PAPER_RECORD>();
        r->type = 10;
        r->word1 = code;
        r->size.a = {w1, h1};
        r->size.b = {w2, h2};
        return r;
    };
    const struct {
        std::unique_ptr<DDD_PAPER_RECORD> record;
        int16_t width, height;
        int result;
        uint16_t code;
        int32_t size0, size1;
    } cases[] = {
        {paper(9, 2100, 2970, 2100, 2970), 2100, 2970, 0, 9, 0, 0},
        {paper(0x109, 2100, 2970, 2100, 2970), 2100, 2970, 0, 9, 0, 0},  // the code's low byte
        {paper(255, 2100, 2970, 2100, 2970), 1234, 2345, 0, 255, 1234, 2345},
        {paper(255, 900, 1400, 3000, 4300), 2100, 2970, 0, 2, 0, 0},
        {paper(255, 900, 1400, 3000, 4300), 2000, 2970, 0, 255, 2000, 2970},
        {paper(9, 900, 1400, 3000, 4300), 2100, 2970, -1, 9, 2100, 2970},
    };
    for (const auto& c : cases) {
        PAPER_BLOCK p;
        p.width = c.width;
        p.height = c.height;
        uint16_t code = 0;
        int32_t size[2] = {-1, -1};
        EXPECT_EQ(ChoosePageStartPaper(p, c.record.get(), &code, size), c.result)
            << c.record->word1;
        EXPECT_EQ(code, c.code) << c.record->word1;
        EXPECT_EQ(size[0], c.size0) << c.record->word1;
        EXPECT_EQ(size[1], c.size1) << c.record->word1;
    }
    // No paper record: code 0 and no size blocks.
    PAPER_BLOCK p;
    uint16_t code = 7;
    int32_t size[2] = {};
    EXPECT_EQ(ChoosePageStartPaper(p, nullptr, &code, size), -1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ChoosePageStartPaper(p, nullptr, nullptr, size), -1);
}

// Two stored pages on one sheet side: their colour tables are joined (at
// most 18 colours, the first page's first), the side is of the colour class
// when either page is, and a colour side with colours sends them with the
// page start (count x 16 + 2).
class PageColourTest : public qztest::RenderJobTest {
  protected:
    void SetUp() override {
        RenderJobTest::SetUp();
        ASSERT_EQ(BeginStoreSession(encoder_, 1, sizeof(PAGE_STORE_RECORD), 4), 0);
    }
    void Store(uint32_t page, int32_t count, uint32_t firstColour, int32_t colourClass) {
        PAGE_STORE_RECORD record{};
        record.colourTable.count = count;
        for (uint32_t i = 0; i < 18; ++i) record.colourTable.colours[i] = firstColour + i;
        record.colourClass = colourClass;
        ASSERT_EQ(PutStoreRecord(encoder_, page, sizeof record, &record), 0);
    }
};

TEST_F(PageColourTest, TwoPagesOnOneSideJoinTheirColours) {
    const struct {
        int32_t count1, class1, count2, class2;
        int colourFlag;
        int code;
        int32_t joined, sideClass;
        uint32_t last;  // the last colour of the side's table
    } cases[] = {
        {12, 1, 10, 2, 0, 18 * 16 + 2, 18, 2, 105},  // the second page's first six fit
        {3, 2, 2, 1, 0, 5 * 16 + 2, 5, 2, 101},
        {3, 1, 2, 1, 0, 1, 5, 1, 101},               // monochrome: the code alone
        {0, 2, 0, 0, 0, 2, 0, 2, 0},                 // colour without colours
        {0, 0, 0, 0, 0, 1, 0, 1, 0},                 // no class yet counts as monochrome
        {3, 2, 2, 2, 1, 3, 5, 2, 101},               // the colour flag decides
        {-4, 1, 30, 2, 0, 18 * 16 + 2, 18, 2, 117},  // counts outside the table are cut
        {25, 1, 2, 1, 0, 1, 18, 1, 17},
    };
    for (const auto& c : cases) {
        Store(1, c.count1, 0, c.class1);
        Store(2, c.count2, 100, c.class2);
        int code = -1;
        EXPECT_EQ(PreparePageColour(&pdev_, &code, 1, 2, c.colourFlag), 0) << c.count1;
        EXPECT_EQ(code, c.code) << c.count1 << " " << c.count2;
        const PAGE_STATE& side = pdev_.pageEmission;
        EXPECT_EQ(side.colourTable.count, c.joined) << c.count1 << " " << c.count2;
        EXPECT_EQ(side.colourClass, c.sideClass) << c.count1 << " " << c.count2;
        if (c.joined > 0) EXPECT_EQ(side.colourTable.colours[c.joined - 1], c.last) << c.count1;
        if (c.count1 > 0 && c.joined > 0) EXPECT_EQ(side.colourTable.colours[0], 0u);
    }
    // A page whose record cannot be read fails, the other side's colours
    // notwithstanding.
    int code = 0;
    EXPECT_EQ(PreparePageColour(&pdev_, &code, 1, 9, 0), -1);
}

// Pages of control entries only, as the page store keeps them: a show page
// entry, then one entry of the kind, length and data given.
class ReplayEntriesTest : public PageColourTest {
  protected:
    void Page(uint32_t page, uint16_t code, uint16_t length, const void* data) {
        ASSERT_EQ(BeginPageStore(encoder_, page), 0);
        ASSERT_EQ(WriteStoreControl(encoder_, kEntryShowPage, 0, nullptr), 0);
        ASSERT_EQ(WriteStoreControl(encoder_, code, length, data), 0);
        ASSERT_EQ(EndPageStore(encoder_), 0);
    }
    int Replay(int32_t page) {
        const PAGE_AXIS identity;
        return ReplayPageEntries(&pdev_, page, 0, 0, &identity, kNoTrayOverride);
    }
    const float axis_[6] = {1, 0, 0, 1, 0, 0};
    const uint8_t zeros_[8] = {};
};

// A replay fails when it cannot read its page whole: a page outside the
// store, an entry of an unknown kind or of a length its kind does not have,
// a store no longer open.
TEST_F(ReplayEntriesTest, AReplayFailsWhenItsPageCannotBeRead) {
    Page(1, kEntryAxis, sizeof axis_, axis_);
    Page(2, 9, 0, nullptr);
    Page(3, kEntryAxis, 8, zeros_);
    Page(4, kEntryShowPage, 4, zeros_);
    Page(5, kEntryEndPage, 2, zeros_);
    const struct {
        int32_t page;
        int result;
    } cases[] = {
        {1, 0}, {0, -1}, {6, -1}, {-1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Replay(c.page), c.result) << c.page;
    ASSERT_EQ(CloseStoreFile(&encoder_->store), 0);
    EXPECT_EQ(Replay(1), -1);
}

// A store file cut short under the store fails the replay of the pages it
// no longer holds.
TEST_F(ReplayEntriesTest, AReplayFailsWhenTheStoresFileWasCutShort) {
    Page(1, kEntryAxis, sizeof axis_, axis_);
    Page(2, kEntryAxis, sizeof axis_, axis_);
    PAGE_INDEX_RECORD second{};
    ASSERT_EQ(GetPageIndex(encoder_, 2, &second), 0);
    std::filesystem::resize_file(qz::NativePath(encoder_->store.name), second.start + 4);
    EXPECT_EQ(Replay(2), -1);
    EXPECT_EQ(Replay(1), 0);
}

}  // namespace
