// Small routines of the render core: text conversion to and from the ANSI
// code page in GlobalAlloc blocks, the splitting of a cover-sheet text into
// lines and its placement as text items, the printer driver's folder and the
// paths of the description's outside DLLs, whole writes, spooler form
// queries in tenths of a millimetre, glyph outlines and the font-units
// transform of a GDI font, and an integer hypotenuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi_text.h"
#include "platform/spooler/winspool.h"
#include "render/fonts/text_blocks.h"

struct RENDER_PDEV;

// The text in the ANSI code page in a new GlobalAlloc block: 1 with the
// length without the terminator, 0 (nothing allocated) on failure.
int WideToAnsiAlloc(char** out, const WCHAR* text, int* length);
// The text as wide text in a new GlobalAlloc block: 1 with the length
// counting the terminator, 0 on failure.
int AnsiToWideAlloc(const char* text, WCHAR** out, int* length);

// The first `length` bytes of an ANSI text as a new wide line appended to
// `lines`, *count counting it; 1, or 0 for a missing table, count or text.
int AppendLineAsWide(std::vector<std::u16string>* lines, int length, int* count, const char* text);

// Lines of a text: converted to ANSI, a CR LF pair ends a line (both
// dropped), a line ends before the character that would pass
// `charsPerLine` bytes (a double-byte character stays whole), at most
// `maxLines` lines. 1, or 0 when the text cannot be converted.
int SplitTextIntoLines(int* count, const WCHAR* text, int charsPerLine, int maxLines,
                       std::vector<std::u16string>* lines);

// One row of a cover-sheet layout table.
struct TEXT_LAYOUT_ROW {
    int16_t kind;
    uint16_t stringNumber;
    int16_t fontCode;
    int16_t rightAligned;   // 1: the text ends at x
    int16_t bottomAligned;  // 2: the baseline is at y
    uint16_t fontSize;      // tenths of a point
    int16_t x, y;           // tenths of a millimetre
    int16_t charsPerLine;
    uint16_t maxLines;
    int16_t lineAdvance;
};
static_assert(sizeof(TEXT_LAYOUT_ROW) == 22);

// The cover sheet's text items (TEXT_ITEM, render/fonts/text_blocks.h) fill a
// block of 40 rows.
constexpr int kTextItemRows = 40;

// Places `text` by a layout row as one item per line, appended to `items`
// from *rows on (*rows grows; no more than kTextItemRows rows are written).
// A place left of or above the sheet's edge is moved onto the edge.
// 1, or 0 when the text cannot be split.
int LayoutTextItem(const TEXT_LAYOUT_ROW& row, const WCHAR* text, TEXT_ITEM* items, int* rows);

// The driver folder (the render core's GetDriverDirectory) followed by the DLL name the description
// names for the key (12 the host-based library, 13 its module block); empty on failure.
std::u16string ddd_GetDLLName(RENDER_PDEV* pdev, HANDLE printer, int key);

// Writes `count` bytes with repeated writes; the count written, the negative
// error of a failed write, or less when a write takes nothing.
int64_t WriteAll(const void* buffer, HANDLE file, uint32_t count);

// Form queries: 1 ok, 2 no such form, 3 failure, 10 bad argument or no memory.
int GetFormInfoByName(HANDLE printer, const WCHAR* name, std::vector<BYTE>* form);
int EnumFormsAlloc(HANDLE printer, std::vector<BYTE>* forms, DWORD* needed, DWORD* count);
int GetFormInfoByIndex(HANDLE printer, DWORD index, FORM_INFO_1W* form, std::u16string* name);
// The form's size and imageable area in tenths of a millimetre (width,
// height, left, top, right, bottom) and its name (at most 32 characters),
// by name when given, else by index from 1.
struct FORM_TENTHS {
    int32_t width, height, left, top, right, bottom;
    WCHAR name[33];
};
int GetFormSizeInTenthMm(HANDLE printer, const WCHAR* name, DWORD index, FORM_TENTHS* out);

// The smallest integer whose square is at least a² + b².
int64_t IntegerHypot(int64_t a, int64_t b);
// Sets the pair's first word to the value and the second to 0; 0.
int SetPairFirst(int32_t pair[2], int32_t value);

// The font's em size (fwdUnitsPerEm) times its transform: first row em x M11
// and em x M12, second row -em x M21 and -em x M22, no translation. 1, or 0
// when the font has no transform or no metrics.
int GetFontUnitsTransform(XFORML* out, FONTOBJ* font);

// The outlines of `glyphCount` glyphs (each the font's path of its glyph
// handle) as one path: segment types (render/host/text_convert.h: a
// sub-path start with its first point, a Bézier type before every three
// points, a line type per point, a close after a closed figure, an end after
// each glyph) and 28.4 points. Called first with null `types` and `points`
// for the counts, then with arrays of those counts: *typeCount and
// *pointCount say how many each holds, and a glyph set that needs more
// fills nothing and answers 0. 1, or 0 when a glyph's outline cannot be read.
int GlyphOutlinesToPath(FONTOBJ* font, ULONG* typeCount, BYTE* types, ULONG* pointCount,
                        POINTFIX* points, ULONG glyphCount, const GLYPHPOS* glyphs);
