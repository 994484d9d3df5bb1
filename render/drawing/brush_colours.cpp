/*
 * Turns brush colours, hatches and bitmap patterns into calls on the drawer's state setters, and
 * converts between the two raster operation forms. A setter first needs the drawer, which DrawerOf
 * withholds without an output state; its colours then go through ConvertColours, except for a
 * transparent background, and the result (RGB or grey) picks the colour format sent. Pattern
 * records pass through Layout, which checks them against their size before a row or palette entry
 * is read. The drawer's 0 for success becomes 1 for the caller. Listing the TrueType families is
 * independent of all this.
 */
#include "render/drawing/brush_colours.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "render/colour/colour_convert.h"
#include "render/drawing/drawer.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"

namespace {

// Ternary codes of the ROP2s 1-16 (index 0 stands for 16).
constexpr uint8_t kRop2ToRop3[17] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                     0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
constexpr uint8_t kR2Nop = 11;
constexpr uint8_t kR2CopyPen = 13;

// The search starts at 1 because entry 0 repeats the code of 16, so 0xFF reads back as 16. A
// ternary code outside the table, such as 0xCC, falls back to 13.
uint8_t Rop3ToRop2(uint8_t rop3) {
    for (uint8_t rop2 = 1; rop2 <= 16; ++rop2)
        if (kRop2ToRop3[rop2] == rop3) return rop2;
    return kR2CopyPen;
}

// A converted colour: the drawer's colour format and bytes.
struct DeviceColour {
    uint8_t format = COLOUR_FORMAT_RGB;
    uint8_t bytes[3] = {};
};

bool ConvertDeviceColour(RENDER_PDEV* pdev, uint32_t colour, DeviceColour* out) {
    return ConvertSolidColour(pdev, colour, &out->format, out->bytes);
}

// The record's drawer, while the record has its output state.
PDL_DRAWER* DrawerOf(RENDER_PDEV* pdev) {
    return OutputStateOf(pdev) ? pdev->drawing.drawer : nullptr;
}

// The geometry of a pattern record, checked against its size.
struct PatternLayout {
    uint32_t bits = 0;
    uint32_t stride = 0;  // padded row length
    const uint8_t* rows = nullptr;
    const uint8_t* palette = nullptr;  // four bytes an entry
    uint32_t paletteEntries = 0;
};

// Fills `out` for the readers, which index rows and palette without further bounds checks. On
// false `out` may be partly filled and must not be used.
bool Layout(const BRUSH_PATTERN* pattern, size_t size, PatternLayout* out) {
    if (!pattern || size < sizeof(BRUSH_PATTERN)) return false;
    out->bits = BitsOfPatternFormat(pattern->format);
    // Rejecting zero and negative sizes here keeps the casts to unsigned below from turning them
    // into huge values.
    if (out->bits == 0 || pattern->width <= 0 || pattern->height <= 0 || pattern->width > 32767 ||
        pattern->height > 32767)
        return false;
    // Rounds the row up to whole 32-bit units: 10 one-bit pixels give (10 + 31) / 32 * 4 = 4
    // bytes, 3 pixels of 24 bits give 103 / 32 * 4 = 12.
    const uint64_t stride = (static_cast<uint64_t>(pattern->width) * out->bits + 31) / 32 * 4;
    const uint64_t rowsEnd =
        sizeof(BRUSH_PATTERN) + stride * static_cast<uint64_t>(pattern->height);
    if (rowsEnd > size) return false;
    out->stride = static_cast<uint32_t>(stride);
    out->rows = reinterpret_cast<const uint8_t*>(pattern) + sizeof(BRUSH_PATTERN);
    if (out->bits == 4 || out->bits == 8) {
        // The full 16 or 256 entries must be present, since any index found in the pixels is
        // looked up unchecked.
        out->paletteEntries = 1u << out->bits;
        // Summed in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass the
        // size check.
        const uint64_t paletteEnd =
            static_cast<uint64_t>(pattern->paletteOffset) + 4ull * out->paletteEntries;
        if (pattern->paletteOffset < sizeof(BRUSH_PATTERN) || paletteEnd > size) return false;
        out->palette = reinterpret_cast<const uint8_t*>(pattern) + pattern->paletteOffset;
    }
    return true;
}

// Row y counted from the top.
const uint8_t* TopRow(const BRUSH_PATTERN* pattern, const PatternLayout& layout, int32_t y) {
    // Bottom-up records store the last row first: with height 2, row 0 from the top is stored row
    // 1.
    const int32_t stored = (pattern->flags & BRUSH_PATTERN_TOP_DOWN) ? y : pattern->height - 1 - y;
    return layout.rows + static_cast<size_t>(stored) * layout.stride;
}

POINTL OriginOr0(const POINTL* origin) {
    return origin ? *origin : POINTL{0, 0};
}

int CALLBACK CollectTrueType(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
    if (type & TRUETYPE_FONTTYPE) {
        // `param` carries the caller's vector; names are appended as they are reported, without
        // removing repeats.
        auto* names = reinterpret_cast<std::vector<std::u16string>*>(param);
        names->emplace_back(font->lfFaceName);
    }
    // A nonzero result keeps the enumeration going, also after a font that was skipped.
    return 1;
}

}  // namespace

