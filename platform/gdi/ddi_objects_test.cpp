/*
 * Exercises bitmap surfaces, colour translations and brush realization through the calls a driver
 * makes. A surface goes through create, lock, unlock and delete in that order, and its row layout
 * is read while it is locked. Translations and brushes are plain structures filled in on the stack
 * and passed by address, so a case shows its inputs next to the expected answer.
 */
#include "platform/gdi/ddi_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/base/lasterror.h"

namespace {

struct FormatCase {
    ULONG format;
    LONG width;
    LONG stride;  // the padded row length
};

TEST(EngineBitmaps, RowsArePaddedAndRunTopDownOrBottomUp) {
    // Except at 32 bpp the pixels do not fill whole 4-byte units: 33 one-bit pixels need 5 bytes
    // and three 24-bit pixels need 9, which round up to 8 and 12.
    const FormatCase cases[] = {{BMF_1BPP, 33, 8}, {BMF_4BPP, 9, 8},   {BMF_8BPP, 5, 8},
                                {BMF_16BPP, 3, 8}, {BMF_24BPP, 3, 12}, {BMF_32BPP, 3, 12}};
    for (const FormatCase& c : cases) {
        for (FLONG order : {FLONG(0), BMF_TOPDOWN}) {
            HSURF h = EngCreateBitmap({c.width, 4}, 0, c.format, order, nullptr);
            ASSERT_TRUE(h) << c.format;
            SURFOBJ* so = EngLockSurface(h);
            ASSERT_TRUE(so);
            EXPECT_EQ(so->iBitmapFormat, c.format);
            EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.stride * 4)) << c.format;
            auto* bits = static_cast<uint8_t*>(so->pvBits);
            auto* scan0 = static_cast<uint8_t*>(so->pvScan0);
            if (order == BMF_TOPDOWN) {
                EXPECT_EQ(so->lDelta, c.stride);
                EXPECT_EQ(scan0, bits);
            } else {
                // The top row is the last in memory.
                EXPECT_EQ(so->lDelta, -c.stride);
                // Four rows, so the top one starts three rows in (24 bytes for 8-byte rows); with
                // the negative lDelta, pvScan0 + y * lDelta finds row y in both orders.
                EXPECT_EQ(scan0, bits + 3 * c.stride);
            }
            EngUnlockSurface(so);
            EXPECT_TRUE(EngDeleteSurface(h));
            // A deleted handle must stop resolving to a surface.
            EXPECT_EQ(EngLockSurface(h), nullptr);
        }
    }
}

