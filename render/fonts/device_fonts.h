// Device fonts at PDEV set-up: the printer's resident fonts, read from the
// font records of the device database (each a printer font metrics file less
// its 60-byte copyright text), become device-font records GDI is answered
// from: a complete IFIMETRICS with its names and simulations, the widths of
// codes 0-127, the kerning pairs and a copy of the raw record. Also the glyph
// sets handed out for a face: a Shift-JIS set from the resource-string DLL,
// else the shared set.
#pragma once

#include <cstdint>

#include "platform/gdi/fontobj.h"
#include "render/host/render_pdev.h"

struct FONT_CONTEXT;

// Layout of a device-font record (little-endian, one block).
constexpr uint32_t kDeviceFontVersion = 0x10000;
constexpr uint32_t kDeviceFontEtmOffset = 32;       // EXTTEXTMETRIC, 52 bytes
constexpr uint32_t kDeviceFontWidthsOffset = 84;    // 128 u32, each width twice
constexpr uint32_t kDeviceFontReaderOffset = 596;   // u32: the metrics reader could be set up
constexpr uint32_t kDeviceFontMetricsOffset = 676;  // IFIMETRICS, simulations, names
constexpr uint32_t kDeviceFontMetricsBytes = 384;
constexpr uint32_t kDeviceFontFixedBytes = 1060;  // kerning pairs from here
// Within the metrics area (offsets from the IFIMETRICS).
constexpr uint32_t kDeviceFontSimOffset = 184;     // FONTSIM, then 3 FONTDIFF
constexpr uint32_t kDeviceFontFamilyOffset = 256;  // 32 wide characters
constexpr uint32_t kDeviceFontStyleOffset = 320;   // 32 wide characters

// The head of a device-font record.
struct DEVICE_FONT_HEAD {
    uint32_t version;
    uint32_t recordSize;
    uint32_t metricsOffset;
    uint32_t kerningPairs;
    uint32_t kerningOffset;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t driverValue;
};
static_assert(sizeof(DEVICE_FONT_HEAD) == kDeviceFontEtmOffset);

// A font of the database as the name queries see it.
struct DEVICE_FONT_NAME {
    WCHAR* faceName;  // own block of the private heap
    uint8_t pitchAndFamily;
    uint8_t charset;
    uint16_t weight;
    uint8_t italic;
};

// A database font record's fields, offsets in the record (a printer font
// metrics file less 60 bytes); the record must hold at least kFontSourceHead bytes.
constexpr uint32_t kFontSourceHead = 83;

// One device-font record from the private heap of `pdev`, named with the
// device-font table's names `display` (family) and `family` (style), both
// at most 31 characters used. Null when the source is shorter than its head,
// the heap is exhausted or the record would outgrow its planned size.
BYTE* BuildDeviceFontRecord(RENDER_PDEV* pdev, const BYTE* source, uint32_t size,
                            const WCHAR* display, const WCHAR* family);
inline const DEVICE_FONT_HEAD* DeviceFontHead(const BYTE* record) {
    return reinterpret_cast<const DEVICE_FONT_HEAD*>(record);
}
inline const IFIMETRICS* DeviceFontMetrics(const BYTE* record) {
    return reinterpret_cast<const IFIMETRICS*>(record + kDeviceFontMetricsOffset);
}

// Reads the database's font records into the record's device-font group:
// the installed fonts (those the device-font table names by their metrics
// name) as device-font records, every font as a font-name record. True when
// all were made; otherwise nothing is kept and both counts are 0.
bool LoadDeviceFonts(RENDER_PDEV* pdev);
void FreeDeviceFonts(RENDER_PDEV* pdev);

// The glyph set of face `face` (from 1): a Shift-JIS face's from resource 6
// of type 260 of the resource-string DLL (made once per process), any other
// the shared set. Null without device fonts or without the resource.
FD_GLYPHSET* GetDeviceFontGlyphSet(RENDER_PDEV* pdev, uint32_t face);
// A glyph set from the resource's bytes (u32 size, accelerator flags, glyph
// count and run count, 8 bytes per run {u16 first code, u16 glyphs, 4
// unread}, then the 32-bit handles of all runs); one block freed with
// EngFreeMem. Null for bytes that do not hold what they announce.
FD_GLYPHSET* BuildGlyphSetFromResource(const BYTE* bytes, uint32_t size);

// The character widths of a database font record (thousandths of the font
// size) for the device-font text blocks: the codes of its width table, the
// average width for other single-byte codes and the widest (double-byte
// fonts) or twice the average for double-byte codes. A record too short for
// its head holds no metrics: its font is taken as fixed pitch, 500 and 1000.
bool ReadDeviceFontWidths(const BYTE* bytes, uint32_t size, FONT_CONTEXT* font);
