// Device-independent bitmaps: the records of BMP files and DIBs, logical
// palettes, and the DIB transfers out of a bitmap (GetDIBits) and into a DC
// (StretchDIBits). Bitmaps keep 32-bit colour; DIBs are read and written with
// 24 or 32 bits per pixel, uncompressed.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr int GDI_ERROR = -1;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// A palette of the given entries (version 0x300, 1 to 1024 entries); the
// screen is true-colour, so selecting and realising it changes no colour.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);

// Copies scan lines of a bitmap out as a DIB of the format lpbmi describes
// (24 or 32 bits, BI_RGB; bottom-up for a positive biHeight, top-down for a
// negative one), starting at scan line `start` counted from the DIB's first
// row in memory. Without lpvBits: a biBitCount of 0 fills the header with the
// bitmap's own format; otherwise biSizeImage is set for the format asked.
// Returns the lines copied (nonzero without lpvBits), 0 on failure.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     BITMAPINFO* lpbmi, UINT usage);
// Draws the source rectangle of a DIB (1, 4 or 8 bits with the colour table
// after the header, or 24 or 32 bits; BI_RGB) into the
// destination rectangle of a memory DC's bitmap with a raster operation,
// stretching by nearest pixel; negative extents mirror. DCs without a bitmap
// draw nothing. Returns the DIB's scan lines, GDI_ERROR for a bad DC, DIB or
// usage.
// Sets the pixels of a bitmap from a DIB (as StretchDIBits reads them),
// lines `start` to `start` + `cLines` counted from the DIB's first row in
// memory; this stand-in sets whole pictures only (start 0, all lines).
// Returns the lines set, 0 on failure.
int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                     const BITMAPINFO* lpbmi, UINT usage);
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                         int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                         const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
