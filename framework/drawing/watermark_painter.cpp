/*
 * Draws a text or bitmap watermark on a page, once or as tiles, and also gives its preview and its
 * rectangles. Paint loads the settings into block_, which the measuring and drawing methods then
 * read. A drawing is measured in pixels at the resolution of screen_, placed by its centre
 * relative to the middle of the page with y pointing up, and mapped to the device by Transform,
 * which has to run before the shapes are drawn.
 */
#include "framework/drawing/watermark_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace Qzpf {
namespace {

constexpr double kPi = 3.1415925;
constexpr double kInchPerMm = 0.03937008;
constexpr double kItalicLean = 0.2679492;
// The most bytes of pixels a tiled bitmap is drawn with over the whole page.
constexpr double kTiledBitmapLimit = 13791008;

template <size_t N>
std::u16string Field(const WCHAR (&text)[N]) {
    // The array may be full with no terminator, so the length is bounded by N as well.
    size_t n = 0;
    while (n < N && text[n] != 0) ++n;
    return std::u16string(text, n);
}

// The grid positions of tiles of `step` over the page (none for an empty
// step), column by column; a tiny step stops at `limit` copies.
template <typename Each>
void ForEachTile(LONG pageWidth, LONG pageHeight, SIZE step, Each each,
                 size_t limit = CWatermarkPainter::kMaxTiles) {
    // A zero step would never advance the loops below.
    if (step.cx <= 0 || step.cy <= 0) return;
    size_t count = 0;
    // The counters are 64 bits wide so that adding a step near the top of LONG can't overflow. A
    // 100 x 50 page with a 40 x 30 step gives columns 0, 40, 80 and rows 0, 30, six tiles; the
    // last ones reach past the page edge.
    for (int64_t px = 0; px < pageWidth; px += step.cx)
        for (int64_t py = 0; py < pageHeight; py += step.cy) {
            if (count++ == limit) return;
            each(static_cast<LONG>(px), static_cast<LONG>(py));
        }
}

}  // namespace

// Page, paper and margins are expected in pixels at the resolution of screen_, because Position
// and Transform combine them with lengths scaled by its dpi.
CWatermarkPainter::CWatermarkPainter(CGraphics* graphics, HDC measureDc, LONG pageWidth,
                                     LONG pageHeight, LONG paperLeft, LONG paperTop,
                                     LONG paperRight, LONG paperBottom, LONG marginLeft,
                                     LONG marginTop, LONG marginRight, LONG marginBottom)
    : graphics_(graphics),
      measureDc_(measureDc),
      pageWidth_(pageWidth),
      pageHeight_(pageHeight),
      paper_{paperLeft, paperTop, paperRight, paperBottom},
      margins_{marginLeft, marginTop, marginRight, marginBottom},
      screen_(std::make_unique<GDIInfo>()) {}

CWatermarkPainter::~CWatermarkPainter() = default;

// Both text kinds take the same path; callers treat any other type as a bitmap.
bool CWatermarkPainter::IsTextWatermarkKind(const WatermarkSettingsBlock& block) {
    return block.type == kWatermarkText || block.type == kWatermarkTimeStamp;
}

std::u16string CWatermarkPainter::Text() const {
    return Field(block_.text);
}

std::u16string CWatermarkPainter::BitmapPath() const {
    return Field(block_.bitmap);
}

// ---- measures ------------------------------------------------------------------

LOGFONTW CWatermarkPainter::ScaledFont() const {
    LOGFONTW font = block_.font;
    font.lfWidth = -MulDiv(static_cast<int>(font.lfWidth * fontScale_ + 0.5), screen_->dpiX, 72);
    // Points become pixels: 12 points at a font scale of 1 and 96 dpi give 12 * 96 / 72 = 16,
    // stored as -16. In GDI a negative height asks for the character height rather than the cell
    // height, and BorderWidth relies on the sign.
    font.lfHeight = -MulDiv(static_cast<int>(font.lfHeight * fontScale_ + 0.5), screen_->dpiY, 72);
    return font;
}

