/*
 * Turns shapes, text and BMP pictures into calls on a drawing target that the device context
 * picks. A CGraphics has to exist first: it takes the token's lock and marks the layer started,
 * which the GDI objects' constructors check, and paths and bitmaps find the current DC through the
 * same token. A draw call copies the path's points, maps them through the world matrix with LPtoDP
 * and hands the copy to the target. Bitmaps are decoded into a 24-bit block that the editing
 * methods change and DrawImage passes on. Ending the CGraphics ends the drawing and stops the
 * layer.
 */
#include "framework/drawing/mini_gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "framework/model/device_model_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace {

// The largest picture read: rows of 24-bit pixels of at most this many bytes.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 28;

// DIB rows are padded to a multiple of four bytes: width 3 gives (72 + 31) / 32 * 4 = 12. The
// 64-bit arithmetic lets even the widest LONG be multiplied by a row count without wrapping. The
// width must not be negative, since the cast would make it huge.
uint64_t Stride24(LONG width) {
    return (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
}

// A negative DIB height means rows stored top-down, so -5 and 5 are both five rows. INT32_MIN has
// no positive counterpart; ReadFileHeader tests for it before calling this.
LONG Rows(LONG height) {
    return height < 0 ? -height : height;
}

}  // namespace

CGSToken& CGSToken::Instance() {
    static CGSToken token;
    return token;
}

GDIInfo::GDIInfo() {
    HDC screen = GetDC(nullptr);
    dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
}

std::unique_ptr<IXDriver> CPaintDC::GetDriver() {
    return std::make_unique<CXDriverDisp>();
}

// A language from SetLanguage wins; otherwise the manager's option decides, and no manager or a
// failed lookup gives null. Names are compared exactly, and an unknown one returns before the
// output is attached, so the output stays as it was.
std::unique_ptr<IXDriver> CPrintDC::GetDriver() {
    std::string pdl = language_;
    if (pdl.empty() && (!Manager() || Manager()->GetOption("PDLKind", pdl) != S_OK)) return nullptr;
    std::unique_ptr<IXDriver> target;
    if (pdl == "PS")
        target = std::make_unique<CXDriverPS>();
    else if (pdl == "PCL")
        target = std::make_unique<CXDriverPCL>();
    else
        return nullptr;
    target->AttachOutput(output_);
    return target;
}

// The thread that owns the CGraphics passes the lock at once because the mutex is recursive; other
// threads wait. As a base constructor this runs before the derived members are set up, so a throw
// comes before they hold anything.
CGDIObject::CGDIObject() {
    CGSToken& token = CGSToken::Instance();
    std::lock_guard lock(token.Lock());
    if (token.started != 0) throw std::runtime_error("Mini-GDI module is not started!");
}

void CSolidBrush::FillRecord(XBrushRecord* record) const {
    *record = {kXBrushSolid, color_, -1};
}

void CHatchBrush::FillRecord(XBrushRecord* record) const {
    *record = {kXBrushHatch, color_, style_};
}

// A brush of another kind, such as the base class's -1, leaves the pen unchanged, and the width is
// kept in either case. Since only these two kinds are ever stored, CreateBrush finds a match.
void CPen::SetBrush(const CBrush& brush) {
    XBrushRecord record;
    switch (brush.GetKind()) {
        case kXBrushSolid:
        case kXBrushHatch:
            brush.FillRecord(&record);
            kind_ = record.kind;
            color_ = record.color;
            hatch_ = record.hatch;
            break;
        default:
            break;
    }
}

std::unique_ptr<CBrush> CPen::CreateBrush() const {
    if (kind_ == kXBrushSolid) return std::make_unique<CSolidBrush>(color_);
    if (kind_ == kXBrushHatch) return std::make_unique<CHatchBrush>(hatch_, color_);
    return nullptr;
}

CFont::CFont(const LOGFONTW& font) : font_(font) {
    // lfFaceName has 32 places, so this ends a name that fills the whole array.
    font_.lfFaceName[31] = 0;
}

// The base constructor has already thrown if the layer is stopped. The handle is taken once, so
// the path keeps recording on the DC that was current when it was made.
CPath::CPath(int kind) : kind_(kind) {
    CGSToken& token = CGSToken::Instance();
    std::lock_guard lock(token.Lock());
    if (token.current) hdc_ = token.current->Handle();
}

