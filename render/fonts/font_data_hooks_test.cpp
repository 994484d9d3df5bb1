// The device font queries as GDI makes them: the sample database's QZ Courier
// loaded into a PDEV, a realized font object of the engine over it, and
// DrvQueryFontData / DrvQueryAdvanceWidths reached through the hook table the
// plug-in hands out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/com/print_oem_uni.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_text.h"
#include "platform/kernel/heapapi.h"
#include "render/device/ddi_hooks.h"
#include "render/devicedb/ddd_handle.h"
#include "render/fonts/device_fonts.h"
#include "render/fonts/font_queries.h"
#include "render/host/render_module.h"
#include "render/testing/render_settings_fixture.h"

namespace {

// Searches the hook table for the entry with this index and gives null when there is none, which
// SetUp checks. The cast is unchecked: `Fn` must be the function type that belongs to the index.
template <typename Fn>
Fn Hook(ULONG index) {
    ULONG count = kHookTableBCount;
    const DRVFN* table = GetHookTableB();
    for (ULONG i = 0; i < count; ++i)
        if (table[i].iFunc == index) return reinterpret_cast<Fn>(table[i].pfn);
    return nullptr;
}

// Builds the whole path of a query: database, loaded fonts, a DEVOBJ that leads to the PDEV, the
// two hooks and a realized font. A test that changes the face or the font table has to restore it,
// since TearDown and later calls use both.
class FontDataHooksTest : public rendertest::RenderSettingsTest {
  protected:
    void SetUp() override {
        RenderSettingsTest::SetUp();
        record_->heap = HeapCreate(0, 0, 0);
        record_->deviceDatabase = ddd_Open(printer_);
        ASSERT_NE(record_->deviceDatabase, nullptr);
        ASSERT_TRUE(LoadDeviceFonts(record_.get()));
        ASSERT_EQ(record_->fonts.deviceFontCount, 1u);
        // The handle passed to the hooks is really a pointer to this DEVOBJ, and the query bodies
        // get back to the render PDEV through it.
        devobj_.pdevOEM = &pdev_;
        dhpdev_ = reinterpret_cast<DHPDEV>(&devobj_);
        fontData_ = Hook<PFN_DrvQueryFontData>(INDEX_DrvQueryFontData);
        widths_ = Hook<PFN_DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths);
        ASSERT_NE(fontData_, nullptr);
        ASSERT_NE(widths_, nullptr);
        // Points into the font record and is no copy, so it holds only until FreeDeviceFonts.
        ifi_ = DeviceFontMetrics(static_cast<const BYTE*>(record_->fonts.deviceFonts[0]));
        // The em at 50 pixels.
        qz::EngineFontSpec spec;
        spec.emPixels = 50;
        spec.unitsPerEm = ifi_->fwdUnitsPerEm;
        spec.fontType = FO_TYPE_DEVICE;
        font_ = qz::CreateEngineFont(spec);
        ASSERT_NE(font_, nullptr);
        // Faces count from 1; this is the entry at index 0 of the font table.
        font_->iFace = 1;
    }
    void TearDown() override {
        // gtest runs TearDown even when an assertion in SetUp has failed, which is why the
        // database is tested before it is closed. The fonts go before the heap they were made
        // from.
        qz::DeleteEngineFont(font_);
        ReleaseSharedGlyphSet(record_.get());
        FreeDeviceFonts(record_.get());
        if (record_->deviceDatabase) ddd_Close(record_->deviceDatabase);
        record_->deviceDatabase = nullptr;
        HeapDestroy(record_->heap);
        record_->heap = nullptr;
        RenderSettingsTest::TearDown();
    }
    // Notional units to whole pixels of 28.4 at 50 pixels an em.
    LONG Pixels(LONG units) const { return ((units * 50 * 16 / ifi_->fwdUnitsPerEm) + 8) & ~15; }

    DEVOBJ devobj_{};
    DHPDEV dhpdev_ = nullptr;
    PFN_DrvQueryFontData fontData_ = nullptr;
    PFN_DrvQueryAdvanceWidths widths_ = nullptr;
    const IFIMETRICS* ifi_ = nullptr;
    FONTOBJ* font_ = nullptr;
};

