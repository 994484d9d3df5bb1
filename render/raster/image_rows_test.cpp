/*
 * Checks how rectangles of a drawing surface become packed output rows, how colour translations
 * are classed, and how a block of pixels is turned by a quarter. Small surfaces are spelled out
 * byte by byte and sent through the extractor, and the rows are compared as hex text, with
 * "refused" standing for a rejected request. The translation objects live on the stack and point
 * at colour tables that are also local, so a table has to outlive the object built on it.
 */
#include "render/raster/image_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "render/host/output_state.h"
#include "render/testing/output_fixture.h"

namespace {

using qztest::Surface;

// The output buffer is exactly OutputRowBytes times the height, so an extractor that wanted more
// room than that figure would show up as a refusal. The word returned for a refusal cannot be hex
// output, which lets one string comparison cover both outcomes.
std::string Rows(const Surface& s, XLATEOBJ* xlate, LONG x, uint32_t width, uint32_t height,
                 bool widen = false, bool mask = false) {
    ROW_REQUEST request;
    request.origin = {x, 0};
    request.width = width;
    request.height = height;
    request.widenFourBit = widen;
    request.mask = mask;
    std::vector<uint8_t> out(OutputRowBytes(s.get(), request) * height);
    if (!ExtractImageRows(s.get(), xlate, request, out.data(), out.size())) return "refused";
    return qztest::Hex(out);
}

// Stores the caller's pointer, not a copy of the entries, so the array must stay alive as long as
// the object is used.
XLATEOBJ RowsTable(ULONG* entries, ULONG count) {
    return XLATEOBJ{1, XO_TABLE, PAL_INDEXED, PAL_BGR, count, entries, 0, 0, 0, FALSE};
}
XLATEOBJ Mode(USHORT source, BOOL keepHigh = FALSE, ULONG r = 0, ULONG g = 0, ULONG b = 0) {
    return XLATEOBJ{1, 0, source, PAL_BGR, 0, nullptr, r, g, b, keepHigh};
}

// The class depends on the depth as well as the mode. A PAL_BGR source is translated pixel by
// pixel at 24 bits but drops its fourth byte at 32; with keepHigh set, the same two depths give a
// plain copy and a per-pixel translation.
TEST(ImageRows, TranslationClasses) {
    XLATEOBJ bgr = Mode(PAL_BGR), bgrHigh = Mode(PAL_BGR, TRUE), rgb = Mode(PAL_RGB);
    EXPECT_EQ(TranslationClass(&bgrHigh, 24), TRANSLATE_COPY);
    EXPECT_EQ(TranslationClass(nullptr, 24), TRANSLATE_COPY);
    EXPECT_EQ(TranslationClass(&bgr, 24), TRANSLATE_EACH);
    EXPECT_EQ(TranslationClass(&bgr, 32), TRANSLATE_DROP_FOURTH);
    EXPECT_EQ(TranslationClass(&bgrHigh, 32), TRANSLATE_EACH);
    EXPECT_EQ(TranslationClass(&rgb, 24), TRANSLATE_SWAP);
    EXPECT_EQ(TranslationClass(&rgb, 32), TRANSLATE_SWAP);
    EXPECT_EQ(TranslationClass(&rgb, 16), TRANSLATE_EACH);
    EXPECT_EQ(TranslationClass(&rgb, 8), TRANSLATE_COPY);
}

TEST(ImageRows, PerFormatAndClass) {
    ULONG two[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ indexed = RowsTable(two, 2);
    XLATEOBJ rgb = Mode(PAL_RGB), bgr = Mode(PAL_BGR);
    XLATEOBJ f565 = Mode(PAL_BITFIELDS, FALSE, 0xF800, 0x07E0, 0x001F);
    // Rows are given top first; both stored orders read the same.
    for (bool topDown : {false, true}) {
        // Each expected string holds two output rows. In the first case 0x1A 0x80 is 0001 1010
        // 1000 0000 in bits; the six bits from x = 3 are 110101, and two zero bits fill up the
        // byte, giving D4. Three packed 4-bit pixels likewise end in a zero nibble.
        struct Case {
            const char* name;
            Surface surface;
            XLATEOBJ* xlate;
            LONG x;
            uint32_t width;
            bool widen;
            std::string hex;
        } cases[] = {
            // 1 bit from x = 3: shifted to start the row.
            {"1 bit", Surface(BMF_1BPP, 16, {{0x1A, 0x80}, {0xFF, 0x00}}, topDown), &indexed, 3, 6,
             false,
             "D4"
             "F8"},
            {"4 bits", Surface(BMF_4BPP, 4, {{0x12, 0x34}, {0x56, 0x78}}, topDown), &indexed, 1, 3,
             false,
             "2340"
             "6780"},
            {"4 bits widened", Surface(BMF_4BPP, 4, {{0x12, 0x34}, {0x56, 0x78}}, topDown),
             &indexed, 1, 3, true,
             "020304"
             "060708"},
            {"8 bits", Surface(BMF_8BPP, 3, {{1, 2, 3}, {4, 5, 6}}, topDown), &indexed, 1, 2, false,
             "0203"
             "0506"},
            // 5-6-5: 0xF800 red, 0x07E0 green; lowest byte of the colour first.
            {"16 bits",
             Surface(BMF_16BPP, 2, {{0x00, 0xF8, 0xE0, 0x07}, {0, 0, 0xFF, 0xFF}}, topDown), &f565,
             0, 2, false,
             "0000FF00FF00"
             "000000FFFFFF"},
            {"24 bits copied", Surface(BMF_24BPP, 1, {{1, 2, 3}, {4, 5, 6}}, topDown), nullptr, 0,
             1, false,
             "010203"
             "040506"},
            {"24 bits translated", Surface(BMF_24BPP, 1, {{1, 2, 3}, {4, 5, 6}}, topDown), &bgr, 0,
             1, false,
             "010203"
             "040506"},
            {"24 bits exchanged", Surface(BMF_24BPP, 1, {{1, 2, 3}, {4, 5, 6}}, topDown), &rgb, 0,
             1, false,
             "030201"
             "060504"},
            {"32 bits lose the fourth",
             Surface(BMF_32BPP, 1, {{1, 2, 3, 9}, {4, 5, 6, 9}}, topDown), &bgr, 0, 1, false,
             "010203"
             "040506"},
            {"32 bits exchanged", Surface(BMF_32BPP, 1, {{1, 2, 3, 9}, {4, 5, 6, 9}}, topDown),
             &rgb, 0, 1, false,
             "030201"
             "060504"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Rows(c.surface, c.xlate, c.x, c.width, 2, c.widen), c.hex)
                << c.name << (topDown ? " top-down" : " bottom-up");
    }
}

TEST(ImageRows, MasksMarkWhitePixels) {
    // Index 0 is white here, so the indices 0, 1, 0 below give the mask bits 101, padded to 0xA0.
    // The 1-bit surface gets the same table, which shows that its bits are not flipped by it.
    ULONG palette[2] = {0xFFFFFF, 0x000000};
    XLATEOBJ inverted = RowsTable(palette, 2);
    // 24 bits: the three source bytes decide.
    Surface rgb(BMF_24BPP, 3, {{255, 255, 255, 0, 0, 0, 255, 255, 255}});
    EXPECT_EQ(Rows(rgb, nullptr, 0, 3, 1, false, true), "A0");
    // 8 bits through the palette; 1 bit copied as it is.
    Surface indexed(BMF_8BPP, 3, {{0, 1, 0}});
    EXPECT_EQ(Rows(indexed, &inverted, 0, 3, 1, false, true), "A0");
    Surface bits(BMF_1BPP, 8, {{0x5A}});
    EXPECT_EQ(Rows(bits, &inverted, 0, 8, 1, false, true), "5A");
}

TEST(ImageRows, RefusesRectanglesAndRowsOutsideTheSurface) {
    // The surface is 2 pixels wide and 2 rows high. The three requests fail in turn because 1 + 2
    // passes the right edge, because x is negative, and because a third row does not exist.
    Surface s(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    EXPECT_EQ(Rows(s, nullptr, 1, 2, 1), "refused");
    EXPECT_EQ(Rows(s, nullptr, -1, 1, 1), "refused");
    EXPECT_EQ(Rows(s, nullptr, 0, 2, 3), "refused");
    // A row step shorter than a row, or rows beyond the surface's memory.
    SURFOBJ broken = *s.get();
    // Two 24-bit pixels take 6 bytes, so rows 3 bytes apart would overlap. Each later change
    // starts from a fresh copy of the surface header, so that a refusal can be traced to one bad
    // field.
    broken.lDelta = 3;
    ROW_REQUEST request;
    request.width = 2;
    request.height = 2;
    std::vector<uint8_t> out(12);
    EXPECT_FALSE(ExtractImageRows(&broken, nullptr, request, out.data(), out.size()));
    broken = *s.get();
    // Two rows of 6 bytes cannot lie within 10.
    broken.cjBits = 10;
    EXPECT_FALSE(ExtractImageRows(&broken, nullptr, request, out.data(), out.size()));
    broken = *s.get();
    broken.iBitmapFormat = 7;
    EXPECT_FALSE(ExtractImageRows(&broken, nullptr, request, out.data(), out.size()));
    // The surface is intact here; the output is one byte short of the 12 needed.
    EXPECT_FALSE(ExtractImageRows(s.get(), nullptr, request, out.data(), out.size() - 1));
}

TEST(ImageRows, QuarterTurnsClockwise) {
    ROTATION_BUFFER buffer;
    // 3 x 2, one byte a pixel: rows "abc" / "def" become "da", "eb", "fc".
    const uint8_t block[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    const uint8_t* turned = RotateImageBlock(&buffer, block, 3, 2, 8);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(turned), 6), "daebfc");
    // Three bytes a pixel; the buffer grows and never shrinks.
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    turned = RotateImageBlock(&buffer, rgb, 2, 1, 24);
    EXPECT_EQ(qztest::Hex(turned, 6), "010203040506");
    const uint8_t wide[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // One pixel wide and two high becomes two wide and one high, with the lower pixel first. Only
    // 1 x 2 x 4 = 8 bytes of the array belong to the block.
    turned = RotateImageBlock(&buffer, wide, 1, 2, 32);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(qztest::Hex(turned, 8), "0506070801020304");
    EXPECT_EQ(buffer.size, 8u);
    // This turn needs just 6 bytes, so a size still at 8 shows that the larger buffer was kept.
    RotateImageBlock(&buffer, block, 3, 2, 8);
    EXPECT_EQ(buffer.size, 8u);
    for (uint32_t bits : {1u, 4u, 12u})
        EXPECT_EQ(RotateImageBlock(&buffer, block, 3, 2, bits), nullptr);
    GlobalFree(buffer.data);
}

}  // namespace
