/*
 * Checks the special-page elements through the CSPElement interface: their column texts, custom
 * size formatting, comparison, cloning and the answers for settings a kind does not have. A
 * fixture fills a fake data manager with strings and names, and each test adds the options or
 * feature states it needs before asking for a text. Most checks are tables of cases run in a loop,
 * so a new case is usually one more row. The comparison test is the exception, as its two tables
 * are matched by index and must grow together.
 */
#include "config/specialpages/sp_element.h"

#include <gtest/gtest.h>

#include "config/specialpages/testing/sp_test_data.h"

namespace {

using namespace Qzpf;
using qztest::Back;
using qztest::Exception;
using qztest::Front;
using qztest::Insert;
using qztest::Paper;

class SPElementTest : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture object, so options and states set by one test do not
    // reach the next.
    void SetUp() override {
        // The custom prefixes and the sheets label end in a space because the code under test
        // joins them without one.
        data_.strings = {{kStringFrontCoverPosition, u"Front"}, {kStringBackCoverPosition, u"Back"},
                         {kStringCoverKind, u"Cover"},          {kStringInsertKind, u"Insert"},
                         {kStringExceptionKind, u"Exception"},  {kStringInsertSheets, u"Sheets: "},
                         {kStringCustomColor, u"Custom "},      {kStringCustomType, u"User "}};
        data_.optionNames = {{{"InsertOptions", "Before"}, u"Before page 1"},
                             {{"CoverPrintingOptions", "Blank"}, u"Blank"},
                             {{"CoverPrintingOptions", "Printed"}, u"Printed"},
                             {{"ExceptionDuplex", "DuplexShortEdge"}, u"Short edge"},
                             {{"SPPaperSize", "A4"}, u"A4 (210 x 297 mm)"},
                             {{"SPPaperColor", "White"}, u"White"},
                             {{"SPPaperColor", "Custom1"}, u"Colour 1"},
                             {{"SPPaperType", "Plain"}, u"Plain"},
                             {{"SPPaperType", "CustomType2"}, u"Type 2"},
                             {{"SPPaperType", "Tab2"}, u"Tab stock"}};
        data_.featureNames = {{"SPTray8Inserter", u"Inserter"},
                              {"Parentheses_Left", u"("},
                              {"Parentheses_Right", u")"}};
    }
    qztest::SPDataMgr data_;
};

TEST_F(SPElementTest, ColumnsOfEachKind) {
    struct Case {
        std::unique_ptr<CSPElement> element;
        const char16_t* kind;
        const char16_t* position;
        const char16_t* paper;
    };
    // Covers the edges of the position column: page 0 takes the "Before" name, 5 to 5 collapses to
    // one number, and the reversed 9 to 5 shows only its first page. The last row has a tab paper,
    // the one type here that gets the sequence number.
    Case cases[] = {
        {Front(), u"Cover", u"Front", u"Blank; A4 (210 x 297 mm), White, Plain"},
        {Back(Paper(), "Printed"), u"Cover", u"Back", u"Printed; A4 (210 x 297 mm), White, Plain"},
        {Insert(0, 2), u"Insert", u"Before page 1", u"Sheets: 2; A4 (210 x 297 mm), White, Plain"},
        {Insert(12), u"Insert", u"12", u"Sheets: 1; A4 (210 x 297 mm), White, Plain"},
        {Exception(5, 5), u"Exception", u"5", u"A4 (210 x 297 mm), White, Plain"},
        {Exception(5, 9, Paper("A4", "Custom1", "CustomType2"), "DuplexShortEdge"), u"Exception",
         u"5-9", u"Short edge; A4 (210 x 297 mm), Custom Colour 1, User Type 2"},
        {Exception(9, 5), u"Exception", u"9", u"A4 (210 x 297 mm), White, Plain"},
        {Insert(3, 1, Paper("A4", "White", "Tab2")), u"Insert", u"3",
         u"Sheets: 1; A4 (210 x 297 mm), White, Tab stock(4)"},
    };
    // Set after the elements are built, which works because texts are made only when asked for.
    data_.options["NumberInSequence"] = "4";
    for (const Case& c : cases) {
        EXPECT_EQ(c.element->GetKindText(&data_), c.kind);
        EXPECT_EQ(c.element->GetPositionText(&data_), c.position);
        EXPECT_EQ(c.element->GetPaperDescription(&data_), c.paper);
    }
}

