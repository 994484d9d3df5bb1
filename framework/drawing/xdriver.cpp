/*
 * Collects the bytes that drivers write for a page, and draws paths and images directly on a
 * device context. Written bytes pass through WriteString and WriteBytes into the attached
 * XDriverOutput, which grows as needed and keeps a zero after its last byte. CXDriverDisp writes
 * no bytes: it replays path points into the DC's own path, then strokes or fills that path with
 * the given colours and puts the DC's pen and brush back. Images are checked against their header
 * before GDI reads their pixels.
 */
#include "framework/drawing/xdriver.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/paths.h"

namespace Qzpf {

void XDriverOutput::Clear() {
    // Emptied whole: a record that is used again carries none of its old bytes.
    std::fill(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_ + 1), '\0');
    length_ = 0;
}

// `bytes` must not point into this record, since growing it can move the storage before the copy.
void XDriverOutput::Append(const void* bytes, size_t count) {
    if (!bytes || count == 0) return;
    const size_t capacity = Capacity();
    // Grows even when the bytes would just fit, to leave room for the zero. With 24 bytes free, a
    // count of 24 adds 0 + 1024 + 4; a count of 3000 adds 2048 + 1024 + 4 = 3076, so the addition
    // always exceeds the count.
    if (count >= capacity - length_) bytes_.resize(capacity + count / 1024 * 1024 + 1024 + 4, '\0');
    std::memcpy(bytes_.data() + length_, bytes, count);
    length_ += count;
    bytes_[length_] = '\0';
}

// Attaching empties the output, so anything still needed must be read first. Null detaches.
bool CXDriver::AttachOutput(XDriverOutput* output) {
    output_ = output;
    if (output_) output_->Clear();
    return true;
}

// Without an output the bytes are dropped and the call still succeeds.
bool CXDriver::WriteBytes(const void* bytes, size_t count) {
    if (output_) output_->Append(bytes, count);
    return true;
}

bool CXDriver::WriteString(std::string_view text) {
    return WriteBytes(text.data(), text.size());
}

bool XImageComplete(const XImage& image) {
    if (!image.header || !image.pixels) return false;
    const BITMAPINFOHEADER& h = *image.header;
    if (h.biBitCount != 24 && h.biBitCount != 32) return false;
    // A negative height means rows from the top down. INT32_MIN is refused because DrawImage
    // negates the height as a 32-bit number, where it has no positive counterpart.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12
    // bytes. The 64-bit arithmetic keeps large sizes from wrapping round to a small product.
    const uint64_t stride = (static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight);
    return stride * rows <= image.pixelBytes;
}

bool JobTargetResolution(const XDriverContext* context, XResolution* out) {
    if (!context || !context->devmode || !out) return false;
    out->x = context->devmode->dmPrintQuality;
    out->y = context->devmode->dmPrintQuality;
    return true;
}

