/*
 * Converts between packed DIB rows and the 32-bit colours that bitmaps and DCs hold here. Both
 * transfers check the header first, then work out rows with the same stride rule and treat a
 * positive height as bottom-up. GetDIBits takes a snapshot of a bitmap's pixels and writes them
 * out as blue, green, red bytes. StretchDIBits decodes source pixels and sends them one of two
 * ways: as a picture handed to a printer DC, or pixel by pixel through a raster operation onto a
 * DC's surface. DC lookups and drawing run under the GDI lock, and failures set the last error.
 */
#include "platform/gdi/dib.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dc_state.h"

namespace {

// Bytes of one row of a DIB, padded to 4 bytes; 0 when too large.
size_t DibStride(LONG width, WORD bitCount) {
    // The cap keeps the bit count of a row small: 2^20 pixels at 32 bits is 2^25 bits.
    if (width <= 0 || width > (1 << 20)) return 0;
    // Rounds the row's bits up to whole 32-bit words. Five pixels at 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes, one of them padding.
    return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}

// Longer header versions pass because biSize may exceed 40. INT32_MIN is ruled out before
// std::abs, which cannot represent its positive value, so callers may take std::abs of an accepted
// height.
bool SupportedDib(const BITMAPINFOHEADER& h) {
    return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 &&
           (h.biBitCount == 24 || h.biBitCount == 32) && h.biCompression == BI_RGB &&
           h.biWidth > 0 && h.biWidth <= (1 << 20) && h.biHeight != 0 && h.biHeight != INT32_MIN &&
           std::abs(h.biHeight) <= (1 << 20);
}

// StretchDIBits also takes 1-, 4- and 8-bit DIBs with their colour table
// (biClrUsed entries, or all the depth allows when it is 0).
bool DrawableDib(const BITMAPINFOHEADER& h) {
    // Pretends a palette depth is 24 bits on a copy, so every other header check applies to it
    // unchanged.
    BITMAPINFOHEADER wide = h;
    if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8) wide.biBitCount = 24;
    return SupportedDib(wide);
}

size_t ColorTableEntries(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8) return 0;
    const size_t most = size_t{1} << h.biBitCount;
    // A 4-bit DIB has 16 entries when biClrUsed is 0 or above 16, and 5 when it says 5.
    return h.biClrUsed == 0 || h.biClrUsed > most ? most : h.biClrUsed;
}

