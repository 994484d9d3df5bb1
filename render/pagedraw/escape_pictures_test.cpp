/*
 * Feeds the escape functions applications' data built in memory and checks both results and
 * emitted command bytes. The fixture supplies the device record, job settings and core items; a
 * test sets these first, then calls the function. Picture tests start from Picture, a small valid
 * escape, change a field or two and let Block::Bytes lay it out as one byte block. Mode and feed
 * tests first call Database, which writes and opens a pair of database files that pdev_ then
 * points to.
 */
#include "render/pagedraw/escape_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/devicedb/ddd_file.h"
#include "render/testing/ddd_builder.h"
#include "render/testing/output_fixture.h"

namespace {

using dddbuild::Body;

// Adds an optional device database to the output fixture. ddd_ and cdd_ belong to the fixture and
// pdev_ holds only their addresses, so they have to stay open until the test body is done.
class EscapeTest : public qztest::OutputTest {
  protected:
    void TearDown() override {
        // One open view is enough to close the pair, so a pair of which only one was opened is
        // released too. It happens before the base class takes down its own set-up.
        if (ddd_.view || cdd_.view) ddd_CloseFiles(&ddd_, &cdd_);
        qztest::OutputTest::TearDown();
    }
    void Version(uint32_t version) { pdev_.jobSettings.headerVersion = version; }
    // Turns the 0 or -1 result into a bool; `row` may stay null when only the answer matters.
    bool Supported(uint16_t attribute, ESCAPE_ATTRIBUTE* row = nullptr) {
        return GetPageHeaderAttribute(&pdev_, attribute, row) == 0;
    }
    // A database whose mode list (32770) and paper-type list (32771) hold
    // one record per key with the given byte.
    void Database(const std::vector<std::pair<uint16_t, uint8_t>>& modes,
                  const std::vector<std::pair<uint16_t, uint8_t>>& paperTypes,
                  uint32_t level = 1280) {
        dddbuild::Database db;
        // Both files get the same level, which also decides below which fields a mode record has.
        db.ddd.level = db.cdd.level = level;
        db.add(17, 1, Body().i16(0).i16(0).i16(0).i16(0));
        for (auto [key, byte] : modes) {
            // The two lists are read in step: paper 9 goes with 1 and paper 13 with 2.
            // FeedRotation depends on these pairs.
            Body b = Body().str("M").u16(1).u16(0).list({9, 13}).list({1, 2});
            // The byte is written from level 512 and the string field from 1024, so level 511
            // writes neither and the default 1280 writes both.
            if (level >= 512) b.u8(byte);
            if (level >= 1024) b.noStr();
            db.add(5, key, b);
        }
        // These records carry the byte and the string field whatever the level; the level 511 test
        // passes no paper types.
        for (auto [key, byte] : paperTypes)
            db.add(6, key, Body().str("P").u16(1).u16(0).list({}).list({}).u8(byte).noStr());
        const dddbuild::Files files = dddbuild::Build(db);
        writeFile(u"C:\\db\\m.ddd", files.ddd);
        writeFile(u"C:\\db\\m.cdd", files.cdd);
        // A failed ASSERT leaves only this method, before pdev_ gets the pointers; the calling
        // test still runs on.
        ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(u"C:\\db\\m.ddd"), &ddd_, &cdd_), 0);
        pdev_.dddFile = &ddd_;
        pdev_.cddFile = &cdd_;
    }
    DDD_FILE ddd_, cdd_;
};

