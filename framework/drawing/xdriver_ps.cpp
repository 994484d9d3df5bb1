/*
 * Writes paths and 24-bit images as PostScript text. Drawing calls check their input, build the
 * text in a local string and then hand it to WriteString, so a refused call leaves the output
 * untouched. A stroke sets colour and width before its path; a fill writes the path first and sets
 * its colour inside gsave and grestore. An image becomes a program that reads its own rows, each
 * an ASCII85 text, from the job stream before painting them.
 */
#include <cstdio>
#include <string>

#include "framework/drawing/xdriver.h"

namespace Qzpf {
namespace {

// The first snprintf only measures. The second also writes a 0 byte, so the string is made one
// longer for it and then cut back; an empty result or a format error appends nothing.
template <typename... Args>
void AppendF(std::string& out, const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<size_t>(n));
}

void AppendPath(std::string& out, const XPath& points) {
    out += "newpath\r\n";
    size_t segments = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const XPoint& p = points[i];
        BYTE last = p.type;
        switch (p.type & ~kXPointClose) {
            case kXPointMove:
                AppendF(out, "%d %d %s ", p.x, p.y, "moveto");
                break;
            case kXPointLine:
                AppendF(out, "%d %d %s ", p.x, p.y, "lineto");
                break;
            case kXPointBezier: {
                if (i + 2 >= points.size()) return;  // a curve needs two more points
                const XPoint& b = points[i + 1];
                const XPoint& c = points[i + 2];
                AppendF(out, "%d %d %d %d %d %d %s ", p.x, p.y, b.x, b.y, c.x, c.y, "curveto");
                last = c.type;
                i += 2;
                break;
            }
            default:
                continue;
        }
        if (last & kXPointClose) out += "closepath\r\n";
        // A move or a whole curve counts as one segment; skipped types do not count.
        if (++segments % 12 == 0) out += "\r\n";
    }
}

// A kind other than solid or hatch writes nothing, which leaves the current colour in force.
void AppendColor(std::string& out, const XBrushRecord& brush) {
    const int r = GetRValue(brush.color), g = GetGValue(brush.color), b = GetBValue(brush.color);
    if (brush.kind == kXBrushSolid) {
        out += "\r\n[/DeviceRGB] setcolorspace\r\n";
        AppendF(out, "%d 255 div %d 255 div %d 255 div setcolor\r\n", r, g, b);
    } else if (brush.kind == kXBrushHatch) {
        const char* mask = brush.hatch == 0   ? "11 88 11 88 11 88 11 88"
                           : brush.hatch == 1 ? "AA 55 AA 55 AA 55 AA 55"
                           : brush.hatch == 2 ? "EE 77 EE 77 EE 77 EE 77"
                                              : "FF FF FF FF FF FF FF FF";
        AppendF(out,
                "/specialpattern {<</PatternType 1/PaintType 2/TilingType 3/BBox [0 0 8 8] "
                "/XStep 8/YStep 8 /PaintProc{ pop 8 8 true [ 1 0 0 1 0 0] {< %s >} imagemask}"
                "\r\n>>matrix makepattern} def\r\n[/Pattern /DeviceRGB] setcolorspace\r\n",
                mask);
        AppendF(out, "%d 255 div %d 255 div %d 255 div specialpattern setcolor\r\n", r, g, b);
    }
}

}  // namespace

std::string EncodeAscii85(const BYTE* bytes, size_t count) {
    std::string out;
    out.reserve(count / 4 * 5 + 7);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t v = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) |
                           (uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
        // 'z' stands for a whole group of four zero bytes; a shorter tail of zeros is written out
        // in digits instead.
        if (v == 0) {
            out += 'z';
            continue;
        }
        char digits[5];
        uint32_t rest = v;
        for (int d = 4; d >= 0; --d) {
            digits[d] = static_cast<char>(rest % 85 + 33);
            rest /= 85;
        }
        out.append(digits, 5);
    }
    if (const size_t n = count - i; n > 0) {
        uint32_t v = 0;
        // A tail of n bytes is filled up with zero bytes, and its first n + 1 digits are enough to
        // get it back: 0x2E becomes 0x2E000000, digits 14 and 66, written "/c".
        for (size_t k = 0; k < 4; ++k) v = (v << 8) | (k < n ? bytes[i + k] : 0);
        char digits[5];
        for (int d = 4; d >= 0; --d) {
            digits[d] = static_cast<char>(v % 85 + 33);
            v /= 85;
        }
        out.append(digits, n + 1);
    }
    out += "~>";
    return out;
}

