/*
 * Checks the page-list parser and the adding and editing of inserts and exceptions on a list in
 * memory. A test writes settings into the fixture's data_, calls the list and compares the answer
 * with a one-line text of the elements. In that text F and B are the covers, I5 is a sheet after
 * page 5, E1-2:A3 an exception on A3, and * marks a selected element; A4 is left out. The same
 * text of the undo backup shows what a refused call must leave alone. Settings stay in data_
 * between the calls of a test, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"

namespace {

using namespace Qzpf;
using qztest::Describe;
using qztest::Exception;
using qztest::Front;
using qztest::Insert;
using qztest::Paper;
using qztest::Select;

// Short forms of the open ends, to keep the expected ranges below readable. The parser hands these
// values out unchanged; they are closed later, when the page maximum is known.
constexpr LONG O1 = kSPOpenFirst;
constexpr LONG OL = kSPOpenLast;

TEST(SPPageList, Parses) {
    struct Case {
        const char* text;
        std::vector<SPPageRange> ranges;
    };
    const Case cases[] = {
        {"1-3, 7, 10-", {{1, 3}, {7, 7}, {10, OL}}},
        {"-4", {{O1, 4}}},
        {"2 5", {{2, 2}, {5, 5}}},
        {"3 - 5", {{3, 5}}},
        {"3  -  5,,  , 8", {{3, 5}, {8, 8}}},
        {" , ,1", {{1, 1}}},
        {"", {}},
        {" ,, ", {}},
        {"0-2", {{0, 2}}},
        {"-", {{O1, OL}}},
        {"1--", {{1, OL}, {O1, OL}}},
        {"1-3-5", {{1, 3}, {O1, 5}}},
        {"5-3", {{5, 3}}},
        {"007", {{7, 7}}},
        // Numbers stop growing far above what the summary holds.
        {"99999999999999999999", {{100000000, 100000000}}},
        {"1-4294967297", {{1, 100000000}}},
    };
    // The vector starts with a range of its own, so the test also shows that the parser appends:
    // the results are expected from index 1 on, and the size is one more than the row lists.
    for (const Case& c : cases) {
        std::vector<SPPageRange> ranges{{42, 42}};
        ASSERT_TRUE(ParsePageList(c.text, ranges)) << c.text;
        ASSERT_EQ(ranges.size(), c.ranges.size() + 1) << c.text;
        for (size_t i = 0; i < c.ranges.size(); ++i)
            EXPECT_EQ(ranges[i + 1], c.ranges[i]) << c.text << " #" << i;
    }
}

// One wrong character, one range too many or one blank too many refuses the whole text, and the
// ranges parsed before that point do not reach the caller. The end of the test takes both limits
// exactly, which must pass.
TEST(SPPageList, RefusesForeignTextWhole) {
    const std::string tooManyRanges = [] {
        std::string t;
        // `<=` makes one range more than the limit.
        for (size_t i = 0; i <= kSPMaxPageRanges; ++i) t += "1,";
        return t;
    }();
    const std::string tooLong(kSPMaxPageListText + 1, ' ');
    // The embedded null needs the explicit length 3, because a string built from the plain literal
    // would end at it. The dash literal is split in two so that the 6 is not read as part of the
    // hex escape before it.
    const std::string cases[] = {"1a",
                                 "3;4",
                                 "\xef\xbc\x91" /* full-width 1 */,
                                 "1\t2",
                                 "+3",
                                 std::string("1\0002", 3),
                                 "5-\xe2\x80\x93"
                                 "6" /* en dash */,
                                 tooManyRanges,
                                 tooLong};
    for (const std::string& text : cases) {
        std::vector<SPPageRange> ranges{{42, 42}};
        EXPECT_FALSE(ParsePageList(text, ranges)) << text.substr(0, 20);
        EXPECT_EQ(ranges.size(), 1u);
    }
    std::vector<SPPageRange> ranges;
    EXPECT_TRUE(ParsePageList(std::string(kSPMaxPageListText, ' '), ranges));
    std::string most;
    for (size_t i = 0; i < kSPMaxPageRanges; ++i) most += "1,";
    EXPECT_TRUE(ParsePageList(most, ranges));
    EXPECT_EQ(ranges.size(), kSPMaxPageRanges);
}