TEST_F(EscapeTest, AttributesPerHeaderVersion) {
    // 0x1103 needs a colour-capable device, so without this flag it would be missing from the
    // 0x3010000 row as well.
    state_->colourCapable = 1;
    state_->extendedSizes = 1;
    struct Case {
        uint32_t version;
        std::vector<uint16_t> supported;
    } cases[] = {
        {0x2FFFFFF, {}},
        {0x3000000, {0x1101, 0x1102, 0x1104, 0x1105, 0x1106, 0x1107}},
        {0x3010000, {0x1101, 0x1102, 0x1103, 0x1104, 0x1105, 0x1106, 0x1107}},
        {0x3020000, {}},  // above the highest version the system knows
    };
    for (const Case& c : cases) {
        Version(c.version);
        std::vector<uint16_t> got;
        // The range starts one below and ends one above the known attributes, so unknown
        // neighbours are shown to be refused too.
        for (uint16_t a = 0x1100; a <= 0x1108; ++a)
            if (Supported(a)) got.push_back(a);
        EXPECT_EQ(got, c.supported) << std::hex << c.version;
    }
    // The loop ended on 0x3020000, where nothing is supported, so a valid version has to be set
    // again.
    Version(0x3010000);
    ESCAPE_ATTRIBUTE row{};
    ASSERT_TRUE(Supported(0x1104, &row));
    EXPECT_EQ(row.escape, 0x1074);
    EXPECT_EQ(row.value1, 799u);
    EXPECT_EQ(row.value2, 139u);
    // The row's values follow the device state as well: value1 is 799 with extended sizes and 787
    // without.
    state_->extendedSizes = 0;
    ASSERT_TRUE(Supported(0x1104, &row));
    EXPECT_EQ(row.value1, 787u);
    // Both 0x1106 and 0x1107 answer with escape 0x1077.
    for (uint16_t a : {0x1106, 0x1107}) {
        ASSERT_TRUE(Supported(a, &row));
        EXPECT_EQ(row.attribute, a);
        EXPECT_EQ(row.escape, 0x1077);
    }
}

// Each condition that refuses an attribute is set alone and undone before the next, so every
// refusal has a single cause. The first check, with no condition set, shows that 0x1103 is
// otherwise supported.
TEST_F(EscapeTest, ColourAttributeAndItemRules) {
    Version(0x3010000);
    state_->colourCapable = 1;
    EXPECT_TRUE(Supported(0x1103));
    core_.settings[5202] = 1;
    EXPECT_FALSE(Supported(0x1103));
    // Item 5202 has to go before the keyword is tried, or it would still cause the refusal.
    core_.settings.clear();
    core_.keywords["OutputColor/*CustomizeFlag:"] = "NotChange";
    EXPECT_FALSE(Supported(0x1103));
    core_.keywords.clear();
    state_->colourCustomised = 1;
    ESCAPE_ATTRIBUTE row{};
    EXPECT_FALSE(Supported(0x1103, &row));
    EXPECT_EQ(row.value1, 31u);  // copied out all the same
    state_->colourCustomised = 0;
    // Colour capability matters to 0x1103 only; 0x1102 stays supported until item 1333 is set.
    state_->colourCapable = 0;
    EXPECT_FALSE(Supported(0x1103));
    EXPECT_TRUE(Supported(0x1102));
    core_.settings[1333] = 1;
    EXPECT_FALSE(Supported(0x1102));
}

// An escape block: size word, request, picture header, bitmap header,
// colour table, data; offsets from the block's start.
struct Block {
    PICTURE_REQUEST request{};
    PICTURE_HEADER header{};
    PICTURE_BITMAP_HEADER bitmap{};
    std::vector<uint8_t> colourTable;
    std::vector<uint8_t> data;
    std::vector<uint16_t> clip;

    // Fills in the fields left at 0, then copies the parts into one buffer. Without colour table
    // and clip the request is at 4, the picture header at 40, the bitmap header at 72 and the data
    // at 112, so two data bytes make a block of 114. The computed offsets are stored in the Block
    // itself, so a second call after resizing the table or clip would keep the old ones.
    std::vector<uint8_t> Bytes() {
        const uint32_t requestAt = 4, headerAt = requestAt + sizeof request,
                       bitmapAt = headerAt + sizeof header, tableAt = bitmapAt + sizeof bitmap,
                       clipAt = tableAt + static_cast<uint32_t>(colourTable.size()),
                       dataAt = clipAt + static_cast<uint32_t>(clip.size() * 2);
        // Only a zero counts as unset. A wrong offset chosen by a test therefore reaches the block
        // unchanged.
        if (!request.headerOffset) request.headerOffset = headerAt;
        if (!header.bitmapOffset) header.bitmapOffset = bitmapAt;
        if (!header.dataOffset) header.dataOffset = dataAt;
        if (!clip.empty() && !request.clipOffset) request.clipOffset = clipAt;
        if (!request.pieceLength) request.pieceLength = static_cast<uint32_t>(data.size());
        std::vector<uint8_t> b(dataAt + data.size());
        // The size word counts the whole block, its own four bytes included.
        const uint32_t size = static_cast<uint32_t>(b.size());
        std::memcpy(b.data(), &size, 4);
        std::memcpy(b.data() + requestAt, &request, sizeof request);
        std::memcpy(b.data() + headerAt, &header, sizeof header);
        std::memcpy(b.data() + bitmapAt, &bitmap, sizeof bitmap);
        // The empty parts are skipped because data() of an empty vector may be null, which memcpy
        // must not be given even for zero bytes.
        if (!colourTable.empty())
            std::memcpy(b.data() + tableAt, colourTable.data(), colourTable.size());
        if (!clip.empty()) std::memcpy(b.data() + clipAt, clip.data(), clip.size() * 2);
        if (!data.empty()) std::memcpy(b.data() + dataAt, data.data(), data.size());
        return b;
    }
};