namespace {

// Replays the points into a new path of the DC.
bool ReplayPath(HDC hdc, const XPath& points) {
    if (!BeginPath(hdc)) return false;
    for (size_t i = 0; i < points.size(); ++i) {
        const XPoint& p = points[i];
        // The close flag shares the field with the point's kind and is masked off here.
        switch (p.type & ~kXPointClose) {
            case kXPointMove:
                MoveToEx(hdc, p.x, p.y, nullptr);
                break;
            case kXPointLine:
                LineTo(hdc, p.x, p.y);
                break;
            case kXPointBezier: {
                if (i + 2 >= points.size()) break;  // a curve needs two more points
                const POINT curve[3] = {{p.x, p.y},
                                        {points[i + 1].x, points[i + 1].y},
                                        {points[i + 2].x, points[i + 2].y}};
                PolyBezierTo(hdc, curve, 3);
                i += 2;
                break;
            }
            default:
                break;
        }
        // Reads `points[i]` and not `p`: after a curve `i` stands on its last point, which is the
        // one that carries the close flag.
        if (points[i].type & kXPointClose) CloseFigure(hdc);
    }
    return EndPath(hdc) != FALSE;
}

enum class Paint { Stroke, Fill, StrokeAndFill };

bool PaintPath(const XDriverContext* context, const XPath* points, const XBrushRecord* penBrush,
               const XPenRecord* pen, const XBrushRecord* fill, Paint how) {
    // All arguments are checked before the DC is touched, so a refused call leaves its path and
    // objects alone.
    if (!context || !context->hdc || !points) return false;
    if (how != Paint::Fill && (!penBrush || !pen)) return false;
    if (how != Paint::Stroke && !fill) return false;
    HDC hdc = context->hdc;
    if (!ReplayPath(hdc, *points)) return false;
    HPEN newPen = nullptr;
    HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
    COLORREF oldBrushColor = 0;
    if (how != Paint::Fill) {
        newPen = CreatePen(pen->style, pen->width, penBrush->color);
        oldPen = SelectObject(hdc, newPen);
    }
    if (how != Paint::Stroke) {
        // The stock DC brush takes its colour from the DC, so there is no brush to create or
        // delete, only a colour to put back.
        oldBrush = SelectObject(hdc, GetStockObject(DC_BRUSH));
        oldBrushColor = SetDCBrushColor(hdc, fill->color);
    }
    BOOL done = FALSE;
    switch (how) {
        case Paint::Stroke:
            done = StrokePath(hdc);
            break;
        case Paint::Fill:
            done = FillPath(hdc);
            break;
        case Paint::StrokeAndFill:
            done = StrokeAndFillPath(hdc);
            break;
    }
    if (oldBrush) {
        SetDCBrushColor(hdc, oldBrushColor);
        SelectObject(hdc, oldBrush);
    }
    // The pen must be out of the DC before it can be deleted.
    if (oldPen) SelectObject(hdc, oldPen);
    if (newPen) DeleteObject(newPen);
    return done != FALSE;
}

}  // namespace

// Reports the screen's resolution whatever the context, which may be null.
bool CXDriverDisp::GetResolution(const XDriverContext*, XResolution* out) {
    if (!out) return false;
    HDC screen = GetDC(nullptr);
    out->x = GetDeviceCaps(screen, LOGPIXELSX);
    out->y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return true;
}

bool CXDriverDisp::StrokePath(const XDriverContext* context, const XPath* points,
                              const XBrushRecord* penBrush, const XPenRecord* pen) {
    return PaintPath(context, points, penBrush, pen, nullptr, Paint::Stroke);
}

bool CXDriverDisp::StrokeAndFillPath(const XDriverContext* context, const XPath* points,
                                     const XBrushRecord* penBrush, const XPenRecord* pen,
                                     const XBrushRecord* fill) {
    return PaintPath(context, points, penBrush, pen, fill, Paint::StrokeAndFill);
}

bool CXDriverDisp::FillPath(const XDriverContext* context, const XPath* points,
                            const XBrushRecord* fill) {
    return PaintPath(context, points, nullptr, nullptr, fill, Paint::Fill);
}

bool CXDriverDisp::DrawImage(const XDriverContext* context, const RECT* destination,
                             const XImage* image, DWORD rop) {
    if (!context || !destination || !image || !XImageComplete(*image)) return false;
    const BITMAPINFOHEADER& h = *image->header;
    // Copying the header alone is enough, since 24 and 32 bit images are drawn here without a
    // colour table. The copy keeps the height's sign, which tells GDI the row order, while the
    // source height is passed as a positive number.
    BITMAPINFO info{};
    info.bmiHeader = h;
    return StretchDIBits(context->hdc, destination->left, destination->top,
                         destination->right - destination->left,
                         destination->bottom - destination->top, 0, 0, h.biWidth,
                         h.biHeight < 0 ? -h.biHeight : h.biHeight, image->pixels, &info,
                         DIB_RGB_COLORS, rop) != GDI_ERROR;
}

}  // namespace Qzpf
