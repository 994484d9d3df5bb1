// The device font queries GDI asks of the render plug-in (DrvQueryFont,
// DrvQueryFontTree, DrvQueryFontData, DrvQueryAdvanceWidths) and the reader
// of a device font's width tables in the font metrics block the device
// database supplies. The metrics block is read by offset: every read goes
// through one bounds test, so no offset in it reads past the block.
#pragma once

#include <cstdint>

#include "platform/gdi/fontobj.h"
#include "render/host/render_pdev.h"

// The width-table cursor over a font metrics block of `size` bytes.
struct FONT_METRICS_CURSOR {
    const BYTE* block = nullptr;
    uint32_t base = 0;    // the current base offset
    uint32_t size = 0;    // a block of 0 bytes reads nothing
    int32_t inside = 1;   // cleared once a read fell outside the block
    uint8_t flags = 0;    // byte 24, bit 0 the cursor's flag
    uint16_t value = 0;   // bytes 25-26
    uint8_t first = 0;    // first code of the direct width table
    uint8_t last = 0;     // its last code
    uint16_t height = 0;  // byte 35 less the default character value
    uint16_t defaultChar = 81;
    uint32_t direct = 0;  // offset of the direct width table, 0 none
    uint16_t hexValue = 0xFFFF;
    uint32_t extended = 0;  // offset of the extended width header, 0 none
    uint32_t extendedValue = 0;
    uint32_t r1 = 0, r2 = 0, p = 0;  // offsets of tables R1, R2, P (from the header)
};

// Fills the cursor from a block; -1 without block or cursor, else 0.
int InitFontMetricsCursor(const BYTE* block, FONT_METRICS_CURSOR* cursor, uint32_t size);
// The width of a code, or -1 when no table covers it.
int32_t GetCharWidth(FONT_METRICS_CURSOR* cursor, uint16_t code);
// The face name (the first name at the block's name offset), at most
// `capacity - 1` bytes and ending within the block; empty when there is none.
void GetFaceName(FONT_METRICS_CURSOR* cursor, char* name, uint32_t capacity);

// A face's cursor over the raw metrics copy of its device-font record;
// false when the face has no record or no metrics copy.
bool GetFaceWidthCursor(RENDER_PDEV* pdev, uint32_t face, FONT_METRICS_CURSOR* cursor);

// The font's transform as the queries use it: a notional point to 28.4
// device units (toFix) or to device units.
class FontTransform {
  public:
    virtual ~FontTransform() = default;
    virtual bool Apply(LONG x, LONG y, bool toFix, LONG* outX, LONG* outY) = 0;
};

// The metrics of one glyph (QFD_GLYPHANDBITMAP without a bitmap), 28.4.
struct GLYPH_METRICS {
    HGLYPH glyph = 0;
    LONG fxD = 0, fxA = 0, fxAB = 0;
    LONG fxInkTop = 0, fxInkBottom = 0;
    LONG advanceX = 0, advanceY = 0;  // the high parts of ptqD
};
// The font's device metrics (QFD_MAXEXTENTS).
struct FONT_EXTENTS {
    ULONG flRealizedType = 0;
    float pteBase[2] = {}, pteSide[2] = {};
    LONG lD = 0;
    LONG fxMaxAscender = 0, fxMaxDescender = 0;
    POINTL ptlUnderline1{}, ptlStrikeout{}, ptlULThickness{}, ptlSOThickness{};
    ULONG cxMax = 0;
    LONG lNonLinearExtLeading = 0, lNonLinearIntLeading = 0;
};
constexpr LONG kDeviceMetricsSize = 124;

int ComputeGlyphMetrics(const IFIMETRICS& ifi, FONT_METRICS_CURSOR* widths, HGLYPH glyph,
                        FontTransform& xf, GLYPH_METRICS* out);
// `yResolution` is setting item 21.
int ComputeFontExtents(const IFIMETRICS& ifi, FontTransform& xf, int32_t yResolution,
                       FONT_EXTENTS* out);
// The 16-bit advance widths of the glyphs (28.4, whole pixels).
int ComputeDeviceAdvanceWidths(const IFIMETRICS& ifi, FONT_METRICS_CURSOR* widths,
                               const HGLYPH* glyphs, ULONG count, FontTransform& xf, USHORT* out);