// The smallest picture the tests use: 2 by 2 pixels with two data bytes. The header and bitmap
// sizes have to agree, since a difference makes the request invalid.
Block Picture(uint32_t compression, uint16_t bits) {
    Block b;
    b.header.x = 100;
    b.header.y = 200;
    b.header.width = b.header.height = 2;
    b.header.rop = 0xCC0020;
    b.bitmap.size = 40;
    b.bitmap.width = b.bitmap.height = 2;
    b.bitmap.bitCount = bits;
    b.bitmap.compression = compression;
    b.data = {0xDE, 0xAD};
    // The total equals the data size, so the picture is complete in one piece.
    b.request.totalLength = 2;
    return b;
}

TEST_F(EscapeTest, PictureRecordsAndPalettes) {
    // An 8-bit PNG with two used colours: the palette from the table's
    // first three bytes (blue, green, red) of each entry.
    Block png = Picture(BI_PNG, 8);
    // Two entries of four bytes each; the fourth byte of an entry is dropped, which leaves the six
    // palette bytes in the output.
    png.bitmap.coloursUsed = 2;
    png.colourTable = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
    std::vector<uint8_t> block = png.Bytes();
    // Starts at a value other than the expected 0, so a lambda that was never run would show.
    int result = 1;
    // Commands returns the output as hex text, high byte first. 0076 is 118 pixels, the 5 mm
    // margin at 600 dpi (5 / 25.4 * 600 = 118.1); 42C80000 and 43480000 are the floats 100 and
    // 200, the header's x and y; 3F800000 is 1.
    const std::string bytes = Commands([&] {
        result = DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size()));
    });
    EXPECT_EQ(result, 0);
    // Clipped to the page's printable area (5 mm margins of A4 at 600 dpi):
    // InitClip, then the rectangle.
    EXPECT_EQ(bytes,
              "4152"
              "4142"
              "0076"
              "0076"
              "12EA"
              "1AF1"
              "414C02000000CC"
              "4371"
              "42C80000"
              "43480000"
              "3F800000"
              "00000000"
              "00000000"
              "3F800000"
              "00000000"
              "00000000"
              "00020002"
              "01"
              "02"
              // The tail group follows: indexed colours, the palette, compression 8.
              "0B"
              "08"
              "0002"
              "0006"
              "102030405060"
              "01"
              "08"
              "08"
              "00000002"
              "DEAD");
    // One used colour: a table of that one entry is all the block needs.
    Block single = Picture(BI_PNG, 8);
    single.bitmap.coloursUsed = 1;
    single.colourTable = {0x10, 0x20, 0x30, 0};
    block = single.Bytes();
    const std::string singleBytes = Commands([&] {
        EXPECT_EQ(DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size())),
                  0);
    });
    // Where the first picture had 0002 and 0006, one entry gives 0001 and 0003, followed by its
    // three colour bytes.
    EXPECT_NE(singleBytes.find("0B080001000310203001"), std::string::npos) << singleBytes;
    // JPEG: compression 4, colour format 5; the request's clip.
    Block jpeg = Picture(BI_JPEG, 24);
    jpeg.clip = {1, 2, 30, 40};
    block = jpeg.Bytes();
    const std::string jpegBytes = Commands([&] {
        EXPECT_EQ(DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size())),
                  0);
    });
    EXPECT_NE(jpegBytes.find("0501080400000002DEAD"), std::string::npos);
    // (x 1, y 2, width 30, height 40: the rectangle 1, 2, 31, 42.)
    EXPECT_EQ(jpegBytes.substr(0, 24),
              "41524142"
              "0001"
              "0002"
              "001F"
              "002A");
    // Other depths or compressions are refused.
    for (auto [compression, bits] : {std::pair<uint32_t, uint16_t>{BI_PNG, 4}, {0, 24}}) {
        // A well-formed block that holds an unsupported picture gives -1, not the -5 of a broken
        // block.
        block = Picture(compression, bits).Bytes();
        EXPECT_EQ(DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size())),
                  PICTURE_FAILED);
    }
}