// Holds one list and the settings it reads. The paper defaults to A4, White, Plain with custom
// sizes of 0, so a test changes just the settings it is about.
class SPPlacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.optionNames = {{{"SPPaperSize", "A4"}, u"A4"},
                             {{"SPPaperSize", "A3"}, u"A3"},
                             {{"SPPaperSize", "B5"}, u"B5"},
                             {{"InsertOptions", "Before"}, u"Before"}};
        data_.options = {{"InsertOptions", "After"}, {"InsertQuantity", "1"},
                         {"SPPaperSize", "A4"},      {"SPPaperColor", "White"},
                         {"SPPaperType", "Plain"},   {"Units", "Millimeter"},
                         {"SPTray8Inserter", "Off"}, {"SPCustomPageLength", "0"},
                         {"SPCustomPageWidth", "0"}, {"ExceptionDuplex", "None"}};
        // The maximum closes open ends; it does not limit typed numbers, which is why tests can
        // use pages above it.
        data_.featureAttributes[{"InsertPages", "*MaxValue:"}] = {"9999"};
        data_.featureAttributes[{"ExceptionPages", "*MaxValue:"}] = {"9999"};
    }
    // Runs while data_ still exists, as the release is given its address.
    void TearDown() override { ReleaseSheetSpecialPages(&data_); }
    LONG AddInserts(const char* pages) {
        data_.options["InsertPages"] = pages;
        return list_.AddInserts(&data_);
    }
    // The paper size stays in data_ after the call. A later edit or AddInserts that expects A4 has
    // to set it again.
    LONG AddExceptions(const char* pages, const char* size = "A4") {
        data_.options["ExceptionPages"] = pages;
        data_.options["SPPaperSize"] = size;
        return list_.AddExceptions(&data_);
    }
    std::string Text() const { return Describe(list_.Elements()); }
    std::string BackupText() const { return Describe(list_.Backup()); }

    qztest::SPDataMgr data_;
    CSP_ListViewDisplayInfo list_;
};

// "5-3" answers kSPDone and marks the list as modified although it adds nothing. "1-251" is one
// sheet over the limit of 250, and 70000 passes the count but does not fit 16 bits, whereas 65535
// just does.
TEST_F(SPPlacementTest, InsertsGoToTheirPages) {
    struct Case {
        const char* pages;
        const char* max;
        LONG answer;
        const char* list;
    };
    const Case cases[] = {
        {"0-2", "9999", kSPDone, "I0 I1 I2"}, {"10-", "12", kSPDone, "I10 I11 I12"},
        {"-2", "12", kSPDone, "I1 I2"},       {"5, 3", "12", kSPDone, "I3 I5"},
        {"5-3", "12", kSPDone, ""},           {"0", "0", kSPDone, "I0"},
        {"1", "-1", kSPTooMany, ""},          {"1-251", "9999", kSPTooMany, ""},
        {"70000", "99999", kSPBadInput, ""},  {"65535", "99999", kSPDone, "I65535"},
        {"1;2", "12", kSPBadInput, ""},
    };
    for (const Case& c : cases) {
        // Also clears the modified mark, without which the refused rows would see the mark of the
        // row before.
        list_.Reset();
        data_.featureAttributes[{"InsertPages", "*MaxValue:"}] = {c.max};
        EXPECT_EQ(AddInserts(c.pages), c.answer) << c.pages;
        EXPECT_EQ(Text(), c.list) << c.pages;
        EXPECT_EQ(list_.IsModified(), c.answer == kSPDone) << c.pages;
    }
}

// Starts from 248 sheets: "5-7" would make 251 and is refused whole, "5-6" makes exactly 250. The
// empty backup after the refusal shows that no snapshot was taken.
TEST_F(SPPlacementTest, TheInsertLimitHolds) {
    for (int i = 1; i <= 248; ++i) list_.Append(Insert(i + 100));
    EXPECT_EQ(AddInserts("5-7"), kSPTooMany);
    EXPECT_EQ(list_.CountInserts(), 248u);
    EXPECT_TRUE(list_.Backup().empty());
    EXPECT_EQ(AddInserts("5-6"), kSPDone);
    EXPECT_EQ(list_.CountInserts(), 250u);
    // A range that names no page does not make room for another one.
    EXPECT_EQ(AddInserts("9-7, 8"), kSPTooMany);
    data_.options["InsertOptions"] = "Before";
    EXPECT_EQ(list_.AddInserts(&data_), kSPTooMany);
    EXPECT_EQ(list_.CountInserts(), 250u);
}

