// Device contexts and GDI objects as the layer keeps them (not for use
// outside platform/): one lock guards both tables.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/paths.h"
#include "platform/gdi/print_front.h"

// A point of a DC's path, in device coordinates (PT_* type).
struct QzPathPoint {
    double x = 0;
    double y = 0;
    BYTE type = 0;
};

struct QzDC {
    enum class Kind { Screen, Memory, Printer, Window };
    Kind kind = Kind::Screen;
    std::map<int, int> caps;
    int graphicsMode = GM_COMPATIBLE;
    HWND window = nullptr;         // a window DC's window
    std::u16string printer;        // a printer DC's printer
    HBITMAP bitmap = nullptr;      // the surface drawn on (memory and window DCs)
    HBITMAP ownSurface = nullptr;  // made by the DC itself (deleted with it)
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    COLORREF dcBrushColor = 0xFFFFFF;
    int bkMode = 2;  // OPAQUE
    int stretchMode = 1;
    POINT position{0, 0};
    // The path: none, open (between BeginPath and EndPath) or ended.
    enum class PathState { None, Open, Ended };
    PathState pathState = PathState::None;
    std::vector<QzPathPoint> path;
    bool figureOpen = false;  // the next line or curve continues a figure
    XFORM world{1, 0, 0, 1, 0, 0};
    int polyFillMode = ALTERNATE;
    // Kept and recorded; drawing on a surface uses device coordinates.
    int mapMode = 1;  // MM_TEXT
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    UINT textAlign = 0;
    int rop2 = 13;         // R2_COPYPEN
    bool clipped = false;  // a clip region is selected
    // SaveDC's copies of the state above (not the path or the surface).
    struct Saved {
        HBRUSH brush;
        HPEN pen;
        HFONT font;
        HPALETTE palette;
        COLORREF bkColor, textColor, dcBrushColor;
        int bkMode, stretchMode;
        POINT position;
        XFORM world;
        int graphicsMode, polyFillMode, mapMode;
        POINT viewportOrg, windowOrg;
        UINT textAlign;
        int rop2;
        bool clipped;
    };
    std::vector<Saved> saved;
};

namespace qz::detail {

// Guards the DC table and the GDI object table.
std::mutex& GdiLock();
// The live DC, or null. Call with GdiLock() held.
QzDC* FindDC(HDC hdc);
// Lets go of what a DC holds (its own surface, the selection marks); called
// with GdiLock() held just before the DC goes.
void ReleaseDcObjects(QzDC& dc);
// Sets up a new DC's drawing state (default objects, surface). GdiLock() held.
void InitDcObjects(QzDC& dc);

// What the path and DIB calls use of the drawing state; GdiLock() held.
// The pixels of a DC's surface, row by row from the top (valid while the lock is held).
struct PixelSurface {
    int width = 0;
    int height = 0;
    bool mono = false;
    COLORREF* pixels = nullptr;
};
bool DcSurface(QzDC& dc, PixelSurface* out);
// Clipped to the surface; a monochrome surface keeps black or white.
void PaintPixel(PixelSurface& s, int x, int y, COLORREF color);
// The colour the selected brush paints with; false for a hollow brush.
bool DcBrushColor(QzDC& dc, COLORREF* color);
// The selected pen; false for a null pen.
bool DcPen(QzDC& dc, int* width, COLORREF* color);
COLORREF RasterOp(DWORD rop, COLORREF pattern, COLORREF source, COLORREF destination);
HPALETTE NewPalette();

// Path building (paths.cpp), for the drawing calls while a path is open.
inline bool PathOpen(const QzDC& dc) {
    return dc.pathState == QzDC::PathState::Open;
}
void PathLineTo(QzDC& dc, int x, int y);
void PathRectangle(QzDC& dc, int left, int top, int right, int bottom);
// A line of text at (x, y), the top of its cells: each character's outline in
// a cell of `cellWidth` x `cellHeight` with its baseline `ascent` below the top.
struct TextCells {
    int cellWidth = 0;
    int cellHeight = 0;
    int ascent = 0;
    bool bold = false;
    bool italic = false;
};
void PathText(QzDC& dc, int x, int y, std::u16string_view text, const TextCells& cells);

// Drawing on a printer DC goes to its driver (print_front.h) instead of a
// surface. GdiLock() held for the builders.
inline bool IsPrinterDc(const QzDC& dc) {
    return dc.kind == QzDC::Kind::Printer;
}
// A path (device coordinates) filled with the selected brush and/or outlined
// with the selected pen, as far as the DC has them.
PrinterDrawing PathDrawing(QzDC& dc, const std::vector<QzPathPoint>& path, bool fill, bool stroke);
// `width` x `height` pixels from the top-left, as 24-bit rows padded to four
// bytes, from a pixel source (x, y) -> COLORREF.
template <typename Pixel>
std::vector<BYTE> Rows24(LONG width, LONG height, Pixel pixel) {
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<BYTE> rows(stride * static_cast<size_t>(height), 0);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const COLORREF c = pixel(x, y);
            BYTE* p = rows.data() + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
            p[0] = static_cast<BYTE>((c >> 16) & 0xFF);
            p[1] = static_cast<BYTE>((c >> 8) & 0xFF);
            p[2] = static_cast<BYTE>(c & 0xFF);
        }
    return rows;
}
// Hands the drawing to the printer DC's driver after letting go of the GDI
// lock: the driver's answer (TRUE when there is nothing to draw).
BOOL DeliverPrinterDrawing(std::unique_lock<std::mutex>& lock, HDC hdc,
                           const PrinterDrawing& drawing);

}  // namespace qz::detail