// Works out each expected width from the width reader alone and holds both queries to it, so a
// change of rounding in one of them shows up here.
TEST_F(FontDataHooksTest, GlyphMetricsAndAdvanceWidthsAgree) {
    FONT_METRICS_CURSOR cursor;
    ASSERT_TRUE(GetFaceWidthCursor(record_.get(), 1, &cursor));
    // 0xFF is the last handle of the shared set's 256.
    HGLYPH glyphs[] = {'A', 'i', ' ', 0xFF};
    USHORT widths[4] = {};
    ASSERT_EQ(widths_(dhpdev_, font_, QAW_GETWIDTHS, glyphs, widths, 4), TRUE);
    for (size_t i = 0; i < 4; ++i) {
        GLYPHDATA gd;
        // Filled with a pattern so that a field the query leaves unwritten does not pass for a
        // zero.
        std::memset(&gd, 0x5A, sizeof gd);
        ASSERT_EQ(fontData_(dhpdev_, font_, QFD_GLYPHANDBITMAP, glyphs[i], &gd, nullptr, 0), 0);
        int32_t units = GetCharWidth(&cursor, static_cast<uint16_t>(glyphs[i]));
        // The reader's -1 stands for a code without a width, and the queries then use the average.
        if (units == -1) units = ifi_->fwdAveCharWidth;
        EXPECT_EQ(gd.hg, glyphs[i]);
        // With 1000 units to the em, a width of 600 gives 600 * 50 * 16 / 1000 = 480, which is 30
        // pixels in 28.4.
        EXPECT_EQ(gd.fxD, Pixels(units)) << i;
        EXPECT_EQ(gd.fxAB, gd.fxD);
        EXPECT_EQ(gd.fxA, 0);
        EXPECT_EQ(gd.gdf.pgb, nullptr);  // no bitmap
        EXPECT_EQ(gd.fxInkTop, Pixels(ifi_->rclFontBox.top));
        // The magnitude is converted first and the sign put back last, because the query too
        // measures a length that has no sign.
        EXPECT_EQ(gd.fxInkBottom, -Pixels(-ifi_->rclFontBox.bottom));
        // The advance runs along x: whole part fxD, no fraction.
        EXPECT_EQ(gd.ptqD.x.u.HighPart, gd.fxD);
        EXPECT_EQ(gd.ptqD.x.u.LowPart, 0u);
        EXPECT_EQ(gd.ptqD.y.QuadPart, 0);
        // The two queries give the same width.
        EXPECT_EQ(widths[i], static_cast<USHORT>(gd.fxD)) << i;
    }
    // Courier is monospaced and its letters are not the null width.
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_GT(widths[0], 0);
    // A count of 0 succeeds without a look at the glyphs.
    EXPECT_EQ(widths_(dhpdev_, font_, QAW_GETEASYWIDTHS, glyphs, widths, 0), TRUE);
}

