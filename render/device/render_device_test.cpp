// The render device record's pieces on records made by hand: what GDI is
// told about the device, the copies bounded by the caller's sizes, the
// record checks, the hand-over at ResetPDEV and the shared glyph set.
#include "render/device/render_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/lasterror.h"
#include "render/device/output_state_setup.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/image_band.h"
#include "render/host/output_state.h"
#include "render/host/render_module.h"
#include "render/raster/band_spool.h"
#include "render/settings/oem_pdev.h"
#include "render/testing/fake_render_core.h"

namespace {

// A record of A4 (2100 × 2970 tenths of a millimetre) with 4 mm margins.
struct HandRecord {
    // The core is declared before the record, so it is destroyed after the record that points at
    // it. The unique_ptr member rules out copying and the declared destructor rules out moving, so
    // the address kept in pdev->core stays right.
    qztest::FakeRenderCore core;
    std::unique_ptr<RENDER_PDEV> pdev = std::make_unique<RENDER_PDEV>();
    explicit HandRecord(int32_t dpi = 600) {
        pdev->core = &core;
        // The resolution goes into both the core's setting 20 and the record itself, so the two
        // agree whichever one is read.
        core.settings[20] = dpi;
        pdev->logicalResolution = dpi;
        PAPER_INFO& p = pdev->inputPaper;
        p.sizeTenthMm[0] = 2100;
        p.sizeTenthMm[1] = 2970;
        // Margins of 40 on each side leave 2100 − 80 = 2020 by 2970 − 80 = 2890 tenths of a
        // millimetre to print on.
        for (auto& m : p.marginTenthMm) m = 40;
    }
    ~HandRecord() {
        // The record holds the palette by handle only, so freeing the record's memory would not
        // delete it.
        if (pdev->defaultPalette) EngDeletePalette(pdev->defaultPalette);
    }
};

TEST(RenderDeviceInfo, A4At600DpiWithFourMillimetreMargins) {
    HandRecord r;
    GDIINFO g{};
    ASSERT_EQ(FillGdiInfo(r.pdev.get(), nullptr, sizeof g, &g), 1);
    EXPECT_EQ(g.ulHorzRes, 4772u);  // 2020 × 600 / 254 = 4771.65
    // 2890 × 600 / 254 = 6826.77 and the sheet's 2100 gives 4960.63, so pixel counts go to the
    // nearest whole. The diagonal is cut instead: 600 × √2 = 848.53 becomes 848.
    EXPECT_EQ(g.ulVertRes, 6827u);
    EXPECT_EQ(g.szlPhysSize.cx, 4961);
    EXPECT_EQ(g.ulAspectXY, 848u);
    EXPECT_EQ(g.denStyleStep, 24);
    EXPECT_EQ(g.ulHTPatternSize, 7u);
    EXPECT_EQ(g.ulHorzSize, 202u);
    EXPECT_EQ(g.ptlPhysOffset.x, 94);  // 40 × 600 / 254 = 94.49
    EXPECT_EQ(g.cBitsPixel, 1u);
    EXPECT_EQ(g.ulNumColors, 2u);
    EXPECT_EQ(g.ulHTOutputFormat, 0u);
}

TEST(RenderDeviceInfo, ResolutionAndColourRows) {
    struct Case {
        int32_t dpi;
        int32_t colour, fullColour, colourMode;
        ULONG pattern, bits, colours, format;
    };
    // The pattern size grows in steps with the resolution: 1199 dpi still gets 9 while 1200 gets
    // 11. Setting 15 at 2 selects 24 bits. Setting 464 then raises 16 colours to 0xFFFFFF, but
    // changes nothing in the 1200 dpi row, where setting 15 is 1. Setting 270 turns the output
    // format from 2 back to 0.
    const Case cases[] = {
        {150, 1, 0, 0, 3, 1, 2, 0},         {300, 2, 0, 0, 5, 24, 16, 2},
        {600, 2, 1, 0, 7, 24, 0xFFFFFF, 2}, {600, 2, 1, 1, 7, 24, 0xFFFFFF, 0},
        {1200, 1, 1, 0, 11, 1, 2, 0},       {1199, 1, 0, 0, 9, 1, 2, 0},
        {1800, 1, 0, 0, 13, 1, 2, 0},       {2400, 1, 0, 0, 15, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, colour " << c.colour);
        HandRecord r(c.dpi);
        r.core.settings[15] = c.colour;
        r.core.settings[464] = c.fullColour;
        r.core.settings[270] = c.colourMode;
        GDIINFO g{};
        ASSERT_EQ(FillGdiInfo(r.pdev.get(), nullptr, sizeof g, &g), 1);
        EXPECT_EQ(g.ulHTPatternSize, c.pattern);
        EXPECT_EQ(g.cBitsPixel, c.bits);
        EXPECT_EQ(g.ulNumColors, c.colours);
        EXPECT_EQ(g.ulHTOutputFormat, c.format);
        // The division is whole-numbered, so 1199 dpi gives 47.
        EXPECT_EQ(g.denStyleStep, c.dpi / 25);
    }
}

TEST(RenderDeviceInfo, BorderlessAndUserMargins) {
    HandRecord r;
    // Setting 383 drops the margins: the printable width becomes the full sheet, 2100 × 600 / 254
    // = 4960.63, and the offset becomes zero.
    r.core.settings[383] = 1;
    GDIINFO g{};
    ASSERT_EQ(FillGdiInfo(r.pdev.get(), nullptr, sizeof g, &g), 1);
    EXPECT_EQ(g.ulHorzRes, 4961u);
    EXPECT_EQ(g.ptlPhysOffset.x, 0);
    HandRecord u;
    u.core.settings[387] = 1;
    // With setting 387 on, the caller's margins replace the paper's 40. The width loses 100 on
    // both sides, and the vertical offset is 50 × 600 / 254 = 118.11. The two leading 9s differ
    // from the rest so that taking one of them by mistake would change the result.
    const PAPER_MARGIN_SET margins{9, 9, 100, 100, 50, 50};
    ASSERT_EQ(FillGdiInfo(u.pdev.get(), &margins, sizeof g, &g), 1);
    EXPECT_EQ(g.ulHorzRes, 4488u);  // 1900 × 600 / 254
    EXPECT_EQ(g.ptlPhysOffset.y, 118);
}

TEST(RenderDeviceInfo, CopiesStopAtTheCallersSize) {
    HandRecord r;
    // The 0xAB filler shows where a copy ended. The eight spare bytes let an overrun by the
    // 4096-byte request below be seen inside the vector's own memory.
    std::vector<BYTE> gdi(sizeof(GDIINFO) + 8, 0xAB);
    ASSERT_EQ(FillGdiInfo(r.pdev.get(), nullptr, 16, reinterpret_cast<GDIINFO*>(gdi.data())), 1);
    EXPECT_EQ(gdi[16], 0xAB);
    EXPECT_EQ(gdi[0], 0x00);  // ulVersion 0x400, low byte
    EXPECT_EQ(gdi[1], 0x04);
    ASSERT_EQ(FillGdiInfo(r.pdev.get(), nullptr, 4096, reinterpret_cast<GDIINFO*>(gdi.data())), 1);
    EXPECT_EQ(gdi[kGdiInfoCopyBytes], 0xAB);  // never more than the structure

    r.core.settings[1333] = 1;
    std::vector<BYTE> dev(sizeof(DEVINFO) + 8, 0xAB);
    ASSERT_EQ(FillDevInfo(r.pdev.get(), 8, reinterpret_cast<DEVINFO*>(dev.data())), 1);
    EXPECT_EQ(dev[8], 0xAB);
    ASSERT_EQ(FillDevInfo(r.pdev.get(), 4096, reinterpret_cast<DEVINFO*>(dev.data())), 1);
    EXPECT_EQ(dev[kDevInfoCopyBytes], 0xAB);
    // The vector is not resized after this, so the pointer stays valid and shows the result of the
    // next fill as well. Clearing setting 1333 adds the bit 0x2000 to the capabilities.
    const auto* info = reinterpret_cast<const DEVINFO*>(dev.data());
    EXPECT_EQ(info->flGraphicsCaps, 0x11Fu);
    r.core.settings[1333] = 0;
    ASSERT_EQ(FillDevInfo(r.pdev.get(), 4096, reinterpret_cast<DEVINFO*>(dev.data())), 1);
    EXPECT_EQ(info->flGraphicsCaps, 0x211Fu);
    EXPECT_EQ(EngLivePaletteCount() > 0, true);  // only the latest palette is kept
    EXPECT_EQ(EngGetPaletteMode(info->hpalDefault), PAL_BGR);
}

TEST(RenderDeviceRecord, EveryEntryChecksBothEnds) {
    HandRecord r, other;
    EXPECT_TRUE(IsValidRenderPdev(r.pdev.get()));
    // Only the tail mark is damaged, the head staying as it was, so a check of the head alone
    // would still accept this record.
    r.pdev->magicTail = 0;
    EXPECT_FALSE(IsValidRenderPdev(r.pdev.get()));
    EXPECT_FALSE(IsValidRenderPdev(nullptr));
    GDIINFO g{};
    EXPECT_EQ(FillGdiInfo(r.pdev.get(), nullptr, sizeof g, &g), 0);
    SetLastError(0);
    EXPECT_EQ(ResetRenderPdev(r.pdev.get(), other.pdev.get()), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    // The record belongs to the unique_ptr, and the HandRecord destructor still reads it, so the
    // refused call has to leave it allocated. The last error is zeroed first to prove that this
    // call set it.
    DisableRenderPdev(r.pdev.get());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(RenderDeviceRecord, ResetBeforeADocumentCopiesOnlyTheOutputBlock) {
    HandRecord oldRecord, newRecord;
    RENDER_PDEV& o = *oldRecord.pdev;
    RENDER_PDEV& n = *newRecord.pdev;
    o.spoolJobId = 7;
    // Marks in the first and last byte show that the whole area is copied. The job id must stay
    // behind, since no document has been started yet.
    o.outputDevmode[0] = 0x5A;
    o.outputDevmode[kRenderDevmodeAreaBytes - 1] = 0xA5;
    ASSERT_EQ(ResetRenderPdev(&o, &n), 1);
    EXPECT_EQ(n.outputDevmode[0], 0x5A);
    EXPECT_EQ(n.outputDevmode[kRenderDevmodeAreaBytes - 1], 0xA5);
    EXPECT_EQ(n.spoolJobId, 0u);
    EXPECT_EQ(n.optionWord, 0u);

    // The document's band spool and queue go with it to the new record.
    o.output = CreateOutputState(&o);
    n.output = CreateOutputState(&n);
    ASSERT_TRUE(o.output && n.output);
    // FreeBandSpool and CreateBandSpool are given the same two pointer fields, so what they hold
    // is released before a new pair is put there.
    FreeBandSpool(&o.output->bandSpool, &o.output->bands);
    ASSERT_EQ(CreateBandSpool(&o.output->bandSpool, &o, &o.output->bands, nullptr), 0);
    ASSERT_NE(AppendBand(o.output->bands), nullptr);
    // The addresses are kept from before the hand-over, so that the comparisons below tell a moved
    // object from an equal copy.
    BandSpool* spool = o.output->bandSpool;
    BAND_QUEUE* queue = o.output->bands;
    BAND_QUEUE* newQueue = n.output->bands;
    // The extra bit 0x10 is there to be lost: the new record's word ends up with only the started
    // and took-over bits.
    o.optionWord = kPdevDocumentStarted | 0x10;
    o.drawing.moving[0] = 3;
    o.jobSettings.headerVersion = 0x3000000;
    ASSERT_EQ(ResetRenderPdev(&o, &n), 1);
    EXPECT_EQ(n.spoolJobId, 7u);
    EXPECT_EQ(n.jobSettings.headerVersion, 0x3000000u);
    EXPECT_EQ(n.drawing.moving[0], 3u);
    EXPECT_EQ(o.drawing.moving[0], 0u);  // moved, not copied
    EXPECT_EQ(n.optionWord, kPdevTookOverDocument | kPdevDocumentStarted);
    EXPECT_NE(o.optionWord & kPdevHandedOverDocument, 0u);
    EXPECT_EQ(n.output->bandSpool, spool);
    EXPECT_EQ(n.output->scratch, spool);
    EXPECT_EQ(n.output->bands, queue);
    EXPECT_EQ(n.output->bands->count, 1u);
    EXPECT_EQ(o.output->bandSpool, nullptr);
    EXPECT_EQ(o.output->scratch, nullptr);
    // The queues are exchanged, so each output state still owns exactly one and the two
    // FreeOutputState calls below do not free the same queue twice.
    EXPECT_EQ(o.output->bands, newQueue);
    FreeOutputState(o.output);
    FreeOutputState(n.output);
    o.output = n.output = nullptr;
}

TEST(RenderDeviceRecord, TheDevmodeTextOfTheBrillenFamilyIsCopiedWithABound) {
    HandRecord oldRecord, newRecord;
    COemPDEV brillen;
    brillen.brillenFamily = true;
    oldRecord.pdev->pdevObject = &brillen;
    BYTE* from = oldRecord.pdev->devmodeArea;
    BYTE* to = newRecord.pdev->devmodeArea;
    // No terminator anywhere up to the end of the area.
    std::memset(from + kRenderDevmodeTextOffset, 'A',
                kRenderDevmodeAreaBytes - kRenderDevmodeTextOffset);
    ASSERT_EQ(ResetRenderPdev(oldRecord.pdev.get(), newRecord.pdev.get()), 1);
    EXPECT_EQ(to[kRenderDevmodeAreaBytes - 2], 'A');
    EXPECT_EQ(to[kRenderDevmodeAreaBytes - 1], 0);
    // Three bytes take in the terminator. The bytes after it are still 'A', so the copied text
    // must end at the terminator and not run on to the end of the area.
    std::memcpy(from + kRenderDevmodeTextOffset, "QZ", 3);
    ASSERT_EQ(ResetRenderPdev(oldRecord.pdev.get(), newRecord.pdev.get()), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(to + kRenderDevmodeTextOffset), "QZ");

    HandRecord plain, target;
    // This record is not marked as one of the family, so its text stays behind and the target's
    // byte keeps its zero.
    std::memcpy(plain.pdev->devmodeArea + kRenderDevmodeTextOffset, "QZ", 3);
    ASSERT_EQ(ResetRenderPdev(plain.pdev.get(), target.pdev.get()), 1);
    EXPECT_EQ(target.pdev->devmodeArea[kRenderDevmodeTextOffset], 0);
}

TEST(RenderDeviceRecord, TheSharedGlyphSetOutlivesDriverDisableWhileInUse) {
    HandRecord a, b;
    ASSERT_NE(AcquireSharedGlyphSet(a.pdev.get()), nullptr);
    const auto* set = AcquireSharedGlyphSet(b.pdev.get());
    ASSERT_NE(set, nullptr);
    // One of two holders lets go, so the driver disable that follows has to leave the set alone.
    // Once the second holder has released it too, the next disable frees it.
    ReleaseSharedGlyphSet(a.pdev.get());
    DisableRenderDriver();
    ASSERT_TRUE(HasSharedGlyphSet());
    EXPECT_EQ(set->cGlyphsSupported, 256u);  // still readable by the record that holds it
    ReleaseSharedGlyphSet(b.pdev.get());
    DisableRenderDriver();
    EXPECT_FALSE(HasSharedGlyphSet());
}

TEST(RenderDeviceRecord, FamilyFlagsBelongToTheirPdev) {
    // Both objects are alive together, each with a different flag, so a flag kept once for the
    // whole process would give a wrong answer for one of the records.
    COemPDEV brillen, other;
    brillen.brillenFamily = true;
    other.pellorOem = true;
    HandRecord a, b;
    a.pdev->pdevObject = &brillen;
    b.pdev->pdevObject = &other;
    EXPECT_TRUE(IsBrillenFamily(a.pdev.get()));
    EXPECT_FALSE(IsBrillenFamily(b.pdev.get()));
    EXPECT_FALSE(IsPellorOem(a.pdev.get()));
    EXPECT_TRUE(IsPellorOem(b.pdev.get()));
}

}  // namespace
