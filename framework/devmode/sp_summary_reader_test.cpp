// The special-pages summary reader on values laid out as the special-pages
// dialogs write them (golden bytes), and on damaged ones.
#include "framework/devmode/sp_summary_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace Qzpf {
namespace {

// Test-side writer of a summary value: count, records as given, end byte, in
// a zero-filled buffer of the summary's size.
std::vector<BYTE> Summary(std::initializer_list<std::vector<BYTE>> records, DWORD count = 0xFFFF) {
    std::vector<BYTE> value(kSPSummaryBufferSize, 0);
    const DWORD n = count == 0xFFFF ? static_cast<DWORD>(records.size()) : count;
    std::memcpy(value.data(), &n, 4);
    size_t pos = 4;
    for (const auto& r : records) {
        std::memcpy(value.data() + pos, r.data(), r.size());
        pos += r.size();
    }
    value[pos] = 0;
    return value;
}

// Front cover: option 2, paper 0x0109, colour 3, type 4, printing 5, tray 6,
// units 1, custom length 0x0A0B, width 0x0C0D.
const std::vector<BYTE> kFrontCover = {1, 14, 2, 0x09, 0x01, 3, 4, 5, 6, 1, 0x0B, 0x0A, 0x0D, 0x0C};
// Insert: option 7, paper 0x0201, colour 8, type 9, tray 0xFE, units 0,
// 3 sheets after page 0x0110, custom 0x2122 x 0x2324.
const std::vector<BYTE> kInsert = {3, 17, 7,    0x01, 0x02, 8,    9,    0xFE, 0,
                                   3, 0,  0x10, 0x01, 0x22, 0x21, 0x24, 0x23};
// Exception: paper 0x0005, colour 1, type 2, duplex 1, units 0, pages 4 to 0x0106,
// custom 0 x 0.
const std::vector<BYTE> kException = {4, 16, 0x05, 0x00, 1, 2, 1, 0, 4, 0, 0x06, 0x01, 0, 0, 0, 0};

TEST(SPSummaryReader, DecodesEveryKindFieldByField) {
    std::vector<BYTE> back = kFrontCover;
    back[0] = 2;
    std::vector<BYTE> value = Summary({kFrontCover, kInsert, kException, back});
    CSPSummaryReader reader;
    ASSERT_EQ(reader.Decode(value.data(), kSPSummaryBufferSize), kSPSummaryBufferSize);
    EXPECT_EQ(reader.GetRecordCount(), 4u);

    SPSummaryItem item{};
    ASSERT_EQ(reader.PeekKind(), kSPKindFrontCover);
    ASSERT_TRUE(reader.Next(item));
    const BYTE kCoverItem[18] = {1,    2, 5, 0, 0x09, 0x01, 0x0B, 0x0A, 0x0D,
                                 0x0C, 4, 3, 6, 0,    1,    0,    0,    0};
    EXPECT_EQ(std::memcmp(&item, kCoverItem, sizeof kCoverItem), 0);

    ASSERT_TRUE(reader.Next(item));
    const BYTE kInsertItem[18] = {3, 7,    0x01, 0x02, 0x22, 0x21, 0x24, 0x23, 9,
                                  8, 0xFE, 0,    0,    0,    0x10, 0x01, 3,    0};
    EXPECT_EQ(std::memcmp(&item, kInsertItem, sizeof kInsertItem), 0);
    EXPECT_EQ(item.insert.inserterTray, 0xFE);  // zero-extended, not sign-extended

    ASSERT_TRUE(reader.Next(item));
    const BYTE kExceptionItem[18] = {4, 0,    0x05, 0, 0, 0, 0, 0,    2,
                                     1, 0x00, 0x01, 1, 0, 4, 0, 0x06, 0x01};
    EXPECT_EQ(std::memcmp(&item, kExceptionItem, sizeof kExceptionItem), 0);
    EXPECT_EQ(item.exception.tray, kSPExceptionTray);

    // The cover form leaves out the item's last two bytes.
    BYTE form[kSPCoverFormSize];
    std::memset(form, 0xEE, sizeof form);
    ASSERT_TRUE(reader.NextCoverForm(form));
    EXPECT_EQ(form[0], kSPKindBackCover);
    EXPECT_EQ(std::memcmp(form + 1, kCoverItem + 1, kSPCoverFormSize - 1), 0);

    EXPECT_EQ(reader.PeekKind(), kSPKindEnd);
    EXPECT_FALSE(reader.Next(item));
    EXPECT_FALSE(reader.NextCoverForm(form));
}

TEST(SPSummaryReader, LongerRecordsOfALaterLayoutAreSkippedByTheirLength) {
    std::vector<BYTE> longer = kFrontCover;
    longer[1] = 20;
    longer.resize(20, 0x77);
    std::vector<BYTE> value = Summary({longer, kException}, 0);  // the count is not relied on
    CSPSummaryReader reader;
    ASSERT_EQ(reader.Decode(value.data(), 64), 64u);
    SPSummaryItem item{};
    ASSERT_TRUE(reader.Next(item));
    EXPECT_EQ(item.cover.customWidth, 0x0C0D);
    ASSERT_TRUE(reader.Next(item));
    EXPECT_EQ(item.kind, kSPKindException);
    EXPECT_EQ(item.exception.lastPage, 0x0106);
    EXPECT_FALSE(reader.Next(item));
}

TEST(SPSummaryReader, DamagedValuesDecodeToNothing) {
    std::vector<BYTE> shortLength = kInsert;
    shortLength[1] = 16;
    std::vector<BYTE> unknown = kException;
    unknown[0] = 7;
    std::vector<BYTE> pastEnd = kException;
    pastEnd[1] = 255;
    struct Case {
        std::string name;
        std::vector<BYTE> value;
        DWORD size;
    };
    const std::vector<BYTE> good = Summary({kFrontCover});
    const std::vector<Case> cases = {
        {"count and end byte only", Summary({}), 5},
        {"four bytes", good, 4},
        {"no bytes", good, 0},
        {"second record of kind 7", Summary({kFrontCover, unknown}), kSPSummaryBufferSize},
        {"length byte below the layout", Summary({shortLength}), kSPSummaryBufferSize},
        {"record cut by the size", good, 4 + 13},
        {"end mark outside the size", good, 4 + 14},
        {"length byte past the size", Summary({pastEnd}), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSPSummaryReader reader;
        // A reader that held items before is emptied too.
        ASSERT_EQ(reader.Decode(good.data(), 32), 32u);
        EXPECT_EQ(reader.Decode(c.value.data(), c.size), 0u);
        EXPECT_EQ(reader.GetRecordCount(), 0u);
        EXPECT_EQ(reader.PeekKind(), kSPKindEnd);
        SPSummaryItem item{};
        EXPECT_FALSE(reader.Next(item));
    }
    CSPSummaryReader reader;
    EXPECT_EQ(reader.Decode(nullptr, 100), 0u);
}

TEST(SPSummaryReader, ExactFitAndClear) {
    // The last record ends exactly where the end byte lies, the last byte of the size.
    std::vector<BYTE> value = Summary({kException});
    CSPSummaryReader reader;
    ASSERT_EQ(reader.Decode(value.data(), 4 + 16 + 1), 21u);
    EXPECT_EQ(reader.PeekKind(), kSPKindException);
    reader.Clear();
    EXPECT_EQ(reader.PeekKind(), kSPKindEnd);
    EXPECT_EQ(reader.GetRecordCount(), 0u);
}

}  // namespace
}  // namespace Qzpf
