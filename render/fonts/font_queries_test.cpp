// Device font queries: the width tables of a font metrics block (direct, P,
// R1 and R2 tables, reads past the block), the glyph and font metrics for
// the documented cases through a plain scaling transform, and the face checks
// of the query bodies.
#include "render/fonts/font_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/muldiv.h"
#include "render/fonts/device_fonts.h"
#include "render/host/ddi_bodies.h"
#include "render/testing/table_manager.h"

namespace {

using Bytes = std::vector<BYTE>;

void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A metrics block: direct widths for 'A'-'C' at 100, the names at 120,
// a hex text at 140, and the extended header at 160 with tables P at +20,
// R1 at +40 and R2 at +60 (offsets from the header).
Bytes MetricsBlock() {
    Bytes b(260, 0);
    b[29] = 'A';
    b[30] = 'C';
    Put16(b, 35, 500);
    Put16(b, 53, 0);  // default character: 81
    Put16(b, 57, 100);
    Put16(b, 100, 11);
    Put16(b, 102, 22);
    Put16(b, 104, 33);
    Put16(b, 39, 120);
    std::memcpy(b.data() + 120, "Courier\0Bold", 13);
    Put16(b, 73, 140);
    std::memcpy(b.data() + 140, "1aF\0", 4);
    Put16(b, 77, 160);
    Put32(b, 160 + 6, 40);
    Put32(b, 160 + 10, 60);
    Put32(b, 160 + 14, 20);
    // P: one entry {0x3042, 40}.
    Put16(b, 180, 1);
    Put16(b, 182, 0x3042);
    Put16(b, 184, 40);
    // R1: {0x4000-0x40FF: 50}, {0x5000-0x5000: 0x8001 (not a width)}.
    Put16(b, 200, 2);
    Put16(b, 202, 0x4000);
    Put16(b, 204, 0x40FF);
    Put16(b, 206, 50);
    Put16(b, 208, 0x5000);
    Put16(b, 210, 0x5000);
    Put16(b, 212, 0x8001);
    // R2: {0x5000-0x5001, widths at +90 (block 250)}.
    Put16(b, 224, 1);
    Put16(b, 226, 0x5000);
    Put16(b, 228, 0x5001);
    Put32(b, 230, 90);
    Put16(b, 250, 61);
    Put16(b, 252, 62);
    b.resize(254);
    return b;
}

TEST(FontMetricsCursor, WidthsFromEveryTable) {
    const Bytes block = MetricsBlock();
    FONT_METRICS_CURSOR c;
    ASSERT_EQ(InitFontMetricsCursor(block.data(), &c, static_cast<uint32_t>(block.size())), 0);
    EXPECT_EQ(c.height, 500 - 81);
    EXPECT_EQ(c.hexValue, 0x1AF);
    struct Case {
        uint16_t code;
        int32_t width;
    };
    const Case cases[] = {
        {'A', 11},    {'C', 33},    {'D', -1},    {0x3042, 40}, {0x3041, -1},
        {0x4000, 50}, {0x40FF, 50}, {0x5000, 61}, {0x5001, 62}, {0x5002, -1},
    };
    for (const Case& k : cases) EXPECT_EQ(GetCharWidth(&c, k.code), k.width) << std::hex << k.code;
    EXPECT_EQ(c.inside, 1);
    char name[32];
    GetFaceName(&c, name, sizeof name);
    EXPECT_STREQ(name, "Courier");
    GetFaceName(&c, name, 4);
    EXPECT_STREQ(name, "Cou");
    // No room or no output: nothing written.
    name[0] = 'x';
    GetFaceName(&c, name, 0);
    EXPECT_EQ(name[0], 'x');
    GetFaceName(&c, nullptr, sizeof name);

    // A direct range without its table answers -1 (the average width is used).
    Bytes noDirect = block;
    Put16(noDirect, 57, 0);
    ASSERT_EQ(InitFontMetricsCursor(noDirect.data(), &c, static_cast<uint32_t>(noDirect.size())),
              0);
    EXPECT_EQ(GetCharWidth(&c, 'B'), -1);
}

TEST(FontMetricsCursor, ReadsPastTheBlockReadZeroAndMarkTheCursor) {
    const Bytes whole = MetricsBlock();
    FONT_METRICS_CURSOR c;
    // Cut before R2's widths: the width reads 0, the cursor is marked.
    ASSERT_EQ(InitFontMetricsCursor(whole.data(), &c, 251), 0);
    EXPECT_EQ(GetCharWidth(&c, 0x5000), 0);
    EXPECT_EQ(c.inside, 0);
    // A table count far beyond the block, and offsets beyond it.
    Bytes b = whole;
    Put16(b, 200, 0xFFFF);
    Put16(b, 180, 0xFFFF);
    Put32(b, 230, 0xFFFFFFF0u);
    ASSERT_EQ(InitFontMetricsCursor(b.data(), &c, static_cast<uint32_t>(b.size())), 0);
    EXPECT_EQ(GetCharWidth(&c, 0x5001), 0);
    EXPECT_EQ(GetCharWidth(&c, 0x7000), -1);
    EXPECT_EQ(c.inside, 0);
    // A block of 0 bytes reads nothing; a face name without its terminator
    // inside the block is no name.
    ASSERT_EQ(InitFontMetricsCursor(whole.data(), &c, 0), 0);
    EXPECT_EQ(GetCharWidth(&c, 'A'), -1);
    ASSERT_EQ(InitFontMetricsCursor(whole.data(), &c, 124), 0);
    char name[32] = "x";
    GetFaceName(&c, name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(c.hexValue, 0xFFFF);
    Bytes hex = whole;
    hex[141] = 'g';
    ASSERT_EQ(InitFontMetricsCursor(hex.data(), &c, static_cast<uint32_t>(hex.size())), 0);
    EXPECT_EQ(c.hexValue, 0xFFFF);
    EXPECT_EQ(InitFontMetricsCursor(nullptr, &c, 10), -1);
    EXPECT_EQ(InitFontMetricsCursor(whole.data(), nullptr, 10), -1);
}

// Notional units times `scale` pixels; 28.4 when asked.
class ScaleTransform : public FontTransform {
  public:
    explicit ScaleTransform(double scale) : scale_(scale) {}
    bool Apply(LONG x, LONG y, bool toFix, LONG* ox, LONG* oy) override {
        const double f = toFix ? 16.0 : 1.0;
        *ox = static_cast<LONG>(x * scale_ * f);
        *oy = static_cast<LONG>(y * scale_ * f);
        return true;
    }

  private:
    double scale_;
};

IFIMETRICS Metrics() {
    IFIMETRICS ifi{};
    ifi.fwdUnitsPerEm = 1000;
    ifi.fwdAveCharWidth = 500;
    ifi.fwdMaxCharInc = 600;
    ifi.rclFontBox = RECTL{0, 900, 600, -200};
    ifi.fwdUnderscorePosition = -100;
    ifi.fwdUnderscoreSize = 50;
    ifi.fwdStrikeoutPosition = 300;
    return ifi;
}

TEST(FontQueries, GlyphAndAdvanceWidthsInWholePixels) {
    const IFIMETRICS ifi = Metrics();
    ScaleTransform xf(0.05);  // 50 pixels an em
    const Bytes block = MetricsBlock();
    FONT_METRICS_CURSOR c;
    InitFontMetricsCursor(block.data(), &c, static_cast<uint32_t>(block.size()));
    GLYPH_METRICS g;
    // 'A' is 11 units wide: 0.55 px rounds to 1 px (16 in 28.4).
    ASSERT_EQ(ComputeGlyphMetrics(ifi, &c, 'A', xf, &g), 0);
    EXPECT_EQ(g.fxD, 16);
    EXPECT_EQ(g.advanceX, 16);
    EXPECT_EQ(g.advanceY, 0);
    // A code no table covers takes the average width: 25 px.
    ASSERT_EQ(ComputeGlyphMetrics(ifi, &c, 'Z', xf, &g), 0);
    EXPECT_EQ(g.fxD, 25 * 16);
    EXPECT_EQ(g.fxInkTop, 45 * 16);
    EXPECT_EQ(g.fxInkBottom, -10 * 16);
    const HGLYPH glyphs[] = {'A', 'Z', 0x3042};
    USHORT widths[3];
    ASSERT_EQ(ComputeDeviceAdvanceWidths(ifi, &c, glyphs, 3, xf, widths), 0);
    EXPECT_EQ(widths[0], 16);
    EXPECT_EQ(widths[1], 400);
    EXPECT_EQ(widths[2], 32);  // 40 units: 2 px
    EXPECT_EQ(ComputeDeviceAdvanceWidths(ifi, &c, nullptr, 3, xf, widths), -1);
}

TEST(FontQueries, ExternalLeadingByFamilyAndSize) {
    IFIMETRICS ifi = Metrics();
    FONT_EXTENTS e;
    struct Case {
        BYTE pitch;
        double scale;   // pixels per unit at 300 dpi
        LONG external;  // in pixels at 300 dpi
    };
    // 13 points at 300 dpi: an em of 54 px.
    const Case cases[] = {
        {0x10, 0.054, 2},  // roman: 2 points whatever the size
        {0x20, 0.054, 3},  // swiss of 13 points
        {0x20, 0.050, 2},  // swiss of 12 points
        {0x20, 0.100, 4},  // swiss of 24 points
    };
    for (const Case& k : cases) {
        ifi.jWinPitchAndFamily = k.pitch;
        ScaleTransform xf(k.scale);
        ASSERT_EQ(ComputeFontExtents(ifi, xf, 300, &e), 0);
        const LONG em = static_cast<LONG>(1000 * k.scale * 16) >> 4;
        const LONG internal = std::max<LONG>(0, MulDiv(900 - 1000 + 200, em, 1000));
        EXPECT_EQ(e.lNonLinearExtLeading, (MulDiv(k.external, 300, 72) - internal) * 16)
            << int(k.pitch) << " " << k.scale;
        EXPECT_EQ(e.lNonLinearIntLeading, internal * 16);
    }
    // Fixed pitch: no leading; constant width: lD is the largest advance.
    ifi.jWinPitchAndFamily = 0x31;
    ifi.flInfo = 0x1000;
    ScaleTransform xf(0.05);
    ASSERT_EQ(ComputeFontExtents(ifi, xf, 300, &e), 0);
    EXPECT_EQ(e.lNonLinearExtLeading, 0);
    EXPECT_EQ(e.lNonLinearIntLeading, 0);
    EXPECT_EQ(e.lD, 30);
    EXPECT_EQ(e.fxMaxAscender, 45 * 16);
    EXPECT_EQ(e.ptlUnderline1.y, 5);
    EXPECT_FLOAT_EQ(e.pteBase[0], 1.0f);
    EXPECT_FLOAT_EQ(e.pteSide[1], -1.0f);
    // No em or no resolution: refused, not divided by.
    ifi.fwdUnitsPerEm = 0;
    EXPECT_EQ(ComputeFontExtents(ifi, xf, 300, &e), -1);
    ifi.fwdUnitsPerEm = 1000;
    EXPECT_EQ(ComputeFontExtents(ifi, xf, 0, &e), -1);
    ScaleTransform flat(0);
    EXPECT_EQ(ComputeFontExtents(ifi, flat, 300, &e), -1);
}

TEST(FontQueries, FacesOutsideTheTableAreRefused) {
    rendertest::TablePdev pdev;
    RENDER_PDEV record;
    record.pdevObject = &pdev;
    pdev.renderPdev = &record;
    DEVOBJ devobj{};
    devobj.pdevOEM = &pdev;
    const auto dhpdev = reinterpret_cast<DHPDEV>(&devobj);
    ULONG_PTR id = 99;
    for (ULONG face : {0u, 1u}) {
        SetLastError(0);
        EXPECT_EQ(RenderQueryFont(dhpdev, 0, face, &id), nullptr);
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_EQ(RenderQueryFontTree(dhpdev, 0, face, 3, &id), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // A face in range without a table: nothing, no error; an unknown mode: 87.
    void* fonts[1] = {nullptr};
    record.fonts.deviceFonts = fonts;
    record.fonts.deviceFontCount = 1;
    SetLastError(0);
    EXPECT_EQ(RenderQueryFont(dhpdev, 0, 1, &id), nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(RenderQueryFontTree(dhpdev, 0, 1, 2, &id), nullptr);
    EXPECT_EQ(RenderQueryFontTree(dhpdev, 0, 1, 7, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A face with its record: the metrics, the kerning pairs when it has
    // some, and the width cursor over its metrics copy.
    std::vector<BYTE> font(kDeviceFontFixedBytes + 6 + 254, 0);
    DEVICE_FONT_HEAD head{};
    head.version = kDeviceFontVersion;
    head.recordSize = static_cast<uint32_t>(font.size());
    head.metricsOffset = kDeviceFontMetricsOffset;
    head.kerningPairs = 1;
    head.kerningOffset = kDeviceFontFixedBytes;
    head.rawOffset = kDeviceFontFixedBytes + 6;
    head.rawSize = 254;
    std::memcpy(font.data(), &head, sizeof head);
    const Bytes metrics = MetricsBlock();
    std::memcpy(font.data() + head.rawOffset, metrics.data(), 254);
    fonts[0] = font.data();
    EXPECT_EQ(RenderQueryFont(dhpdev, 0, 1, &id), font.data() + kDeviceFontMetricsOffset);
    EXPECT_EQ(RenderQueryFontTree(dhpdev, 0, 1, 2, &id), font.data() + kDeviceFontFixedBytes);
    FONT_METRICS_CURSOR c;
    ASSERT_TRUE(GetFaceWidthCursor(&record, 1, &c));
    EXPECT_EQ(GetCharWidth(&c, 'B'), 22);
    // A metrics copy that would run past its record is not read.
    head.rawSize = 255;
    std::memcpy(font.data(), &head, sizeof head);
    EXPECT_FALSE(GetFaceWidthCursor(&record, 1, &c));
    head.kerningPairs = 0;
    std::memcpy(font.data(), &head, sizeof head);
    EXPECT_EQ(RenderQueryFontTree(dhpdev, 0, 1, 2, &id), nullptr);
    record.fonts.deviceFonts = nullptr;
    EXPECT_EQ(RenderQueryFontTree(dhpdev, 0, 1, 2, &id), nullptr);
    record.fonts.deviceFontCount = 0;
    EXPECT_FALSE(GetFaceWidthCursor(&record, 1, &c));
}

}  // namespace