// Puts one value outside 0 to 65535 into the settings at a time and runs it through both ways of
// adding sheets, since "Before" returns early and has its own path through the checks. Page 3 is
// valid, so the refusal can come from the number alone.
TEST_F(SPPlacementTest, NumbersTheSummaryCannotHoldAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"InsertQuantity", "65536"},
        {"InsertQuantity", "-1"},
        {"SPCustomPageLength", "65536"},
        {"SPCustomPageWidth", "-5"},
    };
    for (const auto& [feature, value] : cases) {
        const std::string kept = data_.options[feature];
        data_.options[feature] = value;
        EXPECT_EQ(AddInserts("3"), kSPBadInput) << feature;
        data_.options["InsertOptions"] = "Before";
        EXPECT_EQ(list_.AddInserts(&data_), kSPBadInput) << feature;
        data_.options["InsertOptions"] = "After";
        // Exceptions have no quantity, so they are tried with the custom sizes alone.
        if (std::string(feature).starts_with("SPCustom")) {
            EXPECT_EQ(AddExceptions("3"), kSPBadInput) << feature;
        }
        data_.options[feature] = kept;
    }
    EXPECT_EQ(AddExceptions("70000"), kSPBadInput);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(AddExceptions("65000-"), kSPDone);  // the open end is the maximum 9999
    EXPECT_EQ(Text(), "");                        // ... which lies before the first page
}

// Two calls with "Before" give two sheets at page 0, and page 0 in an "After" list gives a third,
// so the list holds three of them ahead of I4.
TEST_F(SPPlacementTest, InsertsBeforeTheFirstPage) {
    data_.options["InsertOptions"] = "Before";
    EXPECT_EQ(list_.AddInserts(&data_), kSPDone);
    EXPECT_EQ(list_.AddInserts(&data_), kSPDone);
    data_.options["InsertOptions"] = "After";
    EXPECT_EQ(AddInserts("0, 4"), kSPDone);
    EXPECT_EQ(Text(), "I0 I0 I0 I4");
    // An exception first: the sheets go before it.
    list_.Reset();
    list_.Append(Exception(1, 2));
    data_.options["InsertOptions"] = "Before";
    EXPECT_EQ(list_.AddInserts(&data_), kSPDone);
    EXPECT_EQ(Text(), "I0 E1-2");
    // Not while a front cover exists.
    list_.Reset();
    list_.Append(Front());
    // The answer is kSPDone even though the front cover keeps the sheet out of the list.
    EXPECT_EQ(list_.AddInserts(&data_), kSPDone);
    EXPECT_EQ(Text(), "F");
}

// Sheets go behind the exception that starts at their page or earlier, and exceptions go ahead of
// the sheets of their first page. The list is filled out of step with the calls to show that both
// rules lead to the same order.
TEST_F(SPPlacementTest, InsertsAndExceptionsInJobOrder) {
    list_.Append(Front());
    list_.Append(Exception(5, 8));
    list_.Append(Exception(9, 9, Paper("A3")));
    list_.Append(qztest::Back());
    EXPECT_EQ(AddInserts("5, 9, 12"), kSPDone);
    EXPECT_EQ(Text(), "F E5-8 I5 E9-9:A3 I9 I12 B");
    EXPECT_EQ(AddInserts("5"), kSPDone);  // after the one added earlier
    EXPECT_EQ(list_.Elements().size(), 8u);
    // The same paper as 5-8, which already contains 6-7, so the new range disappears and the
    // exceptions stay as they were.
    EXPECT_EQ(AddExceptions("6-7"), kSPDone);
    EXPECT_EQ(Text(), "F E5-8 I5 I5 E9-9:A3 I9 I12 B");
    EXPECT_EQ(AddExceptions("10-11"), kSPDone);
    EXPECT_EQ(Text(), "F E5-8 I5 I5 E9-9:A3 I9 E10-11 I12 B");
}

