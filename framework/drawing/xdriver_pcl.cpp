/*
 * Encodes one path as a run of PCL XL operators and appends it to the attached output record.
 * Stroke and fill calls differ just in the fill pointer they pass on; the run sets colour space,
 * pen width, pen and brush, then opens, builds and paints the path. Attribute values come before
 * the operator that uses them, so the order of the appends is part of the format. A null or empty
 * path returns false before a byte is written.
 */
#include <string>

#include "framework/drawing/xdriver.h"

namespace Qzpf {
namespace {

void Byte(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
}

// A coordinate pair as sint16_xy: each value cut to 16 bits, low byte first.
void Xy(std::string& out, LONG x, LONG y) {
    Byte(out, 0xD3);
    Byte(out, static_cast<unsigned>(x));
    // The cast to unsigned makes the shift well defined for negative values: -1 gives FF FF, and
    // 70000 (0x11170) gives 70 11.
    Byte(out, static_cast<unsigned>(x) >> 8);
    Byte(out, static_cast<unsigned>(y));
    Byte(out, static_cast<unsigned>(y) >> 8);
}

void Rgb(std::string& out, COLORREF color) {
    Byte(out, 0xC8);  // ubyte_array
    Byte(out, 0xC0);
    Byte(out, 0x03);
    Byte(out, GetRValue(color));
    Byte(out, GetGValue(color));
    Byte(out, GetBValue(color));
    Byte(out, 0xF8);
    Byte(out, 0x0B);  // RGBColor
}

std::string PaintSequence(const XPath& points, const XBrushRecord* penBrush, const XPenRecord* pen,
                          const XBrushRecord* fill) {
    std::string out;
    out.append("\xC0\x02\xF8\x03\x6A", 5);  // eRGB ColorSpace SetColorSpace
    // Without a pen the width is 2; a pen's width keeps its low 16 bits, so 0x12345 goes out as 45
    // 23.
    const unsigned width = pen ? static_cast<unsigned>(pen->width) & 0xFFFF : 2;
    Byte(out, 0xC1);
    Byte(out, width);
    Byte(out, width >> 8);
    out.append("\xF8\x4B\x7A", 3);  // PenWidth SetPenWidth
    if (const XBrushRecord* source = penBrush ? penBrush : fill) {
        Rgb(out, source->color);
        Byte(out, 0x79);  // SetPenSource
    } else {
        // Without the length, the append would stop at the zero byte in the literal.
        out.append("\xC0\x00\xF8\x05\x79", 5);  // NullPen
    }
    if (fill) {
        Rgb(out, fill->color);
        Byte(out, 0x63);  // SetBrushSource
    } else {
        out.append("\xC0\x00\xF8\x04\x63", 5);  // NullBrush
    }
    Byte(out, 0x85);  // NewPath
    for (size_t i = 0; i < points.size(); ++i) {
        const XPoint& p = points[i];
        BYTE last = p.type;
        switch (p.type & ~kXPointClose) {
            case kXPointMove:
                Xy(out, p.x, p.y);
                out.append("\xF8\x4C\x6B", 3);  // Point SetCursor
                break;
            case kXPointLine:
                Xy(out, p.x, p.y);
                out.append("\xF8\x45\x9B", 3);  // EndPoint LinePath
                break;
            case kXPointBezier:
                if (i + 2 >= points.size()) {
                    // The loop's ++i still follows the continue, but i stays past the end, so the
                    // path stops here and PaintPath is still written.
                    i = points.size();  // a curve needs two more points
                    continue;
                }
                Xy(out, p.x, p.y);
                out.append("\xF8\x51", 2);  // ControlPoint1
                Xy(out, points[i + 1].x, points[i + 1].y);
                out.append("\xF8\x52", 2);  // ControlPoint2
                Xy(out, points[i + 2].x, points[i + 2].y);
                out.append("\xF8\x45\x93", 3);  // EndPoint BezierPath
                // The close bit counts on the end point of the curve, not on its first control
                // point.
                last = points[i + 2].type;
                i += 2;
                break;
            default:
                continue;
        }
        if (last & kXPointClose) Byte(out, 0x84);  // CloseSubPath
    }
    Byte(out, 0x86);  // PaintPath
    return out;
}

}  // namespace

bool CXDriverPCL::StrokePath(const XDriverContext*, const XPath* points,
                             const XBrushRecord* penBrush, const XPenRecord* pen) {
    if (!points || points->empty()) return false;
    WriteString(PaintSequence(*points, penBrush, pen, nullptr));
    return true;
}

bool CXDriverPCL::StrokeAndFillPath(const XDriverContext*, const XPath* points,
                                    const XBrushRecord* penBrush, const XPenRecord* pen,
                                    const XBrushRecord* fill) {
    if (!points || points->empty()) return false;
    WriteString(PaintSequence(*points, penBrush, pen, fill));
    return true;
}

}  // namespace Qzpf
