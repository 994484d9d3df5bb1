/*
 * Draws a text or bitmap watermark onto a printer device context, either once at a chosen place on
 * the page or tiled over the sheet. The job's Draw fetches the settings, picks page or sheet mode,
 * and hands fonts, colours and options to a drawer created for that call. For text, the drawer
 * measures the string, widens the box for a border, has ComputeLayout turn it into a rotation plus
 * origin, and maps points through GetCopyOrigin. Bitmaps skip the rotation and compute their own
 * grid. Tiled copies are shifted by an escape sent before the drawing call, so that escape must
 * come first.
 */
#include "config/printtime/gdi_watermark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "config/printtime/render_escapes.h"
#include "config/printtime/watermark_dib.h"
#include "config/watermarks/watermark_source.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/paths.h"

namespace Qzpf {
namespace {

struct PositionName {
    const char* option;
    WORD code;
};
// The second hex digit from the left gives the column (1 left, 2 centre, 3 right) and the last
// digit the row (1 top, 2 middle, 3 bottom). "RightTop" is 0x0301: column 3, row 1. The layout
// code masks with 0xF00 and 0x0F, so new entries must keep this split.
constexpr PositionName kPositions[] = {
    {"LeftTop", 0x0101},    {"Top", 0x0201},    {"RightTop", 0x0301},
    {"Left", 0x0102},       {"Center", 0x0202}, {"Right", 0x0302},
    {"LeftBottom", 0x0103}, {"Bottom", 0x0203}, {"RightBottom", 0x0303},
};

// Finite, not negative, and below what any sheet measures in device pixels.
float SaneExtent(float v) {
    // A value out of range becomes 0 rather than being clamped to the limit, so ComputeLayout sees
    // it as empty and tiles nothing. NaN and infinity take the same path.
    return std::isfinite(v) && v > 0 && v < 1.0e7f ? v : 0.0f;
}

// The escape input is two 4-byte integers, x then y, packed without padding. The result is handed
// back only when the caller passes a pointer; DrawBitmap uses it to stop tiling when it is below
// 1.
void SendCopyOffset(HDC dc, LONG x, LONG y, int* answer = nullptr) {
    BYTE input[8];
    std::memcpy(input, &x, 4);
    std::memcpy(input + 4, &y, 4);
    const int result = SendEscape(dc, kEscapePaperOffset, input, {});
    if (answer) *answer = result;
}

}  // namespace

// Converting an out-of-range double to an integer is undefined in C++, so large values saturate at
// the LONG limits. NaN is tested first because it fails both range comparisons and would reach the
// cast. Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2, so callers that want
// rounding add 0.5 themselves.
LONG TruncToLong(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<LONG>::max();
    if (value <= -2147483648.0) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

// ---- layout ---------------------------------------------------------------

DWORD CGdiWatermarkDrawer::ComputeLayout(SizeF area, SizeF item, LONG angle, DWORD border,
                                         WORD position, WatermarkLayout& out) {
    // The reset matters beyond tidiness: columns and rows left at 0 are how GetCopyOrigin
    // recognises a single placed copy. refused_ is cleared too, so that a refusal from an earlier
    // layout does not carry over.
    out = {};
    refused_ = false;
    const float W = SaneExtent(area.cx), H = SaneExtent(area.cy);
    const float w = SaneExtent(item.cx), h = SaneExtent(item.cy);
    const float theta = static_cast<float>(angle * 3.1415926536 / 180);
    const float S = std::sin(theta), C = std::cos(theta);
    // With y growing downward, this matrix turns the item counter-clockwise for a positive angle.
    // At 90 degrees a point (x, y) maps to (y, -x) before the origin is added.
    out.m00 = C;
    out.m01 = S;
    out.m10 = -S;
    out.m11 = C;
    float m = 0, l = 0;
    if (border == kBorderCircle) {
        // A circle covers the same box at any angle, so its step is the unrotated extent. The
        // origin is chosen so that the centre (w/2, h/2) maps onto itself and the text turns about
        // it.
        m = w;
        l = h;
        out.x0 = w / 2 - (w / 2 * C + h / 2 * S);
        out.y0 = h / 2 - (h / 2 * C - w / 2 * S);
    } else {
        // Folded into 0 to 90 degrees; an angle outside 0 to 360 is folded
        // into it first.
        LONG a = angle % 360;
        // The C++ remainder keeps the sign of the dividend: -30 % 360 is -30, which becomes 330
        // here.
        if (a < 0) a += 360;
        float t = 0;
        if (a <= 90)
            t = static_cast<float>(a);
        else if (a <= 180)
            t = static_cast<float>(180 - a);
        else if (a <= 270)
            t = static_cast<float>(a - 180);
        else
            t = static_cast<float>(360 - a);
        // The bounding box of a rotated rectangle depends only on the acute angle to the axis, so
        // 120 degrees uses 60. For 60, a 200 by 100 item needs m = 200 * 0.5 + 100 * 0.866, about
        // 187.
        const float phi = t / 180 * 3.1415925f;
        const float s = std::sin(phi), c = std::cos(phi);
        m = w * c + h * s;
        l = w * s + h * c;
        // In each quadrant a different corner of the item is leftmost or topmost. These origins
        // push the rotated box back so that its top left lies at (0, 0). At 90 degrees y0 is w,
        // which brings the corner (w, 0) to (0, 0); without it the text would run off the top.
        if (a <= 90) {
            out.x0 = 0;
            out.y0 = w * s;
        } else if (a <= 180) {
            out.x0 = w * c;
            out.y0 = l;
        } else if (a <= 270) {
            out.x0 = m;
            out.y0 = h * c;
        } else {
            out.x0 = h * s;
            out.y0 = 0;
        }
    }
    if (position != kPositionRepeat) {
        PointF offset;
        // An offset that cannot be read counts as zero, so the item is still placed by its
        // position code alone.
        if (!GetUserOffset({W, H}, offset)) offset = {};
        switch (position & 0xF00) {
            case 0x200:
                // Works on the rotated width m, not on w. With W = 1000 and m = 300, centring adds
                // 350 and right alignment adds 700. Left and any other code add nothing.
                out.x0 += W * 0.5f - m * 0.5f;
                break;
            case 0x300:
                out.x0 += W - m;
                break;
            default:
                break;
        }
        out.x0 += offset.x;
        switch (position & 0x0F) {
            case 2:
                out.y0 += H * 0.5f - l * 0.5f;
                break;
            case 3:
                out.y0 += H - l;
                break;
            default:
                break;
        }
        // Subtracted because y grows downward: a positive vertical setting moves the item up,
        // while a positive horizontal one moves it right.
        out.y0 -= offset.y;
        return 1;
    }
    // Repetition: nothing for an empty item or area, and no more copies than
    // the limit (a division by a zero step, or millions of copies, otherwise).
    if (!(m > 0) || !(l > 0) || W == 0 || H == 0) return 0;
    out.dx = m;
    out.dy = l;
    // Rounds up so that the last column and row cover the remaining strip. W = 1000 with m = 300
    // gives 3, and 900 < 1000 makes it 4; an exact fit gets no extra copy.
    double columns = std::trunc(W / m);
    if (static_cast<float>(columns) * m < W) columns += 1;
    double rows = std::trunc(H / l);
    if (static_cast<float>(rows) * l < H) rows += 1;
    if (columns * rows > kMaxWatermarkCopies) {
        refused_ = true;
        return 0;
    }
    // Both counts are at least 1 here, so neither exceeds the product checked above. The narrowing
    // to WORD therefore holds as long as kMaxWatermarkCopies is no more than 65535.
    out.columns = static_cast<WORD>(columns);
    out.rows = static_cast<WORD>(rows);
    return static_cast<DWORD>(columns * rows);
}

// Maps q, a point in the unrotated item, to its place in copy number index. A layout without a
// grid ignores index. Otherwise copies run row by row: with 4 columns, index 6 is column 2, row 1.
// An index past the grid returns false and leaves out unchanged.
bool CGdiWatermarkDrawer::GetCopyOrigin(const WatermarkLayout& layout, PointF q, DWORD index,
                                        PointF& out) {
    const float C = layout.m00, S = layout.m01;
    if (layout.columns == 0 && layout.rows == 0) {
        out = {C * q.x + S * q.y + layout.x0, -S * q.x + C * q.y + layout.y0};
        return true;
    }
    const DWORD count = static_cast<DWORD>(layout.columns) * layout.rows;
    if (layout.columns == 0 || index >= count) return false;
    const DWORD column = index % layout.columns, row = index / layout.columns;
    out = {layout.dx * column + layout.x0 + C * q.x + S * q.y,
           -S * q.x + C * q.y + layout.dy * row + layout.y0};
    return true;
}

// A nonzero single selects the page rectangle, zero the whole sheet. The absolute differences make
// the order of opposite edges irrelevant.
SizeF CGdiWatermarkDrawer::GetAreaExtent(const PagePlaceRecord& record, int single) {
    const float* r = single ? record.page : record.sheet;
    return {SaneExtent(std::fabs(r[2] - r[0])), SaneExtent(std::fabs(r[3] - r[1]))};
}

// Scales the user's offsets from paper units to the units of area. On any failure it returns false
// without touching offset, and the callers then use zero.
bool CGdiWatermarkDrawer::GetUserOffset(SizeF area, PointF& offset) {
    if (noUserOffset_) {
        offset = {};
        return true;
    }
    if (!model_) return false;
    PCSTR paper = nullptr;
    if (model_->GetOptionFromDevmode(devmode_, devmodeSize_, "PaperSize", &paper) != S_OK ||
        !paper || !*paper)
        return false;
    std::vector<std::string> values;
    if (model_->GetOptionAttributeValues("PaperSize", paper, "ImageableArea", values) != S_OK ||
        values.size() < 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = std::strtod(values[static_cast<size_t>(i)].c_str(), nullptr);
    // Each extent is one value less twice its margin value, then divided by 100 below to match the
    // unit of the wm settings. With v[2] = 21000 and v[3] = 500 the width is 20000, then 200; a
    // horizontal setting of 10 on an area 4800 wide gives 10 * 4800 / 200 = 240.
    double refWidth = v[2] - 2 * v[3], refHeight = v[0] - 2 * v[1];
    PCSTR orientation = nullptr;
    if (model_->GetOptionFromDevmode(devmode_, devmodeSize_, "Orientation", &orientation) != S_OK ||
        !orientation)
        return false;
    if (std::string_view(orientation) == "Landscape") std::swap(refWidth, refHeight);
    refWidth /= 100;
    refHeight /= 100;
    LONG h = 0, vv = 0;
    if (model_->GetOptionInt("wmHorizontal", &h) != S_OK ||
        model_->GetOptionInt("wmVertical", &vv) != S_OK)
        return false;
    // A reference extent of 0 (or less) has no offset to scale.
    if (!(refWidth > 0) || !(refHeight > 0)) return false;
    offset = {static_cast<float>(h * area.cx / refWidth),
              static_cast<float>(area.cy * vv / refHeight)};
    return true;
}

// ---- text -----------------------------------------------------------------

SizeF CGdiWatermarkDrawer::MeasureText(HDC dc, std::u16string_view text, const LOGFONTW& font) {
    RECT r{};
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOCLIP);
    SizeF size{static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top)};
    if (font.lfItalic) size.cx += size.cy * 0.2679492f;
    return size;
}

// Expects the negative lfHeight that BuildLogFont produces from a positive size. A height of -100
// gives 6, or 7 at weight 700. Very small text gives 0, which CreatePen treats as a one-pixel pen.
int CGdiWatermarkDrawer::BorderPenWidth(const LOGFONTW& font) {
    const float factor = font.lfWeight == 700 ? 0.07f : 0.06f;
    return TruncToLong(-static_cast<float>(font.lfHeight) * factor + 0.5f);
}

// The circle's diameter is the text diagonal plus the pen on both sides, so the corners stay
// inside: text of 300 by 400 with a pen of 10 gives 520. The rectangle takes 1.2 times the text
// size plus one pen width.
SizeF CGdiWatermarkDrawer::GetBorderExtent(DWORD border, SizeF text, int penWidth) {
    if (border == kBorderCircle) {
        const float d = std::sqrt(text.cx * text.cx + text.cy * text.cy) + 2 * penWidth;
        return {d, d};
    }
    return {text.cx * 1.2f + penWidth, text.cy * 1.2f + penWidth};
}

void CGdiWatermarkDrawer::GetBorderShape(const WatermarkLayout& layout, DWORD border, SizeF extent,
                                         int penWidth, DWORD index, POINT points[4]) {
    // GDI centres a pen stroke on the outline, so the shape is drawn in by half the pen width to
    // keep the stroke within the extent used for layout.
    const float bw = extent.cx, bh = extent.cy, half = penWidth / 2.0f;
    if (border == kBorderCircle) {
        // Only the centre goes through the rotation; the first two points are then an upright
        // bounding box, as Ellipse requires. A rectangle instead has all four corners rotated, in
        // order around the outline for Polygon.
        PointF c{};
        GetCopyOrigin(layout, {bw / 2, bh / 2}, index, c);
        points[0] = {TruncToLong(c.x - bw / 2 + half + 0.5f),
                     TruncToLong(c.y - bh / 2 + half + 0.5f)};
        points[1] = {TruncToLong(bw / 2 + c.x - half + 0.5f),
                     TruncToLong(bh / 2 + c.y - half + 0.5f)};
        points[2] = points[3] = {0, 0};
        return;
    }
    const PointF corners[4] = {
        {half, half}, {bw - half, half}, {bw - half, bh - half}, {half, bh - half}};
    for (int i = 0; i < 4; ++i) {
        PointF p{};
        GetCopyOrigin(layout, corners[i], index, p);
        points[i] = {TruncToLong(p.x), TruncToLong(p.y)};
    }
}

void CGdiWatermarkDrawer::DrawBorder(HDC dc, DWORD border, const POINT points[4]) {
    if (border == kBorderRectangle)
        Polygon(dc, points, 4);
    else if (border == kBorderCircle)
        Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
}

bool CGdiWatermarkDrawer::DrawTextCopies(HDC dc, const PagePlaceRecord& record, LONG, WORD position,
                                         const LOGFONTW& font, std::u16string_view text,
                                         COLORREF colour, int, const PenSpec&, DWORD border,
                                         int single) {
    if (SaveDC(dc) == 0) return false;
    SetMapMode(dc, MM_TEXT);
    SetTextAlign(dc, TA_LEFT);
    // Viewport origin and clip region are reset so that layout coordinates start at the device
    // origin and are not cut by an earlier clip. The SaveDC above lets RestoreDC undo all of this.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetBkMode(dc, TRANSPARENT);
    SelectClipRgn(dc, nullptr);
    HFONT hfont = CreateFontIndirectW(&font);
    HGDIOBJ oldFont = SelectObject(dc, hfont);

    const SizeF measured = MeasureText(dc, text, font);
    const SizeF area = GetAreaExtent(record, single);
    POINT origin{};
    GetWindowOrgEx(dc, &origin);

    HPEN pen = nullptr;
    HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
    int penWidth = 0;
    SizeF item = measured;
    PointF q{};
    if (border != kBorderNone) {
        penWidth = BorderPenWidth(font);
        pen = CreatePen(PS_SOLID, penWidth, colour);
        oldPen = SelectObject(dc, pen);
        oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        item = GetBorderExtent(border, measured, penWidth);
        // The text's top left within the bordered box, chosen to centre it. Without a border q
        // stays (0, 0) and the item is the text itself.
        q = {item.cx * 0.5f - measured.cx * 0.5f, item.cy * 0.5f - measured.cy * 0.5f};
    }
    const LONG angle = TruncToLong(font.lfEscapement / 10.0 + 0.5);
    WatermarkLayout layout;
    const DWORD count = ComputeLayout(area, item, angle, border, position, layout);
    // GDI subtracts the window origin when mapping to device units, so adding it here cancels that
    // shift.
    layout.x0 += static_cast<float>(origin.x);
    layout.y0 += static_cast<float>(origin.y);

    SetROP2(dc, R2_COPYPEN);
    SetTextColor(dc, colour);
    // The first copy's text origin is the reference: when tiling, offsets are sent relative to it,
    // so copy 0 gets (0, 0).
    PointF p0{};
    GetCopyOrigin(layout, q, 0, p0);
    // A placed item has a count of 1. An empty item or area gives 0 and still ends in success,
    // whereas a refused grid gives 0 and ends in false.
    for (DWORD i = 0; i < count; ++i) {
        LONG ox = 0, oy = 0;
        if (position == kPositionRepeat) {
            PointF pi{};
            GetCopyOrigin(layout, q, i, pi);
            ox = TruncToLong(pi.x - p0.x);
            oy = TruncToLong(pi.y - p0.y);
            // The escape carries the copy's shift, which is then taken off the text and border
            // coordinates. Leaving it in both would move the copy twice.
            SendCopyOffset(dc, ox, oy);
        } else if (single == 0) {
            ox = TruncToLong(p0.x);
            oy = TruncToLong(p0.y);
            SendCopyOffset(dc, ox, oy);
        }
        PointF p{};
        GetCopyOrigin(layout, q, i, p);
        if (single == 0) {
            p.x -= static_cast<float>(ox);
            p.y -= static_cast<float>(oy);
        }
        TextOutW(dc, TruncToLong(p.x), TruncToLong(p.y), text.data(),
                 static_cast<int>(text.size()));
        if (border != kBorderNone) {
            POINT shape[4];
            GetBorderShape(layout, border, item, penWidth, i, shape);
            if (position == kPositionRepeat)
                for (POINT& s : shape) {
                    s.x -= ox;
                    s.y -= oy;
                }
            DrawBorder(dc, border, shape);
        }
    }
    // A pen or font must not be deleted while selected into a device context, so the old objects
    // go back first. The null brush is a stock object and needs no deletion.
    SelectObject(dc, oldFont);
    if (oldBrush) SelectObject(dc, oldBrush);
    if (oldPen) SelectObject(dc, oldPen);
    DeleteObject(hfont);
    if (pen) DeleteObject(pen);
    RestoreDC(dc, -1);
    // An item that fits too many times over the area is not drawn at all.
    return !refused_;
}

// ---- bitmap ---------------------------------------------------------------

bool CGdiWatermarkDrawer::DrawBitmap(HDC dc, const PagePlaceRecord& record, LONG resolution,
                                     WORD position, const std::u16string& path, bool transparent,
                                     LONG scale, int single, bool grey, int density) {
    if (SaveDC(dc) == 0) return false;
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
    const SizeF area = GetAreaExtent(record, single);
    HGLOBAL dib = LoadDibFile(path.c_str(), grey, density);
    if (!dib) {
        RestoreDC(dc, -1);
        return true;  // a file that cannot be read is skipped
    }
    auto* base = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER h{};
    std::memcpy(&h, base, sizeof h);
    // The pixels follow the header and a colour table of 4-byte entries, so biClrUsed has to be
    // the number of entries present; 0 means the pixels start right after the header.
    const BYTE* bits = base + sizeof h + h.biClrUsed * 4u;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(base);
    const double xppm = h.biXPelsPerMeter > 0 ? h.biXPelsPerMeter : 3780;
    const double yppm = h.biYPelsPerMeter > 0 ? h.biYPelsPerMeter : 3780;
    // Scale is a percentage and resolution is dots per inch. A 378-pixel width at 3780 pixels per
    // metre and scale 100 is 100 mm, which at 600 dpi gives 2362. The 3780 fallback, about 96
    // pixels per inch, covers files that state no resolution.
    const LONG width = TruncToLong(10 / xppm * h.biWidth * scale * resolution / 25.4);
    const LONG height = TruncToLong(10 / yppm * std::abs(static_cast<double>(h.biHeight)) * scale *
                                    resolution / 25.4);
    // A negative biHeight marks a top-down bitmap. The row count must be positive for the source
    // rectangle, while info keeps the sign so that GDI reads the rows in the right order.
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // SRCAND leaves the page unchanged under white pixels, so only the darker parts show. SRCCOPY
    // overwrites everything beneath the bitmap.
    const DWORD rop = transparent ? SRCAND : SRCCOPY;
    bool ok = true;
    if (width > 0 && height > 0) {
        auto draw = [&](LONG x, LONG y) {
            StretchDIBits(dc, x, y, width, height, 0, 0, h.biWidth, rows, bits, info,
                          DIB_RGB_COLORS, rop);
        };
        if (position != kPositionRepeat) {
            PointF offset;
            if (!GetUserOffset(area, offset)) offset = {};
            LONG x = 0, y = 0;
            // A bitmap larger than the area gives a negative result, which keeps it centred or
            // right-aligned and lets it overhang.
            if ((position & 0xF00) == 0x200) x = TruncToLong((area.cx - width) * 0.5);
            if ((position & 0xF00) == 0x300) x += TruncToLong(area.cx - width);
            x += TruncToLong(offset.x + 0.5);
            if ((position & 0x0F) == 2) y = TruncToLong((area.cy - height) * 0.5);
            if ((position & 0x0F) == 3) y += TruncToLong(area.cy - height);
            y -= TruncToLong(offset.y + 0.5);
            draw(x, y);
        } else {
            double columns = std::trunc(area.cx / width);
            if (columns * width < area.cx) columns += 1;
            double rowsOnSheet = std::trunc(area.cy / height);
            if (rowsOnSheet * height < area.cy) rowsOnSheet += 1;
            // Checked before the loops, so an excessive grid draws nothing. A failed escape inside
            // them stops the tiling but leaves earlier copies on the page.
            if (columns * rowsOnSheet > kMaxWatermarkCopies) ok = false;
            for (LONG i = 0; ok && i < columns; ++i)
                for (LONG j = 0; ok && j < rowsOnSheet; ++j) {
                    int answer = 0;
                    SendCopyOffset(dc, TruncToLong(static_cast<double>(width) * i),
                                   TruncToLong(static_cast<double>(height) * j), &answer);
                    if (answer < 1)
                        ok = false;
                    else
                        draw(0, 0);
                }
        }
    }
    // Success and failure of the tiling both arrive here, so the lock, the memory and the saved
    // device state are released either way.
    GlobalUnlock(dib);
    GlobalFree(dib);
    RestoreDC(dc, -1);
    return ok;
}

// ---- the job --------------------------------------------------------------

COLORREF CGdiWatermarkJob::LightenColor(COLORREF colour, int density) {
    const int f = 100 - density;
    auto one = [f](int c) { return static_cast<BYTE>(c + (255 - c) * f / 100); };
    return RGB(one(GetRValue(colour)), one(GetGValue(colour)), one(GetBValue(colour)));
}

WORD CGdiWatermarkJob::GetPositionCode() {
    std::string option;
    if (!model_ || model_->GetOption("wmPosition", option) != S_OK) return 0;
    for (const PositionName& p : kPositions)
        if (option == p.option) return p.code;
    return 0;
}

// An unreadable option means no border, but any readable value other than "Off" or "Circle" yields
// a rectangle.
DWORD CGdiWatermarkJob::GetBorderKind() {
    std::string option;
    if (!model_ || model_->GetOption("wmBorder", option) != S_OK) return kBorderNone;
    if (option == "Off") return kBorderNone;
    if (option == "Circle") return kBorderCircle;
    return kBorderRectangle;
}

// Turns point sizes into device units: 36 points at 600 dpi becomes -300, the negative sign asking
// GDI for character height rather than cell height. The face name is forcibly terminated in case
// the block fills the array. If wmAngle cannot be read, the block's own escapement and orientation
// remain.
void CGdiWatermarkJob::BuildLogFont(LONG resolution, const LOGFONTW& blockFont, LOGFONTW& out) {
    out = blockFont;
    out.lfFaceName[LF_FACESIZE - 1] = 0;
    out.lfWidth = -MulDiv(out.lfWidth, resolution, 72);
    out.lfHeight = -MulDiv(out.lfHeight, resolution, 72);
    LONG angle = 0;
    if (model_ && model_->GetOptionInt("wmAngle", &angle) == S_OK)
        out.lfEscapement = out.lfOrientation = angle * 10;
}

bool CGdiWatermarkJob::DrawTextWatermark(CGdiWatermarkDrawer& drawer, const PagePlaceRecord& record,
                                         LONG resolution, const WatermarkSettingsBlock& block,
                                         WORD position, int single) {
    const COLORREF colour = LightenColor(block.color, block.density);
    std::string options;
    if (model_->GetOption("WatermarkOptions", options) != S_OK) return false;
    const int transparency = options == "Transparency" ? 75 : 0;
    LOGFONTW font{};
    BuildLogFont(resolution, block.font, font);
    const DWORD border = GetBorderKind();
    // The text may fill the whole array without a terminator, so the scan is bounded by the array
    // size as well as by a zero.
    size_t length = 0;
    while (length < kWatermarkTextUnits && block.text[length]) ++length;
    PenSpec pen{PS_SOLID, 1, colour};
    return drawer.DrawTextCopies(dc_, record, resolution, position, font,
                                 std::u16string_view(block.text, length), colour, transparency, pen,
                                 border, single);
}

bool CGdiWatermarkJob::DrawBitmapWatermark(CGdiWatermarkDrawer& drawer,
                                           const PagePlaceRecord& record, LONG resolution,
                                           const WatermarkSettingsBlock& block, WORD position,
                                           int single) {
    std::u16string path;
    if (model_->GetOptionW("wmBitmap", path) != S_OK) return false;
    // No bitmap chosen counts as success. Testing this before the other options keeps an
    // unreadable scale or colour mode from failing a job that has nothing to draw.
    if (path.empty()) return true;
    LONG scale = 0;
    std::string options;
    if (model_->GetOptionInt("wmScale", &scale) != S_OK ||
        model_->GetOption("WatermarkOptions", options) != S_OK)
        return false;
    PCSTR colour = nullptr;
    if (model_->GetOptionFromDevmode(devmode_, devmodeSize_, "ColorMode", &colour) != S_OK ||
        !colour || !*colour)
        return false;
    return drawer.DrawBitmap(dc_, record, resolution, position, path, options == "Transparency",
                             scale, single, std::string_view(colour) == "Mono", block.density);
}

// The helpers use model_ without testing it, so the check here must stay ahead of them.
bool CGdiWatermarkJob::Draw(const PagePlaceRecord& record) {
    if (!model_ || !devmode_ || !dc_) return false;
    // Used as dots per inch in the size calculations, so it must be a real resolution and not one
    // of the negative DMRES_ constants.
    const LONG resolution = devmode_->dmPrintQuality;
    WatermarkSettingsBlock block{};
    CModelWatermarkSource own(model_);
    // A source set on the job takes precedence over the model's own settings. The local object
    // lives until Draw returns, so the reference stays valid.
    IWatermarkSource& source = source_ ? *source_ : own;
    if (!source.GetDefinition(block)) return false;
    // These defaults belong together: single 0 with repetition tiles the sheet using escapes,
    // while single 1 with a fixed position draws directly on the page area.
    int single = 0;
    WORD position = kPositionRepeat;
    if (block.repeatWhole == 0) {
        single = 1;
        position = GetPositionCode();
        // A place outside the nine draws once, in the centre (not repeated
        // over the page and offset as well).
        if (position == kPositionRepeat) position = kPositionCenter;
    }
    CGdiWatermarkDrawer drawer(model_, devmode_, devmodeSize_, false);
    if (block.type == kWatermarkBitmap)
        return DrawBitmapWatermark(drawer, record, resolution, block, position, single);
    return DrawTextWatermark(drawer, record, resolution, block, position, single);
}

}  // namespace Qzpf