// Measures the text with the scaled font. DT_CALCRECT draws nothing and just sizes the rectangle,
// and DT_NOPREFIX keeps an ampersand as a character of its own.
SIZE CWatermarkPainter::TextExtent() const {
    const LOGFONTW font = ScaledFont();
    HFONT made = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(measureDc_, made);
    const std::u16string text = Text();
    RECT r{0, 0, 0, 0};
    DrawTextW(measureDc_, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back first, since a GDI font must not be deleted while it is selected.
    if (old) SelectObject(measureDc_, old);
    DeleteObject(made);
    SIZE size{r.right - r.left, r.bottom - r.top};
    // Slanted letters reach beyond the measured width, so a height of 100 adds 26 pixels.
    if (block_.font.lfItalic == 1) size.cx += static_cast<LONG>(size.cy * kItalicLean);
    return size;
}

// The border grows with the font: 6% of its height, or 7% when the weight is exactly 700. The
// minus sign undoes the negative lfHeight, so -100 gives about 6 at a drawing scale of 1. Bitmaps
// get 0.
float CWatermarkPainter::BorderWidth() const {
    if (!IsTextWatermarkKind(block_)) return 0;
    const double share = block_.font.lfWeight == 700 ? 0.07 : 0.06;
    return static_cast<float>(drawingScale_ * -ScaledFont().lfHeight * share);
}

// Gives the box around text and frame. A square adds a fifth to each side plus the border, so 100
// x 20 with a border of 6 becomes 126 x 30. A circle takes the text diagonal plus the border as
// its diameter, so 30 x 40 with a border of 2 becomes 52 x 52 and the text corners meet the inner
// edge.
SIZE CWatermarkPainter::SizeWithBorder(SIZE text, float bw) const {
    switch (block_.border) {
        case kBorderSquare:
            return {static_cast<LONG>(text.cx * 1.2 + bw), static_cast<LONG>(text.cy * 1.2 + bw)};
        case kBorderCircle: {
            const LONG d = static_cast<LONG>(std::sqrt(static_cast<double>(text.cx) * text.cx +
                                                       static_cast<double>(text.cy) * text.cy) +
                                             bw);
            return {d, d};
        }
        default:
            return text;
    }
}

SIZE CWatermarkPainter::RotatedSize(SIZE size) const {
    // A circle takes the same room at any angle.
    if (block_.border == kBorderCircle) return size;
    // Any angle, negative ones too, folded into 0-90: the same box.
    int a = block_.angle % 360;
    // The remainder keeps the sign in C++, so -30 becomes 330 here and 30 below. In the same way
    // 135 folds to 45 and 200 to 20, which keeps sine and cosine from turning negative.
    if (a < 0) a += 360;
    if (a > 270)
        a = 360 - a;
    else if (a > 180)
        a = a - 180;
    else if (a > 90)
        a = 180 - a;
    // Bounding box of the turned rectangle: 100 x 20 at 90 degrees becomes 20 x 100.
    const double t = a / 180.0 * kPi;
    return {static_cast<LONG>(size.cx * std::cos(t) + size.cy * std::sin(t)),
            static_cast<LONG>(size.cx * std::sin(t) + size.cy * std::cos(t))};
}

bool CWatermarkPainter::BitmapSize(CBitmap& bitmap, SIZE* out) const {
    if (!bitmap.Load()) return false;
    // The scale is a percentage of the physical size in the file. At 100, a row of 1000 pixels
    // with 10000 pixels per metre is 100 mm, or 3.937 inches, which is 378 pixels at 96 dpi after
    // rounding.
    const double scale = block_.scale;
    out->cx = static_cast<LONG>(scale *
                                    (static_cast<double>(bitmap.Width()) / bitmap.PelsPerMeterX() *
                                     1000 * kInchPerMm * screen_->dpiX) /
                                    100 +
                                0.5);
    // A bitmap stored from the top row down has a negative height.
    const LONG rows = bitmap.Height() < 0 ? -bitmap.Height() : bitmap.Height();
    out->cy = static_cast<LONG>(scale *
                                    (static_cast<double>(rows) / bitmap.PelsPerMeterY() * 1000 *
                                     kInchPerMm * screen_->dpiY) /
                                    100 +
                                0.5);
    return true;
}

COLORREF CWatermarkPainter::DrawingColor() const {
    // Outside 0-100 the components would leave their range.
    const int density = std::clamp<int>(block_.density, 0, 100);
    // Moves a component towards white as density falls: 100 keeps it, 0 gives 255, and a component
    // of 0 at density 40 becomes 255 * 60 / 100 = 153.
    auto lighten = [density](int c) { return c + (255 - c) * (100 - density) / 100; };
    const int r = lighten(GetRValue(block_.color)), g = lighten(GetGValue(block_.color)),
              b = lighten(GetBValue(block_.color));
    if (colorDevice_) return RGB(r, g, b);
    // The grey is taken from the lightened components, so density counts on such a device too.
    const int grey = static_cast<int>(0.3 * r + 0.6 * g + 0.1 * b);
    return RGB(grey, grey, grey);
}

// Gives the centre of a box of this size relative to the middle of the paper, x to the right and y
// upwards. For turned text the caller passes the box from RotatedSize, so that the turned shape
// keeps to the margins.
void CWatermarkPainter::Position(SIZE size, float bw, double* x, double* y) const {
    // The offsets are in tenths of a millimetre: 100 is 10 mm, about 37.8 pixels at 96 dpi.
    const double hx = block_.horizontal * kInchPerMm * screen_->dpiX / 10;
    const double vy = block_.vertical * kInchPerMm * screen_->dpiY / 10;
    const double a = bw / 2.0;
    const LONG pw = (paper_.right - paper_.left) / 2, ph = (paper_.bottom - paper_.top) / 2;
    const LONG ml = margins_.left, mt = margins_.top, mr = margins_.right, mb = margins_.bottom;
    const LONG w2 = size.cx / 2, h2 = size.cy / 2;
    // With paper 800 wide, a left margin of 20, a box of 100 and no offset or border, left is 50 -
    // 400 + 20 = -330, which puts the left edge of the box at 20. Half the border is added because
    // the frame is drawn across the edge of the box.
    const double left = w2 + hx + a - pw + ml, middle = ml + hx - mr, right = pw - mr + hx - w2 - a;
    const double top = ph - mt + vy - h2 - a, centre = mb + vy - mt, bottom = h2 + vy + a - ph + mb;
    switch (block_.position) {
        case kLeftTop:
            *x = left, *y = top;
            break;
        case kTop:
            *x = middle, *y = top;
            break;
        case kRightTop:
            *x = right, *y = top;
            break;
        case kLeft:
            *x = left, *y = centre;
            break;
        case kCenter:
            *x = middle, *y = centre;
            break;
        case kRight:
            *x = right, *y = centre;
            break;
        case kLeftBottom:
            *x = left, *y = bottom;
            break;
        case kBottom:
            *x = middle, *y = bottom;
            break;
        case kRightBottom:
            *x = right, *y = bottom;
            break;
        // Any other position means a plain offset from the middle.
        default:
            *x = hx, *y = vy;
            break;
    }
}

// ---- drawing ---------------------------------------------------------------------

void CWatermarkPainter::Transform(double ox, double oy, double x, double y, double angle) {
    CGraphics& g = *graphics_;
    // Clears the previous placement; otherwise the tiles would pile their transforms on one
    // another.
    g.ResetTransform();
    g.TranslateTransform(static_cast<float>(ox), static_cast<float>(oy));
    // The steps act on a point in the order of the calls. The origin shift centres the box first,
    // so that it turns about its own middle, and the flip makes y point up for the rotation and
    // for the offset x, y. The offset comes after drawingScale_ and so isn't scaled by it.
    g.ScaleTransform(1, -1);
    g.RotateTransform(static_cast<float>(angle));
    g.ScaleTransform(drawingScale_, drawingScale_);
    g.TranslateTransform(static_cast<float>(x), static_cast<float>(y));
    // Flips back to y pointing down before the move to the middle of the page.
    g.ScaleTransform(1, -1);
    g.TranslateTransform(static_cast<float>(pageWidth_ / 2), static_cast<float>(pageHeight_ / 2));
    // Goes from screen pixels to device pixels, for example by 600 / 96 = 6.25.
    g.MultiplyScale(static_cast<float>(g.Resolution().x) / static_cast<float>(screen_->dpiX),
                    static_cast<float>(g.Resolution().y) / static_cast<float>(screen_->dpiY));
}

std::unique_ptr<CBrush> CWatermarkPainter::FillBrush() const {
    if (hatch_) return std::make_unique<CHatchBrush>(1, DrawingColor());
    return std::make_unique<CSolidBrush>(DrawingColor());
}

// Builds the frame as an outer and an inner outline, half the border outside and half inside the
// rectangle, and returns where the text starts. With no border the path stays empty, which the
// callers test before filling.
void CWatermarkPainter::BorderPath(const RECT& rect, float bw, bool tiled, CPath& border,
                                   POINT* origin, SIZE text) const {
    const double half = bw / 2.0;
    const RECT outer{
        static_cast<LONG>(rect.left - half + 0.5), static_cast<LONG>(rect.top - half + 0.5),
        static_cast<LONG>(rect.right + half + 0.5), static_cast<LONG>(rect.bottom + half + 0.5)};
    RECT inner{static_cast<LONG>(rect.left + half + 0.5), static_cast<LONG>(rect.top + half + 0.5),
               static_cast<LONG>(rect.right - half + 0.5),
               static_cast<LONG>(rect.bottom - half + 0.5)};
    if (tiled) inner.left = inner.top = static_cast<LONG>(half + 0.5);
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    switch (block_.border) {
        case kBorderSquare:
            border.AddRectangle(outer);
            // Reverses just the outline added so far, so it must come before the inner one. The
            // opposite directions let a winding fill leave the middle open.
            border.Reverse();
            border.AddRectangle(inner);
            *origin = tiled ? POINT{static_cast<LONG>(text.cx * 0.1 + bw),
                                    static_cast<LONG>(text.cy * 0.1 + bw)}
                            : POINT{static_cast<LONG>(text.cx * 0.1 + bw + 0.5),
                                    static_cast<LONG>(text.cy * 0.1 + bw + 0.5)};
            break;
        // Centres the text box in the circle, then moves it by half the border.
        case kBorderCircle:
            border.AddEllipse(outer);
            border.Reverse();
            border.AddEllipse(inner);
            *origin = {static_cast<LONG>((width - text.cx) / 2 + half + 0.5),
                       static_cast<LONG>((height - text.cy) / 2 + half + 0.5)};
            break;
        default:
            *origin = {0, 0};
            break;
    }
}

// Expects Transform to have been called. Frame and letters are filled as separate paths.
bool CWatermarkPainter::DrawTextWithBorder(const RECT& rect, float bw, SIZE text) {
    const std::unique_ptr<CBrush> brush = FillBrush();
    CPath border(1);
    POINT origin;
    BorderPath(rect, bw, false, border, &origin, text);
    CPath letters(1);
    letters.AddString(Text(), CFont(ScaledFont()), origin);
    bool ok = true;
    // The call stands before "&& ok" so that a failure is remembered without skipping the drawing
    // that follows.
    if (!border.Points().empty()) ok = graphics_->FillPath(*brush, border) && ok;
    if (!letters.Points().empty()) ok = graphics_->FillPath(*brush, letters) && ok;
    return ok;
}

// Builds the paths once and fills them again for each tile, changing just the transform. The step
// is the box of the turned text, so neighbouring tiles keep clear of each other's boxes at any
// angle.
bool CWatermarkPainter::DrawTiledText(SIZE size, float bw, SIZE text) {
    const SIZE step = RotatedSize(size);
    const std::unique_ptr<CBrush> brush = FillBrush();
    CPath border(1);
    POINT origin;
    BorderPath({0, 0, size.cx, size.cy}, bw, true, border, &origin, text);
    CPath letters(1);
    letters.AddString(Text(), CFont(ScaledFont()), origin);
    const LONG g = static_cast<LONG>(bw / 2.0 + 0.5);
    const LONG pw = (paper_.right - paper_.left) / 2, ph = (paper_.bottom - paper_.top) / 2;
    // At least 1, so the division below is defined for empty paths.
    const size_t points = std::max<size_t>(1, border.Points().size() + letters.Points().size());
    // Complex outlines get fewer tiles, which bounds the total number of path points, but at least
    // one tile is allowed.
    const size_t limit = std::min(kMaxTiles, std::max<size_t>(1, kMaxTiledPoints / points));
    bool ok = true;
    ForEachTile(
        pageWidth_, pageHeight_, step,
        [&](LONG px, LONG py) {
            // The centre of the tile, seen from the middle of the paper: with paper 800 wide, a
            // step of 100 and g of 3, the first x is 50 + 3 - 400 = -347.
            const double x = step.cx / 2 + px + g - pw, y = ph - py - step.cy / 2 - g;
            Transform(-size.cx / 2, -size.cy / 2, x, y, block_.angle);
            if (!border.Points().empty()) ok = graphics_->FillPath(*brush, border) && ok;
            if (!letters.Points().empty()) ok = graphics_->FillPath(*brush, letters) && ok;
        },
        limit);
    return ok;
}

bool CWatermarkPainter::DrawTextWatermark() {
    // Nothing to draw counts as success.
    if (Text().empty()) return true;
    const SIZE text = TextExtent();
    const float bw = BorderWidth();
    const SIZE size = SizeWithBorder(text, bw);
    if (block_.repeatWhole) return DrawTiledText(size, bw, text);
    double x = 0, y = 0;
    // Position gets the turned box to keep to the margins, while Transform gets half the unturned
    // size, because it centres the text before turning it.
    Position(RotatedSize(size), bw, &x, &y);
    Transform(-size.cx / 2, -size.cy / 2, x, y, block_.angle);
    return DrawTextWithBorder({0, 0, size.cx, size.cy}, bw, text);
}

// Changes the pixels of the loaded bitmap for the density and, without colour, turns them grey.
bool CWatermarkPainter::PrepareBitmap(CBitmap& bitmap) const {
    if (!bitmap.Load()) return false;
    bitmap.Lighten(block_.density);
    if (!colorDevice_) bitmap.ConvertToGray();
    return true;
}

bool CWatermarkPainter::DrawTiledBitmap(CBitmap& bitmap, SIZE size) {
    size_t count = 0;
    // A first walk counts the tiles, since the factor below depends on their number; the drawing
    // walk uses the same step and limit.
    ForEachTile(pageWidth_, pageHeight_, size, [&](LONG, LONG) { ++count; });
    if (count == 0) return true;
    const double n = static_cast<double>(count);
    const double bw0 = bitmap.Width();
    const double bh0 = bitmap.Height() < 0 ? -bitmap.Height() : bitmap.Height();
    const double s = block_.scale;
    // With this factor all copies together hold 15 times the source pixels: 60 tiles give 0.5, and
    // 60 * 0.25 = 15.
    const double r = std::sqrt(15 / n);
    double f;
    if (15 * bw0 * bh0 > kTiledBitmapLimit) {
        // Shrinks so that the pixels of all copies add up to the limit: 1000 x 1000 pixels in 100
        // tiles give a factor of about 0.371.
        f = std::sqrt(kTiledBitmapLimit / bw0 / bh0 / n);
    } else {
        // A 100 x 100 bitmap at scale 100 in 50 tiles gives m = 50 * 78 * 78 = 304200. That is
        // more than 15 * 10000, and the 500000 pixels of all copies stay within the limit, so the
        // factor is 1.
        const double m = n * (s * (bw0 * 0.0039 * 200) / 100) * (s * (bh0 * 0.0039 * 200) / 100);
        const double o = std::min(m, kTiledBitmapLimit);
        if (15 * bw0 * bh0 >= o)
            f = r;
        else if (bw0 * bh0 * n <= kTiledBitmapLimit)
            f = 1;
        else if (o < kTiledBitmapLimit)
            f = r;
        else
            f = std::sqrt(kTiledBitmapLimit / bw0 / bh0 / n);
    }
    // Resampled once for all tiles. They are still drawn at the given size, so the factor changes
    // detail and not layout.
    bitmap.Resample(f);
    const LONG pw = (paper_.right - paper_.left) / 2, ph = (paper_.bottom - paper_.top) / 2;
    bool ok = true;
    ForEachTile(pageWidth_, pageHeight_, size, [&](LONG px, LONG py) {
        Transform(-size.cx / 2, -size.cy / 2, size.cx / 2 + px - pw, ph - py - size.cy / 2, 0);
        ok = graphics_->DrawImage(bitmap, {0, 0, size.cx, size.cy}) && ok;
    });
    return ok;
}

bool CWatermarkPainter::DrawBitmapWatermark() {
    const std::u16string path = BitmapPath();
    if (path.empty()) return true;
    CBitmap bitmap(path);
    if (!PrepareBitmap(bitmap)) return false;
    // Tested after loading, so an unreadable file fails even at scale 0.
    if (block_.scale == 0) return true;
    SIZE size;
    if (!BitmapSize(bitmap, &size)) return false;
    if (block_.repeatWhole) return DrawTiledBitmap(bitmap, size);
    double x = 0, y = 0;
    Position(size, 0, &x, &y);
    Transform(-size.cx / 2, -size.cy / 2, x, y, 0);
    return graphics_->DrawImage(bitmap, {0, 0, size.cx, size.cy});
}

// Loads block_ before anything reads it; if that fails, nothing is drawn.
bool CWatermarkPainter::Paint(CWatermarkInfo& settings) {
    if (!settings.GetData(block_)) return false;
    return IsTextWatermarkKind(block_) ? DrawTextWatermark() : DrawBitmapWatermark();
}

bool CWatermarkPainter::DrawTextOutline(const RECT& rect, float bw, SIZE text) {
    const COLORREF color = DrawingColor();
    // The pen takes device pixels, so the border is converted here: 6 at 96 dpi becomes 38 at 600.
    const LONG deviceBw = static_cast<LONG>(bw * graphics_->Resolution().y / screen_->dpiY + 0.5);
    CPen pen(color, deviceBw);
    bool ok = true;
    POINT origin{0, 0};
    const double half = bw / 2.0;
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Same text origin as in BorderPath, but the frame is a pen stroke along the rectangle instead
    // of a filled ring.
    if (block_.border == kBorderSquare) {
        ok = graphics_->DrawRectangle(pen, rect);
        origin = {static_cast<LONG>(text.cx * 0.1 + bw + 0.5),
                  static_cast<LONG>(text.cy * 0.1 + bw + 0.5)};
    } else if (block_.border == kBorderCircle) {
        ok = graphics_->DrawEllipse(pen, rect);
        origin = {static_cast<LONG>((width - text.cx) / 2 + half + 0.5),
                  static_cast<LONG>((height - text.cy) / 2 + half + 0.5)};
    }
    const std::unique_ptr<CBrush> brush = FillBrush();
    return graphics_->DrawString(Text(), CFont(ScaledFont()), origin, *brush) && ok;
}

// Draws in the middle of the page, without Position or tiles, and refuses a drawing scale of
// exactly 1. Text is drawn twice, a grey copy first and the coloured one over it.
bool CWatermarkPainter::DrawPreview() {
    if (drawingScale_ == 1.0f) return false;
    const float bw = BorderWidth();
    const double d = bw / drawingScale_;
    if (IsTextWatermarkKind(block_)) {
        if (Text().empty()) return true;
        const SIZE text = TextExtent();
        const SIZE size = SizeWithBorder(text, bw);
        const RECT rect{0, 0, size.cx, size.cy};
        // The shadow lies to the right and, as y points up, below by the same amount.
        Transform(-size.cx / 2, -size.cy / 2, d, -d, block_.angle);
        // DrawingColor reads block_.color, so the colour is switched there between the two passes;
        // the density still lightens it.
        block_.color = RGB(200, 200, 200);
        bool ok = DrawTextOutline(rect, bw, text);
        Transform(-size.cx / 2, -size.cy / 2, 0, 0, block_.angle);
        // A COLORREF holds blue in its high byte, so this is blue.
        block_.color = 0xFF0000;
        ok = DrawTextOutline(rect, bw, text) && ok;
        return ok;
    }
    const std::u16string path = BitmapPath();
    if (path.empty()) return true;
    CBitmap bitmap(path);
    if (!PrepareBitmap(bitmap)) return false;
    SIZE size;
    if (!BitmapSize(bitmap, &size)) return false;
    Transform(-size.cx / 2, -size.cy / 2, 0, 0, 0);
    return graphics_->DrawImage(bitmap, {0, 0, size.cx, size.cy});
}

// Gives the size of one watermark at 0, 0 from block_ as it stands, turned and with its border for
// text.
bool CWatermarkPainter::GetSizeRect(RECT* out) {
    if (!out) return false;
    SIZE size;
    if (IsTextWatermarkKind(block_)) {
        size = RotatedSize(SizeWithBorder(TextExtent(), BorderWidth()));
    } else {
        CBitmap bitmap(BitmapPath());
        if (!BitmapSize(bitmap, &size)) return false;
    }
    *out = {0, 0, size.cx, size.cy};
    return true;
}

// Gives the place on the page for a single watermark with an offset. It returns false for tiles
// and when both offsets are zero, leaving the output untouched.
bool CWatermarkPainter::GetPlacementRect(RECT* out) {
    if (!out || (block_.horizontal == 0 && block_.vertical == 0) || block_.repeatWhole)
        return false;
    const float bw = BorderWidth();
    SIZE size;
    if (IsTextWatermarkKind(block_)) {
        size = RotatedSize(SizeWithBorder(TextExtent(), bw));
    } else {
        CBitmap bitmap(BitmapPath());
        if (!BitmapSize(bitmap, &size)) return false;
    }
    double x = 0, y = 0;
    Position(size, bw, &x, &y);
    // Turns the centre offset into a top left corner: 400 - 330 - 50 = 20 on a page 800 wide. The
    // vertical offset is subtracted because page rows count downwards.
    const double left = pageWidth_ / 2 + x - size.cx / 2;
    const double top = pageHeight_ / 2 - y - size.cy / 2;
    // Widens the rectangle on all sides by the half border drawn outside the box.
    const LONG g = static_cast<LONG>(bw / 2 + 0.5);
    *out = {static_cast<LONG>(left) - g, static_cast<LONG>(top) - g,
            static_cast<LONG>(left + size.cx) + g, static_cast<LONG>(top + size.cy) + g};
    return true;
}

}  // namespace Qzpf