TEST_F(EscapeTest, PictureRotations) {
    struct Case {
        uint16_t rotation;
        std::vector<float> m;
    } cases[] = {{0, {2, 0, 0, 3, 0, 0}},
                 {90, {0, -3, 2, 0, 0, 4}},
                 {180, {-2, 0, 0, -3, 5, 4}},
                 {270, {0, 3, -2, 0, 5, 0}},
                 {45, {2, 0, 0, 3, 0, 0}}};
    for (const Case& c : cases) {
        PDL_IMAGE_RECORD r;
        r.width = 5;
        r.height = 4;
        SetPictureTransform(&r, 2, 3, c.rotation);
        // The first two floats of placement are the position and are not compared; the six after
        // them are the matrix. Its last two values are the unscaled picture size: for width 5 and
        // height 4, 180 degrees moves by 5, 4 while the scales 2 and 3 turn negative.
        EXPECT_EQ(std::vector<float>(r.placement + 2, r.placement + 8), c.m) << c.rotation;
    }
    Block b = Picture(BI_JPEG, 24);
    // SetPictureTransform treats 45 as 0, but in a whole request the same value is refused.
    b.request.rotation = 45;
    std::vector<uint8_t> block = b.Bytes();
    EXPECT_EQ(DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size())),
              PICTURE_INVALID);
}

TEST_F(EscapeTest, LargePiecesAreSentWholeInChunks) {
    Block b = Picture(BI_JPEG, 24);
    // One byte more than a chunk holds, so the piece goes out as 65,280 bytes and then 1.
    b.data.assign(65281, 0x5A);
    b.request.totalLength = 65281;
    b.request.continuation = 1;  // a further piece: no command, data only
    std::vector<uint8_t> block = b.Bytes();
    const std::string bytes = Commands([&] {
        EXPECT_EQ(DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size())),
                  0);
    });
    // Comparing the whole output, two hex digits per byte, shows that nothing is sent before,
    // between or after the chunks.
    std::string expected;
    for (int i = 0; i < 65281; ++i) expected += "5A";
    EXPECT_EQ(bytes, expected);
}

TEST_F(EscapeTest, BlocksAreCheckedBeforeTheyAreRead) {
    // Each row breaks one thing in a valid block. The offsets near the top of the range test the
    // arithmetic: 0xFFFFFFF0 plus the 40 bytes of a bitmap header wraps to 24 in 32 bits, which
    // would look like a place inside the block.
    struct Case {
        const char* name;
        void (*spoil)(Block&);
        std::ptrdiff_t cut;  // bytes taken off the block's end
    } cases[] = {
        {"first reserved value", [](Block& b) { b.header.reserved[0] = 1; }, 0},
        {"second reserved value", [](Block& b) { b.header.reserved[1] = 1; }, 0},
        {"size differs from the bitmap's", [](Block& b) { b.bitmap.width = 3; }, 0},
        {"header past the block", [](Block& b) { b.request.headerOffset = 0x7FFFFFF0; }, 0},
        {"bitmap header past the block", [](Block& b) { b.header.bitmapOffset = 0xFFFFFFF0; }, 0},
        {"data past the block", [](Block& b) { b.request.pieceLength = 9; }, 0},
        {"clip past the block", [](Block& b) { b.request.clipOffset = 0xFFFFFFFF; }, 0},
        {"colour table cut", [](Block& b) { b.bitmap.compression = BI_PNG, b.bitmap.bitCount = 8; },
         0},
        {"block cut inside the data", [](Block&) {}, 1},
    };
    for (const Case& c : cases) {
        // A new Block for each row, because both spoil and Bytes change it.
        Block b = Picture(BI_JPEG, 24);
        // Has to run before Bytes, which lays out the changed fields and leaves values other than
        // 0 alone.
        c.spoil(b);
        std::vector<uint8_t> block = b.Bytes();
        // The size word was written before the cut, so it still says 114 while blockSize is 113.
        block.resize(block.size() - static_cast<size_t>(c.cut));
        EXPECT_EQ(DrawEscapePicture(&pdev_, block.data(), 4, static_cast<uint32_t>(block.size())),
                  PICTURE_INVALID)
            << c.name;
    }
    // The request itself must lie in the block.
    std::vector<uint8_t> small(20, 0);
    // A request at 4 needs 36 bytes and would end at 40, twice the size of this block.
    EXPECT_EQ(DrawEscapePicture(&pdev_, small.data(), 4, 20), PICTURE_INVALID);
}

