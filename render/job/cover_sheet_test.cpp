// The fax cover sheet's text items: which record texts and fixed strings a
// destination's cover shows, where, and that no record field is read past
// its end.
#include "render/job/cover_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/kernel/heapapi.h"
#include "platform/modules/module.h"
#include "render/fonts/device_fonts.h"
#include "render/testing/fake_render_core.h"

namespace qztest {
namespace {

// A destination's 2166-byte working block.
struct Destination {
    // The zero fill supplies the terminators: Word and Text write raw bytes without one, so a text
    // shorter than its field ends at the next zero. Both return the block itself, so that one
    // statement can chain several fields.
    std::vector<BYTE> bytes = std::vector<BYTE>(2166, 0);
    Destination& Word(size_t at, uint16_t value) {
        std::memcpy(&bytes[at], &value, 2);
        return *this;
    }
    Destination& Text(size_t at, std::u16string_view text) {
        std::memcpy(&bytes[at], text.data(), text.size() * 2);
        return *this;
    }
};

// Copies at most N - 1 characters, so the field's last character stays as it was. The fields here
// start zeroed, which ends the text. A shorter text set over a longer one would leave the old tail
// behind.
template <size_t N>
void Set(WCHAR (&field)[N], std::u16string_view text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1) * 2);
}

// Holds one complete set of inputs: a destination block, cover items, sender items and the module
// with the fixed strings. Tests change a field or two and rebuild, so an expected list differs
// from the standard one only by that change.
class CoverSheetTest : public RenderJobTest {
  protected:
    void SetUp() override {
        RenderJobTest::SetUp();
        writeFile(u"C:\\cover\\strings.rc",
                  "STRINGTABLE\r\nBEGIN\r\n"
                  "    1760, \"FAX\"\r\n    1761, \"To:\"\r\n    1762, \"Company:\"\r\n"
                  "    1763, \"Fax number:\"\r\n    1764, \"Notes:\"\r\n    1765, \"From:\"\r\n"
                  "    1766, \"Sender fax:\"\r\n    1770, \"URGENT\"\r\n    1771, \"Review\"\r\n"
                  "    1772, \"Reply\"\r\n    1773, \"Comment\"\r\nEND\r\n");
        strings_ = LoadLibraryW(u"C:\\cover\\strings.dll");
        ASSERT_NE(strings_, nullptr);
        cover_.layout = 1;
        Set(cover_.title, u"Quarterly figures");
        Set(cover_.ownName, u"All branches");
        // The choices pick from two separate string pairs: 1 in firstChoice is string 1770,
        // \"URGENT\", and 2 in secondChoice is string 1773, \"Comment\".
        cover_.firstChoice = 1;
        cover_.secondChoice = 2;
        // Notes 1 and 2 stay empty on purpose: the expected lists show the last note directly
        // after the first, so an empty note must give no item.
        Set(cover_.notes[0], u"First note");
        Set(cover_.notes[3], u"Last note");
        // The two prefixes differ in length so that a result tells which was taken. With
        // cover_.prefix left at 0, neither may appear before the number.
        Set(sender_.numberPrefix2, u"0");
        Set(sender_.numberPrefix1, u"00");
        destination_.Word(kDestinationNumberKind, 2)
            .Text(kDestinationNameOffset, u"Ann Smith")
            .Text(kDestinationSecondOffset, u"Smith & Co")
            .Text(kDestinationNumberOffset, u"5550100")
            .Text(kWorkingHeaderText1, u"Head Office")
            .Text(kWorkingHeaderText2, u"5550199");
    }
    void TearDown() override {
        // The check is needed because googletest runs TearDown also after a fatal failure in
        // SetUp, when the module may not have loaded.
        if (strings_) FreeLibrary(strings_);
        RenderJobTest::TearDown();
    }

    // The texts of the items, in order.
    std::vector<std::u16string> ItemTexts() {
        // The start values keep a failed build from being read: with rows at -1 the loop does not
        // run, and a null block is not freed. The texts are copied out before the caller's
        // GlobalFree.
        TEXT_ITEM* items = nullptr;
        int rows = -1;
        EXPECT_EQ(BuildTextItemBlock(destination_.bytes.data(), &cover_, &sender_, strings_, &items,
                                     &rows),
                  1);
        std::vector<std::u16string> texts;
        for (int i = 0; i < rows; ++i) texts.emplace_back(items[i].text);
        if (items) GlobalFree(items);
        return texts;
    }

    HMODULE strings_ = nullptr;
    Destination destination_;
    FAX_COVER_ITEMS cover_;
    FAX_SENDER_ITEMS sender_;
};

using Texts = std::vector<std::u16string>;

// The comparison is of whole lists, so it fixes the order of the items as well as their texts. The
// choices stand between the addressee's rows: the first after the name, the second after the
// company.
TEST_F(CoverSheetTest, AStandardCoverShowsTheDestinationsAndTheJobsTexts) {
    EXPECT_EQ(ItemTexts(), (Texts{u"FAX", u"Quarterly figures", u"To:", u"Ann Smith", u"URGENT",
                                  u"Company:", u"Smith & Co", u"Comment", u"Fax number:",
                                  u"5550100", u"Notes:", u"First note", u"Last note", u"From:",
                                  u"Head Office", u"Sender fax:", u"5550199"}));
}