TEST_F(SPElementTest, InserterNamedUnlessHidden) {
    // Both elements still carry a full paper; "On" merely replaces it in the text, as the last two
    // checks show once the inserter is hidden.
    auto cover = Front(Paper(), "Blank", "Both", "On");
    auto insert = Insert(3, 2, Paper(), "On");
    EXPECT_EQ(cover->GetPaperDescription(&data_), u"Blank; Inserter");
    EXPECT_EQ(insert->GetPaperDescription(&data_), u"Sheets: 2; Inserter");
    // State 9 still shows the inserter and 10 hides it, which pins the test to the one hiding
    // state and not to a range.
    data_.featureStates["SPTray8Inserter"] = 9;
    EXPECT_EQ(cover->GetPaperDescription(&data_), u"Blank; Inserter");
    data_.featureStates["SPTray8Inserter"] = 10;
    EXPECT_EQ(cover->GetPaperDescription(&data_), u"Blank; A4 (210 x 297 mm), White, Plain");
    EXPECT_EQ(insert->GetPaperDescription(&data_), u"Sheets: 2; A4 (210 x 297 mm), White, Plain");
}

TEST_F(SPElementTest, CustomSizeTexts) {
    struct Case {
        const char* units;
        const char* comma;
        LONG width;
        LONG length;
        const char16_t* text;
    };
    // Traced for 2970 in points: 2970000 / 254 = 11692, times 72 / 100 = 8418, then (8418 + 5) /
    // 10 = 842. The 32-bit limits check that the conversion does not overflow, and a length of 1
    // in inches rounds down to 0.00.
    const Case cases[] = {
        {"Millimeter", ",", 2100, 2970, u"210,0 x 297,0 mm"},
        {"Millimeter", nullptr, 2100, 2970, u"210.0 x 297.0 mm"},
        {"Inches", ".", 2100, 2970, u"8.27 x 11.69 Inches"},
        {"Inches", ",", 2159, 2794, u"8,50 x 11,00 Inches"},
        {"Point", ",", 2100, 2970, u"595 x 842 Points"},
        {"Point", ",", -2100, 0, u"-595 x 0 Points"},
        {"Millimeter", ",", INT32_MAX, INT32_MIN, u"214748364,7 x -214748364,8 mm"},
        {"Inches", ".", INT32_MAX, 1, u"8454660.03 x 0.00 Inches"},
        {"Centimeter", ",", 2100, 2970, u""},
    };
    for (const Case& c : cases) {
        // A null comma removes the option, so the lookup fails and the point stays; the erase also
        // clears the value left by the row before.
        if (c.comma)
            data_.options["DecimalComma"] = c.comma;
        else
            data_.options.erase("DecimalComma");
        EXPECT_EQ(FormatSPCustomSize(&data_, c.units, c.width, c.length), c.text) << c.units;
    }
    data_.options["DecimalComma"] = ",";
    // Here the length, 2970, comes before the width, 2100, yet the text puts the width first.
    auto custom = Exception(1, 1, Paper(kSPCustomSize, "White", "Plain", 2970, 2100, "Point"));
    EXPECT_EQ(custom->GetPaperDescription(&data_), u"595 x 842 Points, White, Plain");
    // Unknown units leave the size empty, but the separators stay, so the text starts with a
    // comma.
    auto unknownUnits = Exception(1, 1, Paper(kSPCustomSize, "White", "Plain", 2970, 2100, "X"));
    EXPECT_EQ(unknownUnits->GetPaperDescription(&data_), u", White, Plain");
}