TEST_F(EscapeTest, ModesAgainstTheDevice) {
    Database({{2, 1}, {3, 0}, {4, 1}, {7, 0}}, {{5, 1}, {6, 0}});
    const MODE_REQUEST off{0}, on{1};
    // Modes 4 and 7 follow the request and not their list byte: 7 is allowed with the flag on
    // although its byte is 0, and 4 is refused with it off although its byte is 1. A null request
    // does not refuse 7. Paper type 0 passes without a record, while 8, also without one, is
    // refused.
    struct Case {
        uint32_t mode;
        const MODE_REQUEST* request;
        int32_t paperType;
        int allowed;
    } cases[] = {
        {0, nullptr, 0, 1}, {2, nullptr, 0, 1}, {3, nullptr, 0, 0},  // the list's byte is 0
        {9, nullptr, 0, 0},  // no record: a failed query refuses
        {7, &off, 0, 0},    {7, &on, 0, 1},     {7, nullptr, 0, 1}, {4, &off, 0, 0},
        {4, &on, 0, 1},     {2, nullptr, 5, 1}, {2, nullptr, 6, 0}, {2, nullptr, 8, 0},
    };
    for (const Case& c : cases) {
        // Set for every row, zeros included, or the paper type of the row before would still
        // count.
        core_.settings[266] = c.paperType;
        EXPECT_EQ(CheckModeAgainstDevice(&pdev_, c.request, c.mode), c.allowed)
            << c.mode << " " << c.paperType;
    }
}

TEST_F(EscapeTest, AnOldDatabaseWithoutTheByteRestrictsNothing) {
    // At level 511 the 0 given for mode 3 is never written, so there is no byte that could forbid
    // it.
    Database({{3, 0}}, {}, 511);
    EXPECT_EQ(IsModeAllowedByDevice(32770, &pdev_, 3), 1);
    // Mode 4 has no record at all, and that is refused at any level.
    EXPECT_EQ(IsModeAllowedByDevice(32770, &pdev_, 4), 0);
}

TEST_F(EscapeTest, FeedRotation) {
    // Tray 2's list: paper 9 gives 1, paper 13 gives 2.
    Database({{2, 1}}, {});
    // The initialisers run paperCode, the feed pair, tray, trayKind, orientation, mode, kind,
    // direction. A code in either feed entry is used, as the 0x404 row shows. The rows with both
    // entries 0 go to the database, where the tray number is the key into the same list that holds
    // the modes.
    struct Case {
        FEED_REQUEST request;
        int degrees;
    } cases[] = {
        // Feed codes decide D; W = 1 for o = 1 with m = 0, k = 2.
        {{9, {0x101, 0}, 0, 0, 1, 0, 2, 0}, 0},
        {{9, {0x303, 0}, 0, 0, 1, 0, 2, 0}, 90},
        {{9, {0, 0x404}, 0, 0, 1, 0, 2, 0}, 90},
        {{9, {0x606, 0}, 0, 0, 0, 0, 0, 0}, 90},  // paper 9: D = 2, W = 1
        {{3, {0x606, 0}, 0, 0, 0, 0, 0, 0}, 0},   // paper 3: D = 1
        // m = 1: W is f.
        {{9, {0x101, 0}, 0, 0, 0, 1, 0, 2}, 270},
        // The database: tray 2, paper 13 gives v = 2; an unlisted paper gives the tray.
        {{13, {0, 0}, 2, 0, 0, 0, 0, 0}, 90},
        {{9, {0, 0}, 2, 0, 0, 0, 0, 0}, 0},
        {{1, {0, 0}, 2, 0, 0, 0, 0, 0}, 90},
        // No list for the tray: no rotation.
        {{9, {0, 0}, 5, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFeedRotation(&pdev_, c.request), c.degrees)
            << c.request.paperCode << " " << c.request.feed[0] << " " << c.request.tray;
}

}  // namespace