TEST_F(CoverSheetTest, WhatEachRecordFieldChanges) {
    struct Case {
        const char* name;
        std::function<void(FAX_COVER_ITEMS&, Destination&)> change;
        Texts addressee;  // the texts between "To:" and "Notes:"
    };
    // A mail destination loses both the number and its label, while a common cover keeps the
    // \"Company:\" label but drops the company, the number and both choices.
    const Case cases[] = {
        {"the number with the prefix of its kind 2",
         [](FAX_COVER_ITEMS& c, Destination&) { c.prefix = 1; },
         {u"To:", u"Ann Smith", u"URGENT", u"Company:", u"Smith & Co", u"Comment", u"Fax number:",
          u"05550100"}},
        {"the number with the prefix of its kind 1",
         [](FAX_COVER_ITEMS& c, Destination& d) {
             // Kind 1 takes numberPrefix1, so \"00\" and \"5550100\" join to \"005550100\". Kind 2
             // in the case before takes \"0\" and gives \"05550100\".
             c.prefix = 1;
             d.Word(kDestinationNumberKind, 1);
         },
         {u"To:", u"Ann Smith", u"URGENT", u"Company:", u"Smith & Co", u"Comment", u"Fax number:",
          u"005550100"}},
        {"a destination without a fax number",
         [](FAX_COVER_ITEMS&, Destination& d) { d.Word(kDestinationTypeOffset, 1); },
         {u"To:", u"Ann Smith", u"URGENT", u"Company:", u"Smith & Co", u"Comment"}},
        {"one common cover for every destination",
         [](FAX_COVER_ITEMS& c, Destination&) { c.commonCover = 1; },
         {u"To:", u"All branches", u"Company:"}},
        {"choices outside 1 and 2 show nothing",
         [](FAX_COVER_ITEMS& c, Destination&) {
             c.firstChoice = 3;
             c.secondChoice = 0;
         },
         {u"To:", u"Ann Smith", u"Company:", u"Smith & Co", u"Fax number:", u"5550100"}},
    };
    // Each case starts again from these copies, since the changes are made to the fixture's own
    // members and would otherwise add up from case to case.
    const FAX_COVER_ITEMS cover = cover_;
    const Destination destination = destination_;
    for (const Case& c : cases) {
        cover_ = cover;
        destination_ = destination;
        c.change(cover_, destination_);
        const Texts all = ItemTexts();
        const auto to = std::find(all.begin(), all.end(), u"To:");
        const auto notes = std::find(all.begin(), all.end(), u"Notes:");
        // The range is half open: it includes \"To:\" and stops before \"Notes:\", so the heading,
        // notes and sender texts cannot affect a case.
        EXPECT_EQ(Texts(to, notes), c.addressee) << c.name;
    }
}

TEST_F(CoverSheetTest, ThePlainLayoutSetAndItsPlaces) {
    cover_.layout = 0;
    TEXT_ITEM* items = nullptr;
    int rows = 0;
    ASSERT_EQ(
        BuildTextItemBlock(destination_.bytes.data(), &cover_, &sender_, strings_, &items, &rows),
        1);
    ASSERT_GE(rows, 2);
    // The heading at 20 points, its baseline at y = 30 mm: raised by 0.86 em.
    EXPECT_EQ(std::u16string(items[0].text), u"FAX");
    // Sizes are in tenths of a point and places in tenths of a millimetre. An em of 20 points is
    // about 7.06 mm and 0.86 of it about 6.07 mm, so y is 300 - 60.7, cut to 239.
    EXPECT_EQ(items[0].size, 200);
    EXPECT_EQ(items[0].x, 200);
    EXPECT_EQ(items[0].y, static_cast<uint16_t>(300 - 20 * 25.4 / 72 * 0.86 * 10));
    GlobalFree(items);
}