TEST_F(SPElementTest, DiffersInEverySettingButTheSelection) {
    auto base = Insert(5, 2);
    // The temporary clone lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    EXPECT_FALSE(base->Differs(base->Clone().get()));
    auto selected = base->Clone();
    selected->SetListState(kSPSelected);
    EXPECT_FALSE(base->Differs(selected.get()));
    EXPECT_EQ(selected->Clone()->GetListState(), kSPSelected);
    EXPECT_TRUE(base->Differs(nullptr));
    // Front and back covers share a class, so only the kind check is certain to tell them apart;
    // it is tried from both sides.
    EXPECT_TRUE(Front()->Differs(Back().get()));
    EXPECT_TRUE(Back()->Differs(Front().get()));
    EXPECT_TRUE(Exception(3, 4)->Differs(Insert(3).get()));

    using Change = void (*)(CSPElement&);
    // Row i here belongs to row i of `noticed`, so an entry must be added or moved in both. A
    // setter that a kind ignores leaves the clone equal to its original.
    const Change changes[] = {
        [](CSPElement& e) { e.SetPaperSize("A3"); },
        [](CSPElement& e) { e.SetPaperColor("Blue"); },
        [](CSPElement& e) { e.SetPaperType("Thick"); },
        [](CSPElement& e) { e.SetCustomLength(1); },
        [](CSPElement& e) { e.SetCustomWidth(1); },
        [](CSPElement& e) { e.SetTray8Inserter("On"); },
        [](CSPElement& e) { e.SetQuantity(3); },
        [](CSPElement& e) { e.SetPage(6); },
        [](CSPElement& e) { e.SetInsertOption("Before"); },
        [](CSPElement& e) { e.SetPrintingOption("Printed"); },
        [](CSPElement& e) { e.SetDuplexOption("DuplexShortEdge"); },
        [](CSPElement& e) { e.SetFirstPage(1); },
        [](CSPElement& e) { e.SetLastPage(9); },
        [](CSPElement& e) { static_cast<CSP_CoverElement&>(e).SetCoverOption("FrontOnly"); },
    };
    // Which change each kind notices (cover, insert, exception).
    const bool noticed[][3] = {
        {true, true, true},   {true, true, true},   {true, true, true},   {true, true, true},
        {true, true, true},   {true, true, false},  {false, true, false}, {false, true, false},
        {false, true, false}, {true, false, false}, {false, false, true}, {false, false, true},
        {false, false, true}, {true, false, false},
    };
    // The starting values differ from those the changes set, such as quantity 2 against 3 and page
    // 5 against 6; otherwise a working setter would look ignored.
    std::unique_ptr<CSPElement> originals[] = {Front(), Insert(5, 2), Exception(3, 4)};
    for (size_t i = 0; i < std::size(changes); ++i) {
        for (size_t k = 0; k < 3; ++k) {
            // Entry 13 casts to CSP_CoverElement, which would be undefined behaviour on the other
            // kinds. The index is fixed, so it must follow that entry if the table is reordered.
            if (i == 13 && k != 0) continue;  // only covers have a cover option
            auto changed = originals[k]->Clone();
            changes[i](*changed);
            // Checked in both directions, as each side reads its own members and asks the other
            // through virtual getters.
            EXPECT_EQ(originals[k]->Differs(changed.get()), noticed[i][k]) << i << "/" << k;
            EXPECT_EQ(changed->Differs(originals[k].get()), noticed[i][k]) << i << "/" << k;
        }
    }
    // Units too.
    EXPECT_TRUE(Insert(5, 2, Paper("A4", "White", "Plain", 0, 0, "Inches"))->Differs(base.get()));
}

TEST_F(SPElementTest, WhatEachKindAnswers) {
    // A kind answers -1 or an empty string for a setting it does not hold, so callers can ask
    // without knowing the class.
    auto cover = Front();
    EXPECT_EQ(cover->GetQuantity(), -1);
    EXPECT_EQ(cover->GetPage(), -1);
    EXPECT_EQ(cover->GetFirstPage(), -1);
    EXPECT_EQ(cover->GetLastPage(), -1);
    EXPECT_EQ(cover->GetInsertOption(), "");
    EXPECT_EQ(cover->GetDuplexOption(), "");
    auto insert = Insert(7, 3);
    // An insert reports its page as the first page too, while the last page stays -1.
    EXPECT_EQ(insert->GetFirstPage(), 7);
    EXPECT_EQ(insert->GetLastPage(), -1);
    EXPECT_EQ(insert->GetCoverOption(), "");
    EXPECT_EQ(insert->GetPrintingOption(), "");
    // These setters are ignored by an insert: even SetFirstPage leaves the page at 7, although
    // GetFirstPage reads it.
    insert->SetFirstPage(1);
    insert->SetDuplexOption("DuplexShortEdge");
    EXPECT_EQ(insert->GetPage(), 7);
    EXPECT_EQ(insert->GetDuplexOption(), "");
    auto exception = Exception(2, 4);
    // An exception keeps its range in separate fields, so SetPage does not move the first page
    // from 2.
    exception->SetPage(9);
    exception->SetQuantity(9);
    exception->SetTray8Inserter("On");
    EXPECT_EQ(exception->GetQuantity(), -1);
    EXPECT_EQ(exception->GetPage(), -1);
    EXPECT_EQ(exception->GetTray8Inserter(), "");
    EXPECT_EQ(exception->GetFirstPage(), 2);
}

}  // namespace