// The colour of pixel `x` of a row.
COLORREF DibPixel(const BITMAPINFOHEADER& h, const RGBQUAD* table, const BYTE* row, int64_t x) {
    const size_t sx = static_cast<size_t>(x);
    size_t index = 0;
    switch (h.biBitCount) {
        case 1:
            // The leftmost pixel is the top bit: pixel 10 is in byte 1, shifted right by 7 - 2 =
            // 5.
            index = (row[sx / 8] >> (7 - sx % 8)) & 1;
            break;
        case 4:
            // An even pixel is the high half of its byte, an odd one the low half.
            index = (row[sx / 2] >> (sx % 2 ? 0 : 4)) & 0xF;
            break;
        case 8:
            index = row[sx];
            break;
        default: {
            // Bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
            const BYTE* p = row + sx * (h.biBitCount / 8u);
            return RGB(p[2], p[1], p[0]);
        }
    }
    // A short table may not cover each index the depth can hold. With 16 entries, an 8-bit pixel
    // of 200 becomes black instead of reading past the table.
    if (index >= ColorTableEntries(h)) return 0;
    return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
}

}  // namespace

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
    if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0 ||
        plpal->palNumEntries > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(qz::detail::GdiLock());
    // The entries are checked for count only and are not passed on.
    return qz::detail::NewPalette();
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     BITMAPINFO* lpbmi, UINT usage) {
    if (!lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        // The lock covers just the handle check and is released before BitmapPixels runs. Nothing
        // else is taken from the DC.
        std::lock_guard lock(qz::detail::GdiLock());
        if (!qz::detail::FindDC(hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    int width = 0, height = 0;
    const std::vector<COLORREF> pixels = qz::BitmapPixels(hbm, &width, &height);
    if (pixels.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    // Must come before SupportedDib, which would reject a bit count of 0.
    if (!lpvBits && h.biBitCount == 0) {
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibStride(width, 32) * static_cast<size_t>(height));
        h.biClrUsed = 0;
        return 1;
    }
    if (!SupportedDib(h)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t stride = DibStride(h.biWidth, h.biBitCount);
    const int rows = std::abs(h.biHeight);
    const size_t image = stride * static_cast<size_t>(rows);
    // Two sides of 2^20 pixels at 32 bits come to 2^42 bytes, so the size is checked before it is
    // narrowed to the DWORD field.
    if (image > UINT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    h.biSizeImage = static_cast<DWORD>(image);
    if (!lpvBits) return 1;
    // DIB row r (in memory order) is bitmap row `height - 1 - r` bottom-up, `r` top-down.
    const bool bottomUp = h.biHeight > 0;
    const size_t bytesPerPixel = h.biBitCount / 8u;
    int copied = 0;
    for (UINT r = start; r < static_cast<UINT>(rows) && r - start < cLines; ++r) {
        const int sourceRow = bottomUp ? height - 1 - static_cast<int>(r) : static_cast<int>(r);
        if (sourceRow < 0 || sourceRow >= height) break;
        // Output is packed from the start of the buffer: line `start` lands at offset 0.
        BYTE* out = static_cast<BYTE*>(lpvBits) + stride * (r - start);
        // Clears the padding, the fourth byte of 32-bit pixels and any columns beyond the bitmap's
        // width, none of which the loop below writes.
        std::memset(out, 0, stride);
        for (int x = 0; x < h.biWidth && x < width; ++x) {
            const COLORREF c = pixels[static_cast<size_t>(sourceRow) * static_cast<size_t>(width) +
                                      static_cast<size_t>(x)];
            BYTE* p = out + static_cast<size_t>(x) * bytesPerPixel;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
        ++copied;
    }
    return copied;
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                         int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                         const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    if (!lpBits || !lpbmi || !DrawableDib(lpbmi->bmiHeader) || iUsage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    // A unique_lock because DeliverPrinterDrawing is handed the lock itself.
    std::unique_lock lock(qz::detail::GdiLock());
    QzDC* dc = qz::detail::FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    const int rows = std::abs(h.biHeight);
    // Recorded before the empty-extent checks, so a call that draws nothing still appears in the
    // record.
    if (qz::detail::IsDcRecorded(hdc)) {
        qz::DcCall call{
            "StretchDIBits",
            {xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, rop}};
        const size_t table = ColorTableEntries(h) * sizeof(RGBQUAD);
        const size_t bytes = DibStride(h.biWidth, h.biBitCount) * static_cast<size_t>(rows);
        // Header, colour table and bits back to back. An 8-bit DIB of 10 by 4 with biClrUsed 0
        // takes 40 + 1024 + 4 * 12 = 1112 bytes.
        call.data.resize(sizeof(BITMAPINFOHEADER) + table + bytes);
        std::memcpy(call.data.data(), &h, sizeof h);
        BITMAPINFOHEADER& kept = *reinterpret_cast<BITMAPINFOHEADER*>(call.data.data());
        // The copy holds just the 40-byte header, and the table length is written out explicitly,
        // so a reader can find the bits from these two fields.
        kept.biSize = sizeof h;
        kept.biClrUsed = static_cast<DWORD>(ColorTableEntries(h));
        if (table) std::memcpy(call.data.data() + sizeof h, lpbmi->bmiColors, table);
        std::memcpy(call.data.data() + sizeof h + table, lpBits, bytes);
        qz::detail::RecordDcCall(hdc, std::move(call));
    }
    if (qz::detail::IsPrinterDc(*dc)) {
        if (DestWidth == 0 || DestHeight == 0 || SrcWidth == 0 || SrcHeight == 0) return rows;
        // The source rectangle as the driver's bitmap, mirrored as the extents ask.
        const int64_t sw = std::abs(int64_t{SrcWidth}), sh = std::abs(int64_t{SrcHeight});
        // Widened to 64 bits, neither std::abs nor the product can overflow. The limit is 2^26
        // pixels, which 8192 by 8192 just meets.
        if (sw * sh > (int64_t{1} << 26)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return GDI_ERROR;
        }
        const size_t stride = DibStride(h.biWidth, h.biBitCount);
        const bool bottomUp = h.biHeight > 0;
        // Negative extents on both sides cancel out, leaving the picture unmirrored.
        const bool mirrorX = (DestWidth < 0) != (SrcWidth < 0);
        const bool mirrorY = (DestHeight < 0) != (SrcHeight < 0);
        const int64_t sx0 = SrcWidth < 0 ? int64_t{xSrc} + SrcWidth : xSrc;
        const int64_t low = SrcHeight < 0 ? int64_t{ySrc} + SrcHeight : ySrc;
        // ySrc counts from the bottom of a bottom-up DIB. With 100 rows, ySrc 10 and height 20,
        // the top source row is 100 - 10 - 20 = 70.
        const int64_t sy0 = bottomUp ? rows - low - sh : low;
        qz::PrinterDrawing blit;
        blit.kind = qz::PrinterDrawing::Kind::Bitmap;
        blit.width = static_cast<LONG>(sw);
        blit.height = static_cast<LONG>(sh);
        // The picture keeps the source's size; the stretch is expressed only by the destination
        // rectangle set below.
        blit.pixels = qz::detail::Rows24(blit.width, blit.height, [&](LONG x, LONG y) -> COLORREF {
            const int64_t sx = sx0 + (mirrorX ? sw - 1 - x : x);
            const int64_t sy = sy0 + (mirrorY ? sh - 1 - y : y);
            // Parts of the source rectangle outside the DIB become white here, whereas the surface
            // path further down leaves those pixels untouched.
            if (sx < 0 || sy < 0 || sx >= h.biWidth || sy >= rows) return 0xFFFFFF;
            const BYTE* row = static_cast<const BYTE*>(lpBits) +
                              stride * static_cast<size_t>(bottomUp ? rows - 1 - sy : sy);
            return DibPixel(h, lpbmi->bmiColors, row, static_cast<int>(sx));
        });
        blit.left = std::min(xDest, xDest + DestWidth);
        blit.top = std::min(yDest, yDest + DestHeight);
        blit.right = std::max(xDest, xDest + DestWidth);
        blit.bottom = std::max(yDest, yDest + DestHeight);
        // Bits 16 to 23 hold the operation's index: SRCCOPY, 0x00CC0020, gives 0xCC.
        blit.rop = static_cast<BYTE>((rop >> 16) & 0xFF);
        return qz::detail::DeliverPrinterDrawing(lock, hdc, blit) ? rows : GDI_ERROR;
    }
    qz::detail::PixelSurface s;
    // Having no surface or an empty rectangle counts as success, not as an error.
    if (!qz::detail::DcSurface(*dc, &s) || DestWidth == 0 || DestHeight == 0 || SrcWidth == 0 ||
        SrcHeight == 0)
        return rows;
    const size_t stride = DibStride(h.biWidth, h.biBitCount);
    const RGBQUAD* table = lpbmi->bmiColors;
    const bool bottomUp = h.biHeight > 0;
    COLORREF pattern = 0;
    // Without a brush colour the raster operation sees a black pattern.
    if (!qz::detail::DcBrushColor(*dc, &pattern)) pattern = 0;
    const int dw = std::abs(DestWidth), dh = std::abs(DestHeight);
    // A negative extent on either side mirrors. Source rows count from the
    // bottom of a bottom-up DIB and from the top of a top-down one.
    const bool mirrorX = (DestWidth < 0) != (SrcWidth < 0);
    const bool mirrorY = (DestHeight < 0) != (SrcHeight < 0);
    const int left = DestWidth < 0 ? xDest + DestWidth : xDest;
    const int top = DestHeight < 0 ? yDest + DestHeight : yDest;
    const int sw = std::abs(SrcWidth), sh = std::abs(SrcHeight);
    const int64_t sx0 = SrcWidth < 0 ? static_cast<int64_t>(xSrc) + SrcWidth : xSrc;
    const int64_t low = SrcHeight < 0 ? static_cast<int64_t>(ySrc) + SrcHeight : ySrc;
    const int64_t sy0 = bottomUp ? rows - low - sh : low;  // the top row, counted from the top
    for (int dy = 0; dy < dh; ++dy) {
        const int ty = top + dy;
        if (ty < 0 || ty >= s.height) continue;
        // Integer division picks the nearest lower source row. Stretching 2 rows to 5 gives 0, 0,
        // 0, 1, 1; mirroring reads that sequence backwards. The 64-bit product keeps large extents
        // from overflowing.
        const int64_t along = static_cast<int64_t>(mirrorY ? dh - 1 - dy : dy) * sh / dh;
        const int64_t sy = sy0 + along;
        if (sy < 0 || sy >= rows) continue;
        const BYTE* row = static_cast<const BYTE*>(lpBits) +
                          stride * static_cast<size_t>(bottomUp ? rows - 1 - sy : sy);
        for (int dx = 0; dx < dw; ++dx) {
            const int tx = left + dx;
            if (tx < 0 || tx >= s.width) continue;
            const int64_t sx = sx0 + static_cast<int64_t>(mirrorX ? dw - 1 - dx : dx) * sw / dw;
            if (sx < 0 || sx >= h.biWidth) continue;
            COLORREF& d = s.pixels[static_cast<size_t>(ty) * static_cast<size_t>(s.width) +
                                   static_cast<size_t>(tx)];
            // The operation combines pattern, source and the pixel's present colour, so the
            // destination must be read before it is painted.
            qz::detail::PaintPixel(
                s, tx, ty, qz::detail::RasterOp(rop, pattern, DibPixel(h, table, row, sx), d));
        }
    }
    // The DIB's full row count, even when clipping skipped some or all of them.
    return rows;
}