namespace {

// Runs `draw` between BeginPath and EndPath with the font selected and a
// transparent background, and restores the DC.
template <typename Draw>
bool InPath(HDC hdc, const LOGFONTW* font, Draw draw) {
    HFONT made = font ? CreateFontIndirectW(font) : nullptr;
    HGDIOBJ oldFont = made ? SelectObject(hdc, made) : nullptr;
    // With an opaque background GDI would add the text's background box to the path.
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    // Each step runs only if the one before it worked. EndPath leaves the finished path in the DC,
    // where CapturePath reads it after this returns; after a failure AbortPath discards what was
    // begun.
    bool done = BeginPath(hdc) && draw() && EndPath(hdc);
    if (!done) AbortPath(hdc);
    if (oldMode) SetBkMode(hdc, oldMode);
    // The font must be selected out of the DC before it is deleted.
    if (oldFont) SelectObject(hdc, oldFont);
    if (made) DeleteObject(made);
    return done;
}

}  // namespace

bool CPath::AddString(std::u16string_view text, const CFont& font, POINT origin) {
    return InPath(hdc_, &font.LogFont(),
                  [&] {
                      return TextOutW(hdc_, origin.x, origin.y, text.data(),
                                      static_cast<int>(text.size())) != FALSE;
                  }) &&
           CapturePath();
}

bool CPath::AddTextInRect(std::u16string_view text, const CFont& font, const RECT& rect,
                          UINT format, int* drawn) {
    // DrawTextW can change its rectangle, for instance with DT_CALCRECT, so it works on a copy.
    RECT box = rect;
    const std::u16string copy(text);
    return InPath(hdc_, &font.LogFont(),
                  [&] {
                      // The result of DrawTextW is not used; whether the call succeeded is decided
                      // by CapturePath finding points. The length is reported even when none
                      // follow.
                      DrawTextW(hdc_, copy.c_str(), static_cast<int>(copy.size()), &box, format);
                      if (drawn) *drawn = static_cast<int>(copy.size());
                      return true;
                  }) &&
           CapturePath();
}

bool CPath::AddEllipse(const RECT& rect) {
    return InPath(hdc_, nullptr,
                  [&] { return Ellipse(hdc_, rect.left, rect.top, rect.right, rect.bottom); }) &&
           CapturePath();
}

bool CPath::AddRectangle(const RECT& rect) {
    return InPath(hdc_, nullptr,
                  [&] { return Rectangle(hdc_, rect.left, rect.top, rect.right, rect.bottom); }) &&
           CapturePath();
}

// The first GetPath call, with size 0, only returns the number of points: -1 on failure, 0 for an
// empty path. Both return false and keep the points captured earlier, so several Add calls can
// build up one path.
bool CPath::CapturePath() {
    const int count = GetPath(hdc_, nullptr, nullptr, 0);
    if (count <= 0) return false;
    std::vector<POINT> points(static_cast<size_t>(count));
    std::vector<BYTE> types(static_cast<size_t>(count));
    if (GetPath(hdc_, points.data(), types.data(), count) != count) return false;
    for (size_t i = 0; i < points.size(); ++i)
        points_.push_back({points[i].x, points[i].y, types[i]});
    return true;
}

// A point's type describes the segment that ends there. Once the order is turned, the former last
// point starts the figure and the former first one, a move-to, has to end a segment.
void CPath::Reverse() {
    if (points_.size() <= 1) return;
    std::reverse(points_.begin(), points_.end());
    points_.front().type = kXPointMove;
    points_.back().type = points_[points_.size() - 2].type;
}

// ---- bitmaps ----------------------------------------------------------------

CBitmap::CBitmap(std::u16string path) : path_(std::move(path)) {}

CBitmap::~CBitmap() {
    if (bitmap_) DeleteObject(bitmap_);
}