// Each row adds its steps in turn, and the later paper wins. In "7, 3, 8" the pages are sorted
// first and 7 and 8 then join, which gives E3-3 and E7-8. In the row with 1-20 the part after 5-6
// is 7-20, which is cut again at 10.
TEST_F(SPPlacementTest, ExceptionsMergeAndOverride) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> steps;  // pages, paper
        const char* list;
    };
    const Case cases[] = {
        {{{"1-5", "A4"}, {"3", "A3"}}, "E1-2 E3-3:A3 E4-5"},
        {{{"1-3", "A4"}, {"4-6", "A4"}}, "E1-6"},
        {{{"1-3", "A4"}, {"2-4", "A4"}}, "E1-4"},
        {{{"1-10", "A4"}, {"2-3", "A4"}}, "E1-10"},
        {{{"3-5", "A4"}, {"1-9", "A3"}}, "E1-9:A3"},
        {{{"3-5", "A4"}, {"1-4", "A3"}}, "E1-4:A3 E5-5"},
        {{{"3-5", "A4"}, {"4-9", "A3"}}, "E3-3 E4-9:A3"},
        {{{"1-2, 8-9", "A4"}, {"4-5", "A3"}}, "E1-2 E4-5:A3 E8-9"},
        {{{"1-2", "A4"}, {"4-5", "A3"}, {"7, 3, 8", "B5"}}, "E1-2 E3-3:B5 E4-5:A3 E7-8:B5"},
        {{{"1-20", "A4"}, {"5-6, 10", "A3"}}, "E1-4 E5-6:A3 E7-9 E10-10:A3 E11-20"},
        {{{"5-3", "A4"}}, ""},
    };
    for (const Case& c : cases) {
        list_.Reset();
        for (const auto& [pages, paper] : c.steps) ASSERT_EQ(AddExceptions(pages, paper), kSPDone);
        EXPECT_EQ(Text(), c.list);
    }
}

TEST_F(SPPlacementTest, TheExceptionLimitRollsBack) {
    // Odd pages alone leave a gap of one page between neighbours, so these 250 exceptions cannot
    // merge and the count stays at the limit.
    for (int i = 0; i < 250; ++i) list_.Append(Exception(2 * i + 1, 2 * i + 1));
    list_.Append(Insert(3));
    Select(list_, {0});
    EXPECT_EQ(AddExceptions("1000", "A3"), kSPTooManyExceptions);
    EXPECT_EQ(list_.CountExceptions(), 250u);
    EXPECT_EQ(list_.Elements().size(), 251u);
    EXPECT_TRUE(list_.Backup().empty());
    EXPECT_TRUE(list_.Elements().front()->IsSelected());
    // Splitting one range around another can push the count over the limit.
    list_.Reset();
    for (int i = 0; i < 249; ++i) list_.Append(Exception(2 * i + 1, 2 * i + 1));
    list_.Append(Exception(1000, 1010));
    // 1000-1010 falls into 1000-1004, 1005 and 1006-1010, so one added page would make 252
    // exceptions out of 250.
    EXPECT_EQ(AddExceptions("1005", "A3"), kSPTooManyExceptions);
    EXPECT_EQ(list_.CountExceptions(), 250u);
    // Merging makes room.
    EXPECT_EQ(AddExceptions("1-500", "A4"), kSPDone);
    EXPECT_EQ(Text(), "E1-500 E1000-1010");
    EXPECT_EQ(list_.Backup().size(), 250u);
    // A negative maximum answers 1 and changes nothing.
    data_.featureAttributes[{"ExceptionPages", "*MaxValue:"}] = {"-1"};
    // Refused before the snapshot, so the backup of the merge above is still there.
    EXPECT_EQ(AddExceptions("3"), kSPTooMany);
    EXPECT_EQ(Text(), "E1-500 E1000-1010");
    EXPECT_EQ(list_.Backup().size(), 250u);
}

