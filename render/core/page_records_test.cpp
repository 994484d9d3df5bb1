// Page records: the job wrapper record the library receives, the rounding of
// page sizes into the page header, and the replay's refusals.
#include "render/core/page_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/core/page_store.h"
#include "render/core/page_transform.h"
#include "render/rxlib/rxlib.h"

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
}

}  // namespace
