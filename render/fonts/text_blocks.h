// Device-font text: a block of vector commands that selects one of the
// device's two resident text fonts, its size, and sets each text item with
// its characters' advance widths; a block that names a file by its name; and
// the reading of a resource file the device database names, for insertion
// into the job. Blocks are built whole in memory after being measured, and
// written raw by the render core.
//
// Such blocks are meant for direct output: the stored-page player does not
// read them, so a page that holds one must not be stored for replay (the
// record's output state says when a page has one).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

struct RENDER_PDEV;
struct DDD_FONT_RECORD;

// One text item (266 bytes) as the render core builds it.
#pragma pack(push, 2)
struct TEXT_ITEM {
    uint16_t x;     // 0.1 mm
    uint16_t y;     // 0.1 mm
    uint16_t size;  // 0.1 point
    uint16_t font;  // 2: the second text font, else the first
    WCHAR text[129];
};
#pragma pack(pop)
static_assert(sizeof(TEXT_ITEM) == 266);

constexpr uint32_t kMaxItemBytes = 258;

// The widths of a device font's characters in thousandths of the font size
// (the render core reads them from the font record's metrics): the codes of
// its width table, and one width for every other single-byte code (below
// 256) and double-byte code; -1 is no such character.
struct FONT_CONTEXT {
    std::map<uint16_t, int32_t> widths;
    int32_t singleByteWidth = -1;
    int32_t doubleByteWidth = -1;
    int32_t Width(uint16_t code) const {
        const auto it = widths.find(code);
        if (it != widths.end()) return it->second;
        return code < 256 ? singleByteWidth : doubleByteWidth;
    }
};

// The render core's reader of a font record's metrics.
class FontMetricsReader {
  public:
    virtual ~FontMetricsReader() = default;
    virtual bool Read(const DDD_FONT_RECORD& record, FONT_CONTEXT* context) = 0;
};
// The render core's own reader (render/fonts/device_fonts), used when the
// record's output state names none.
FontMetricsReader& DatabaseFontMetrics();

struct PREPARED_TEXT_ITEM {
    uint16_t fontCommand = 0;
    float x = 0, y = 0;
    uint16_t count = 0;  // characters
    std::string text;    // ANSI bytes, at most 258
    std::vector<float> widths;
};

// The size the block needs; -1 without items.
int32_t MeasureTextBlock(const TEXT_ITEM* items, uint32_t count);
// The block into `out` (capacity bytes, zero-filled by the caller); the
// bytes written, or -1 when anything fails (nothing is to be written then).
int32_t WriteTextBlock(const TEXT_ITEM* items, uint32_t count, RENDER_PDEV* pdev,
                       FONT_CONTEXT* font, uint8_t* out, uint32_t capacity);
int PrepareTextItem(RENDER_PDEV* pdev, const TEXT_ITEM& item, FONT_CONTEXT* font,
                    PREPARED_TEXT_ITEM* out);
int ComputeAdvanceWidths(RENDER_PDEV* pdev, const FONT_CONTEXT& font, uint16_t size,
                         PREPARED_TEXT_ITEM* item);
void SizeTransform(RENDER_PDEV* pdev, uint16_t size, float out[6]);

// The name block of the path in setting item 1830.
std::u16string GetNameBlockText(RENDER_PDEV* pdev);
int32_t MeasureNameBlock(RENDER_PDEV* pdev);
int32_t WriteNameBlock(RENDER_PDEV* pdev, uint8_t* out, uint32_t capacity);

// The resource file of database entry 28 in the driver's folder, opened for
// reading without sharing; INVALID_HANDLE_VALUE when it cannot be.
HANDLE OpenResourceFile(RENDER_PDEV* pdev);
// Up to `count` bytes (taken as 16 bits) in reads of at most 512; 0 at the
// end and -1 on a failed read, both closing the file.
int32_t ReadFileChunk(HANDLE file, uint32_t count, uint8_t* out);

// Command builders: the bytes written into `out`.
size_t WriteInitClipCommand(uint8_t* out);
size_t WriteDrawModeCommand(uint8_t* out, uint8_t mode);
size_t WriteRopCommand(uint8_t* out, uint8_t kind, uint32_t value);
// Kind 4 writes 00 00 and the byte, kind 3 the byte; 0 for another kind.
size_t WriteColourCommand(uint8_t* out, uint8_t slot, uint8_t kind, uint8_t colour);
size_t WriteFontCommand(uint8_t* out, uint16_t value);
size_t WriteSizeCommand(uint8_t* out, const float transform[6]);
size_t WriteTextCommand(uint8_t* out, const PREPARED_TEXT_ITEM& item);
size_t WriteNameCommand(uint8_t* out, const std::string& name);
