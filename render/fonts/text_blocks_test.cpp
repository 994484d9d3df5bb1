/*
 * Checks text blocks, name blocks, resource-file reading and the command builders, largely as
 * exact bytes. The fixture opens a small built database for its device record and puts in a fake
 * metrics reader, so widths depend only on the font record's key. The block tests go through
 * Block, which measures, allocates that size and writes; comparing the measured with the written
 * size shows where the measurement is only an upper bound.
 */
#include "render/fonts/text_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "render/devicedb/ddd_file.h"
#include "render/testing/ddd_builder.h"
#include "render/testing/output_fixture.h"

namespace {

using dddbuild::Body;

// Widths by the font record's key: font 5 has 'A' 600 and 'B' 500, font 6
// also the double-byte code 0x82A0 (U+3042 in code page 932) 1000.
class KeyedMetrics : public FontMetricsReader {
  public:
    // Only the table is filled, so the two default widths stay -1 and a code outside it, such as
    // 'Z', has no width. PrepareTextItem resets the context before each read.
    bool Read(const DDD_FONT_RECORD& record, FONT_CONTEXT* context) override {
        context->widths = {{'A', 600}, {'B', 500}};
        if (record.key == 6) context->widths[0x82A0] = 1000;
        return true;
    }
};

// The zeroed text array supplies the terminator, so at most 128 characters may be given.
TEXT_ITEM Item(uint16_t x, uint16_t y, uint16_t size, uint16_t font, std::u16string text) {
    TEXT_ITEM item{x, y, size, font, {}};
    std::memcpy(item.text, text.c_str(), text.size() * 2);
    return item;
}

class TextBlockTest : public qztest::OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        // Without this the block code would fall back to DatabaseFontMetrics.
        state_->fontMetrics = &metrics_;
        core_.settings = {{20, 600}, {21, 600}};
        dddbuild::Database db;
        db.ddd.setEntryNumbers(27, {5, 6});
        db.ddd.setEntryTexts(28, {"cover.prn"});
        // Key 4 is added first but entry 27 does not name it, so the search has to go by key.
        for (uint16_t key : {4, 5, 6})
            db.add(11, key,
                   Body().str("F").noStr().u16(0).u16(0).u16(0).u32(2).raw("MX").u16(0).u16(0));
        const dddbuild::Files files = dddbuild::Build(db);
        writeFile(u"C:\\db\\t.ddd", files.ddd);
        writeFile(u"C:\\db\\t.cdd", files.cdd);
        ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(u"C:\\db\\t.ddd"), &ddd_, &cdd_), 0);
        pdev_.dddFile = &ddd_;
        pdev_.cddFile = &cdd_;
    }
    void TearDown() override {
        ddd_CloseFiles(&ddd_, &cdd_);
        OutputTest::TearDown();
    }
    // The block of the items: its bytes (the measured size, zero-filled) and result.
    std::pair<int32_t, std::vector<uint8_t>> Block(const std::vector<TEXT_ITEM>& items) {
        const int32_t size = MeasureTextBlock(items.data(), static_cast<uint32_t>(items.size()));
        // The buffer has exactly the measured size, so items that measure -1 must not be passed
        // here.
        std::vector<uint8_t> out(static_cast<size_t>(size), 0);
        FONT_CONTEXT font;
        const int32_t written =
            WriteTextBlock(items.data(), static_cast<uint32_t>(items.size()), &pdev_, &font,
                           out.data(), static_cast<uint32_t>(size));
        return {written, out};
    }
    KeyedMetrics metrics_;
    DDD_FILE ddd_, cdd_;
};

TEST_F(TextBlockTest, OneFontAndSizeForTwoItems) {
    // Both items share font and size, so the font and size commands appear once and the second
    // item adds only its text command.
    const auto [written, bytes] = Block({Item(254, 508, 100, 1, u"AB"), Item(0, 0, 100, 1, u"A")});
    // 19 + 4 + 26 + (15 + 10) + (15 + 5)
    ASSERT_EQ(bytes.size(), 94u);
    EXPECT_EQ(written, 94);
    EXPECT_EQ(qztest::Hex(bytes),
              "4152"
              "414B02"
              "414C010000000D"
              "414D02040000"
              "00"
              // Font 5 with bit 1: 7.
              "44410007"
              // Size 10 pt at 600 dpi: 83.333 and -83.333.
              "4462"
              "42A6AAAB"
              "00000000"
              "00000000"
              "C2A6AAAB"
              "00000000"
              "00000000"
              // At 600 x 1200 pixels; 600 and 500 thousandths of 10 pt at
              // 600 dpi advance 50 and 41.667 pixels (in tenths).
              "4464"
              "44160000"
              "44960000"
              "02"
              "0002"
              "42480000"
              "4226AAAA"
              "0002"
              "4142"
              "4464"
              "00000000"
              "00000000"
              "02"
              "0001"
              "42480000"
              "0001"
              "41");
}

TEST_F(TextBlockTest, FontAndSizeChangesAndEmptyItems) {
    // The middle item shows nothing but changes font and size, so its font command serves the
    // third item too, which adds only a size command before its text.
    const auto [written, bytes] =
        Block({Item(0, 0, 100, 1, u"A"), Item(0, 0, 0, 2, u""), Item(0, 0, 120, 2, u"B")});
    // 19 + 2 fonts x 4 + 3 sizes x 26 + 20 + 15 + 20 = 160; the empty item
    // writes nothing and leaves its 15 bytes as zero fillers.
    ASSERT_EQ(bytes.size(), 160u);
    EXPECT_EQ(written, 160 - 15);
    // The first font is record 5 (5 | 2), the second record 6 (6 | 2).
    EXPECT_NE(qztest::Hex(bytes).find("44410007"), std::string::npos);
    EXPECT_NE(qztest::Hex(bytes).find("44410006"), std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 15, bytes.end()), std::vector<uint8_t>(15, 0));
}