// The headers are read first so that a picture over the size limit is refused before LoadImageW
// decodes it. A loaded picture is not read again, so changes made by Lighten or Resample survive a
// second call.
bool CBitmap::Load() {
    if (loaded_) return true;
    if (!ReadFileHeader()) return false;
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = static_cast<HBITMAP>(LoadImageW(nullptr, path_.c_str(), IMAGE_BITMAP, 0, 0,
                                              LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    if (!bitmap_) return false;
    HDC hdc = nullptr;
    {
        CGSToken& token = CGSToken::Instance();
        std::lock_guard lock(token.Lock());
        if (token.current) hdc = token.current->Handle();
    }
    ReadDIB(hdc);
    // ReadDIB empties the copy first and fills it only on success, so a non-empty block means it
    // worked.
    loaded_ = !dib_.empty();
    return loaded_;
}

bool CBitmap::ReadFileHeader() {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // At the end of a file ReadFile succeeds with fewer bytes, so the count is compared too.
    auto read = [&](void* out, DWORD size) {
        DWORD got = 0;
        return ReadFile(file, out, size, &got, nullptr) && got == size;
    };
    bool ok = false;
    do {
        BITMAPFILEHEADER fileHeader{};
        if (!read(&fileHeader, sizeof fileHeader) || fileHeader.bfType != 0x4D42) break;  // "BM"
        BITMAPINFOHEADER info{};
        if (!read(&info, sizeof info)) break;
        width_ = info.biWidth;
        height_ = info.biHeight;
        pelsX_ = info.biXPelsPerMeter ? info.biXPelsPerMeter : 3780;
        pelsY_ = info.biYPelsPerMeter ? info.biYPelsPerMeter : 3780;
        // The longer headers start with the same 40 bytes. The remaining 68 or 84 are read only to
        // reach the palette behind them.
        if (info.biSize == 108 || info.biSize == 124) {
            BYTE rest[124 - sizeof(BITMAPINFOHEADER)];
            if (!read(rest, info.biSize - sizeof(BITMAPINFOHEADER))) break;
        }
        if (info.biBitCount == 0) break;
        // A size this layer can hold: a picture, and a 24-bit copy within bounds.
        if (width_ <= 0 || height_ == 0 || height_ == INT32_MIN ||
            Stride24(width_) * static_cast<uint64_t>(Rows(height_)) > kMaxImageBytes)
            break;
        palette_.clear();
        if (info.biBitCount == 1 || info.biBitCount == 4 || info.biBitCount == 8) {
            // No more colours than the bit count can index.
            const DWORD most = DWORD{1} << info.biBitCount;
            // A count of 0 stands for the full table of 2, 16 or 256 entries. A larger claim is
            // cut down, 65535 becoming 256 at 8 bits, which also bounds the allocation.
            const DWORD colors = info.biClrUsed == 0 ? most : std::min(info.biClrUsed, most);
            palette_.resize(colors);
            if (!read(palette_.data(), static_cast<DWORD>(colors * sizeof(RGBQUAD)))) break;
        }
        ok = true;
    } while (false);
    CloseHandle(file);
    return ok;
}

bool CBitmap::ReadDIB(HDC hdc) {
    dib_.clear();
    HPALETTE palette = nullptr, oldPalette = nullptr;
    if (!palette_.empty()) {
        std::vector<BYTE> block(sizeof(LOGPALETTE) + palette_.size() * sizeof(PALETTEENTRY));
        auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(palette_.size());
        for (size_t i = 0; i < palette_.size(); ++i)
            logical->palPalEntry[i] = {palette_[i].rgbRed, palette_[i].rgbGreen,
                                       palette_[i].rgbBlue, 0};
        palette = CreatePalette(logical);
        if (palette) {
            oldPalette = SelectPalette(hdc, palette, FALSE);
            RealizePalette(hdc);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, height_, 1, 24, 0, 0, 0, 0, 0, 0};
    bool ok = false;
    // Without a buffer GetDIBits only fills in the header, including the image size.
    if (GetDIBits(hdc, bitmap_, 0, static_cast<UINT>(Rows(height_)), nullptr, &info,
                  DIB_RGB_COLORS) != 0) {
        uint64_t image = info.bmiHeader.biSizeImage;
        if (image == 0) image = Stride24(width_) * static_cast<uint64_t>(Rows(height_));
        // The lower bound matters because the editing methods step through the block by the
        // computed stride and would run past the end of a smaller one.
        if (image <= kMaxImageBytes && image >= Stride24(width_) * Rows(height_)) {
            std::vector<BYTE> block(sizeof(BITMAPINFO) + image);
            const int lines = GetDIBits(hdc, bitmap_, 0, static_cast<UINT>(Rows(height_)),
                                        block.data() + sizeof(BITMAPINFO), &info, DIB_RGB_COLORS);
            if (lines == Rows(height_)) {
                std::memcpy(block.data(), &info, sizeof info);
                dib_ = std::move(block);
                ok = true;
            }
        }
    }
    if (palette) {
        SelectPalette(hdc, oldPalette, FALSE);
        DeleteObject(palette);
    }
    return ok;
}

// The pointers lead into dib_ itself. Lighten and ConvertToGray change the pixels in place behind
// them, but Resample replaces the block, so the XImage must then be fetched again.
bool CBitmap::GetBits(XImage* out) const {
    if (!loaded_ || dib_.empty() || !out) return false;
    out->header = reinterpret_cast<const BITMAPINFOHEADER*>(dib_.data());
    out->pixels = dib_.data() + sizeof(BITMAPINFO);
    out->pixelBytes = dib_.size() - sizeof(BITMAPINFO);
    return true;
}

// Each byte gains a share of its distance to 255: 200 at 50 percent becomes 200 + 55 * 50 / 100 =
// 227 in integer arithmetic. Row padding is skipped, and repeated calls add up.
bool CBitmap::Lighten(int percent) {
    if (dib_.empty()) return false;
    // Outside 0-100 the bytes would leave their range.
    percent = std::clamp(percent, 0, 100);
    const size_t stride = Stride24(width_), rowBytes = static_cast<size_t>(width_) * 3;
    for (LONG r = 0; r < Rows(height_); ++r) {
        BYTE* row = dib_.data() + sizeof(BITMAPINFO) + stride * static_cast<size_t>(r);
        for (size_t k = 0; k < rowBytes; ++k)
            row[k] = static_cast<BYTE>(row[k] + (255 - row[k]) * (100 - percent) / 100);
    }
    return true;
}

bool CBitmap::ConvertToGray() {
    if (dib_.empty()) return false;
    const size_t stride = Stride24(width_);
    for (LONG r = 0; r < Rows(height_); ++r) {
        BYTE* row = dib_.data() + sizeof(BITMAPINFO) + stride * static_cast<size_t>(r);
        for (LONG x = 0; x < width_; ++x) {
            BYTE* p = row + static_cast<size_t>(x) * 3;
            const BYTE g = static_cast<BYTE>(0.3 * p[0] + 0.6 * p[1] + 0.1 * p[2]);
            p[0] = p[1] = p[2] = g;
        }
    }
    return true;
}

void CBitmap::Resample(double factor) {
    if (dib_.empty()) return;
    // The negated comparison also catches NaN, which then counts as 1.
    if (factor > 1 || !(factor > 0)) factor = 1;
    const LONG rows = Rows(height_);
    const LONG newWidth = std::max<LONG>(1, static_cast<LONG>(width_ * factor + 0.5));
    // Sides are rounded but never reach 0: 4 rows at 0.01 give 0.54, cut to 0 and raised to 1.
    const LONG newRows = std::max<LONG>(1, static_cast<LONG>(rows * factor + 0.5));
    const size_t oldStride = Stride24(width_), newStride = Stride24(newWidth);
    std::vector<BYTE> block(sizeof(BITMAPINFO) + newStride * static_cast<size_t>(newRows));
    std::memcpy(block.data(), dib_.data(), sizeof(BITMAPINFO));
    for (LONG i = 0; i < newRows; ++i) {
        // At factor 0.5 new row 1 takes source row 2 (2.5 truncated). The clamp keeps rounding
        // from stepping past the last row.
        const LONG si = std::min(rows - 1, static_cast<LONG>(i / factor + 0.5));
        const BYTE* from = dib_.data() + sizeof(BITMAPINFO) + oldStride * static_cast<size_t>(si);
        BYTE* to = block.data() + sizeof(BITMAPINFO) + newStride * static_cast<size_t>(i);
        for (LONG j = 0; j < newWidth; ++j) {
            const LONG sj = std::min(width_ - 1, static_cast<LONG>(j / factor + 0.5));
            std::memcpy(to + static_cast<size_t>(j) * 3, from + static_cast<size_t>(sj) * 3, 3);
        }
    }
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    header->biWidth = newWidth;
    // The sign carries the row order over. The header, width_ and height_ have to change together,
    // since strides are computed from width_.
    header->biHeight = height_ < 0 ? -newRows : newRows;
    header->biSizeImage = static_cast<DWORD>(newStride * static_cast<size_t>(newRows));
    width_ = newWidth;
    height_ = header->biHeight;
    dib_ = std::move(block);
}

// ---- the graphics context ------------------------------------------------------

CGraphics::CGraphics(CDC& dc) : token_(CGSToken::Instance().Lock()), dc_(dc) {
    CGSToken& token = CGSToken::Instance();
    token.started = 0;
    token.current = &dc;
    target_ = dc.GetDriver();
    context_ = {dc.Manager(), dc.Devmode(), dc.Handle()};
    if (target_) target_->GetResolution(&context_, &resolution_);
}

// The target finishes while the token still names this DC. The token is reset before the lock is
// released, so a waiting thread finds the layer stopped.
CGraphics::~CGraphics() {
    if (target_) target_->EndDrawing();
    CGSToken& token = CGSToken::Instance();
    token.started = 1;
    token.current = nullptr;
    target_.reset();
}

// Points are row vectors in GDI, so the new step applies after those already in world_:
// translating by 10 and then scaling by 2 takes x = 1 to 22.
bool CGraphics::Multiply(const XFORM& next) {
    return CombineTransform(&world_, &world_, &next) == TRUE;
}

bool CGraphics::ResetTransform() {
    world_ = {1, 0, 0, 1, 0, 0};
    return true;
}

bool CGraphics::TranslateTransform(float dx, float dy) {
    return Multiply({1, 0, 0, 1, dx, dy});
}

bool CGraphics::ScaleTransform(float sx, float sy) {
    if (sx == 0 || sy == 0) return false;
    return Multiply({sx, 0, 0, sy, 0, 0});
}

// A factor of 0 is let through here; TransformPoints then fails until ResetTransform.
bool CGraphics::MultiplyScale(float sx, float sy) {
    return Multiply({sx, 0, 0, sy, 0, 0});
}

bool CGraphics::RotateTransform(float degrees) {
    const float radians = degrees * 3.1415925f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    return Multiply({c, s, -s, c, 0, 0});
}

// The points are written back only on success, rounded to whole device units, and keep their
// types.
bool CGraphics::TransformPoints(XPoint* points, size_t count) {
    HDC hdc = dc_.Handle();
    // An empty path may have a null data pointer, so this comes before the null test.
    if (count == 0) return true;
    if (!points || count > INT32_MAX) return false;
    const int oldMode = SetGraphicsMode(hdc, GM_ADVANCED);
    if (oldMode == 0) return false;
    XFORM saved{1, 0, 0, 1, 0, 0};
    GetWorldTransform(hdc, &saved);
    bool ok = false;
    // A transform GDI refuses (one that cannot be inverted) maps nothing.
    if (SetWorldTransform(hdc, &world_)) {
        std::vector<POINT> mapped(count);
        for (size_t i = 0; i < count; ++i) mapped[i] = {points[i].x, points[i].y};
        ok = LPtoDP(hdc, mapped.data(), static_cast<int>(count)) != FALSE;
        if (ok)
            for (size_t i = 0; i < count; ++i) {
                points[i].x = mapped[i].x;
                points[i].y = mapped[i].y;
            }
        // GDI returns to compatible mode only under an identity world transform, so the saved one
        // goes back first.
        SetWorldTransform(hdc, &saved);
    }
    SetGraphicsMode(hdc, GM_COMPATIBLE);
    return ok;
}

bool CGraphics::FillPath(const CBrush& brush, const CPath& path) {
    if (!target_) return false;
    brush.FillRecord(&fill_);
    // Working on a copy lets the same path be drawn again under another transform.
    scratch_ = path.Points();
    if (!TransformPoints(scratch_.data(), scratch_.size())) return false;
    return target_->FillPath(&context_, &scratch_, &fill_);
}

bool CGraphics::DrawPath(const CPen& pen, const CPath& path) {
    if (!target_) return false;
    scratch_ = path.Points();
    if (!TransformPoints(scratch_.data(), scratch_.size())) return false;
    const std::unique_ptr<CBrush> brush = pen.CreateBrush();
    if (!brush) return false;
    brush->FillRecord(&strokeBrush_);
    // The pen width goes to the target as given; the world transform affects only the points.
    strokePen_ = {0, pen.Width()};
    return target_->StrokePath(&context_, &scratch_, &strokeBrush_, &strokePen_);
}

bool CGraphics::DrawString(std::u16string_view text, const CFont& font, POINT origin,
                           const CBrush& brush) {
    if (!target_) return false;
    CPath path(1);
    // Text without outlines, such as a space, leaves the path empty. TransformPoints accepts that,
    // so the result is the target's.
    path.AddString(text, font, origin);
    return FillPath(brush, path);
}

bool CGraphics::DrawEllipse(const CPen& pen, const RECT& rect) {
    if (!target_) return false;
    CPath path(1);
    path.AddEllipse(rect);
    return DrawPath(pen, path);
}

bool CGraphics::DrawRectangle(const CPen& pen, const RECT& rect) {
    if (!target_) return false;
    CPath path(1);
    path.AddRectangle(rect);
    return DrawPath(pen, path);
}

bool CGraphics::DrawImage(const CBitmap& bitmap, const RECT& rect) {
    if (!target_) return false;
    XImage image;
    if (!bitmap.GetBits(&image)) return false;
    // Two opposite corners are mapped and passed on unsorted, so after a flip the top may lie
    // below the bottom.
    XPoint corners[2] = {{rect.left, rect.top, 0}, {rect.right, rect.bottom, 0}};
    if (!TransformPoints(corners, 2)) return false;
    const RECT destination{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return target_->DrawImage(&context_, &destination, &image, SRCCOPY);
}

}  // namespace Qzpf
