// The drawing conversion: GDI's 28.4 fixed-point points, integer rectangles,
// glyph records and blits turned into commands of the vector command set
// through the drawer. The short integer form of a command is used whenever
// every coordinate fits 16 bits (and the drawer's float switch is 0), the
// float form otherwise. Blits become rectangle fills, pattern fills or
// images; a four-byte raster operation (ROP4) the command set cannot express
// is handed back to the engine (EngBitBlt, EngStretchBltROP).
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_paths.h"
#include "render/host/render_pdev.h"

struct PDL_DRAWER;
struct BAND_QUEUE;
struct RENDER_OUTPUT_STATE;
class BandSpool;

// Each answers 0, or -1 when a command could not be sent.
int EmitMoveTo(PDL_DRAWER* d, const POINTFIX& point);
// Line runs longer than a command's 65535 points go in several commands.
int EmitLineRun(PDL_DRAWER* d, uint32_t count, const POINTFIX* points);
// A FIX rectangle {left, top, right, bottom}.
int EmitRectangleFix(PDL_DRAWER* d, const RECTL& fixRect);
int EmitRectangle(PDL_DRAWER* d, const RECTL& rect);
// A glyph record (its size in its second 32-bit field) at (x, y).
struct GLYPH_POSITION {
    uint32_t code;
    float x;
    float y;
};
int EmitFontGlyph(PDL_DRAWER* d, const GLYPH_POSITION& position, const uint8_t* record,
                  uint32_t recordSize);

// Fills with an 8 x 8 one-bit mask pattern (rows 0xBB, 0xBB, 0xEE, 0xEE,
// twice) in the colour (0x00RRGGBB, sent as red, green, blue, code 4) at
// origin (0, 0): the stamp layers' shaded colour. 0 or -1.
int SetShadedColorPattern(PDL_DRAWER* d, uint8_t target, uint32_t colour);
// The colour with its first and third bytes exchanged (red and blue).
uint32_t SwapRedBlue(uint32_t colour);

// The pending raster bands of the page written (none without the output state).
int EmitPendingBands(RENDER_PDEV* pdev);

// The document's band spool (its temporary file not yet made) and a new
// empty band queue: 0, -2 when either cannot be allocated, -1 when the spool
// cannot be initialised; on failure both outputs are null.
int CreateBandSpool(BandSpool** spool, RENDER_PDEV* pdev, BAND_QUEUE** queue,
                    HMODULE resourceModule);
// Closes and deletes the spool's temporary file when it is open, frees the
// spool, drains and frees the queue; both pointers become null. 0, or -1
// for a missing pointer or when the temporary file could not be closed or
// deleted (the spool is freed all the same).
int FreeBandSpool(BandSpool** spool, BAND_QUEUE** queue);
// Frees what a document leaves in the state when it closes or is aborted:
// the queued bands with their pixel, mask and clip blocks, and the image
// module's record of the last blit. The queue head and the colour context
// stay with the record.
void ClearDocumentOutput(RENDER_OUTPUT_STATE* state);

// Call kinds of ConvertBlit.
constexpr int BLIT_COPYBITS = 0;
constexpr int BLIT_STRETCHBLT = 1;
constexpr int BLIT_BITBLT = 2;
constexpr int BLIT_STRETCHBLTROP = 3;
constexpr int BLIT_MASKED = 4;

BOOL ConvertBlit(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                 XLATEOBJ* xlate, RECTL* destinationRect, RECTL* sourceRect, POINTL* sourcePoint,
                 POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4, int kind,
                 COLORADJUSTMENT* adjustment, ULONG stretchMode);
// The masked blit of TransparentBlt and AlphaBlend: with `flag` the mask
// (ROP4 0xEEEE) then the source copy (0x8888); without it the source
// (0x6666), the mask (0x2222) and the source again (0x6666). Every call runs;
// TRUE only when all of them drew.
BOOL ConvertMaskedBlit(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* sourceCopy, SURFOBJ* mask,
                       CLIPOBJ* clip, XLATEOBJ* xlate, XLATEOBJ* maskXlate, RECTL* destinationRect,
                       RECTL* sourceRect, int flag);
