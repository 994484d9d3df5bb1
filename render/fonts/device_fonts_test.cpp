// Device fonts: the record built from a database font record (golden bytes of
// the sample's QZ Courier, and the metrics rules on variants of it), the
// fonts of the sample printer's database, and the glyph sets handed out.
#include "render/fonts/device_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/heapapi.h"
#include "render/devicedb/ddd_handle.h"
#include "render/host/render_module.h"
#include "render/testing/render_settings_fixture.h"
#include "testing/temp_dir.h"

namespace {

// Takes the digits two at a time, so "1A2B" gives the bytes 0x1A and 0x2B; a last digit without a
// partner is dropped, and an empty string gives no bytes.
std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The sample database's QZ Courier record (samples/qzsample/src/qzsample.ddds).
std::vector<BYTE> Courier() {
    const std::filesystem::path source =
        qztest::sourceDir() / "samples" / "qzsample" / "src" / "qzsample.ddds";
    std::ifstream in(source);
    std::string line;
    bool inRecord = false;
    // The flag stays set once the record's heading has been met, so the first line of bytes after
    // it is the one returned. The 8 characters cut off are the line's prefix, two leading spaces
    // and one trailing space included.
    while (std::getline(in, line)) {
        if (line.rfind("record 11 1", 0) == 0) inRecord = true;
        if (inRecord && line.rfind("  bytes ", 0) == 0) return FromHex(line.substr(8));
    }
    // Without the file or the record the result is empty; the tests check the size or the built
    // record before they use it, so a missing sample fails there and not in a later read.
    return {};
}

// Copies byte by byte because the record's fields lie at odd offsets such as 23 or 59. There is no
// bounds test: `at` plus the value's size must lie within the vector.
template <typename T>
void Set(std::vector<BYTE>& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A bare PDEV that has only a private heap. Records built by the tests are not freed one by one;
// they go when TearDown destroys the heap.
class DeviceFontTest : public testing::Test {
  protected:
    void SetUp() override {
        pdev_.heap = HeapCreate(0, 0, 0);
        ASSERT_NE(pdev_.heap, nullptr);
    }
    void TearDown() override {
        // The glyph set and the fonts are released while the heap still exists, and the heap goes
        // last.
        ReleaseSharedGlyphSet(&pdev_);
        FreeDeviceFonts(&pdev_);
        HeapDestroy(pdev_.heap);
        pdev_.heap = nullptr;
    }
    // The first name becomes the family name of the metrics and the second the style name. The
    // result belongs to the heap of `pdev_`.
    const BYTE* Build(const std::vector<BYTE>& source) {
        return BuildDeviceFontRecord(&pdev_, source.data(), static_cast<uint32_t>(source.size()),
                                     u"QZ Courier", u"Courier");
    }
    RENDER_PDEV pdev_;
};

TEST_F(DeviceFontTest, TheSampleCourierRecord) {
    const std::vector<BYTE> source = Courier();
    ASSERT_EQ(source.size(), 359u);
    const BYTE* record = Build(source);
    ASSERT_NE(record, nullptr);
    const DEVICE_FONT_HEAD* head = DeviceFontHead(record);
    // Two kerning pairs and their end record, then the raw record.
    EXPECT_EQ(head->recordSize, 1060u + 3 * 6 + 359);
    // The count leaves out the end record, though that record takes up space: 1060 + 3 * 6 = 1078
    // is where the raw record starts, and 1078 + 359 = 1437 is the whole size.
    EXPECT_EQ(head->kerningPairs, 2u);
    EXPECT_EQ(head->kerningOffset, 1060u);
    EXPECT_EQ(head->rawOffset, 1078u);
    EXPECT_EQ(head->driverValue, 0x1A2Bu);
    EXPECT_EQ(std::memcmp(record + head->rawOffset, source.data(), source.size()), 0);

    const std::filesystem::path golden =
        qztest::sourceDir() / "render" / "testdata" / "fonts" / "qzcour.record";
    // Built with an explicit length, since the record holds zero bytes that would end a C string
    // early.
    const std::string built(reinterpret_cast<const char*>(record), head->recordSize);
    // With the variable set the golden file is rewritten before it is read back, so the comparison
    // below passes on that run. The temporary stream closes at the end of its statement, which
    // puts all bytes in the file first.
    if (std::getenv("QZ_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << built;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(built, expected) << "the record differs from " << golden;

    const IFIMETRICS* m = DeviceFontMetrics(record);
    // The size covers the whole metrics area, simulations and names included, and the name offsets
    // count from the IFIMETRICS and not from the record.
    EXPECT_EQ(m->cjThis, 384u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(m) +
                                                               m->dpwszFamilyName)),
              u"QZ Courier");
    EXPECT_EQ(m->jWinPitchAndFamily, 0x30 | FIXED_PITCH);
    EXPECT_EQ(m->usWinWeight, 400);
    // The second part is two bits, 0x400000 and 0x1000; a fixed-pitch Shift-JIS font keeps the
    // first and loses the second, as the rules test shows.
    EXPECT_EQ(m->flInfo, 0x82010u | 0x401000u);
    EXPECT_EQ(m->fwdWinAscender, 800);
    // This comes to 300, the same distance as the typographic descender below but with a positive
    // sign.
    EXPECT_EQ(m->fwdWinDescender, 100 - 800 + 1000);
    EXPECT_EQ(m->fwdTypoDescender, -300);
    EXPECT_EQ(m->fwdTypoLineGap, 50);
    EXPECT_EQ(m->fwdStrikeoutPosition, 310);
    EXPECT_EQ(m->fwdUnderscorePosition, -25);
    EXPECT_EQ(m->chDefaultChar, '?');
    EXPECT_EQ(m->chBreakChar, ' ');
    EXPECT_EQ(m->wcLastChar, 0x2122);  // the highest character of page 1252
    EXPECT_EQ(m->panose.bProportion, 3);
    EXPECT_EQ(m->panose.bWeight, 5);
    // Widths: codes 32-126 from the table, each stored twice; the others 0.
    uint32_t width = 0;
    // Entries are 4 bytes each, so 'A' (65) lies at 84 + 260 = 344. Both halves of the entry hold
    // the same width, 600.
    std::memcpy(&width, record + kDeviceFontWidthsOffset + 'A' * 4, 4);
    EXPECT_EQ(width, 600u << 16 | 600u);
    std::memcpy(&width, record + kDeviceFontWidthsOffset + 10 * 4, 4);
    EXPECT_EQ(width, 0u);
    FD_KERNINGPAIR pair{};
    std::memcpy(&pair, record + 1060, sizeof pair);
    EXPECT_EQ(pair.wcFirst, u'A');
    EXPECT_EQ(pair.wcSecond, u'V');
    EXPECT_EQ(pair.fwdKern, -80);
}

// Each case changes one field of the sample record, builds it again and looks at the metrics that
// come out. The changes address the source record by byte offset.
TEST_F(DeviceFontTest, MetricsRules) {
    const std::vector<BYTE> courier = Courier();
    ASSERT_FALSE(courier.empty());
    struct Case {
        const char* what;
        void (*change)(std::vector<BYTE>&);
        void (*check)(const IFIMETRICS&);
    };
    const Case cases[] = {
        {"weight 0 reads 400", [](std::vector<BYTE>& b) { Set<uint16_t>(b, 23, 0); },
         [](const IFIMETRICS& m) { EXPECT_EQ(m.usWinWeight, 400); }},
        {"weight 1200 reads 400", [](std::vector<BYTE>& b) { Set<uint16_t>(b, 23, 1200); },
         [](const IFIMETRICS& m) { EXPECT_EQ(m.usWinWeight, 400); }},
        {"weight 700", [](std::vector<BYTE>& b) { Set<uint16_t>(b, 23, 700); },
         [](const IFIMETRICS& m) {
             // Weight 400 gives a panose weight of 5 and 700 gives 8, one more than the hundreds
             // in both cases.
             EXPECT_EQ(m.usWinWeight, 700);
             EXPECT_EQ(m.panose.bWeight, 8);
         }},
        {"a fixed-pitch Shift-JIS font has no constant-width bit",
         [](std::vector<BYTE>& b) { b[25] = 128; },
         [](const IFIMETRICS& m) {
             EXPECT_EQ(m.flInfo, 0x82010u | 0x400000u | 0x10000000u);
             EXPECT_EQ(m.wcDefaultChar, 0xFF65);
             EXPECT_EQ(m.wcLastChar, 0xFFE5);
         }},
        {"variable pitch", [](std::vector<BYTE>& b) { b[30] = 0x21; },
         [](const IFIMETRICS& m) {
             // The upper half of the byte, 0x20, is kept as the family, while its lowest bit
             // selects variable pitch; both fixed-pitch bits of flInfo are then absent.
             EXPECT_EQ(m.flInfo, 0x82010u);
             EXPECT_EQ(m.jWinPitchAndFamily, 0x20 | VARIABLE_PITCH);
             EXPECT_EQ(m.panose.bSerifStyle, 11);
             EXPECT_EQ(m.panose.bProportion, 0);
         }},
        {"the mean width of two characters",
         [](std::vector<BYTE>& b) {
             // A stored average of 0 makes the builder work it out from the width table. Bytes 35
             // and 36 narrow the table to 'A' and 'B', whose widths 500 and 601 have the mean
             // 550.5, rounded up to 551.
             Set<uint16_t>(b, 31, 0);
             b[35] = 'A';
             b[36] = 'B';
             // The table's position is itself read from the record at 63; its entries are 2 bytes,
             // the first one for the first character.
             uint32_t table = 0;
             std::memcpy(&table, b.data() + 63, 4);
             Set<uint16_t>(b, table, 500);
             Set<uint16_t>(b, table + 2, 601);
         },
         [](const IFIMETRICS& m) { EXPECT_EQ(m.fwdAveCharWidth, 551); }},
        {"a kerning count past the record's end keeps no pairs",
         [](std::vector<BYTE>& b) {
             // The table's position stands at 71 and its count comes first. A thousand pairs
             // cannot fit in 359 bytes, and the pairs are then dropped altogether, not cut to
             // those that fit.
             uint32_t kern = 0;
             std::memcpy(&kern, b.data() + 71, 4);
             Set<uint16_t>(b, kern, 1000);
         },
         [](const IFIMETRICS& m) { EXPECT_EQ(m.cKerningPairs, 0u); }},
        {"metrics past the record's end read as none",
         [](std::vector<BYTE>& b) { Set<uint32_t>(b, 59, 100000); },
         [](const IFIMETRICS& m) {
             // The record is still built; just the values that would have come from beyond its end
             // are 0.
             EXPECT_EQ(m.fwdCapHeight, 0);
             EXPECT_EQ(m.lItalicAngle, 0);
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that no change carries over to the next one.
        std::vector<BYTE> source = courier;
        c.change(source);
        const BYTE* record = Build(source);
        ASSERT_NE(record, nullptr) << c.what;
        // The checks are plain functions that do not know their case, so the trace adds its name
        // to their failures.
        SCOPED_TRACE(c.what);
        c.check(*DeviceFontMetrics(record));
    }
    // A record shorter than its fixed fields is refused.
    const std::vector<BYTE> shortRecord(courier.begin(), courier.begin() + 82);
    // 82 bytes is one less than kFontSourceHead, the shortest length accepted.
    EXPECT_EQ(Build(shortRecord), nullptr);
}

TEST_F(DeviceFontTest, GlyphSets) {
    // Two runs: 0x20-0x22 and 0x8140-0x8141.
    std::vector<BYTE> resource(16 + 2 * 8 + 5 * 4);
    // The whole is 16 + 2 * 8 + 5 * 4 = 52 bytes: the head, two runs from 16 and five handles from
    // 32.
    Set<uint32_t>(resource, 0, static_cast<uint32_t>(resource.size()));
    Set<uint32_t>(resource, 4, 0);
    Set<uint32_t>(resource, 8, 5);
    Set<uint32_t>(resource, 12, 2);
    Set<uint16_t>(resource, 16, 0x20);
    Set<uint16_t>(resource, 18, 3);
    Set<uint16_t>(resource, 24, 0x8140);
    Set<uint16_t>(resource, 26, 2);
    // Handles with a high word: a count read one run too far would take it.
    for (uint32_t i = 0; i < 5; ++i) Set<uint32_t>(resource, 32 + i * 4, 0x10064 + i);
    FD_GLYPHSET* set = BuildGlyphSetFromResource(resource.data(), resource.size());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cGlyphsSupported, 5u);
    ASSERT_EQ(set->cRuns, 2u);
    EXPECT_EQ(set->awcrun[1].wcLow, 0x8140);
    // The handles of all runs follow one another, so the second run starts after the three of the
    // first: its second handle is number 4, 0x10064 + 4.
    EXPECT_EQ(set->awcrun[1].phg[1], 0x10068u);
    EngFreeMem(set);
    // Handles announced beyond the bytes, or runs beyond them: nothing.
    EXPECT_EQ(BuildGlyphSetFromResource(resource.data(), resource.size() - 1), nullptr);
    // A thousand runs would need 8000 bytes where the resource has 52.
    Set<uint32_t>(resource, 12, 1000);
    EXPECT_EQ(BuildGlyphSetFromResource(resource.data(), resource.size()), nullptr);
    EXPECT_EQ(BuildGlyphSetFromResource(nullptr, 0), nullptr);

    // Without device fonts there is no glyph set; an ANSI face gets the shared set.
    EXPECT_EQ(GetDeviceFontGlyphSet(&pdev_, 1), nullptr);
    const std::vector<BYTE> courier = Courier();
    BYTE* record = const_cast<BYTE*>(Build(courier));
    ASSERT_NE(record, nullptr);
    // The font table is put together by hand on the stack, with the record as face 1 at index 0.
    void* fonts[1] = {record};
    pdev_.fonts.deviceFonts = fonts;
    pdev_.fonts.deviceFontCount = 1;
    const FD_GLYPHSET* shared = GetDeviceFontGlyphSet(&pdev_, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->cGlyphsSupported, 256u);
    // The stack table has to be detached before TearDown, where FreeDeviceFonts would otherwise
    // find it. The record itself stays with the heap.
    pdev_.fonts.deviceFonts = nullptr;
    pdev_.fonts.deviceFontCount = 0;
}

class SampleFontsTest : public rendertest::RenderSettingsTest {};

// The heap and the open database must both be in place before LoadDeviceFonts, which takes its
// memory from the one and its records from the other.
TEST_F(SampleFontsTest, TheInstalledFontsOfTheSampleDatabase) {
    record_->heap = HeapCreate(0, 0, 0);
    record_->deviceDatabase = ddd_Open(printer_);
    ASSERT_NE(record_->deviceDatabase, nullptr);
    ASSERT_TRUE(LoadDeviceFonts(record_.get()));
    // QZ Courier is named by the printer's device-font table; QZ Mincho and
    // QZ Gothic are in the database only.
    ASSERT_EQ(record_->fonts.deviceFontCount, 1u);
    ASSERT_EQ(record_->fonts.fontNameCount, 3u);
    std::vector<std::u16string> faces;
    for (uint32_t i = 0; i < 3; ++i)
        faces.emplace_back(
            static_cast<const DEVICE_FONT_NAME*>(record_->fonts.fontNames[i])->faceName);
    // Sorted so that the check does not depend on the order of the records in the database.
    std::sort(faces.begin(), faces.end());
    // The face name of the metrics, or the record's name when it has none.
    EXPECT_EQ(faces, (std::vector<std::u16string>{u"QZ Courier", u"QZ Gothic", u"QZ Mincho"}));
    const IFIMETRICS* m =
        DeviceFontMetrics(static_cast<const BYTE*>(record_->fonts.deviceFonts[0]));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(m) +
                                                               m->dpwszStyleName)),
              u"Courier");
    // Undone in reverse: the fonts while their heap exists, then the database, then the heap.
    FreeDeviceFonts(record_.get());
    EXPECT_EQ(record_->fonts.deviceFontCount, 0u);
    ddd_Close(record_->deviceDatabase);
    record_->deviceDatabase = nullptr;
    HeapDestroy(record_->heap);
    record_->heap = nullptr;
}

}  // namespace