// Works on a list filled by Append, which places ranges without merging or cutting them, so 1005
// in B5 can lie inside 1000-1010 in A3.
TEST_F(SPPlacementTest, EditingSeveralExceptionsKeepsTheLimit) {
    // A stored list may hold ranges that overlap: editing can split them.
    for (int i = 0; i < 248; ++i) list_.Append(Exception(2 * i + 1, 2 * i + 1));
    list_.Append(Exception(1000, 1010, Paper("A3")));
    list_.Append(Exception(1005, 1005, Paper("B5")));
    Select(list_, {0, 249});
    data_.options["SPPaperSize"] = "B5";
    const std::string list = Describe(list_.Elements());
    const std::string backup = Describe(list_.Backup());
    // Page 1 and 1005 are edited to B5. The range around 1005 splits in two, which makes 247
    // untouched pages, page 1 and three parts: 251.
    EXPECT_EQ(list_.EditExceptions(&data_), kSPTooManyExceptions);
    EXPECT_EQ(list_.CountExceptions(), 250u);
    EXPECT_EQ(list_.Elements().front()->GetPaperSize(), "A4");
    EXPECT_TRUE(list_.Elements().front()->IsSelected());
    // The refused edit leaves the list and the undo backup as they were.
    EXPECT_EQ(Describe(list_.Elements()), list);
    EXPECT_EQ(Describe(list_.Backup()), backup);
    // Also when the undo backup holds an earlier change: the refused edit
    // does not take its place.
    list_.Reset();
    for (int i = 0; i < 247; ++i) list_.Append(Exception(2 * i + 1, 2 * i + 1));
    list_.Append(Exception(1000, 1010, Paper("A3")));
    list_.Append(Exception(1005, 1005, Paper("B5")));
    data_.options["SPPaperSize"] = "A4";
    // Page 2000 brings the list from 249 to 250 exceptions and fills the undo backup with the list
    // as it was before.
    ASSERT_EQ(AddExceptions("2000"), kSPDone);
    const std::string earlier = Describe(list_.Backup());
    ASSERT_EQ(earlier.substr(0, 9), "E1-1 E3-3");
    // Index 249 is now page 2000. Page 1 turned into B5 draws the stored 1005 into its group,
    // which splits 1000-1010, and the count again reaches 251.
    Select(list_, {0, 249});
    data_.options["SPPaperSize"] = "B5";
    EXPECT_EQ(list_.EditExceptions(&data_), kSPTooManyExceptions);
    EXPECT_EQ(Describe(list_.Backup()), earlier);
}

// Covers the way in which a single selected sheet is removed and added again, and how a refusal
// brings it back.
TEST_F(SPPlacementTest, EditingOneInsertMovesIt) {
    list_.Append(Insert(2));
    list_.Append(Insert(5));
    list_.Append(Insert(9));
    Select(list_, {1});
    const CSPElement* selected = std::next(list_.Elements().begin())->get();
    // For the sheet at page 5: just the first page of a single range is compared, so "5-9" counts
    // as unchanged. Two ranges count as changed even when both name page 5, and so does text that
    // cannot be parsed.
    const std::pair<const char*, bool> changes[] = {{"5", false}, {" 5 ", false}, {"5-9", false},
                                                    {"6", true},  {"5, 5", true}, {"x", true}};
    for (const auto& [pages, changed] : changes) {
        data_.options["InsertPages"] = pages;
        EXPECT_EQ(list_.InsertPageChanged(&data_, selected), changed) << pages;
    }
    data_.options["InsertPages"] = "3, 4";
    ASSERT_EQ(list_.EditInserts(&data_), kSPDone);
    EXPECT_EQ(Text(), "I2 I3 I4 I9");
    // Undo brings back the sheet at page 5 with its selection, which shows that the backup was
    // made before the sheet was removed.
    list_.SetLastOperation(kSPOpEdit);
    ASSERT_TRUE(list_.Undo(&data_));
    EXPECT_EQ(Text(), "I2 I5* I9");
    // A refused move keeps the list and the backup.
    list_.DeleteAll();
    list_.Undo(&data_);
    Select(list_, {1});
    // Parses, but does not fit 16 bits. The refusal comes after the selected sheet was taken out,
    // so the list below must come from the kept copy.
    data_.options["InsertPages"] = "70000";
    EXPECT_EQ(list_.EditInserts(&data_), kSPBadInput);
    EXPECT_EQ(Text(), "I2 I5* I9");
    EXPECT_TRUE(list_.Backup().empty());
}