TEST_F(TextBlockTest, DoubleByteTextLeavesFillers) {
    // In code page 932 U+3042 becomes 82 A0, which ComputeAdvanceWidths joins into the code 0x82A0
    // that only font 6 has.
    setAnsiCodePage(932);
    const auto [written, bytes] = Block({Item(0, 0, 100, 2, u"\u3042A")});
    // Three ANSI bytes measured as 15 + 15, written as 15 + 2 x 4 + 3.
    ASSERT_EQ(bytes.size(), 19u + 4 + 26 + 30);
    EXPECT_EQ(written, 19 + 4 + 26 + 26);
    EXPECT_EQ(qztest::Hex(bytes.data() + written - 5, 5), "000382A041");
}

TEST_F(TextBlockTest, ACharacterWithoutWidthFailsTheBlock) {
    EXPECT_EQ(Block({Item(0, 0, 100, 1, u"AZ")}).first, -1);
    // So does a font number the database has no record for.
    dddbuild::Database db;
    // Both fonts now ask for record 9, and the new database is given no font record at all.
    db.ddd.setEntryNumbers(27, {9, 9});
    const dddbuild::Files files = dddbuild::Build(db);
    // The new files go into the same two objects, so pdev_ still points at them and TearDown
    // closes them.
    ddd_CloseFiles(&ddd_, &cdd_);
    writeFile(u"C:\\db\\u.ddd", files.ddd);
    writeFile(u"C:\\db\\u.cdd", files.cdd);
    ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(u"C:\\db\\u.ddd"), &ddd_, &cdd_), 0);
    EXPECT_EQ(Block({Item(0, 0, 100, 1, u"A")}).first, -1);
}

TEST_F(TextBlockTest, SizeTransform) {
    float t[6];
    SizeTransform(&pdev_, 100, t);
    EXPECT_NEAR(t[0], 83.333f, 0.001f);
    EXPECT_NEAR(t[3], -83.333f, 0.001f);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[5], 0);
}

TEST_F(TextBlockTest, NameBlock) {
    core_.texts[1830] = u"C:\\Users\\me\\quarterly1.form.pdf";
    EXPECT_EQ(GetNameBlockText(&pdev_), u"quarterly1.form");
    core_.texts[1830] = u"D:\\jobs\\quarterly1.txt";
    // 10 letters plus the 29 fixed bytes.
    ASSERT_EQ(MeasureNameBlock(&pdev_), 39);
    std::vector<uint8_t> out(39);
    ASSERT_EQ(WriteNameBlock(&pdev_, out.data(), 39), 39);
    EXPECT_EQ(qztest::Hex(out),
              "4567"
              "000A"
              "717561727465726C7931"
              "3F800000"
              "00000000"
              "00000000"
              "3F800000"
              "00000000"
              "00000000"
              "00");
    core_.texts[1830] = u"";
    EXPECT_EQ(MeasureNameBlock(&pdev_), 0);
    // No name is not a failure: 0 comes back and the buffer is left as it was.
    EXPECT_EQ(WriteNameBlock(&pdev_, out.data(), 39), 0);
}

TEST_F(TextBlockTest, ResourceFileIsReadInChunks) {
    writeFile(std::u16string(qz::kDriverFolder) + u"cover.prn", std::string(1000, 'c'));
    HANDLE file = OpenResourceFile(&pdev_);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> buffer(16384);
    // Pieces of 512 and 488 bytes, then a read of 0 bytes that ends the loop but, with 1000 bytes
    // in hand, leaves the file open.
    EXPECT_EQ(ReadFileChunk(file, 16384, buffer.data()), 1000);
    EXPECT_EQ(buffer[999], 'c');
    EXPECT_EQ(ReadFileChunk(file, 16384, buffer.data()), 0);  // the end: the file is closed
    // The count is taken as 16 bits.
    file = OpenResourceFile(&pdev_);
    EXPECT_EQ(ReadFileChunk(file, 0x10000 + 7, buffer.data()), 7);
    // ReadFileChunk returned bytes and so left the file open; opened without sharing, it has to be
    // closed before it can be deleted.
    CloseHandle(file);
    // A missing file cannot be opened.
    DeleteFileW(
        reinterpret_cast<LPCWSTR>((std::u16string(qz::kDriverFolder) + u"cover.prn").c_str()));
    EXPECT_EQ(OpenResourceFile(&pdev_), INVALID_HANDLE_VALUE);
}

TEST(TextCommands, Builders) {
    uint8_t out[16] = {};
    EXPECT_EQ(WriteColourCommand(out, 2, 4, 9), 7u);
    EXPECT_EQ(qztest::Hex(out, 7), "414D0204000009");
    EXPECT_EQ(WriteColourCommand(out, 2, 3, 9), 5u);
    // Only 5 bytes are compared, since the two after them still hold what kind 4 wrote.
    EXPECT_EQ(qztest::Hex(out, 5), "414D020309");
    EXPECT_EQ(WriteColourCommand(out, 2, 5, 9), 0u);
    // The builder writes the value as given; setting bit 1, which would make it 1236, is
    // PrepareTextItem's work.
    EXPECT_EQ(WriteFontCommand(out, 0x1234), 4u);
    EXPECT_EQ(qztest::Hex(out, 4), "44411234");
}

}  // namespace
