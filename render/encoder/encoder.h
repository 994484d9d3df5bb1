// The encoder of the vector command set: one per render device record. Each
// operation either calls the host-based library (modes 1 and 4) or writes the
// command's byte form (modes 2 to 4) through a 2048-byte output buffer to the
// store file, a copy file or the spooler. Results: 0 success, -1 failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "render/encoder/store.h"

class RenderCoreServices;
struct RX_CONTEXT;

constexpr uint32_t kEncoderBufferSize = 2048;

// Output modes.
enum : uint16_t {
    kModeClosed = 0,
    kModeLibrary = 1,   // library calls; flushed bytes to the spooler
    kModeStore = 2,     // byte form into the page being stored
    kModeCopy = 3,      // byte form into the copy file
    kModeBoth = 4,      // library calls and byte form; bytes to spooler and copy file
    kModeCopyOnly = 5,  // flushed bytes to the copy file
};

// The background that hatch and mask patterns carry (set by SetBackgroundState).
struct PDL_BACKGROUND {
    uint8_t tag = 0;
    uint8_t kind = 0;  // 3 grey, 4 RGB; 0 none set
    uint8_t mode = 0;  // 2 opaque, 1 transparent
    uint32_t colour = 0;
};

struct PDL_ENCODER {
    uint16_t mode = kModeClosed;
    HANDLE output = nullptr;
    bool ownsRawJob = false;  // output is a RAW job the encoder opened
    uint16_t firstStoredPage = 0;
    uint16_t storedPageCount = 0;
    RECORD_TABLE pageRecords;
    uint32_t buffered = 0;
    // How far the buffer may fill with commands stored straight into it: the
    // buffer's size in the modes that only write bytes (store, copy) while
    // their destination has lost none, else 0. RefreshDirectLimit sets it;
    // it is called after every change of the mode or of a failure flag.
    uint32_t directLimit = 0;
    uint8_t buffer[kEncoderBufferSize];
    STORE_FILE store;
    HMODULE resourceModule = nullptr;
    HANDLE copyFile = INVALID_HANDLE_VALUE;
    // The copy file's position: only the encoder moves it, so writes need not
    // ask the file system for it.
    uint64_t copyPosition = 0;
    uint32_t failureTextNumber = 0;
    RECORD_TABLE pageIndex;
    STORE_CURSOR cursor;
    RX_CONTEXT* host = nullptr;
    uint32_t liveBlocks = 0;
    PDL_BACKGROUND background;
    RenderCoreServices* core = nullptr;
    // Set when bytes for the spooler were lost: every later spooler-bound
    // write and flush fails, so the job cannot go out with a hole in it.
    bool outputFailed = false;
    // The same for the page being stored (until the next page store begins)
    // and for the copy file (until a copy file is opened again): a command
    // never lands behind one whose bytes were lost.
    bool storeFailed = false;
    bool copyFailed = false;
};

// Counted allocation of zero-filled blocks (the live-block counter must be 0
// at the end of a host-library job).
void* EncoderAlloc(PDL_ENCODER* encoder, size_t bytes);
void EncoderFree(PDL_ENCODER* encoder, void* block);

// Life of an encoder
PDL_ENCODER* CreateEncoder(RenderCoreServices* core, HMODULE resourceModule);
void ResetEncoder(PDL_ENCODER* encoder);
int OpenEncoderOnHandle(PDL_ENCODER* encoder, HANDLE printer);
int OpenEncoderRawJob(PDL_ENCODER* encoder, HANDLE printer, std::u16string_view document);
int IsEncoderOpen(const PDL_ENCODER* encoder);
int EndEncoderOutput(PDL_ENCODER* encoder);
int CloseEncoderRawJob(PDL_ENCODER* encoder);
void DestroyEncoder(PDL_ENCODER* encoder);
void ReleaseEncoderTables(PDL_ENCODER* encoder);