bool CXDriverPS::StrokePath(const XDriverContext*, const XPath* points,
                            const XBrushRecord* penBrush, const XPenRecord* pen) {
    if (!points || points->empty()) return false;
    std::string text = "1 setlinejoin\r\n";
    if (penBrush) AppendColor(text, *penBrush);
    if (pen) AppendF(text, "%d setlinewidth\r\n", pen->width);
    AppendPath(text, *points);
    WriteString(text);
    WriteString("stroke");
    WriteString("\r\n");
    return true;
}

bool CXDriverPS::StrokeAndFillPath(const XDriverContext*, const XPath* points, const XBrushRecord*,
                                   const XPenRecord*, const XBrushRecord* fill) {
    if (!points || points->empty()) return false;
    std::string text;
    AppendPath(text, *points);
    // The path is already fixed in device space, so initmatrix does not move it; it does set the
    // matrix under which makepattern places a hatch cell. grestore brings the old matrix and
    // colour back.
    text += "gsave\r\ninitmatrix\r\n";
    if (fill) AppendColor(text, *fill);
    text += "fill\r\ngrestore\r\n";
    WriteString(text);
    return true;
}

bool CXDriverPS::DrawImage(const XDriverContext*, const RECT* destination, const XImage* image,
                           DWORD) {
    if (!destination || !image || !XImageComplete(*image) || image->header->biBitCount != 24)
        return false;
    const BITMAPINFOHEADER& h = *image->header;
    const LONG width = h.biWidth;
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // DIB rows are padded to 4 bytes: width 3 gives 9 bytes of colour in a stride of 12.
    const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::string program;
    // loadimage runs at once and reads its rows from currentfile, so the encoded rows must follow
    // this header directly.
    AppendF(program,
            "%%%%DrawWatermark\r\ngsave\r\n/wmstrarray %d array def\r\n/loadimage { 0 1 %d 1 sub "
            "{ /imageline exch def\r\nwmstrarray imageline\r\ncurrentfile /ASCII85Decode filter "
            "%d  string readstring pop put } for } bind def\r\nloadimage\r\n",
            height, height, static_cast<int>(rowBytes));
    std::string row(rowBytes, '\0');
    for (LONG r = 0; r < height; ++r) {
        // From the top of the picture: the last stored row of a bottom-up DIB.
        const LONG stored = h.biHeight > 0 ? height - 1 - r : r;
        const BYTE* source = image->pixels + stride * static_cast<size_t>(stored);
        // The row's bytes from last to first: R, G, B per pixel, right to left.
        for (size_t k = 0; k < rowBytes; ++k) row[k] = static_cast<char>(source[rowBytes - 1 - k]);
        // Each row is encoded by itself because the program opens a new filter per row, and that
        // filter stops at the row's own end mark.
        program += EncodeAscii85(reinterpret_cast<const BYTE*>(row.data()), rowBytes);
    }
    program += "\r\n";
    // The origin goes to the right edge and the x scale is negative, which turns the right-to-left
    // rows back the right way round. After the last row imagedata returns an empty string, the end
    // of data for image.
    AppendF(program,
            "/line 0 def /imagedata { line %d lt { wmstrarray line get line 1 add /line exch "
            "def } { () } ifelse } bind def\r\n/DeviceRGB setcolorspace\r\n%d %d translate -%d "
            "%d scale\r\n",
            height, destination->right, destination->top, destination->right - destination->left,
            destination->bottom - destination->top);
    AppendF(program, "/imageHeight %d def\r\n/imageWidth %d def\r\n", height, width);
    // The dictionary is open while it is filled, so ImageMatrix picks up the Width and Height
    // defined just before it.
    program +=
        "/WMBmpDict 12 dict def\r\nWMBmpDict begin\r\n/ImageType 1 def\r\n/Height imageHeight "
        "def\r\n/Width imageWidth def\r\n/ImageMatrix [Width 0 0 Height 0 0] def\r\n"
        "/MultipleDataSources false def\r\n/DataSource { imagedata } cvx def\r\n"
        "/BitsPerComponent 8 def\r\n/Decode [0 1 0 1 0 1] def\r\n/Interpolate false def\r\n"
        "end\r\nWMBmpDict image grestore\r\n";
    WriteString(program);
    return true;
}

}  // namespace Qzpf
