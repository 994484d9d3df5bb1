/*
 * Checks the byte form of a special-pages list in both directions: elements are appended and
 * written by BuildSummary, or bytes are given to SetSummary or LoadFromSettings and the resulting
 * elements inspected. One hand-written byte table and one matching Fill serve both directions, so
 * the two must be changed together. Keyword codes come from the fake data manager, which the
 * fixture fills before each test. The rest covers values that are repeated, damaged or too long,
 * numbers that don't fit their field and keywords that have no code.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"
#include "framework/devmode/sp_summary_reader.h"

namespace {

using namespace Qzpf;
using qztest::Describe;
using qztest::Exception;
using qztest::Insert;
using qztest::Paper;

// The "*Value:" codes of the description the summaries below use.
void DescribeCodes(qztest::SPDataMgr& data) {
    // Adds a feature's options and their codes to the fake manager. It appends to the option list,
    // so describing the same feature twice would list its options twice.
    auto codes = [&](const char* feature,
                     std::initializer_list<std::pair<const char*, const char*>> options) {
        auto& list = data.optionLists[feature];
        for (const auto& [option, value] : options) {
            list.push_back(option);
            // A null value leaves the option in the list without a "*Value:" attribute, which is
            // how "NoCode" becomes a keyword that has no code.
            if (value) data.optionAttributes[{feature, option, "*Value:"}] = {value};
        }
    };
    codes("CoverOptions", {{"None", "0"}, {"FrontOnly", "1"}, {"Both", "3"}});
    codes("SPPaperSize",
          {{"A4", "9"}, {"A3", "8"}, {"Letter", "1"}, {"SpecifySize", "300"}, {"NoCode", nullptr}});
    // 65539 is 0x10003, and its low 16 bits are 3. No first-feature size uses 3, so "Tabloid" adds
    // an entry instead of replacing one.
    codes("SPPaperSize2nd", {{"Tabloid", "65539"}});  // 16 bits: code 3
    codes("SPPaperColor", {{"White", "1"}, {"Blue", "4"}});
    // 260 is 0x104, so its low byte is 4, the code "Blue" already has.
    codes("SPPaperColor2nd", {{"Pink", "260"}});  // 8 bits: code 4, replaces "Blue"
    codes("SPPaperType", {{"Plain", "1"}, {"Thick", "7"}});
    // Repeats code 1 for the same keyword, so the merged type table keeps two entries.
    codes("SPPaperType2nd", {{"Plain", "1"}});
    codes("CoverPrintingOptions", {{"Blank", "0"}, {"Printed", "1"}});
    codes("BackCoverPrintingOptions", {{"Blank", "0"}, {"Printed", "1"}});
    codes("InsertOptions", {{"Before", "0"}, {"After", "1"}});
    codes("ExceptionDuplex", {{"None", "0"}, {"DuplexShortEdge", "2"}});
    codes("SPTray8Inserter", {{"Off", "0"}, {"On", "1"}});
    codes("SPTray8Inserter2nd", {{"Off", "0"}, {"On", "1"}});
    codes("Units", {{"Millimeter", "0"}, {"Inches", "1"}, {"Point", "2"}});
}

// Copies the n bytes at p, so that they can be compared as a vector and kept apart from the
// pointer BuildSummary returned.
std::vector<BYTE> Value(const BYTE* p, DWORD n) {
    return std::vector<BYTE>(p, p + n);
}

// Covers, two inserts and an exception, and the bytes that stand for them.
const std::vector<BYTE> kRecords = {
    // count 5
    5, 0, 0, 0,
    // front cover: Both, A4, White, Plain, Printed, inserter Off, mm, 0 x 0
    1, 14, 3, 9, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0,
    // insert before page 1: 2 sheets of A3 Blue Thick, inserter On, inches
    3, 17, 0, 8, 0, 4, 7, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0,
    // insert after page 300: 1 sheet custom 2970 x 2100, points
    3, 17, 1, 0x2C, 0x01, 1, 1, 0, 2, 1, 0, 0x2C, 0x01, 0x9A, 0x0B, 0x34, 0x08,
    // exception 65534-65535 Letter, short edge
    4, 16, 1, 0, 1, 1, 2, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
    // back cover: Both, Tabloid (second paper feature), Pink, Blank
    2, 14, 3, 3, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0,
    // end
    0};

// Each test gets a fresh manager and list. The option tables are not built in SetUp: a test that
// writes keywords from appended elements calls BuildOptionTables itself.
class SPSummaryTest : public ::testing::Test {
  protected:
    void SetUp() override { DescribeCodes(data_); }
    // Runs while data_ still exists, because gtest calls TearDown before it destroys the fixture.
    void TearDown() override { ReleaseSheetSpecialPages(&data_); }
    // Appends the elements in the order of the records in kRecords.
    void Fill(CSP_ListViewDisplayInfo& list) {
        list.Append(qztest::Front(Paper("A4", "White", "Plain"), "Printed", "Both", "Off"));
        // "Pink" and not "Blue", because code 4 reads back as "Pink" and the round-trip test
        // compares the keywords.
        list.Append(Insert(0, 2, Paper("A3", "Pink", "Thick", 0, 0, "Inches"), "On"));
        list.Append(Insert(300, 1, Paper("SpecifySize", "White", "Plain", 2970, 2100, "Point")));
        list.Append(Exception(65534, 65535, Paper("Letter"), "DuplexShortEdge"));
        list.Append(qztest::Back(Paper("Tabloid", "Pink", "Plain"), "Blank", "Both"));
    }
    // Declared before list_ and therefore destroyed after it, so a pointer to the manager stays
    // valid until the list is gone.
    qztest::SPDataMgr data_;
    CSP_ListViewDisplayInfo list_;
};

TEST_F(SPSummaryTest, CodeTables) {
    list_.BuildOptionTables(&data_);
    const SPCodeTables& t = list_.CodeTables();
    EXPECT_EQ(t.size.at(300), "SpecifySize");
    EXPECT_EQ(t.size.at(3), "Tabloid");
    // A4, A3, Letter and SpecifySize come from the first paper feature and Tabloid from the
    // second.
    EXPECT_EQ(t.size.size(), 5u);  // "NoCode" has no value
    EXPECT_EQ(t.color.at(4), "Pink");
    // Three colours are described but two codes remain, 1 for "White" and 4 for "Pink".
    EXPECT_EQ(t.color.size(), 2u);
    EXPECT_EQ(t.type.size(), 2u);
    EXPECT_EQ(t.printing.size(), 2u);
    EXPECT_EQ(t.units.at(2), "Point");
}

TEST_F(SPSummaryTest, AnEmptyListIsAllZeros) {
    // Starts at a wrong value, so the check below proves that BuildSummary set it.
    DWORD length = 1;
    const BYTE* value = list_.BuildSummary(length);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(length, kSPSummaryBufferSize);
    // A count of 0 followed by an end mark of 0 can't be told from the zero fill.
    EXPECT_EQ(Value(value, length), std::vector<BYTE>(kSPSummaryBufferSize, 0));
}

TEST_F(SPSummaryTest, RecordsAsTheReaderReadsThem) {
    list_.BuildOptionTables(&data_);
    Fill(list_);
    DWORD length = 0;
    const BYTE* value = list_.BuildSummary(length);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(length, kSPSummaryBufferSize);
    std::vector<BYTE> expected = kRecords;
    // The records take 83 bytes: 4 for the count, 14 + 17 + 17 + 16 + 14 for the elements and 1
    // for the end mark. BuildSummary reports the whole buffer size, so the remainder has to be
    // zeros.
    expected.resize(kSPSummaryBufferSize, 0);
    EXPECT_EQ(Value(value, length), expected);

    // The summary reader of the job side reads every field back.
    CSPSummaryReader reader;
    // Decode returns the full length, zero fill included, and not just the 83 bytes that hold
    // records.
    ASSERT_EQ(reader.Decode(value, length), length);
    EXPECT_EQ(reader.GetRecordCount(), 5u);
    SPSummaryItem item{};
    ASSERT_TRUE(reader.Next(item));
    EXPECT_EQ(item.cover.kind, kSPKindFrontCover);
    EXPECT_EQ(item.cover.coverOption, 3);
    EXPECT_EQ(item.cover.paperSize, 9);
    EXPECT_EQ(item.cover.printingOption, 1);
    ASSERT_TRUE(reader.Next(item));
    EXPECT_EQ(item.insert.kind, kSPKindInsert);
    EXPECT_EQ(item.insert.insertOption, 0);
    EXPECT_EQ(item.insert.paperSize, 8);
    EXPECT_EQ(item.insert.paperColor, 4);
    EXPECT_EQ(item.insert.paperType, 7);
    EXPECT_EQ(item.insert.inserterTray, 1);
    EXPECT_EQ(item.insert.units, 1);
    EXPECT_EQ(item.insert.sheetCount, 2);
    EXPECT_EQ(item.insert.pageAfter, 0);
    ASSERT_TRUE(reader.Next(item));
    // 300 is stored as 0x2C, 0x01 and needs both bytes of the size field; a reader taking one byte
    // would return 44.
    EXPECT_EQ(item.insert.paperSize, 300);
    EXPECT_EQ(item.insert.pageAfter, 300);
    EXPECT_EQ(item.insert.customLength, 2970);
    EXPECT_EQ(item.insert.customWidth, 2100);
    ASSERT_TRUE(reader.Next(item));
    EXPECT_EQ(item.exception.kind, kSPKindException);
    EXPECT_EQ(item.exception.duplexOption, 2);
    // The last two page numbers that 16 bits can hold, which also shows that they are read
    // unsigned.
    EXPECT_EQ(item.exception.firstPage, 65534);
    EXPECT_EQ(item.exception.lastPage, 65535);
    ASSERT_TRUE(reader.Next(item));
    EXPECT_EQ(item.cover.kind, kSPKindBackCover);
    EXPECT_EQ(item.cover.paperSize, 3);
    // The end mark stops the reader after the fifth record, although many zero bytes follow.
    EXPECT_FALSE(reader.Next(item));
}

TEST_F(SPSummaryTest, StoredBytesComeBackAsTheSameList) {
    std::vector<BYTE> stored = kRecords;
    stored.resize(kSPSummaryBufferSize, 0);
    // No BuildOptionTables call comes first: SetSummary is given the manager and turns the codes
    // into keywords from there.
    ASSERT_TRUE(list_.SetSummary(&data_, stored));
    EXPECT_EQ(Describe(list_.Elements()), "F I0 I300 E65534-65535:Letter B");
    CSP_ListViewDisplayInfo expected;
    expected.BuildOptionTables(&data_);
    Fill(expected);
    // Every setting as it was written.
    auto a = list_.Elements().begin();
    // Walks both lists in step. The Describe check above has to come first, since it shows that
    // the loaded list has as many elements as the expected one.
    for (const auto& e : expected.Elements()) {
        EXPECT_FALSE(e->Differs(a->get())) << e->GetKind();
        ++a;
    }
    DWORD length = 0;
    const BYTE* again = list_.BuildSummary(length);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Value(again, length), stored);
}

TEST_F(SPSummaryTest, ASecondLoadOfTheSameBytesChangesNothing) {
    std::vector<BYTE> stored = kRecords;
    data_.values["SpecialPagesSummary"] = stored;  // stored without its zero fill
    ASSERT_TRUE(list_.LoadFromSettings(&data_));
    EXPECT_TRUE(list_.Elements().front()->IsSelected());
    EXPECT_TRUE(list_.Elements().back()->IsSelected());  // the cover pair
    EXPECT_EQ(data_.options["CoverOptions"], "Both");
    // Selects only the first insert and clears the modified flag, so that a needless reload would
    // show as a lost selection or a changed flag.
    qztest::Select(list_, {2});
    list_.SetModified(false);
    EXPECT_FALSE(list_.LoadFromSettings(&data_));
    stored.resize(kSPSummaryBufferSize, 0);  // the same value, zero-filled
    EXPECT_FALSE(list_.SetSummary(&data_, stored));
    EXPECT_TRUE((*std::next(list_.Elements().begin(), 2))->IsSelected());
    EXPECT_FALSE(list_.IsModified());
    // Another value replaces the list; the undo copy goes with it.
    list_.DeleteSelected();
    // Byte 46 is the low byte of the page: 4 for the count, 14 for the cover, 17 for the first
    // insert, then offset 11. The page goes from 0x012C (300) to 0x0107 (263).
    stored[4 + 14 + 17 + 11] = 7;  // the second insert's page
    ASSERT_TRUE(list_.SetSummary(&data_, stored));
    EXPECT_EQ(Describe(list_.Elements()), "F I0 I263 E65534-65535:Letter B");
    EXPECT_TRUE(list_.Backup().empty());
}

TEST_F(SPSummaryTest, OversizedAndDamagedValues) {
    std::vector<BYTE> stored = kRecords;
    stored.resize(kSPSummaryBufferSize, 0);
    ASSERT_TRUE(list_.SetSummary(&data_, stored));
    // A value of exactly the summary's size is read as it is stored.
    data_.values["SpecialPagesSummary"] = stored;
    std::vector<BYTE> other = stored;
    // Offset 3 of the first record, the low byte of the front cover's paper size: 9 (A4) becomes 8
    // (A3). Seeing A4 again below proves that the stored value was loaded.
    other[7] = 8;
    ASSERT_TRUE(list_.SetSummary(&data_, other));
    EXPECT_TRUE(list_.LoadFromSettings(&data_));
    EXPECT_EQ(list_.Elements().front()->GetPaperSize(), "A4");
    // Longer than the summary: refused, nothing changes.
    std::vector<BYTE> longer(kSPSummaryBufferSize + 1, 0);
    EXPECT_FALSE(list_.SetSummary(&data_, longer));
    data_.values["SpecialPagesSummary"] = longer;
    EXPECT_FALSE(list_.LoadFromSettings(&data_));
    EXPECT_EQ(list_.Elements().size(), 5u);
    // Unreadable: nothing changes either.
    data_.values.clear();
    // With no stored value the fake manager answers E_FAIL.
    EXPECT_FALSE(list_.LoadFromSettings(&data_));
    EXPECT_EQ(list_.Elements().size(), 5u);
    // Damaged values load as an empty list.
    struct Case {
        const char* name;
        std::vector<BYTE> value;
    };
    std::vector<BYTE> zeroLength = kRecords;
    // Byte 5 is the length byte of the first record; a reader that advanced by it would never move
    // on.
    zeroLength[5] = 0;
    std::vector<BYTE> unknownKind = kRecords;
    unknownKind[4] = 9;
    std::vector<BYTE> noEnd(kRecords.begin(), kRecords.end() - 1);
    const Case cases[] = {
        {"empty", {}},
        {"count only", {5, 0, 0, 0}},
        {"length byte 0", zeroLength},
        {"unknown kind", unknownKind},
        {"no end mark", noEnd},
        {"cut record", std::vector<BYTE>(kRecords.begin(), kRecords.begin() + 20)}};
    // Each starts from a list whose value differs from the damaged one.
    for (const Case& c : cases) {
        // The result is not checked, because this step only makes sure that the next value counts
        // as a change; setting an equal value returns false.
        list_.SetSummary(&data_, {});
        ASSERT_TRUE(list_.SetSummary(&data_, other)) << c.name;
        // True although nothing could be read: the value differs from the previous one, so the
        // list was replaced, by an empty one.
        EXPECT_TRUE(list_.SetSummary(&data_, c.value)) << c.name;
        EXPECT_FALSE(list_.HasElements()) << c.name;
    }
}

// The sizes add up to the buffer exactly: 4 + 14 + 250 * 17 + 250 * 16 + 14 + 1 = 8283 bytes.
TEST_F(SPSummaryTest, AFullListFillsTheValueExactly) {
    list_.BuildOptionTables(&data_);
    list_.Append(qztest::Front());
    for (int i = 1; i <= 250; ++i) list_.Append(Insert(i, i));
    for (int i = 1; i <= 250; ++i) list_.Append(Exception(1000 + i, 2000 + i, Paper("A3")));
    list_.Append(qztest::Back());
    DWORD length = 0;
    const BYTE* value = list_.BuildSummary(length);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(length, kSPSummaryBufferSize);
    // The count is stored low byte first: 502 is 0xF6, 0x01.
    EXPECT_EQ(value[0] | value[1] << 8, 502);
    // The back cover's 14 bytes sit directly before the end mark, so its kind byte is at 8283 - 1
    // - 14 = 8268.
    EXPECT_EQ(value[kSPSummaryBufferSize - 1 - 14], kSPKindBackCover);
    EXPECT_EQ(value[kSPSummaryBufferSize - 1], kSPKindEnd);
    CSPSummaryReader reader;
    ASSERT_EQ(reader.Decode(value, length), length);
    EXPECT_EQ(reader.GetRecordCount(), 502u);
    const std::vector<BYTE> bytes = Value(value, length);
    CSP_ListViewDisplayInfo loaded;
    ASSERT_TRUE(loaded.SetSummary(&data_, bytes));
    EXPECT_EQ(loaded.Elements().size(), 502u);
    EXPECT_EQ(loaded.CountInserts(), 250u);
    EXPECT_EQ(loaded.CountExceptions(), 250u);
    DWORD again = 0;
    const BYTE* rewritten = loaded.BuildSummary(again);
    EXPECT_EQ(Value(rewritten, again), bytes);
    // One more element has no room: nothing is written.
    list_.Append(Insert(251));
    EXPECT_EQ(list_.BuildSummary(length), nullptr);
    EXPECT_EQ(length, 0u);
    // Records that fill the value but leave no byte for the end mark.
    CSP_ListViewDisplayInfo tight;
    // 4 + 3 * 14 + 253 * 17 + 246 * 16 = 8283, so the end mark would be byte 8284.
    for (int i = 0; i < 3; ++i) tight.Append(qztest::Front());
    for (int i = 1; i <= 253; ++i) tight.Append(Insert(i));
    for (int i = 1; i <= 246; ++i) tight.Append(Exception(i, i));
    EXPECT_EQ(tight.BuildSummary(length), nullptr);
    tight.Append(Exception(300, 300));
    EXPECT_EQ(tight.BuildSummary(length), nullptr);
}

TEST_F(SPSummaryTest, NumbersOutside16BitsAreNotCut) {
    list_.BuildOptionTables(&data_);
    using Make = std::unique_ptr<CSPElement> (*)();
    // Each case has one number outside 0 to 65535. Cut to 16 bits, 65536 would turn into 0 and -1
    // into 65535, both of which look like valid settings.
    const Make cases[] = {
        [] { return Insert(65536); },
        [] { return Insert(3, 65536); },
        [] { return Insert(3, -1); },
        [] { return Exception(1, 65536); },
        [] { return Exception(-1, 3); },
        [] { return Exception(1, 3, Paper("A4", "White", "Plain", 65536, 0)); },
        [] { return qztest::Front(Paper("A4", "White", "Plain", 0, -1)); },
    };
    for (const Make& make : cases) {
        CSP_ListViewDisplayInfo list;
        list.Append(make());
        // Not zero, so that the check below shows the failing call resets it.
        DWORD length = 7;
        EXPECT_EQ(list.BuildSummary(length), nullptr);
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(SPSummaryTest, KeywordsWithoutCodes) {
    list_.BuildOptionTables(&data_);
    // "NoCode" is described without a value and "Green" is not described at all; both are written
    // as code 0.
    list_.Append(Insert(3, 1, Paper("NoCode", "Green", "Plain")));
    DWORD length = 0;
    const BYTE* written = list_.BuildSummary(length);
    ASSERT_NE(written, nullptr);
    const std::vector<BYTE> value = Value(written, length);
    EXPECT_EQ(value[4 + 3], 0);  // paper size code 0
    EXPECT_EQ(value[4 + 5], 0);  // colour code 0
    CSP_ListViewDisplayInfo loaded;
    ASSERT_TRUE(loaded.SetSummary(&data_, value));
    // None of the described sizes or colours has code 0, so it comes back as an empty keyword,
    // while "Plain" keeps its code 1.
    EXPECT_EQ(loaded.Elements().front()->GetPaperSize(), "");
    EXPECT_EQ(loaded.Elements().front()->GetPaperColor(), "");
    EXPECT_EQ(loaded.Elements().front()->GetPaperType(), "Plain");
}

}  // namespace
