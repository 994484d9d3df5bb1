// The private escape attributes an application asks for (each with the
// escape that belongs to it and the header versions that have it), the
// compressed pictures (JPEG or PNG data) an application places on the page
// through an escape, and two device checks of job set-up: whether a mode is
// allowed for the device, and how far a page turns to match its feed.
// Escape blocks come from applications: every offset, size and count is
// checked against the block before anything in it is read.
#pragma once

#include <cstdint>

#include "render/encoder/encoder.h"

struct RENDER_PDEV;

// One attribute row (20 bytes, copied out whole).
struct ESCAPE_ATTRIBUTE {
    uint16_t attribute;
    uint16_t escape;
    uint32_t minimumVersion;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
};
static_assert(sizeof(ESCAPE_ATTRIBUTE) == 20);

constexpr uint32_t kLowestEscapeHeaderVersion = 0x3000000;

// 0 and the row copied out, or -1 when the attribute is not supported.
int GetPageHeaderAttribute(RENDER_PDEV* pdev, uint16_t attribute, ESCAPE_ATTRIBUTE* out);
// 1 when the job's header version is at least 0x3000000, at most the highest
// the system knows, and at least `minimum`.
int IsHeaderVersionAtLeast(RENDER_PDEV* pdev, uint32_t minimum);

// The picture request (after the block's size word) and the picture header.
#pragma pack(push, 1)
struct PICTURE_REQUEST {
    uint32_t first;
    uint32_t headerOffset;
    uint32_t totalLength;
    uint32_t continuation;
    uint32_t pieceLength;
    uint16_t value;
    uint16_t rotation;
    uint32_t offsets[2];
    uint32_t clipOffset;
};
static_assert(sizeof(PICTURE_REQUEST) == 36);
struct PICTURE_HEADER {
    uint32_t first;
    uint16_t x, y;
    uint16_t targetWidth, targetHeight;
    uint16_t reserved[2];
    uint16_t width, height;
    uint32_t dataOffset;
    uint32_t bitmapOffset;
    uint32_t rop;
};
static_assert(sizeof(PICTURE_HEADER) == 32);
struct PICTURE_BITMAP_HEADER {  // BITMAPINFOHEADER
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
};
static_assert(sizeof(PICTURE_BITMAP_HEADER) == 40);
#pragma pack(pop)

constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t kMaxPictureChunk = 65280;

constexpr int PICTURE_FAILED = -1;
constexpr int PICTURE_INVALID = -5;

// Draws a picture escape: `block` of blockSize bytes begins with its size
// word, `requestOffset` is where the request lies in it. 0, -1 (drawing
// failed, or not JPEG or PNG) or -5 (an invalid request, or an offset or
// size outside the block). A piece over 65,280 bytes goes out in chunks of
// at most that size.
int DrawEscapePicture(RENDER_PDEV* pdev, const uint8_t* block, uint32_t requestOffset,
                      uint32_t blockSize);
// The DrawImage record of a picture (palette into `palette`, 768 bytes);
// 0, or -1 for a compression or depth it cannot carry.
int BuildPictureRecord(const PICTURE_HEADER& header, const PICTURE_BITMAP_HEADER& bitmap,
                       const uint8_t* colourTable, uint32_t totalLength, uint16_t rotation,
                       PDL_IMAGE_RECORD* record, uint8_t* palette);
// The transform of a picture of width w and height h for 0, 90, 180 or 270
// degrees (any other value counts as 0).
void SetPictureTransform(PDL_IMAGE_RECORD* record, float scaleX, float scaleY, uint16_t rotation);

// The render core's mode request: its enabling flag.
struct MODE_REQUEST {
    int32_t enabled = 0;
};
// 1 when the mode (and the job's paper type, item 266) is allowed.
int CheckModeAgainstDevice(RENDER_PDEV* pdev, const MODE_REQUEST* request, uint32_t mode);
// 1 when the device database's list (32770 or 32771) allows the value; a
// failed query refuses it.
int IsModeAllowedByDevice(uint16_t list, RENDER_PDEV* pdev, uint16_t value);

struct FEED_REQUEST {
    uint16_t paperCode = 0;
    uint16_t feed[2] = {};
    uint16_t tray = 0;
    uint16_t trayKind = 0;
    int32_t orientation = 0;  // o
    int32_t mode = 0;         // m
    int32_t kind = 0;         // k
    int32_t direction = 0;    // f
};
// 0, 90 or 270 degrees.
int GetFeedRotation(RENDER_PDEV* pdev, const FEED_REQUEST& request);