bool ConvertSolidColour(RENDER_PDEV* pdev, uint32_t colour, uint8_t* code, uint8_t bytes[3]) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !code || !bytes) return false;
    // ConvertColours takes pixels as blue, green, red, so 0x102030 goes in as the bytes 30 20 10,
    // as a 1 x 1 image.
    const uint8_t pixel[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour >> 16)};
    uint8_t converted[3] = {};
    const int r =
        ConvertColours(pdev, &state->detectionResult, state->colour, pixel, 1, 1, converted);
    if (r == CONVERTED_GREY) {
        *code = COLOUR_FORMAT_GREY;
        bytes[0] = converted[0];
        // Grey uses one byte; the other two are cleared so that the caller's array is wholly
        // defined.
        bytes[1] = bytes[2] = 0;
        return true;
    }
    // On any other result `code` and `bytes` stay as the caller left them.
    if (r != CONVERTED_RGB) return false;
    *code = COLOUR_FORMAT_RGB;
    // The converted pixel is still blue first, while the drawer takes red first, hence the
    // reversed order.
    bytes[0] = converted[2];
    bytes[1] = converted[1];
    bytes[2] = converted[0];
    return true;
}

// The 0 for an unknown format makes Layout refuse the record, which also keeps PatternToRgb from
// dividing by zero bits.
uint32_t BitsOfPatternFormat(uint32_t format) {
    switch (format) {
        case 1:
            return 1;
        case 2:
            return 4;
        case 3:
            return 8;
        case 5:
            return 24;
        default:
            return 0;
    }
}

uint32_t Rop2PairToRop4(uint32_t pair) {
    // Masking to four bits turns 16 into index 0, which holds the same code. The pair 0x0B0D (13
    // in front, 11 behind) gives 0xAAF0.
    const uint8_t foreground = kRop2ToRop3[pair & 0xF];
    const uint8_t background = kRop2ToRop3[(pair >> 8) & 0xF];
    return foreground | (static_cast<uint32_t>(background) << 8);
}

uint32_t Rop4ToRop2Pair(uint32_t rop4) {
    return Rop3ToRop2(static_cast<uint8_t>(rop4)) |
           (static_cast<uint32_t>(Rop3ToRop2(static_cast<uint8_t>(rop4 >> 8))) << 8);
}

int SetSolidBrushColour(RENDER_PDEV* pdev, uint32_t colour, uint32_t flags) {
    PDL_DRAWER* drawer = DrawerOf(pdev);
    DeviceColour c;
    if (!drawer || !ConvertDeviceColour(pdev, colour, &c)) return 0;
    // Success includes the case where the drawer already has this colour and sends nothing. Only
    // the low byte of `flags` is passed on.
    return SetSolidColorIfChanged(drawer, static_cast<uint8_t>(flags), BRUSH_SLOT, c.format,
                                  c.bytes) == 0
               ? 1
               : 0;
}