// The fields touch: the name's 65 characters end at byte 134, where the company begins, and the
// first header text ends at byte 824, where the second begins. A read past a field would therefore
// pick up the neighbour's letter.
TEST_F(CoverSheetTest, RecordTextsEndAtTheirFields) {
    // Every text field full to its last character, with no terminator.
    destination_.Text(kDestinationNameOffset, std::u16string(kDestinationShortText, u'n'))
        .Text(kDestinationSecondOffset, std::u16string(kDestinationShortText, u'c'))
        .Text(kDestinationNumberOffset, std::u16string(kDestinationLongText, u'9'))
        .Text(kWorkingHeaderText1, std::u16string(kWorkingHeaderText1Chars, u'h'))
        .Text(kWorkingHeaderText2, std::u16string(kWorkingHeaderText2Chars, u's'));
    const Texts texts = ItemTexts();
    // Only an exact match of a whole item counts, so a text that ran on into the next field would
    // be too long to be found.
    auto has = [&](const std::u16string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    // The name's row takes 60 characters a line.
    EXPECT_TRUE(has(std::u16string(60, u'n')));
    // The 65 characters of the name wrap into a line of 60 and one of 5, whereas the company's 65
    // stay on a single line.
    EXPECT_TRUE(has(std::u16string(kDestinationShortText - 60, u'n')));
    EXPECT_TRUE(has(std::u16string(kDestinationShortText, u'c')));
    EXPECT_TRUE(has(std::u16string(kWorkingHeaderText1Chars, u'h')));
    // One line of at most 128 characters (the item's text field).
    EXPECT_TRUE(has(std::u16string(128, u's')));
    // A number too long for a line keeps its first 128 characters.
    EXPECT_TRUE(has(std::u16string(128, u'9')));
}

// The refused calls must also leave the caller's pointer null, so that there is nothing to free
// after a 0.
TEST_F(CoverSheetTest, MissingArgumentsBuildNothing) {
    TEXT_ITEM* items = nullptr;
    int rows = 0;
    EXPECT_EQ(BuildTextItemBlock(nullptr, &cover_, &sender_, strings_, &items, &rows), 0);
    EXPECT_EQ(
        BuildTextItemBlock(destination_.bytes.data(), nullptr, &sender_, strings_, &items, &rows),
        0);
    EXPECT_EQ(items, nullptr);
    // Without the strings only the record texts remain.
    ASSERT_EQ(
        BuildTextItemBlock(destination_.bytes.data(), &cover_, &sender_, nullptr, &items, &rows),
        1);
    // The heading \"FAX\" is a fixed string and drops out without a module, which moves the job's
    // title up to the first row.
    EXPECT_EQ(std::u16string(items[0].text), u"Quarterly figures");
    GlobalFree(items);
}

// Widths of the device's text fonts in thousandths of the font size.
TEST(DeviceFontWidths, FromTheRecordsWidthTableOrAtAFixedPitch) {
    FONT_CONTEXT font;
    // A record without metrics: half an em and a full em.
    const BYTE shortRecord[6] = {0x10, 0, 0x20, 0, 0x30, 0};
    ASSERT_TRUE(ReadDeviceFontWidths(shortRecord, sizeof shortRecord, &font));
    EXPECT_EQ(font.Width('A'), 500);
    EXPECT_EQ(font.Width(0x82A0), 1000);
    // A metrics record: pixel height 120 less 20 internal leading is the
    // em; codes 65-67 in its table (66 missing), average 50, widest 100.
    std::vector<BYTE> pfm(120, 0);
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&pfm[at], &v, 2); };
    // With an em of 120 - 20 = 100 pixels, a table entry of 60 becomes 60 * 1000 / 100 = 600
    // thousandths.
    put16(28, 120);
    put16(16, 20);
    put16(31, 50);
    put16(33, 100);
    pfm[35] = 65;
    pfm[36] = 67;
    const uint32_t table = 100;
    std::memcpy(&pfm[63], &table, 4);
    put16(100, 60);
    // An entry of 0x8000 marks a missing character: Width answers -1 for it instead of falling
    // back to the average as it does for 'z', which lies outside the table's range.
    put16(102, 0x8000);
    put16(104, 70);
    ASSERT_TRUE(ReadDeviceFontWidths(pfm.data(), static_cast<uint32_t>(pfm.size()), &font));
    EXPECT_EQ(font.Width('A'), 600);
    EXPECT_EQ(font.Width('B'), -1);
    EXPECT_EQ(font.Width('C'), 700);
    EXPECT_EQ(font.Width('z'), 500);
    EXPECT_EQ(font.Width(0x82A0), 1000);  // twice the average: a single-byte font
    pfm[25] = 128;                        // Shift-JIS: the widest
    ASSERT_TRUE(ReadDeviceFontWidths(pfm.data(), static_cast<uint32_t>(pfm.size()), &font));
    EXPECT_EQ(font.Width(0x82A0), 1000);
    // Raising the widest from 100 to 110 separates the two rules: twice the average would still
    // give 1000, so 1100 shows that the widest is used.
    put16(33, 110);
    ASSERT_TRUE(ReadDeviceFontWidths(pfm.data(), static_cast<uint32_t>(pfm.size()), &font));
    EXPECT_EQ(font.Width(0x82A0), 1100);
    // A table that ends with the record is read; one past its end is not.
    ASSERT_TRUE(ReadDeviceFontWidths(pfm.data(), 106, &font));
    EXPECT_EQ(font.Width('C'), 700);
    ASSERT_TRUE(ReadDeviceFontWidths(pfm.data(), 105, &font));
    EXPECT_EQ(font.Width('C'), 500);
    // Three entries from byte 119 would end at 125, past the record's 120 bytes. 'B' then has the
    // average width rather than the -1 it had from the table.
    const uint32_t outside = 119;
    std::memcpy(&pfm[63], &outside, 4);
    ASSERT_TRUE(ReadDeviceFontWidths(pfm.data(), static_cast<uint32_t>(pfm.size()), &font));
    EXPECT_EQ(font.Width('B'), 500);
    EXPECT_FALSE(ReadDeviceFontWidths(pfm.data(), 120, nullptr));
}

}  // namespace
}  // namespace qztest