TEST(EngineBitmaps, RefusesBadFormatsAndSizes) {
    EXPECT_EQ(EngCreateBitmap({4, 4}, 0, 7, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(EngCreateBitmap({0, 4}, 0, BMF_8BPP, 0, nullptr), nullptr);
    // Exactly the two 8-byte rows of the accepted bitmap below. The refused one asks for four
    // 3-byte pixels in rows of 2 bytes.
    uint8_t memory[16] = {};
    // The caller's rows must hold a row's pixels.
    EXPECT_EQ(EngCreateBitmap({4, 2}, 2, BMF_24BPP, 0, memory), nullptr);
    HSURF h = EngCreateBitmap({4, 2}, 8, BMF_8BPP, BMF_TOPDOWN, memory);
    ASSERT_TRUE(h);
    SURFOBJ* so = EngLockSurface(h);
    // The surface uses the caller's memory in place, so that memory has to outlive it.
    EXPECT_EQ(so->pvScan0, memory);
    EXPECT_EQ(so->lDelta, 8);
    EngUnlockSurface(so);
    EngDeleteSurface(h);
}

TEST(Translations, AnswerByTableOrSourceMode) {
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x12345678), 0x12345678u);
    ULONG table[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ indexed{1, XO_TABLE, PAL_INDEXED, PAL_BGR, 2, table, 0, 0, 0, FALSE};
    EXPECT_EQ(XLATEOBJ_iXlate(&indexed, 1), 0xFFFFFFu);
    EXPECT_EQ(XLATEOBJ_iXlate(&indexed, 2), 0xFFFFFFFFu);  // past the table

    XLATEOBJ bgr{1, 0, PAL_BGR, PAL_BGR, 0, nullptr, 0, 0, 0, FALSE};
    EXPECT_EQ(XLATEOBJ_iXlate(&bgr, 0xFF112233), 0x112233u);
    // Between equal layouts the top byte is dropped unless this flag asks for it.
    bgr.keepHighByte = TRUE;
    EXPECT_EQ(XLATEOBJ_iXlate(&bgr, 0xFF112233), 0xFF112233u);
    XLATEOBJ rgb{1, 0, PAL_RGB, PAL_BGR, 0, nullptr, 0, 0, 0, FALSE};
    EXPECT_EQ(XLATEOBJ_iXlate(&rgb, 0xFF112233), 0x332211u);
    // 5-6-5: full fields become 0xFF, a field's top bit alone 0x84 / 0x82.
    XLATEOBJ f565{1, 0, PAL_BITFIELDS, PAL_BGR, 0, nullptr, 0xF800, 0x07E0, 0x001F, FALSE};
    EXPECT_EQ(XLATEOBJ_iXlate(&f565, 0xFFFF), 0xFFFFFFu);
    // Red and blue hold 16, giving 16 * 8 + 16 / 4 = 0x84; green holds 32, giving 32 * 4 + 32 / 16
    // = 0x82.
    EXPECT_EQ(XLATEOBJ_iXlate(&f565, 0x8410), 0x848284u);
    XLATEOBJ f555{1, 0, PAL_BITFIELDS, PAL_BGR, 0, nullptr, 0x7C00, 0x03E0, 0x001F, FALSE};
    EXPECT_EQ(XLATEOBJ_iXlate(&f555, 0x7C00), 0xFF0000u);
}

// Counts its calls through the context. The realization is static because the brush keeps the
// pointer after this returns.
BOOL RealizeOnce(BRUSHOBJ* brush, void* context) {
    ++*static_cast<int*>(context);
    static int pattern = 42;
    brush->pvRbrush = &pattern;
    return TRUE;
}

TEST(Brushes, AreRealizedOnFirstUse) {
    int calls = 0;
    BRUSHOBJ brush{0xFFFFFFFF, nullptr, 0, RealizeOnce, &calls};
    void* first = BRUSHOBJ_pvGetRbrush(&brush);
    ASSERT_TRUE(first);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), first);
    EXPECT_EQ(calls, 1);
    // With neither a realization nor a callback to make one, the answer is null.
    BRUSHOBJ solid{0x00FF00, nullptr, 0, nullptr, nullptr};
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&solid), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(nullptr), nullptr);
}

TEST(DdiObjectsTest, ErasingFillsTheRectangleWithinTheBitmap) {
    const struct {
        ULONG format;
        ULONG colour;
        uint8_t row0[4];
    } cases[] = {
        {BMF_1BPP, 1, {0x60, 0, 0, 0}},       // pixels 1 and 2 of the first byte
        {BMF_4BPP, 0xA, {0x0A, 0xA0, 0, 0}},  // low nibble of pixel 1, high of pixel 2
        {BMF_8BPP, 0xFF, {0, 0xFF, 0xFF, 0}},
    };
    for (const auto& c : cases) {
        HSURF h = EngCreateBitmap({4, 2}, 0, c.format, BMF_TOPDOWN, nullptr);
        SURFOBJ* so = EngLockSurface(h);
        // Put in order this covers x 1 to 2 and y -5 to 0, so only pixels 1 and 2 of row 0 lie in
        // the bitmap.
        RECTL r{3, 1, 1, -5};  // unordered and reaching above the bitmap
        EXPECT_TRUE(EngEraseSurface(so, &r, c.colour));
        EXPECT_EQ(std::memcmp(so->pvScan0, c.row0, 4), 0) << c.format;
        const auto* row1 = static_cast<const uint8_t*>(so->pvScan0) + so->lDelta;
        // The larger y, 1, is an exclusive edge, so row 1 stays clear.
        EXPECT_EQ(row1[0], 0) << c.format;
        EngUnlockSurface(so);
        EngDeleteSurface(h);
    }
    // A zeroed SURFOBJ that EngCreateBitmap did not make is refused, as null is.
    SURFOBJ notEngine{};
    RECTL r{0, 0, 1, 1};
    EXPECT_FALSE(EngEraseSurface(&notEngine, &r, 0));
    EXPECT_FALSE(EngEraseSurface(nullptr, &r, 0));
}

TEST(DdiObjectsTest, ARealizedFormBelongsToItsBrush) {
    BRUSHOBJ brush{0xFFFFFFFF, nullptr, 0, nullptr, nullptr};
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&brush, 0), nullptr);
    void* first = BRUSHOBJ_pvAllocRbrush(&brush, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(brush.pvRbrush, first);
    // The last of the 16 bytes: the block is handed out cleared.
    EXPECT_EQ(static_cast<uint8_t*>(first)[15], 0);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), first);
    qz::ReleaseBrushRealization(&brush);
    EXPECT_EQ(brush.pvRbrush, nullptr);
}

}  // namespace