// With two sheets selected the page text is not looked at and the pages stay. Quantity, inserter
// tray and custom size have no "NoChange" flag and reach both sheets.
TEST_F(SPPlacementTest, EditingSeveralInsertsKeepsWhatIsMarkedUnchanged) {
    list_.Append(Insert(2, 1, Paper("A4", "White", "Plain")));
    list_.Append(Insert(5, 1, Paper("A3", "Blue", "Thick")));
    list_.Append(Insert(9));
    Select(list_, {0, 1});
    // Replaces all settings of the fixture. The colour has no flag here, which counts as not kept,
    // just like the "Off" of the type; the size alone is kept.
    data_.options = {
        {"InsertQuantity", "4"},     {"SPPaperSize", "B5"},         {"SPPaperColor", "Red"},
        {"SPPaperType", "Thin"},     {"SPTray8Inserter", "On"},     {"SPCustomPageLength", "10"},
        {"SPCustomPageWidth", "20"}, {"SPPaperSizeNoChange", "On"}, {"SPPaperTypeNoChange", "Off"}};
    ASSERT_EQ(list_.EditInserts(&data_), kSPDone);
    const auto& first = *list_.Elements().front();
    const auto& second = **std::next(list_.Elements().begin());
    EXPECT_EQ(first.GetPaperSize(), "A4");
    EXPECT_EQ(second.GetPaperSize(), "A3");
    EXPECT_EQ(second.GetPaperColor(), "Red");
    EXPECT_EQ(second.GetPaperType(), "Thin");
    EXPECT_EQ(second.GetQuantity(), 4);
    EXPECT_EQ(second.GetTray8Inserter(), "On");
    EXPECT_EQ(second.GetCustomLength(), 10);
    EXPECT_EQ(second.GetCustomWidth(), 20);
    EXPECT_EQ(second.GetPage(), 5);
    EXPECT_EQ(list_.Elements().back()->GetQuantity(), 1);
    EXPECT_EQ(Describe(list_.Backup()), "I2* I5* I9");
    // Only inserts.
    Select(list_, {0, 2});
    list_.Append(Exception(20, 20));
    // An insert and an exception selected together suit neither edit, and an empty selection
    // further down is refused with the same answer.
    Select(list_, {0, 3});
    EXPECT_EQ(list_.EditInserts(&data_), kSPWrongSelection);
    EXPECT_EQ(list_.EditExceptions(&data_), kSPWrongSelection);
    Select(list_, {});
    EXPECT_EQ(list_.EditInserts(&data_), kSPWrongSelection);
}

// Goes from a single edit that changes the pages to edits of two exceptions that keep them. Each
// step works on the list the one before left behind.
TEST_F(SPPlacementTest, EditingExceptions) {
    ASSERT_EQ(AddExceptions("1-5, 8-9"), kSPDone);
    ASSERT_EQ(AddExceptions("12", "A3"), kSPDone);
    Select(list_, {1});
    data_.options["ExceptionPages"] = "7-12";
    // Needed because adding page 12 left A3 in the settings. With A4 the edited 7-12 wins over the
    // A3 page.
    data_.options["SPPaperSize"] = "A4";
    ASSERT_EQ(list_.EditExceptions(&data_), kSPDone);
    EXPECT_EQ(Text(), "E1-5 E7-12");
    list_.SetLastOperation(kSPOpEdit);
    ASSERT_TRUE(list_.Undo(&data_));
    EXPECT_EQ(Text(), "E1-5 E8-9* E12-12:A3");
    // Several at once: the paper changes, the pages stay, equal papers merge.
    Select(list_, {0, 1});
    data_.options["SPPaperSize"] = "A3";
    data_.options["ExceptionDuplex"] = "DuplexShortEdge";
    // The edited ranges now have the paper of page 12 but do not touch it or each other, so three
    // ranges remain. Page 12 was not selected and keeps its duplex option.
    ASSERT_EQ(list_.EditExceptions(&data_), kSPDone);
    EXPECT_EQ(Text(), "E1-5:A3* E8-9:A3* E12-12:A3");  // the edited stay selected
    EXPECT_EQ(list_.Elements().front()->GetDuplexOption(), "DuplexShortEdge");
    EXPECT_EQ(list_.Elements().back()->GetDuplexOption(), "None");
    // The duplex kept, the size changed: the others of that paper join.
    Select(list_, {1});
    Select(list_, {1, 2});
    data_.options["SPPaperSize"] = "A4";
    data_.options["ExceptionDuplexNoChange"] = "On";
    ASSERT_EQ(list_.EditExceptions(&data_), kSPDone);
    EXPECT_EQ(Text(), "E1-5:A3 E8-9* E12-12*");
    EXPECT_EQ((*std::next(list_.Elements().begin()))->GetDuplexOption(), "DuplexShortEdge");
}