// Copy file
int OpenCopyFile(PDL_ENCODER* encoder, std::u16string_view path, uint32_t* position, int create);
// The same with a new file the caller made and opened (reading and writing,
// sharing nothing), which the encoder takes over (and closes, also on failure).
int AdoptCopyFile(PDL_ENCODER* encoder, HANDLE file);
int CloseCopyFile(PDL_ENCODER* encoder, uint32_t* position);
int BeginCopyWhilePrinting(PDL_ENCODER* encoder, std::u16string_view path);
int EndCopyWhilePrinting(PDL_ENCODER* encoder);
int SetEncoderMode(PDL_ENCODER* encoder, int mode);
// Sets directLimit from the mode and the failure flags.
void RefreshDirectLimit(PDL_ENCODER* encoder);

// Writing. WriteEncoderBytes returns the count written or -1.
int64_t WriteEncoderBytes(PDL_ENCODER* encoder, uint32_t count, const void* bytes);
int FlushEncoderOutput(PDL_ENCODER* encoder);
int WriteEncoderU8(PDL_ENCODER* encoder, uint8_t value);
int WriteEncoderU16(PDL_ENCODER* encoder, uint16_t value);
int WriteEncoderU32(PDL_ENCODER* encoder, uint32_t value);
int WriteEncoderF32(PDL_ENCODER* encoder, float value);

// A float truncated toward zero into the 32-bit range (NaN gives 0), for
// the operands the library takes as integers.
int32_t TruncateToInt(float value);

// The DrawImage record ("Cq") and the mask image record ("Cp").
struct PDL_IMAGE_RECORD {
    float placement[8] = {};
    uint16_t width = 0, height = 0;
    uint8_t prefixFlag = 0;  // 2: a prefix (mask) of prefixLength bytes precedes the data
    uint8_t prefixKind = 0;
    uint32_t prefixLength = 0;
    uint8_t tailFlag = 0;  // 2: the tail group and the image data follow
    uint8_t colourFormat = 0;
    uint8_t paletteKind = 0;
    uint16_t paletteEntries = 0;
    uint16_t paletteLength = 0;
    const uint8_t* palette = nullptr;
    uint8_t tailByte1 = 0, tailByte2 = 0;
    uint8_t compression = 1;
    uint32_t dataLength = 0;
};
struct PDL_MASK_RECORD {
    float x = 0, y = 0;
    uint16_t width = 0, height = 0;
    uint8_t flag = 0;
    float transform[6] = {};
    uint32_t dataLength = 0;
};
// The image bytes that follow an image command: the prefix when the prefix
// flag is 2, then the data when the tail flag is 2.
uint32_t ImageBytesExpected(const PDL_IMAGE_RECORD& record);

// Command writers
int EncodeSetAxis(PDL_ENCODER* e, const float m[6]);
int EncodeSetRectangleClip(PDL_ENCODER* e, int32_t left, int32_t top, int32_t right,
                           int32_t bottom);
// The rectangle as the caller holds it: left, bottom, right, top.
int EncodeSetRectangleClipF(PDL_ENCODER* e, const float rect[4]);
int EncodeClipPath(PDL_ENCODER* e);
int EncodeInitClip(PDL_ENCODER* e);
int EncodeSetLineWidth(PDL_ENCODER* e, uint16_t width);
int EncodeSetLineWidthF(PDL_ENCODER* e, float width);
int EncodeSetLineCap(PDL_ENCODER* e, uint8_t cap);
int EncodeSetLineJoin(PDL_ENCODER* e, uint8_t join);
int EncodeSetMiterLimit(PDL_ENCODER* e, uint8_t limit);
int EncodeSetMiterLimitF(PDL_ENCODER* e, float limit);
int EncodeSetLineType(PDL_ENCODER* e, uint8_t type, uint16_t offset, uint8_t count,
                      const uint16_t* dashes);
int EncodeSetLineTypeF(PDL_ENCODER* e, uint8_t type, float offset, uint8_t count,
                       const float* dashes);
int EncodeAdjustStroke(PDL_ENCODER* e, uint8_t value);
int EncodeSetFillMode(PDL_ENCODER* e, uint8_t value);
int EncodeSetDrawMode(PDL_ENCODER* e, uint8_t value);
int EncodeSetRopMode(PDL_ENCODER* e, uint8_t kind, uint32_t value);
int EncodeSetSolidColor(PDL_ENCODER* e, uint8_t slot, uint8_t kind, uint32_t colour);
int EncodeSetHatchPattern(PDL_ENCODER* e, int16_t x, int16_t y, uint8_t slot, uint8_t kind,
                          uint32_t colour, uint8_t hatch);