int SetBrushBackground(RENDER_PDEV* pdev, uint32_t colour, uint8_t slot, uint32_t ropPair) {
    PDL_DRAWER* drawer = DrawerOf(pdev);
    if (!drawer) return 0;
    // With this background operation the colour skips detection and conversion, so a failing
    // conversion cannot fail the call.
    if (((ropPair >> 8) & 0xFF) == kR2Nop) {
        const uint8_t raw[3] = {static_cast<uint8_t>(colour >> 16),
                                static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
        return SetBackgroundColourIfChanged(drawer, slot, COLOUR_FORMAT_RGB, 2, raw) == 0 ? 1 : 0;
    }
    DeviceColour c;
    if (!ConvertDeviceColour(pdev, colour, &c)) return 0;
    return SetBackgroundColourIfChanged(drawer, slot, c.format, 1, c.bytes) == 0 ? 1 : 0;
}

int SetHatchBrush(RENDER_PDEV* pdev, uint32_t colour, uint8_t slot, uint32_t hatchStyle,
                  const POINTL* origin) {
    PDL_DRAWER* drawer = DrawerOf(pdev);
    DeviceColour c;
    if (!drawer || !ConvertDeviceColour(pdev, colour, &c)) return 0;
    const uint32_t style = hatchStyle & 0xFF;
    // Style 0x105 becomes 0x107, and 0x106 becomes 0x101.
    const uint32_t pattern = (hatchStyle & ~0xFFu) | (style <= 5 ? style + 2 : 1);
    return EmitHatchPattern(0, drawer, OriginOr0(origin), slot, c.format, pattern, c.bytes) == 0
               ? 1
               : 0;
}

int SetMaskBrush(RENDER_PDEV* pdev, uint32_t foreground, uint8_t slot, const BRUSH_PATTERN* pattern,
                 size_t patternSize, const POINTL* origin) {
    PDL_DRAWER* drawer = DrawerOf(pdev);
    std::vector<uint8_t> rows;
    // PatternMaskRows must succeed before `pattern` is dereferenced below: it rejects null, short
    // and multi-bit records.
    if (!drawer || !PatternMaskRows(pattern, patternSize, &rows)) return 0;
    const int32_t size[2] = {pattern->width, pattern->height};
    if (!FitsInt16(size, 2)) return 0;
    DeviceColour c;
    if (!ConvertDeviceColour(pdev, foreground, &c)) return 0;
    return EmitMaskPattern(drawer, OriginOr0(origin), slot, c.format, c.bytes,
                           static_cast<uint16_t>(pattern->width),
                           static_cast<uint16_t>(pattern->height), rows.data()) == 0
               ? 1
               : 0;
}

bool PatternMaskRows(const BRUSH_PATTERN* pattern, size_t patternSize, std::vector<uint8_t>* rows) {
    PatternLayout layout;
    if (!rows || !Layout(pattern, patternSize, &layout) || layout.bits != 1) return false;
    // Drops the padding of the stored rows: a row 10 pixels wide takes 2 bytes here against a
    // stride of 4. Unused bits in the last byte are copied as they stand.
    const uint32_t rowBytes = (static_cast<uint32_t>(pattern->width) + 7) / 8;
    rows->assign(static_cast<size_t>(rowBytes) * pattern->height, 0);
    for (int32_t y = 0; y < pattern->height; ++y)
        std::memcpy(rows->data() + static_cast<size_t>(y) * rowBytes, TopRow(pattern, layout, y),
                    rowBytes);
    return true;
}

int SetColourPatternBrush(RENDER_PDEV* pdev, const BRUSH_PATTERN* pattern, size_t patternSize,
                          uint8_t slot, const POINTL* origin) {
    PDL_DRAWER* drawer = DrawerOf(pdev);
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    // This sizing call also validates the record; the zero check after it has to come before any
    // use of `pattern`.
    const uint32_t size = PatternToRgb(pattern, patternSize, 0, nullptr);
    if (!drawer || !state || size == 0) return 0;
    const int32_t dimensions[2] = {pattern->width, pattern->height};
    if (!FitsInt16(dimensions, 2)) return 0;
    std::vector<uint8_t> rgb(size);
    if (PatternToRgb(pattern, patternSize, size, rgb.data()) != size) return 0;
    const uint32_t pixels = static_cast<uint32_t>(pattern->width) * pattern->height;
    // Sized for three bytes a pixel because whether the result is grey is known only after the
    // conversion.
    std::vector<uint8_t> converted(static_cast<size_t>(pixels) * 3);
    const int r = ConvertColours(pdev, &state->detectionResult, state->colour, rgb.data(),
                                 static_cast<uint32_t>(pattern->width),
                                 static_cast<uint32_t>(pattern->height), converted.data());
    if (r != CONVERTED_RGB && r != CONVERTED_GREY) return 0;
    uint8_t format = COLOUR_FORMAT_RGB;
    uint32_t length = pixels * 3;
    if (r == CONVERTED_GREY) {
        format = COLOUR_FORMAT_GREY;
        length = pixels;
    } else {
        // The drawer takes red, green, blue.
        for (uint32_t i = 0; i < pixels; ++i) std::swap(converted[3 * i], converted[3 * i + 2]);
    }
    // Checked after the conversion because grey needs a third of the bytes: 200 x 110 pixels are
    // 66,000 bytes as RGB, which is too many, but 22,000 as grey.
    if (length > kMaxRasterPatternBytes) return PATTERN_TOO_LARGE;
    const POINTL at = OriginOr0(origin);
    const int32_t start[2] = {at.x, at.y};
    return SetRasterPatternIfChanged(
               drawer, start, slot, format, 8, static_cast<int16_t>(pattern->width),
               static_cast<int16_t>(pattern->height), 1, length, converted.data()) == 0
               ? 1
               : 0;
}

uint32_t PatternToRgb(const BRUSH_PATTERN* pattern, size_t patternSize, uint32_t outSize,
                      uint8_t* out) {
    PatternLayout layout;
    if (!Layout(pattern, patternSize, &layout) || layout.bits == 1) return 0;
    // An upper bound taken from the padded rows, not the exact pixel size: 2 x 2 pixels of 8 bits
    // need 3 * 4 * 2 = 24 bytes, of which the pixels fill 12.
    const uint64_t needed =
        static_cast<uint64_t>(24 / layout.bits) * layout.stride * pattern->height;
    if (needed > 0xFFFFFFFFu) return 0;
    if (!out) return static_cast<uint32_t>(needed);
    if (outSize < needed) return 0;
    // The pixels are packed without row padding, so the end of the buffer may stay unwritten;
    // clearing makes it zero.
    std::memset(out, 0, static_cast<size_t>(needed));
    uint8_t* q = out;
    for (int32_t y = 0; y < pattern->height; ++y) {
        const uint8_t* row = TopRow(pattern, layout, y);
        for (int32_t x = 0; x < pattern->width; ++x, q += 3) {
            if (layout.bits == 24) {
                std::memcpy(q, row + 3 * static_cast<size_t>(x), 3);
                continue;
            }
            // In four-bit rows the left pixel is the high nibble: the byte 0x30 gives index 3,
            // then 0.
            const uint32_t index = layout.bits == 8 ? row[x]
                                   : (x % 2 == 0)   ? row[x / 2] >> 4
                                                    : row[x / 2] & 0xF;
            // Copies blue, green and red and leaves out the entry's fourth byte.
            std::memcpy(q, layout.palette + 4 * static_cast<size_t>(index), 3);
        }
    }
    return static_cast<uint32_t>(needed);
}

// A null array gives 0, but a count of 0 with a valid pointer gives 1.
int FitsInt16(const int32_t* values, size_t count) {
    if (!values) return 0;
    for (size_t i = 0; i < count; ++i)
        if (values[i] < -32768 || values[i] > 32767) return 0;
    return 1;
}

WCHAR* ListTrueTypeFamilies() {
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    LOGFONTW request{};
    // Together with the empty face name left by the zeroed request, this asks for families of
    // every character set.
    request.lfCharSet = DEFAULT_CHARSET;
    // Two passes, as over a device context whose fonts may change between
    // them: the count, then the names; a pass that fails gives none.
    std::vector<std::u16string> counted, names;
    const int first = EnumFontFamiliesExW(screen, &request, CollectTrueType,
                                          reinterpret_cast<LPARAM>(&counted), 0);
    const int second =
        EnumFontFamiliesExW(screen, &request, CollectTrueType, reinterpret_cast<LPARAM>(&names), 0);
    ReleaseDC(nullptr, screen);
    if (first == 0 || second == 0) return nullptr;
    // Starts at 1 for the closing empty text. Arial and Times New Roman take 1 + 6 + 16 = 23
    // units. The size comes from the same list that is copied, so the names fit even if the two
    // passes differ.
    size_t units = 1;
    for (const auto& name : names) units += name.size() + 1;
    // GPTR zeroes the block, which supplies the closing empty text without writing it. The caller
    // owns the block and releases it with GlobalFree.
    auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, units * sizeof(WCHAR)));
    if (!block) return nullptr;
    WCHAR* at = block;
    for (const auto& name : names) {
        std::memcpy(at, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        at += name.size() + 1;
    }
    return block;
}
