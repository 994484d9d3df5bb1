/*
 * Plays a print job's commands into a GDI memory bitmap and writes each shown page as a numbered
 * PNG, reduced by a whole factor. DrawSpoolPages sets up one Picture, points gPicture at it and
 * hands PlayJobCommands a table of plain functions, which find their state through that pointer.
 * Some entries change the transform, pen, brush or fill mode; others gather figures in a GDI path,
 * which Paint strokes or fills. ShowPage saves the bitmap and blanks it for the next page. Because
 * the pointer is shared, only one run can be active at a time.
 */
#include "tools/qzprint/page_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/paths.h"
#include "render/encoder/rx_entries.h"
#include "render/encoder/rxlib.h"
#include "tools/qzprint/spool_listing.h"

namespace qzprint {

namespace {

// The page before its start names its paper: 8.5 x 11 inches at 600 dots
// per inch.
constexpr int kPageWidth = 5100;
constexpr int kPageHeight = 6600;
// A paper side larger than this (in device pixels) is drawn at this size.
constexpr int kMaxPageSide = 20000;

// What one run remembers between commands. There is no destructor, so the GDI handles have to be
// released by hand.
struct Picture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap the DC came with, stored by the first Resize so that it can be put back at the
    // end.
    HGDIOBJ oldBitmap = nullptr;
    int paperWidth = kPageWidth, paperHeight = kPageHeight;  // device pixels
    // Paper pixels to one bitmap pixel along each side; scale is its reciprocal.
    int reduction = 1;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    COLORREF colour = 0;
    float width = 1;
    // 1 strokes, 3 strokes and fills, and other values fill; see Paint.
    int drawMode = 2;
    // Two columns and an offset: x' = a[0]x + a[2]y + a[4] and y' = a[1]x + a[3]y + a[5].
    float axis[6] = {1, 0, 0, 1, 0, 0};
    float scale = 1;
    // True between BeginPath and the EndPath or AbortPath that ends it; it has to follow the DC's
    // own state.
    bool pathOpen = false;
    int page = 0;
    std::filesystem::path stem;
    // The first failed page write; later failures do not replace it.
    std::string error;
};
Picture* gPicture = nullptr;

// Rounds in the caller's units. For path points that is before the world transform, so reduction
// does not coarsen the rounding: 2.5 becomes 3 even when the scale is 1/4.
POINT At(float x, float y) {
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

// Rebuilds both tools from the current width and colour. The new ones are selected before the old
// ones are deleted, because GDI does not delete a pen or brush that is still selected. Widths
// below 1 are raised to 1.
void Tools(Picture& p) {
    HPEN pen = CreatePen(PS_SOLID, std::max(1, static_cast<int>(std::lround(p.width))), p.colour);
    HBRUSH brush = CreateSolidBrush(p.colour);
    SelectObject(p.dc, pen);
    SelectObject(p.dc, brush);
    if (p.pen) DeleteObject(p.pen);
    if (p.brush) DeleteObject(p.brush);
    p.pen = pen;
    p.brush = brush;
}

// The offset is scaled along with the rest, so the whole page shrinks towards the origin. With
// scale 1/4 and an x offset of 100, x = 400 lands at (400 + 100) / 4 = 125.
void Transform(Picture& p) {
    const float s = p.scale;
    const XFORM x{p.axis[0] * s, p.axis[1] * s, p.axis[2] * s,
                  p.axis[3] * s, p.axis[4] * s, p.axis[5] * s};
    SetWorldTransform(p.dc, &x);
}

// BeginPath discards the path already gathered, so it is called only when none is open. This lets
// MovePoint start a second figure without losing the first.
void Begin(Picture& p) {
    if (!p.pathOpen) BeginPath(p.dc);
    p.pathOpen = true;
}

// Needs an open path. EndPath must come first, since GDI strokes or fills only a finished path;
// the path is used up by it, so the next figure needs a new Begin.
void Paint(Picture& p, int mode) {
    EndPath(p.dc);
    p.pathOpen = false;
    if (mode == 1)
        StrokePath(p.dc);
    else if (mode == 3)
        StrokeAndFillPath(p.dc);
    else
        FillPath(p.dc);
}

// Fills under the identity transform so that the rectangle is in bitmap pixels whatever the page
// axis is, then restores the page's transform. The extra 1 keeps the rectangle from being empty
// when a side divides down to 0, where Resize makes the bitmap 1 pixel wide or high.
void Blank(Picture& p) {
    const XFORM identity{1, 0, 0, 1, 0, 0};
    SetWorldTransform(p.dc, &identity);
    RECT all{0, 0, p.paperWidth / p.reduction + 1, p.paperHeight / p.reduction + 1};
    FillRect(p.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Transform(p);
}

// The picture takes the size of the paper `width` x `height` (device pixels).
void Resize(Picture& p, int width, int height) {
    width = std::clamp(width, 1, kMaxPageSide);
    height = std::clamp(height, 1, kMaxPageSide);
    // The bitmap test matters on the first call: the paper fields already hold the default size
    // then, but there is nothing to draw on.
    if (p.bitmap && width == p.paperWidth && height == p.paperHeight) return;
    // The screen DC supplies the colour format. A new memory DC holds a monochrome bitmap, so a
    // bitmap made compatible with it would be monochrome too.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1, width / p.reduction),
                                            std::max(1, height / p.reduction));
    ReleaseDC(nullptr, screen);
    // On failure the old bitmap and the old paper size stay together.
    if (!bitmap) return;
    // Selecting the new bitmap releases the previous one, which can be deleted only after that. On
    // the first call the previous one is the DC's own, which is kept instead.
    const HGDIOBJ old = SelectObject(p.dc, bitmap);
    if (p.bitmap)
        DeleteObject(p.bitmap);
    else
        p.oldBitmap = old;
    p.bitmap = bitmap;
    p.paperWidth = width;
    p.paperHeight = height;
    Blank(p);
}

// Splits an entry's function pointer type into result and arguments, so that the stub has exactly
// the signature its caller uses. It accepts only types whose first argument is an RxHandle.
template <typename Fn>
struct Ignored;
template <typename R, typename... A>
struct Ignored<R (*)(RxHandle, A...)> {
    static R Call(RxHandle, A...) { return R{}; }
};
template <typename Fn>
void* Ignore() {
    return reinterpret_cast<void*>(&Ignored<Fn>::Call);
}

// Replaces the axis; it does not multiply it into the previous one.
int32_t SetAxis(RxHandle, float a, float b, float c, float d, float e, float f) {
    const float m[6] = {a, b, c, d, e, f};
    std::memcpy(gPicture->axis, m, sizeof m);
    Transform(*gPicture);
    return 0;
}
int32_t SetLineWidth(RxHandle, float width) {
    gPicture->width = width;
    Tools(*gPicture);
    return 0;
}
int32_t SetSolidColor(RxHandle, int32_t, int32_t kind, const uint8_t* colour) {
    // Without colour bytes the current colour stays. Kind 3 reads one byte and inverts it, so 0
    // gives white, 255 black and 200 the grey level 55; other kinds read three bytes as red,
    // green, blue.
    if (!colour) return 0;
    // A grey is an amount of ink.
    gPicture->colour = kind == 3 ? RGB(255 - colour[0], 255 - colour[0], 255 - colour[0])
                                 : RGB(colour[0], colour[1], colour[2]);
    Tools(*gPicture);
    return 0;
}
int32_t SetDrawMode(RxHandle, uint8_t mode) {
    gPicture->drawMode = mode;
    return 0;
}
int32_t SetFillMode(RxHandle, uint8_t mode) {
    // The DC keeps this mode and applies it when a path is filled, glyphs included.
    SetPolyFillMode(gPicture->dc, mode == 2 ? WINDING : ALTERNATE);
    return 0;
}
int32_t InitPath(RxHandle) {
    // Drops any figures gathered but not painted, then opens an empty path.
    if (gPicture->pathOpen) AbortPath(gPicture->dc);
    gPicture->pathOpen = false;
    Begin(*gPicture);
    return 0;
}
int32_t MovePoint(RxHandle, float x, float y) {
    // Opens a path if the last one was painted, so that the lines that follow are gathered and not
    // drawn at once.
    Begin(*gPicture);
    const POINT p = At(x, y);
    MoveToEx(gPicture->dc, p.x, p.y, nullptr);
    return 0;
}
// Each point is two floats, and the first line starts at the current position, which MovePoint or
// the previous segment left. A path should be open already, since this does not open one.
int32_t AddLines(RxHandle, int32_t count, const void* points) {
    const auto* f = static_cast<const float*>(points);
    for (int32_t i = 0; f && i < count; ++i) {
        const POINT p = At(f[2 * i], f[2 * i + 1]);
        LineTo(gPicture->dc, p.x, p.y);
    }
    return 0;
}
int32_t AddBeziers(RxHandle, int32_t count, const void* points) {
    const auto* f = static_cast<const float*>(points);
    std::vector<POINT> p;
    // The count is in curves of three points each, the start being the current position: 2 curves
    // read 6 points, or 12 floats.
    for (int32_t i = 0; f && i < 3 * count; ++i) p.push_back(At(f[2 * i], f[2 * i + 1]));
    if (!p.empty()) PolyBezierTo(gPicture->dc, p.data(), static_cast<DWORD>(p.size()));
    return 0;
}
int32_t ClosePath(RxHandle) {
    CloseFigure(gPicture->dc);
    return 0;
}
int32_t DrawPath(RxHandle) {
    // Does nothing when no path is open, for instance on a second call in a row.
    if (gPicture->pathOpen) Paint(*gPicture, gPicture->drawMode);
    return 0;
}
int32_t DrawRectangle(RxHandle, float x0, float y0, float x1, float y1, int32_t) {
    // Starts a path of its own, discarding an unpainted one. Rectangle adds its outline to that
    // path, so Paint applies the draw mode as it does for other figures.
    InitPath(RxHandle{});
    const POINT a = At(x0, y0), b = At(x1, y1);
    Rectangle(gPicture->dc, a.x, a.y, b.x, b.y);
    Paint(*gPicture, gPicture->drawMode);
    return 0;
}
int32_t DrawEllipse(RxHandle, float cx, float cy, float rx, float ry, float, float) {
    // Built like DrawRectangle, from the box around the centre: centre 100 and radius 30 span 70
    // to 130. The last two arguments are not read.
    InitPath(RxHandle{});
    const POINT a = At(cx - rx, cy - ry), b = At(cx + rx, cy + ry);
    Ellipse(gPicture->dc, a.x, a.y, b.x, b.y);
    Paint(*gPicture, gPicture->drawMode);
    return 0;
}
// An outline glyph record at (x, y): points as floats, then the segment types.
int32_t DrawDataFont(RxHandle, float x, float y, uint32_t, const uint8_t* block) {
    // Only blocks whose first byte is 1 are drawn. The header holds the size at byte 4, the point
    // count at 12 and the type count at 14; the points start at byte 16.
    if (!block || block[0] != 1) return 0;
    uint32_t size;
    uint16_t points, types;
    std::memcpy(&size, block + 4, 4);
    std::memcpy(&points, block + 12, 2);
    std::memcpy(&types, block + 14, 2);
    // The stated size must cover the header, 8 bytes a point and half a byte a type, rounded up.
    // With 4 points and 5 types that is 16 + 32 + 3 = 51.
    if (16 + size_t{points} * 8 + (size_t{types} + 1) / 2 > size) return 0;
    auto point = [&](size_t i) {
        float px, py;
        std::memcpy(&px, block + 16 + 8 * i, 4);
        std::memcpy(&py, block + 20 + 8 * i, 4);
        return At(x + px, y + py);
    };
    InitPath(RxHandle{});
    size_t next = 0;
    for (uint16_t i = 0; i < types; ++i) {
        const uint8_t byte = block[16 + size_t{points} * 8 + i / 2];
        // Two types share a byte, high half first: 0x12 gives type 1, then type 2.
        const uint8_t type = i % 2 ? byte & 0xF : byte >> 4;
        // A curve (4) takes three points, a move (1) or line (2) one, and the rest none. If too
        // few points remain the loop stops, and what was gathered so far is still painted.
        const size_t need = type == 4 ? 3 : (type == 1 || type == 2) ? 1 : 0;
        if (next + need > points) break;
        if (type == 1) {
            const POINT p = point(next);
            MoveToEx(gPicture->dc, p.x, p.y, nullptr);
        } else if (type == 2) {
            const POINT p = point(next);
            LineTo(gPicture->dc, p.x, p.y);
        } else if (type == 4) {
            const POINT c[3] = {point(next), point(next + 1), point(next + 2)};
            PolyBezierTo(gPicture->dc, c, 3);
        } else if (type == 5) {
            CloseFigure(gPicture->dc);
        }
        next += need;
    }
    // Glyphs are filled whatever the current draw mode is.
    Paint(*gPicture, 2);
    return 0;
}
// An uncompressed image of three-byte pixels (blue, green, red) or grey
// bytes: its rows scaled into the destination the placement gives (the
// point, then the source pixels a destination pixel), through the page axis.
int32_t DrawImage(RxHandle, const float* placement, int32_t width, int32_t height, int32_t, int32_t,
                  uint32_t, int32_t, int32_t colourFormat, int32_t, int32_t, int32_t,
                  const uint8_t*, int32_t, int32_t, int32_t compression, uint32_t dataLength,
                  const uint8_t*, const uint8_t* data, int32_t) {
    constexpr int32_t kUncompressed = 1, kGrey = 3, kRgb = 4;
    const int32_t bytes = colourFormat == kRgb ? 3 : colourFormat == kGrey ? 1 : 0;
    // placement[2] and placement[5] are divisors below, so they must not be 0. The length is
    // compared in 64 bits, where two positive int32_t sides times 3 still fit.
    if (!placement || !data || compression != kUncompressed || bytes == 0 || width <= 0 ||
        height <= 0 || placement[2] == 0 || placement[5] == 0 ||
        uint64_t{dataLength} < uint64_t(width) * uint64_t(height) * uint64_t(bytes))
        return 0;
    // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(row * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* from = data + (static_cast<size_t>(y) * width + x) * bytes;
            uint8_t* to = &dib[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3];
            // Colour bytes are already in the order a 24-bit DIB uses. A grey byte is an amount of
            // ink, so it is inverted and repeated in all three channels.
            for (int i = 0; i < 3; ++i) to[i] = bytes == 3 ? from[i] : 255 - from[0];
        }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const Picture& p = *gPicture;
    // Does by hand what Transform has GDI do, but rounds after scaling, to whole bitmap pixels.
    auto device = [&](float x, float y) {
        return At((p.axis[0] * x + p.axis[2] * y + p.axis[4]) * p.scale,
                  (p.axis[1] * x + p.axis[3] * y + p.axis[5]) * p.scale);
    };
    const POINT a = device(placement[0], placement[1]);
    // Size is source pixels divided by pixels per unit: 600 at 0.5 covers 1200 units. If the axis
    // flips a direction, b lies before a and the negative extent makes StretchDIBits mirror the
    // image.
    const POINT b = device(placement[0] + static_cast<float>(width) / placement[2],
                           placement[1] + static_cast<float>(height) / placement[5]);
    // The world transform is the page's own: the image goes in device pixels.
    const XFORM identity{1, 0, 0, 1, 0, 0};
    SetWorldTransform(p.dc, &identity);
    StretchDIBits(p.dc, a.x, a.y, b.x - a.x, b.y - a.y, 0, 0, width, height, dib.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    // Puts the page's transform back for the drawing that follows.
    Transform(*gPicture);
    return 0;
}
// The page start's extension names the paper's size in device pixels.
int32_t StartPage(RxHandle, const void* extension, const void*, const void*) {
    if (!extension) return 0;
    // The two sizes are 16-bit values at bytes 6 and 8. If either is 0 the current paper stays;
    // Resize limits large ones.
    uint16_t width = 0, height = 0;
    std::memcpy(&width, static_cast<const uint8_t*>(extension) + 6, 2);
    std::memcpy(&height, static_cast<const uint8_t*>(extension) + 8, 2);
    if (width > 0 && height > 0) Resize(*gPicture, width, height);
    return 0;
}
int32_t ShowPage(RxHandle) {
    Picture& p = *gPicture;
    // Pages count from 1, so a stem of "job" gives "job-1.png" first. A failed write still counts
    // the page and lets the run go on; DrawSpoolPages reports it at the end.
    ++p.page;
    const std::filesystem::path file = p.stem.string() + "-" + std::to_string(p.page) + ".png";
    std::string error;
    if (!qz::WriteBitmapPng(p.bitmap, file, &error) && p.error.empty()) p.error = error;
    Blank(p);
    return 0;
}

// Built on the first call and shared by later runs, which works because the entries keep no state
// in it. The casts to void* drop the signatures, so the compiler cannot check that a drawing
// function matches the type its slot is called with.
RX_ENTRY_TABLE* PictureEntries() {
    static RX_ENTRY_TABLE table = [] {
        RX_ENTRY_TABLE t;
        t.entries[kRxSetAxis] = reinterpret_cast<void*>(&SetAxis);
        t.entries[kRxInitClip] = Ignore<RX_HandleFn>();
        t.entries[kRxSetRectangleClip] = Ignore<RX_SetRectangleClipFn>();
        t.entries[kRxClipPath] = Ignore<RX_IntFn>();
        t.entries[kRxSetLineWidth] = reinterpret_cast<void*>(&SetLineWidth);
        t.entries[kRxSetMiterLimit] = Ignore<RX_FloatFn>();
        t.entries[kRxSetLineCap] = Ignore<RX_ByteFn>();
        t.entries[kRxSetLineJoin] = Ignore<RX_ByteFn>();
        t.entries[kRxAdjustStroke] = Ignore<RX_ByteFn>();
        t.entries[kRxSetFillMode] = reinterpret_cast<void*>(&SetFillMode);
        t.entries[kRxSetDrawMode] = reinterpret_cast<void*>(&SetDrawMode);
        t.entries[kRxSetLineType] = Ignore<RX_SetLineTypeFn>();
        t.entries[kRxSetRopMode] = Ignore<RX_SetRopModeFn>();
        t.entries[kRxSetSolidColor] = reinterpret_cast<void*>(&SetSolidColor);
        t.entries[kRxSetHatchPattern] = Ignore<RX_SetHatchPatternFn>();
        t.entries[kRxSetMaskPattern] = Ignore<RX_SetMaskPatternFn>();
        t.entries[kRxSetRasterPattern] = Ignore<RX_SetRasterPatternFn>();
        t.entries[kRxSetGraphicsMode] = Ignore<RX_Int2Fn>();
        t.entries[kRxSetRasterSmoothingMode] = Ignore<RX_Int2Fn>();
        t.entries[kRxInitPath] = reinterpret_cast<void*>(&InitPath);
        t.entries[kRxClosePath] = reinterpret_cast<void*>(&ClosePath);
        t.entries[kRxDrawPath] = reinterpret_cast<void*>(&DrawPath);
        t.entries[kRxMovePoint] = reinterpret_cast<void*>(&MovePoint);
        t.entries[kRxAddRectanglePath] = Ignore<RX_Float2Fn>();
        t.entries[kRxAddLinePath] = reinterpret_cast<void*>(&AddLines);
        t.entries[kRxAddBezierPath] = reinterpret_cast<void*>(&AddBeziers);
        t.entries[kRxDrawLine] = Ignore<RX_CountPointsFn>();
        t.entries[kRxAddEllipseArcPath] = Ignore<RX_Float6Fn>();
        t.entries[kRxAddEllipseChordPath] = Ignore<RX_Float6Fn>();
        t.entries[kRxAddEllipsePiePath] = Ignore<RX_Float6Fn>();
        t.entries[kRxAddRoundRectanglePath] = Ignore<RX_Float6Fn>();
        t.entries[kRxDrawEllipseArc] = reinterpret_cast<void*>(&DrawEllipse);
        t.entries[kRxDrawEllipseChord] = Ignore<RX_Float6Fn>();
        t.entries[kRxDrawEllipsePie] = Ignore<RX_Float6Fn>();
        t.entries[kRxDrawRoundRectangle] = Ignore<RX_Float6Fn>();
        t.entries[kRxDrawCircleArc] = Ignore<RX_Float5Fn>();
        t.entries[kRxDrawCirclePie] = Ignore<RX_Float5Fn>();
        t.entries[kRxDrawBezier] = Ignore<RX_DrawBezierFn>();
        t.entries[kRxDrawRectangle] = reinterpret_cast<void*>(&DrawRectangle);
        t.entries[kRxDrawDataFont] = reinterpret_cast<void*>(&DrawDataFont);
        t.entries[kRxDrawImageMask] = Ignore<RX_DrawImageMaskFn>();
        t.entries[kRxDrawImage] = reinterpret_cast<void*>(&DrawImage);
        t.entries[kRxStartJob] = Ignore<RX_IntFn>();
        t.entries[kRxEndJob] = Ignore<RX_HandleFn>();
        t.entries[kRxStartPage] = reinterpret_cast<void*>(&StartPage);
        t.entries[kRxEndPage] = Ignore<RX_IntFn>();
        t.entries[kRxShowPage] = reinterpret_cast<void*>(&ShowPage);
        t.entries[kRxSetPatternResolution] = Ignore<RX_IntFn>();
        t.entries[kRxSetColorParameter] = Ignore<RX_RecordFn>();
        return t;
    }();
    return &table;
}

}  // namespace

// Returns the number of pages shown, or -1 if playing or writing failed; files written before the
// failure are left in place. A reduction below 1 counts as 1.
int DrawSpoolPages(const std::vector<uint8_t>& spool, const std::filesystem::path& stem,
                   int reduction, std::string* error) {
    if (reduction < 1) reduction = 1;
    Picture p;
    p.stem = stem;
    p.scale = 1.0f / static_cast<float>(reduction);
    p.reduction = reduction;
    p.dc = CreateCompatibleDC(nullptr);
    // Has to precede Transform, since SetWorldTransform fails outside the advanced graphics mode.
    SetGraphicsMode(p.dc, GM_ADVANCED);
    Transform(p);
    Resize(p, kPageWidth, kPageHeight);
    Tools(p);
    // Set only once the DC, bitmap and tools are ready, as the entries use it without a check, and
    // cleared once playing ends because p is a local.
    gPicture = &p;
    std::string playError;
    const bool played = PlayJobCommands(spool, PictureEntries(), &playError);
    gPicture = nullptr;
    SelectObject(p.dc, p.oldBitmap);
    DeleteObject(p.pen);
    DeleteObject(p.brush);
    DeleteObject(p.bitmap);
    DeleteDC(p.dc);
    if (!played || !p.error.empty()) {
        // A playing failure takes precedence over a failed page write. The caller may pass a null
        // error.
        if (error) *error = !played ? playError : p.error;
        return -1;
    }
    return p.page;
}

}  // namespace qzprint