int EncodeSetHatchPatternF(PDL_ENCODER* e, float x, float y, uint8_t slot, uint8_t kind,
                           uint32_t colour, uint8_t hatch);
int EncodeSetMaskPattern(PDL_ENCODER* e, int16_t x, int16_t y, uint8_t slot, uint8_t kind,
                         uint32_t colour, uint16_t width, uint16_t height, const uint8_t* mask);
int EncodeSetMaskPatternF(PDL_ENCODER* e, float x, float y, uint8_t slot, uint8_t kind,
                          uint32_t colour, uint16_t width, uint16_t height, const uint8_t* mask);
int EncodeSetRasterPattern(PDL_ENCODER* e, int16_t x, int16_t y, uint8_t slot, uint8_t kind,
                           uint8_t bits, uint16_t width, uint16_t height, uint8_t flag,
                           uint32_t length, const uint8_t* data);
int EncodeInitPath(PDL_ENCODER* e);
int EncodeMovePoint(PDL_ENCODER* e, int16_t x, int16_t y);
int EncodeMovePointF(PDL_ENCODER* e, float x, float y);
int EncodeClosePath(PDL_ENCODER* e);
int EncodeDrawPath(PDL_ENCODER* e);
// Points as 16-bit x, y pairs.
int EncodeAddLinePath(PDL_ENCODER* e, uint16_t count, const int16_t* points);
int EncodeAddLinePathEx(PDL_ENCODER* e, uint16_t count, const int16_t* points, int ignored);
// Points in 28.4 fixed point (x, y pairs), written divided by 16.
int EncodeAddLinePathF(PDL_ENCODER* e, uint16_t count, const int32_t* fixedPoints);
int EncodeAddBezierPath(PDL_ENCODER* e, uint16_t count, const int32_t* fixedPoints);
int EncodeDrawEllipseArc(PDL_ENCODER* e, const float v[6]);
int EncodeDrawRectangle(PDL_ENCODER* e, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
int EncodeDrawRectangleF(PDL_ENCODER* e, float x0, float y0, float x1, float y1);
int EncodeDrawImageMask(PDL_ENCODER* e, const PDL_MASK_RECORD& record);
int EncodeDrawImage(PDL_ENCODER* e, const PDL_IMAGE_RECORD& record);
int EncodeDrawImageTail(PDL_ENCODER* e, const PDL_IMAGE_RECORD& record);
// The font data block's second 32-bit little-endian word is its total length;
// the block is refused when that length is below 8 or beyond blockSize.
int EncodeDrawDataFont(PDL_ENCODER* e, float x, float y, uint32_t value, const uint8_t* block,
                       uint32_t blockSize);
int EncodeDrawDataFontAt(PDL_ENCODER* e, int16_t x, int16_t y, const uint8_t* block,
                         uint32_t blockSize);
int EncodeDrawDataFontF(PDL_ENCODER* e, float x, float y, const uint8_t* block, uint32_t blockSize);
int EncodeStartJob(PDL_ENCODER* e, uint8_t jobByte, uint16_t a, uint16_t b);
int EncodeEndJob(PDL_ENCODER* e);
int EncodeStartPage(PDL_ENCODER* e);
int EncodeEndPage(PDL_ENCODER* e);
int EncodeSetPatternResolution(PDL_ENCODER* e, uint8_t selector, uint16_t value);
int EncodeShowPage(PDL_ENCODER* e);
int EncodeSetGraphicsMode(PDL_ENCODER* e, int first, int second);
int EncodeImageData(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count);
// record: u32 total size, u32 data length, the data; size = the record's size.
int EncodeJobData(PDL_ENCODER* e, const uint8_t* record, uint32_t size, int header);
int SetBackgroundState(PDL_ENCODER* e, uint8_t tag, uint8_t kind, int opaque, uint32_t colour);