TEST_F(FontDataHooksTest, MaxExtents) {
    // Without a buffer the query answers the number of bytes it needs.
    EXPECT_EQ(fontData_(dhpdev_, font_, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
    std::vector<BYTE> buffer(200, 0xEE);
    // Too small a buffer is refused and not written.
    SetLastError(0);
    // One byte short of the 124 needed.
    EXPECT_EQ(fontData_(dhpdev_, font_, QFD_MAXEXTENTS, 0, nullptr, buffer.data(), 123), FD_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(buffer[0], 0xEE);
    ASSERT_EQ(fontData_(dhpdev_, font_, QFD_MAXEXTENTS, 0, nullptr, buffer.data(), 200), 124);
    EXPECT_EQ(buffer[124], 0xEE);  // nothing past the metrics
    FD_DEVICEMETRICS m;
    std::memcpy(&m, buffer.data(), sizeof m);
    EXPECT_EQ(m.flRealizedType, 0u);
    // The font is upright: the base vector points along x, and the side vector is the image of a
    // step of one em in negative y, hence -1.
    EXPECT_FLOAT_EQ(m.pteBase.x, 1.0f);
    EXPECT_FLOAT_EQ(m.pteBase.y, 0.0f);
    EXPECT_FLOAT_EQ(m.pteSide.x, 0.0f);
    EXPECT_FLOAT_EQ(m.pteSide.y, -1.0f);
    EXPECT_EQ(m.fxMaxAscender, Pixels(ifi_->rclFontBox.top));
    EXPECT_GT(m.fxMaxDescender, 0);
    // The extent is in whole pixels and Pixels gives 28.4, so the four fraction bits are shifted
    // out.
    EXPECT_EQ(m.cxMax, static_cast<ULONG>(Pixels(ifi_->fwdMaxCharInc) >> 4));
    EXPECT_GE(m.lNonLinearExtLeading, 0);
    EXPECT_EQ(m.ptlSOThickness.y, m.ptlULThickness.y);
    EXPECT_EQ(m.lNonLinearMaxCharWidth, 0);
}

// Goes through the ways a query can be refused and checks three things together: the answer, the
// last error and that the caller's width is left alone.
TEST_F(FontDataHooksTest, BadObjectsAndHandlesAnswerTheError) {
    GLYPHDATA gd{};
    HGLYPH glyph = 'A';
    USHORT width = 0x7777;
    struct Case {
        const char* what;
        DHPDEV dhpdev;
        bool font;
        ULONG face;
        HGLYPH glyph;
        LONG data;
        BOOL widths;
    };
    // Its OEM pointer is null, so no render PDEV can be reached through it.
    DEVOBJ empty{};
    const auto invalid = reinterpret_cast<DHPDEV>(&empty);
    // The missing font object is the one case where the data query answers 0 and not FD_ERROR, as
    // it is tested before the PDEV and the face.
    const Case cases[] = {
        {"no font object", dhpdev_, false, 1, 'A', 0, FALSE},
        {"no PDEV", invalid, true, 1, 'A', FD_ERROR, FALSE},
        {"face 0", dhpdev_, true, 0, 'A', FD_ERROR, FALSE},
        {"face past the table", dhpdev_, true, 2, 'A', FD_ERROR, FALSE},
        // Handles the face's glyph set does not hand out: not read as 'A'
        // (their low 16 bits) nor looked up past the width tables.
        {"handle past the glyph set", dhpdev_, true, 1, 0x100, FD_ERROR, FALSE},
        {"handle with high bits", dhpdev_, true, 1, 0x10041, FD_ERROR, FALSE},
        {"handle 0xFFFFFFFF", dhpdev_, true, 1, 0xFFFFFFFF, FD_ERROR, FALSE},
    };
    for (const Case& k : cases) {
        font_->iFace = k.face;
        glyph = k.glyph;
        // Cleared before each call, so that the code found afterwards comes from that call and not
        // from the one before.
        SetLastError(0);
        EXPECT_EQ(fontData_(k.dhpdev, k.font ? font_ : nullptr, QFD_GLYPHANDBITMAP, k.glyph, &gd,
                            nullptr, 0),
                  k.data)
            << k.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << k.what;
        SetLastError(0);
        EXPECT_EQ(widths_(k.dhpdev, k.font ? font_ : nullptr, QAW_GETWIDTHS, &glyph, &width, 1),
                  k.widths)
            << k.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << k.what;
        EXPECT_EQ(width, 0x7777) << k.what;
    }
    font_->iFace = 1;
    glyph = 'A';
    // Modes the queries do not know.
    EXPECT_EQ(fontData_(dhpdev_, font_, QFD_GLYPHANDOUTLINE, 'A', &gd, nullptr, 0), FD_ERROR);
    SetLastError(0);
    EXPECT_EQ(widths_(dhpdev_, font_, 2, &glyph, &width, 1), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Missing outputs.
    EXPECT_EQ(fontData_(dhpdev_, font_, QFD_GLYPHANDBITMAP, 'A', nullptr, nullptr, 0), 0);
    EXPECT_EQ(widths_(dhpdev_, font_, QAW_GETWIDTHS, nullptr, &width, 1), FALSE);
    EXPECT_EQ(widths_(dhpdev_, font_, QAW_GETWIDTHS, &glyph, nullptr, 1), FALSE);
    // Without the font table: the error, no error code.
    void** fonts = record_->fonts.deviceFonts;
    // The count stays 1, so the face still passes the range test and the query fails at the
    // missing table, where no error code is set.
    record_->fonts.deviceFonts = nullptr;
    EXPECT_EQ(fontData_(dhpdev_, font_, QFD_GLYPHANDBITMAP, 'A', &gd, nullptr, 0), FD_ERROR);
    EXPECT_EQ(widths_(dhpdev_, font_, QAW_GETWIDTHS, &glyph, &width, 1), FALSE);
    // Put back for the calls below and for TearDown.
    record_->fonts.deviceFonts = fonts;
    EXPECT_EQ(width, 0x7777);
    // A transform whose results leave the 32-bit range: the error.
    qz::EngineFontSpec huge;
    huge.rotated = true;
    // A scale of 1e9 takes the 4096 units that the widths are measured with to about 4e12, far
    // past the 32-bit limit of about 2.1e9.
    huge.xform = XFORML{1e9f, 0, 0, 1e9f, 0, 0};
    FONTOBJ* big = qz::CreateEngineFont(huge);
    ASSERT_NE(big, nullptr);
    big->iFace = 1;
    EXPECT_EQ(fontData_(dhpdev_, big, QFD_GLYPHANDBITMAP, 'A', &gd, nullptr, 0), FD_ERROR);
    BYTE metrics[124];
    EXPECT_EQ(fontData_(dhpdev_, big, QFD_MAXEXTENTS, 0, nullptr, metrics, sizeof metrics),
              FD_ERROR);
    EXPECT_EQ(widths_(dhpdev_, big, QAW_GETWIDTHS, &glyph, &width, 1), FALSE);
    EXPECT_EQ(width, 0x7777);
    qz::DeleteEngineFont(big);
}

}  // namespace