// Runs the four "NoChange" flags one way and then the reverse, so that each flag is seen both
// keeping and writing its property.
TEST_F(SPPlacementTest, EditingSeveralExceptionsKeepsWhatIsMarkedUnchanged) {
    list_.Append(Exception(1, 2, Paper("A4", "White", "Plain", 5, 6, "Inches")));
    list_.Append(Exception(5, 6, Paper("A3", "Blue", "Thick")));
    Select(list_, {0, 1});
    // The settings hold no units here; the first exception keeps its Inches while its custom size
    // is overwritten.
    data_.options = {{"SPPaperSize", "B5"},          {"SPPaperColor", "Red"},
                     {"SPPaperType", "Thin"},        {"ExceptionDuplex", "DuplexShortEdge"},
                     {"SPCustomPageLength", "10"},   {"SPCustomPageWidth", "20"},
                     {"SPPaperSizeNoChange", "Off"}, {"SPPaperColorNoChange", "On"},
                     {"SPPaperTypeNoChange", "On"},  {"ExceptionDuplexNoChange", "Off"}};
    ASSERT_EQ(list_.EditExceptions(&data_), kSPDone);
    ASSERT_EQ(Describe(list_.Elements()), "E1-2:B5* E5-6:B5*");
    const CSPElement& first = *list_.Elements().front();
    const CSPElement& second = *list_.Elements().back();
    EXPECT_EQ(first.GetPaperColor(), "White");
    EXPECT_EQ(second.GetPaperColor(), "Blue");
    EXPECT_EQ(first.GetPaperType(), "Plain");
    EXPECT_EQ(second.GetPaperType(), "Thick");
    EXPECT_EQ(second.GetDuplexOption(), "DuplexShortEdge");
    EXPECT_EQ(first.GetCustomLength(), 10);
    EXPECT_EQ(first.GetCustomWidth(), 20);
    EXPECT_EQ(first.GetUnits(), "Inches");  // units stay
    // The other way round.
    data_.options["SPPaperSizeNoChange"] = "On";
    // Both exceptions are still selected from the first edit, so the second one needs no new
    // selection.
    data_.options["SPPaperColorNoChange"] = "Off";
    data_.options["SPPaperTypeNoChange"] = "Off";
    data_.options["ExceptionDuplexNoChange"] = "On";
    data_.options["ExceptionDuplex"] = "None";
    ASSERT_EQ(list_.EditExceptions(&data_), kSPDone);
    EXPECT_EQ(list_.Elements().front()->GetPaperSize(), "B5");
    EXPECT_EQ(list_.Elements().front()->GetPaperColor(), "Red");
    EXPECT_EQ(list_.Elements().back()->GetPaperType(), "Thin");
    EXPECT_EQ(list_.Elements().back()->GetDuplexOption(), "DuplexShortEdge");
}

// The first edited range joins 1-3 to make 1-6, and the second joins that result, so three
// neighbours end as one range.
TEST_F(SPPlacementTest, EditingOverlappingRangesToOnePaperMerges) {
    ASSERT_EQ(AddExceptions("1-3"), kSPDone);
    ASSERT_EQ(AddExceptions("4-6", "A3"), kSPDone);
    ASSERT_EQ(AddExceptions("7-9", "B5"), kSPDone);
    Select(list_, {1, 2});
    data_.options["SPPaperSize"] = "A4";
    ASSERT_EQ(list_.EditExceptions(&data_), kSPDone);
    EXPECT_EQ(Text(), "E1-9");
}

// The front cover has a default and goes back to it when an insert is added. The back cover has
// none and keeps its option.
TEST_F(SPPlacementTest, CoverPrintingGoesBackToItsDefault) {
    data_.featureAttributes[{"CoverPrintingOptions", "DefaultOption"}] = {"Blank"};
    data_.options["CoverPrintingOptions"] = "Printed";
    data_.options["BackCoverPrintingOptions"] = "Printed";
    ASSERT_EQ(AddInserts("3"), kSPDone);
    EXPECT_EQ(data_.options["CoverPrintingOptions"], "Blank");
    EXPECT_EQ(data_.options["BackCoverPrintingOptions"], "Printed");  // no default readable
}

}  // namespace
