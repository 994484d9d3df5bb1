/*
 * Keeps bitmaps, brushes, pens, fonts and palettes in a handle table and draws with them in
 * software. A DC holds handles, not objects, so drawing calls look each one up again through Get.
 * Output takes one of three routes: into an open path, as a PrinterDrawing sent to a printer DC's
 * driver, or as pixels of the selected bitmap. The exported calls take the GDI lock and the
 * helpers expect it held; it is released before a drawing goes to the driver. Icons live in a
 * separate table under their own lock.
 */
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dc_state.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/gdi/glyphs.h"
#include "platform/user/messages.h"

namespace qz {
namespace {

// Pixels take one COLORREF each at either depth, so drawing code indexes them alike; bitsPerPixel
// only decides how a colour is stored.
struct BitmapData {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;         // 1 or 32
    std::vector<COLORREF> pixels;  // row by row from the top; monochrome: 0 or 0xFFFFFF
    // The DC that currently holds the bitmap. SelectObject uses it to refuse a second DC and
    // DeleteObject to refuse deletion.
    HDC selectedInto = nullptr;
};
struct BrushData {
    explicit BrushData(COLORREF c = 0, bool h = false, bool dc = false)
        : color(c), hollow(h), dcBrush(dc) {}
    // For a pattern brush this is the pattern's first pixel, used wherever only one colour can be
    // painted.
    COLORREF color = 0;
    bool hollow = false;
    bool dcBrush = false;  // DC_BRUSH: the DC's brush colour
    // A pattern brush: a copy of its bitmap, tiled from the DC's origin.
    int patternWidth = 0;
    // Both sizes are nonzero whenever pattern is filled, since CreatePatternBrush copies them from
    // a bitmap with pixels. BrushPixel divides by them.
    int patternHeight = 0;
    std::vector<COLORREF> pattern;
};
struct PenData {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;
};
struct FontData {
    LOGFONTW logFont{};
};
struct PaletteData {};

// The type held in the variant is the object's type: Get returns null for a handle of another
// kind, so a pen passed as a brush is treated like an unknown handle.
struct GdiObject {
    std::variant<BitmapData, BrushData, PenData, FontData, PaletteData> data;
    // Stock objects are shared by the whole process; DeleteObject reports success on them but
    // keeps them.
    bool stock = false;
};

struct ObjectTable {
    std::map<HGDIOBJ, std::unique_ptr<GdiObject>> live;
    std::map<int, HGDIOBJ> stock;
    std::map<int, HBRUSH> sysBrushes;
};

ObjectTable& Objects() {
    // Allocated once and not destroyed at exit, so code running in static destructors can still
    // use the table.
    static auto* t = new ObjectTable;
    return *t;
}

// Has its own mutex, so icon calls do not wait for drawing. No function here holds this lock and
// the GDI lock together, which rules out a deadlock between the two.
struct IconTable {
    std::mutex lock;
    std::map<HICON, std::unique_ptr<IconInfo>> live;
    std::vector<IconDrawRecord> draws;
    uintptr_t next = 1;
};

IconTable& Icons() {
    static auto* t = new IconTable;
    return *t;
}

// The handle is the object's own address. The unique_ptr keeps that address fixed while the map
// changes.
HGDIOBJ AddObject(GdiObject obj) {
    auto p = std::make_unique<GdiObject>(std::move(obj));
    auto h = reinterpret_cast<HGDIOBJ>(p.get());
    Objects().live.emplace(h, std::move(p));
    return h;
}

// The handle is only compared as a key and not dereferenced, so a null or deleted one yields null
// instead of a bad read.
GdiObject* FindObject(HGDIOBJ h) {
    auto& live = Objects().live;
    auto it = live.find(h);
    return it == live.end() ? nullptr : it->second.get();
}

template <typename T>
T* Get(HGDIOBJ h) {
    GdiObject* o = FindObject(h);
    return o ? std::get_if<T>(&o->data) : nullptr;
}

constexpr int kMaxBitmapPixels = 1 << 26;  // 64 M pixels: 256 MB of colour

HBITMAP NewBitmap(int w, int h, int bpp) {
    // The product is taken in 64 bits so that large sizes cannot wrap past the limit. 8192 x 8192
    // is exactly 1 << 26 and passes; 8193 x 8192 is refused.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxBitmapPixels) return nullptr;
    BitmapData b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bpp;
    // All zero, so a new bitmap is black at either depth.
    b.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    return AddObject(GdiObject{std::move(b), false});
}

// Creates a stock object on first request and returns the same handle from then on. It takes no
// lock, so the caller must hold the GDI lock.
HGDIOBJ StockLocked(int i) {
    ObjectTable& t = Objects();
    if (auto it = t.stock.find(i); it != t.stock.end()) return it->second;
    GdiObject o;
    o.stock = true;
    // A negative height asks for a character height, a positive one for a cell height. In
    // MetricsOf -11 gives a cell of 13 pixels, while 16 gives one of 16.
    auto font = [](LONG height, const char16_t* face, LONG weight) {
        FontData f;
        f.logFont.lfHeight = height;
        f.logFont.lfWeight = weight;
        f.logFont.lfCharSet = DEFAULT_CHARSET;
        std::u16string_view v(face);
        std::copy(v.begin(), v.end(), f.logFont.lfFaceName);
        return f;
    };
    switch (i) {
        case WHITE_BRUSH:
            o.data = BrushData{0xFFFFFF};
            break;
        case LTGRAY_BRUSH:
            o.data = BrushData{0xC0C0C0};
            break;
        case GRAY_BRUSH:
            o.data = BrushData{0x808080};
            break;
        case DKGRAY_BRUSH:
            o.data = BrushData{0x404040};
            break;
        case BLACK_BRUSH:
            o.data = BrushData{0};
            break;
        case NULL_BRUSH:
            // Hollow: BrushColor reports false for it, so shapes drawn with this brush are not
            // filled.
            o.data = BrushData{0, true};
            break;
        case DC_BRUSH:
            // The 0 is never painted; BrushColor takes the colour from the DC instead.
            o.data = BrushData{0, false, true};
            break;
        case WHITE_PEN:
            o.data = PenData{PS_SOLID, 1, 0xFFFFFF};
            break;
        case BLACK_PEN:
            o.data = PenData{PS_SOLID, 1, 0};
            break;
        case NULL_PEN:
            o.data = PenData{PS_NULL, 1, 0};
            break;
        case DC_PEN:
            o.data = PenData{PS_SOLID, 1, 0, true};
            break;
        case DEFAULT_GUI_FONT:
            o.data = font(-11, u"MS Shell Dlg", FW_NORMAL);
            break;
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
            o.data = font(16, u"System", FW_BOLD);
            break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            o.data = font(12, u"Courier", FW_NORMAL);
            break;
        case ANSI_VAR_FONT:
            o.data = font(12, u"MS Sans Serif", FW_NORMAL);
            break;
        case DEFAULT_PALETTE:
            o.data = PaletteData{};
            break;
        default:
            // Leaves before anything is stored, so an unknown index adds neither an object nor a
            // table entry.
            return nullptr;
    }
    HGDIOBJ h = AddObject(std::move(o));
    t.stock[i] = h;
    return h;
}

// --- Pixels -----------------------------------------------------------------------

BitmapData* SurfaceOf(QzDC* dc) {
    return dc ? Get<BitmapData>(dc->bitmap) : nullptr;
}

COLORREF ToMono(COLORREF c) {
    // A monochrome surface keeps what is nearer white as white.
    const int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
    // The weights add up to 100, so brightness runs from 0 to 25500 and 12750 is the middle. Pure
    // green (255 * 59 = 15045) becomes white, pure red (7650) black.
    return lum >= 12750 ? 0xFFFFFF : 0;
}

void PutPixel(BitmapData& b, int x, int y, COLORREF c) {
    // Clips here, so callers may pass coordinates outside the bitmap. The stored colour keeps the
    // rule for its depth: black or white for monochrome, else 24 bits with the top byte cleared.
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
    b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] =
        b.bitsPerPixel == 1 ? ToMono(c) : (c & 0xFFFFFF);
}

// Does no range check: the caller must have tested x and y against the bitmap's size.
COLORREF PixelAt(const BitmapData& b, int x, int y) {
    return b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)];
}

// The colour a brush paints with on this DC; false for a hollow brush.
bool BrushColor(QzDC* dc, HBRUSH brush, COLORREF* out) {
    BrushData* b = Get<BrushData>(brush);
    // *out is left unset on this path, so a caller may only read it after a true result.
    if (!b || b->hollow) return false;
    *out = b->dcBrush ? dc->dcBrushColor : b->color;
    return true;
}

// The pattern brush's colour at (x, y) of the surface; `solid` for other brushes.
COLORREF BrushPixel(const BrushData* b, int x, int y, COLORREF solid) {
    if (!b || b->pattern.empty()) return solid;
    // The second remainder is for negative coordinates, where % gives a negative result. With a
    // width of 8, x = -1 gives -1 + 8 = 7, the last column, so the tiling continues unbroken
    // across 0.
    const int px = ((x % b->patternWidth) + b->patternWidth) % b->patternWidth;
    const int py = ((y % b->patternHeight) + b->patternHeight) % b->patternHeight;
    return b->pattern[static_cast<size_t>(py) * static_cast<size_t>(b->patternWidth) +
                      static_cast<size_t>(px)];
}

void FillSurfaceWithBrush(QzDC* dc, RECT r, const BrushData* brush, COLORREF color) {
    BitmapData* s = SurfaceOf(dc);
    if (!s) return;
    // Clipping before the loops bounds the work by the surface, however large the rectangle. Right
    // and bottom are exclusive, and a rectangle that is empty or lies outside gives no iterations.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, s->width);
    r.bottom = std::min<LONG>(r.bottom, s->height);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) PutPixel(*s, x, y, BrushPixel(brush, x, y, color));
}

// The one-colour form, used for text backgrounds, frames and outlines as well as fills. Without a
// surface it does nothing.
void FillSurface(QzDC* dc, RECT r, COLORREF color) {
    BitmapData* s = SurfaceOf(dc);
    if (!s) return;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, s->width);
    r.bottom = std::min<LONG>(r.bottom, s->height);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) PutPixel(*s, x, y, color);
}

// A ternary raster operation on one pixel: the operation's index byte holds
// the result for each combination of pattern, source and destination bits.
COLORREF Rop3(DWORD rop, COLORREF p, COLORREF s, COLORREF d) {
    const DWORD code = (rop >> 16) & 0xFF;
    DWORD result = 0;
    for (int i = 0; i < 8; ++i) {
        // Each set bit i stands for one combination: 4 is pattern, 2 source and 1 destination.
        // SRCCOPY has index 0xCC, bits 2, 3, 6 and 7, which are the four combinations with the
        // source bit set, so their union is the source itself.
        if (!(code & (1u << i))) continue;
        const DWORD term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        // The terms are bitwise over the colour, so all 24 bits are worked out at once; at most
        // one term is true for a given bit.
        result |= term;
    }
    return result & 0xFFFFFF;
}

bool RopUsesSource(DWORD rop) {
    const DWORD code = (rop >> 16) & 0xFF;
    // The result depends on the source when swapping S changes a bit.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Font metrics: a cell of tmHeight pixels, every character tmAveCharWidth wide.
struct Metrics {
    int height, ascent, descent, internalLeading, aveWidth, maxWidth, weight;
};

// Derives every metric from the LOGFONTW by arithmetic, without a font file. The default height 16
// at normal weight gives ascent 13, descent 3, internal leading 2 and width 6.
Metrics MetricsOf(const LOGFONTW& lf) {
    Metrics m{};
    if (lf.lfHeight < 0) {
        const int em = lf.lfHeight < -100000 ? 100000 : -lf.lfHeight;
        // Adds a fifth, rounded, as leading: a height of -11 gives 11 + 13 / 5 = 13.
        m.height = em + (em + 2) / 5;
    } else if (lf.lfHeight > 0) {
        m.height = std::min<LONG>(lf.lfHeight, 120000);
    } else {
        m.height = 16;
    }
    m.internalLeading = lf.lfHeight < 0 ? m.height + static_cast<int>(lf.lfHeight) : m.height / 6;
    m.ascent = (m.height * 4 + 2) / 5;
    // Taken as the remainder, so ascent and descent always add up to the cell height despite
    // rounding.
    m.descent = m.height - m.ascent;
    m.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    // Bold cells are one pixel wider: height 16 gives 86 / 13 = 6, bold 7. An explicit lfWidth
    // replaces the result, the bold pixel included.
    m.aveWidth = std::max(1, (m.height * 5 + 6) / 13) + (m.weight >= FW_BOLD ? 1 : 0);
    if (lf.lfWidth > 0) m.aveWidth = std::min<LONG>(lf.lfWidth, 100000);
    m.maxWidth = m.aveWidth * 2;
    return m;
}

// Measuring and drawing both come through here, so GetTextExtentPoint32W agrees with what DrawLine
// paints.
Metrics DcMetrics(QzDC* dc) {
    FontData* f = Get<FontData>(dc->font);
    // The DC's handle may no longer name a live font, as DeleteObject does not check whether a
    // font is selected. The system font stands in.
    if (!f) f = Get<FontData>(StockLocked(SYSTEM_FONT));
    return MetricsOf(f->logFont);
}

// `over` laid on `under` with `cover` (0-255) of its strength.
COLORREF Blend(COLORREF under, COLORREF over, unsigned cover) {
    COLORREF out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
        // Adding 127 rounds to nearest. A cover of 0 returns `under` and 255 returns `over`
        // exactly; black under white at 128 gives 128.
        out |= ((a * (255 - cover) + b * cover + 127) / 255) << shift;
    }
    return out;
}

// Draws one line of text at (x, y) (top of the cell): each character in its
// fixed-width cell, from the glyph font, else as a filled box.
void DrawLine(QzDC* dc, int x, int y, std::u16string_view text) {
    const Metrics m = DcMetrics(dc);
    // With a path open the text becomes part of the path and nothing is painted, not even the
    // background.
    if (detail::PathOpen(*dc)) {
        const FontData* f = Get<FontData>(dc->font);
        detail::PathText(*dc, x, y, text,
                         {m.aveWidth, m.height, m.ascent, m.weight >= FW_BOLD,
                          f != nullptr && f->logFont.lfItalic != 0});
        return;
    }
    // The background of the whole line goes down first. Done per character or afterwards, it could
    // cover glyph pixels already drawn.
    if (dc->bkMode == OPAQUE)
        FillSurface(dc, {x, y, x + m.aveWidth * static_cast<int>(text.size()), y + m.height},
                    dc->bkColor);
    BitmapData* surface = SurfaceOf(dc);
    const COLORREF ink = dc->textColor;
    GlyphCell cell;
    for (size_t i = 0; i < text.size(); ++i) {
        const int gx = x + static_cast<int>(i) * m.aveWidth;
        // Blanks still take up a cell, because gx is computed from the index and not from the
        // characters drawn so far.
        if (text[i] == u' ' || text[i] == u'\t') continue;
        if (surface &&
            GlyphPicture(text[i], m.aveWidth, m.height, m.ascent, m.weight >= FW_BOLD, cell)) {
            for (int row = 0; row < cell.height; ++row) {
                const int py = y + row;
                if (py < 0 || py >= surface->height) continue;
                for (int column = 0; column < cell.width; ++column) {
                    const int px = gx + column;
                    const unsigned cover =
                        cell.coverage[static_cast<size_t>(row * cell.width + column)];
                    // This test also protects PixelAt, which reads without a range check of its
                    // own.
                    if (cover == 0 || px < 0 || px >= surface->width) continue;
                    PutPixel(*surface, px, py, Blend(PixelAt(*surface, px, py), ink, cover));
                }
            }
            continue;
        }
        // The box spans from the internal leading to the baseline with a pixel free on each side:
        // a cell 7 wide gets a box 5 wide, so neighbours stay apart.
        RECT glyph{gx + (m.aveWidth > 2 ? 1 : 0), y + m.internalLeading, gx + m.aveWidth - 1,
                   y + m.ascent};
        // A cell one pixel wide would leave an empty box; it is widened to one pixel so the
        // character still shows.
        if (glyph.right <= glyph.left) glyph.right = glyph.left + 1;
        FillSurface(dc, glyph, dc->textColor);
    }
}

// A line of text on a printer DC at the reference point (x, y) of the DC's
// text alignment, for its driver.
PrinterDrawing TextDrawing(QzDC* dc, int x, int y, std::u16string_view text) {
    const Metrics m = DcMetrics(dc);
    const FontData* f = Get<FontData>(dc->font);
    if (!f) f = Get<FontData>(StockLocked(SYSTEM_FONT));
    const LOGFONTW& lf = f->logFont;
    PrinterDrawing d;
    d.kind = PrinterDrawing::Kind::Text;
    d.text = text;
    for (const WCHAR c : lf.lfFaceName) {
        if (c == 0) break;
        d.face += c;
    }
    // The character height without leading, the reverse of MetricsOf: a font asked for with -11
    // has a cell of 13 and a leading of 2, giving 11 again.
    d.emHeight = std::max(1, m.height - m.internalLeading);
    d.cellHeight = m.height;
    d.ascent = m.ascent;
    d.advance = m.aveWidth;
    d.escapement = lf.lfEscapement;
    d.bold = m.weight >= FW_BOLD;
    d.italic = lf.lfItalic != 0;
    d.textColour = dc->textColor;
    d.opaque = dc->bkMode == OPAQUE;
    d.backgroundColour = dc->bkColor;
    // From the reference point to the first character's origin on the
    // baseline, along the line and across it.
    constexpr UINT kBaseline = 24, kBottom = 8, kCentre = 6, kRight = 2;
    // The fields are masked and compared as a whole because the values share bits: baseline (24)
    // contains the bottom bit (8) and centre (6) the right bit (2), so testing single bits would
    // confuse them.
    const UINT vertical = dc->textAlign & kBaseline, horizontal = dc->textAlign & kCentre;
    // The distance from the reference point down to the baseline: the ascent for top alignment,
    // minus the descent for bottom, 0 when the point is on the baseline.
    const double down = vertical == kBaseline ? 0.0
                        : vertical == kBottom ? -static_cast<double>(m.height - m.ascent)
                                              : static_cast<double>(m.ascent);
    const double width = static_cast<double>(text.size()) * m.aveWidth;
    const double along = horizontal == kCentre ? -width / 2 : horizontal == kRight ? -width : 0.0;
    // lfEscapement counts tenths of a degree, hence 1800 for half a turn.
    const double angle = lf.lfEscapement * 3.14159265358979323846 / 1800.0;
    const double c = std::cos(angle), s = std::sin(angle);
    // Turns the offset by the escapement, with y growing downwards. Top-aligned text at 900 (a
    // quarter turn, reading upwards) with an ascent of 13 starts at (x + 13, y).
    d.x = static_cast<LONG>(std::lround(x + along * c + down * s));
    d.y = static_cast<LONG>(std::lround(y - along * s + down * c));
    return d;
}

}  // namespace

namespace {

// The surfaces set with SetWindowSurface; guarded by the GDI lock.
std::map<HWND, HGDIOBJ>& WindowSurfaces() {
    static auto* surfaces = new std::map<HWND, HGDIOBJ>;
    return *surfaces;
}

}  // namespace

// Takes effect for DCs initialised afterwards; one that exists keeps the bitmap it was given. A
// null surface removes the entry, and the window's next DC gets a scratch surface again.
void SetWindowSurface(HWND window, HBITMAP surface) {
    std::lock_guard lock(detail::GdiLock());
    if (surface)
        WindowSurfaces()[window] = surface;
    else
        WindowSurfaces().erase(window);
}

namespace detail {

// Takes no lock itself although it uses the object tables, so the caller must hold the GDI lock. A
// DC that is neither a memory nor a window DC gets no bitmap here.
void InitDcObjects(QzDC& dc) {
    dc.brush = StockLocked(WHITE_BRUSH);
    dc.pen = StockLocked(BLACK_PEN);
    dc.font = StockLocked(SYSTEM_FONT);
    dc.palette = StockLocked(DEFAULT_PALETTE);
    if (dc.kind == QzDC::Kind::Memory) {
        // A memory DC starts with a 1x1 monochrome bitmap, as on Windows.
        dc.ownSurface = NewBitmap(1, 1, 1);
        dc.bitmap = dc.ownSurface;
        // Marks the bitmap as in use, as SelectObject would, so that DeleteObject refuses it while
        // the DC holds it.
        if (BitmapData* b = Get<BitmapData>(dc.bitmap)) b->selectedInto = &dc;
    } else if (dc.kind == QzDC::Kind::Window && dc.window && WindowSurfaces().count(dc.window)) {
        // ownSurface stays unset here: the bitmap belongs to whoever set it and must survive the
        // DC's release.
        dc.bitmap = WindowSurfaces()[dc.window];
    } else if (dc.kind == QzDC::Kind::Window && dc.window) {
        // A window DC draws on a scratch surface of the window's size.
        RECT r{};
        GetClientRect(dc.window, &r);
        // At least 1 x 1, because NewBitmap refuses empty sizes and a window's client area can be
        // empty.
        dc.ownSurface = NewBitmap(std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom), 32);
        dc.bitmap = dc.ownSurface;
    }
}

bool DcSurface(QzDC& dc, PixelSurface* out) {
    BitmapData* b = SurfaceOf(&dc);
    if (!b) return false;
    out->width = b->width;
    out->height = b->height;
    out->mono = b->bitsPerPixel == 1;
    // Points at the bitmap's own pixels, not at a copy: writes show at once, and the view is valid
    // only while the bitmap exists.
    out->pixels = b->pixels.data();
    return true;
}

// Follows the same clipping and colour rules as PutPixel, for code that holds only the
// PixelSurface view.
void PaintPixel(PixelSurface& s, int x, int y, COLORREF color) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] =
        s.mono ? ToMono(color) : (color & 0xFFFFFF);
}

bool DcBrushColor(QzDC& dc, COLORREF* color) {
    return BrushColor(&dc, dc.brush, color);
}

// False when there is no pen to draw with, and then width and colour keep the caller's values. The
// DC pen counts as black.
bool DcPen(QzDC& dc, int* width, COLORREF* color) {
    PenData* p = Get<PenData>(dc.pen);
    if (!p || p->style == PS_NULL) return false;
    *width = p->width;
    *color = p->dcPen ? 0 : p->color;
    return true;
}

COLORREF RasterOp(DWORD rop, COLORREF pattern, COLORREF source, COLORREF destination) {
    return Rop3(rop, pattern, source, destination);
}

// Palettes have no contents in this model; the object exists so that a handle can be selected and
// deleted. No lock is taken here.
HPALETTE NewPalette() {
    return AddObject(GdiObject{PaletteData{}, false});
}

// Combines a path with the DC's current brush, pen and modes. The fill and stroke flags say what
// is wanted; a hollow brush or null pen still turns that half off.
PrinterDrawing PathDrawing(QzDC& dc, const std::vector<QzPathPoint>& path, bool fill, bool stroke) {
    PrinterDrawing d;
    d.kind = PrinterDrawing::Kind::Path;
    d.fill = fill && BrushColor(&dc, dc.brush, &d.brushColour);
    // Defaults for when DcPen is not called or reports no pen, since it then leaves both
    // untouched.
    int width = 1;
    COLORREF pen = 0;
    d.stroke = stroke && DcPen(dc, &width, &pen);
    d.penColour = pen;
    d.penWidth = std::max(1, width);
    d.winding = dc.polyFillMode == WINDING;
    d.rop2 = dc.rop2;
    const auto fix = [](double v) {
        // Coordinates go out in sixteenths of a unit: 10.5 becomes 168. The clamp keeps the cast
        // to LONG within range, as converting a larger double would be undefined.
        const double f = std::round(v * 16);
        return static_cast<LONG>(std::clamp(f, -2147483647.0, 2147483647.0));
    };
    d.points.reserve(path.size());
    for (const QzPathPoint& p : path) d.points.push_back({fix(p.x), fix(p.y), p.type});
    return d;
}

BOOL DeliverPrinterDrawing(std::unique_lock<std::mutex>& lock, HDC hdc,
                           const PrinterDrawing& drawing) {
    // The lock must be held on entry and is released for good: callers must not use the DC or its
    // objects after this call. The mutex is not recursive, so a driver that called a GDI function
    // while it was held would block on its own thread.
    lock.unlock();
    const bool nothing = drawing.kind == PrinterDrawing::Kind::Path
                             ? drawing.points.empty() || (!drawing.fill && !drawing.stroke)
                         : drawing.kind == PrinterDrawing::Kind::Text
                             ? drawing.text.empty()
                             : drawing.width <= 0 || drawing.height <= 0;
    // Drawing nothing counts as success, and the driver is not called for it.
    if (nothing) return TRUE;
    return SendPrinterDrawing(hdc, drawing) ? TRUE : FALSE;
}

void ReleaseDcObjects(QzDC& dc) {
    // Only clears the mark when it names this DC, and does so before the surface is erased, while
    // the pointer is still good.
    if (BitmapData* b = Get<BitmapData>(dc.bitmap); b && b->selectedInto == &dc)
        b->selectedInto = nullptr;
    // Erases only the surface made for the DC. A bitmap selected by the program or set for the
    // window stays alive.
    if (dc.ownSurface) Objects().live.erase(dc.ownSurface);
    dc.bitmap = dc.ownSurface = nullptr;
}

}  // namespace detail

// Leaves out stock objects, which appear on first use and stay, so that equal counts before and
// after some work mean nothing was left behind. Surfaces that DCs made for themselves are
// included.
size_t GdiObjectCount() {
    std::lock_guard lock(detail::GdiLock());
    size_t n = 0;
    for (const auto& [h, o] : Objects().live)
        if (!o->stock) ++n;
    return n;
}

std::vector<IconDrawRecord> TakeIconDrawLog() {
    IconTable& t = Icons();
    std::lock_guard lock(t.lock);
    // Takes the log and leaves an empty one, so each draw is reported to one caller only.
    return std::exchange(t.draws, {});
}

HICON MakeIcon(const IconInfo& info) {
    IconTable& t = Icons();
    std::lock_guard lock(t.lock);
    // Handles are numbers, not addresses: the first is 0x20004 and they rise by 4. A destroyed
    // icon's handle is thus not given to a later one.
    auto h = reinterpret_cast<HICON>(0x20000 + 4 * t.next++);
    t.live[h] = std::make_unique<IconInfo>(info);
    return h;
}

// Returns a copy, which stays usable after the lock is released even if the icon is destroyed
// meanwhile.
std::optional<IconInfo> IconInfoOf(HICON icon) {
    IconTable& t = Icons();
    std::lock_guard lock(t.lock);
    auto it = t.live.find(icon);
    if (it == t.live.end()) return std::nullopt;
    return *it->second;
}

// Shared icons are left out because DestroyIcon does not remove them; counting them would look
// like icons never released.
size_t LiveIconCount() {
    IconTable& t = Icons();
    std::lock_guard lock(t.lock);
    size_t n = 0;
    for (const auto& [h, i] : t.live)
        if (!i->shared) ++n;
    return n;
}

// Returns a copy of the pixels. For a handle that is no bitmap the vector is empty and both sizes
// are 0.
std::vector<COLORREF> BitmapPixels(HBITMAP bitmap, int* width, int* height) {
    std::lock_guard lock(detail::GdiLock());
    BitmapData* b = Get<BitmapData>(bitmap);
    if (width) *width = b ? b->width : 0;
    if (height) *height = b ? b->height : 0;
    return b ? b->pixels : std::vector<COLORREF>{};
}

HBITMAP SelectedBitmap(HDC dc) {
    std::lock_guard lock(detail::GdiLock());
    QzDC* d = detail::FindDC(dc);
    return d ? d->bitmap : nullptr;
}

HBITMAP MakeBitmap(int width, int height, const std::vector<COLORREF>& pixels) {
    std::lock_guard lock(detail::GdiLock());
    // Negative sizes count as 0 in the comparison, so they do not turn into huge unsigned values.
    // An empty bitmap with no pixels passes here but is then refused by NewBitmap.
    if (pixels.size() !=
        static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)))
        return nullptr;
    HBITMAP h = NewBitmap(width, height, 32);
    if (BitmapData* b = Get<BitmapData>(h))
        for (size_t i = 0; i < pixels.size(); ++i) b->pixels[i] = pixels[i] & 0xFFFFFF;
    return h;
}

}  // namespace qz

using qz::detail::FindDC;
using qz::detail::GdiLock;

HGDIOBJ WINAPI GetStockObject(int i) {
    std::lock_guard lock(GdiLock());
    return qz::StockLocked(i);
}

// The object's type decides which slot of the DC it replaces, and the previous handle is returned
// so the caller can put it back.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    qz::GdiObject* o = qz::FindObject(h);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ old = nullptr;
    if (auto* b = std::get_if<qz::BitmapData>(&o->data)) {
        // Bitmaps go into memory DCs only, and into one DC at a time.
        if (dc->kind != QzDC::Kind::Memory) return nullptr;
        // Selecting a bitmap again into the DC that already holds it is allowed.
        if (b->selectedInto && b->selectedInto != hdc) return nullptr;
        old = dc->bitmap;
        // The old bitmap is unmarked before the new one is marked. When both are the same bitmap,
        // the other order would leave it unmarked although still selected.
        if (auto* ob = qz::Get<qz::BitmapData>(old)) ob->selectedInto = nullptr;
        b->selectedInto = hdc;
        dc->bitmap = h;
    } else if (auto* brush = std::get_if<qz::BrushData>(&o->data)) {
        // The exchange stores the new handle and yields the old one; the old brush is not deleted
        // and stays the caller's.
        old = std::exchange(dc->brush, h);
        qz::detail::RecordDcCall(hdc, {"SelectObject brush", {brush->color, brush->hollow}});
    } else if (auto* pen = std::get_if<qz::PenData>(&o->data)) {
        old = std::exchange(dc->pen, h);
        qz::detail::RecordDcCall(hdc, {"SelectObject pen", {pen->style, pen->width, pen->color}});
    } else if (auto* font = std::get_if<qz::FontData>(&o->data)) {
        old = std::exchange(dc->font, h);
        qz::DcCall call{"SelectObject font"};
        call.font = font->logFont;
        qz::detail::RecordDcCall(hdc, std::move(call));
    } else {
        old = std::exchange(dc->palette, h);
    }
    return old;
}

// Unlike bitmaps, brushes, pens and fonts are erased even while a DC has them selected. The DC
// keeps the dead handle, and later lookups simply find nothing.
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    std::lock_guard lock(GdiLock());
    qz::GdiObject* o = qz::FindObject(ho);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->stock) return TRUE;
    // The caller has to select another bitmap first; otherwise the DC would lose its surface.
    if (auto* b = std::get_if<qz::BitmapData>(&o->data); b && b->selectedInto) return FALSE;
    qz::Objects().live.erase(ho);
    return TRUE;
}

// A null buffer asks for the size needed. Bitmaps need room for the whole record, while a font's
// record may be cut to the buffer, and the return value is the number of bytes written.
int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    std::lock_guard lock(GdiLock());
    qz::GdiObject* o = qz::FindObject(h);
    if (!o) return 0;
    if (auto* b = std::get_if<qz::BitmapData>(&o->data)) {
        if (!pv) return sizeof(BITMAP);
        if (c < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
        // Monochrome rows are packed to 16-bit words: a width of 17 takes 4 bytes. This describes
        // the bitmap as GDI would lay it out, not the one COLORREF per pixel kept inside.
        bm.bmWidthBytes = b->bitsPerPixel == 1 ? ((b->width + 15) / 16) * 2 : b->width * 4;
        std::memcpy(pv, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    if (auto* f = std::get_if<qz::FontData>(&o->data)) {
        if (!pv) return sizeof(LOGFONTW);
        // The length is limited from both sides: no more than the record holds, and nothing for a
        // count of 0 or less.
        const int n = std::min<int>(c, sizeof(LOGFONTW));
        if (n <= 0) return 0;
        std::memcpy(pv, &f->logFont, static_cast<size_t>(n));
        return n;
    }
    return 0;
}

// Objects and DCs are kept in separate tables, so a handle is looked for among the objects first
// and then among the DCs.
DWORD WINAPI GetObjectType(HGDIOBJ h) {
    {
        std::lock_guard lock(GdiLock());
        if (qz::GdiObject* o = qz::FindObject(h)) {
            if (std::holds_alternative<qz::BitmapData>(o->data)) return OBJ_BITMAP;
            if (std::holds_alternative<qz::BrushData>(o->data)) return OBJ_BRUSH;
            if (std::holds_alternative<qz::PenData>(o->data)) return OBJ_PEN;
            if (std::holds_alternative<qz::FontData>(o->data)) return OBJ_FONT;
            return OBJ_PAL;
        }
        if (QzDC* dc = FindDC(reinterpret_cast<HDC>(h)))
            return dc->kind == QzDC::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

// Returns the handle as the DC stores it, without checking that the object still exists.
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_BITMAP:
            return dc->bitmap;
        case OBJ_BRUSH:
            return dc->brush;
        case OBJ_PEN:
            return dc->pen;
        case OBJ_FONT:
            return dc->font;
        case OBJ_PAL:
            return dc->palette;
        default:
            return nullptr;
    }
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                            const void* lpBits) {
    // Planes times bits gives the depth, and only 1, 24 and 32 are taken. Both colour depths are
    // stored as 32, which is then what GetObjectW reports.
    const UINT bpp = nPlanes * nBitCount;
    if (bpp != 1 && bpp != 24 && bpp != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(GdiLock());
    HBITMAP h = qz::NewBitmap(nWidth, nHeight, bpp == 1 ? 1 : 32);
    if (!h) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    qz::BitmapData* b = qz::Get<qz::BitmapData>(h);
    // Without bits the bitmap stays black, as NewBitmap filled it.
    if (lpBits) {
        const auto* bytes = static_cast<const BYTE*>(lpBits);
        // Rows are WORD-aligned for monochrome, as CreateBitmap takes them.
        const size_t stride = bpp == 1 ? static_cast<size_t>((nWidth + 15) / 16) * 2
                                       : static_cast<size_t>(nWidth) * (bpp / 8);
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                const BYTE* row = bytes + stride * static_cast<size_t>(y);
                COLORREF c;
                if (bpp == 1) {
                    // The leftmost pixel is the highest bit: x = 9 is in byte 1 under mask 0x40. A
                    // set bit means white.
                    c = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
                } else {
                    const BYTE* p = row + static_cast<size_t>(x) * (bpp / 8);
                    // Colour bytes arrive as blue, green, red, whereas a COLORREF has red in its
                    // low byte, so the order is reversed.
                    c = RGB(p[2], p[1], p[0]);
                }
                qz::PutPixel(*b, x, y, c);
            }
    }
    return h;
}

// The depth follows the DC's current bitmap. A new memory DC holds a 1 x 1 monochrome one, so
// asking it gives a monochrome bitmap; a window DC gives a colour one.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    int bpp = 32;
    if (dc->kind == QzDC::Kind::Memory)
        if (qz::BitmapData* s = qz::SurfaceOf(dc)) bpp = s->bitsPerPixel;
    HBITMAP h = qz::NewBitmap(cx, cy, bpp);
    if (!h) SetLastError(ERROR_INVALID_PARAMETER);
    return h;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    std::lock_guard lock(GdiLock());
    qz::BitmapData* s = qz::SurfaceOf(FindDC(hdc));
    // One answer covers an unknown DC, a DC without a bitmap and a point outside it. The test must
    // precede PixelAt, which does not check.
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
    return qz::PixelAt(*s, x, y);
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard lock(GdiLock());
    qz::BitmapData* s = qz::SurfaceOf(FindDC(hdc));
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
    qz::PutPixel(*s, x, y, color);
    // Reads the pixel back instead of returning `color`, because a monochrome bitmap stores only
    // black or white: setting pure red returns 0.
    return qz::PixelAt(*s, x, y);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    std::lock_guard lock(GdiLock());
    return qz::AddObject(qz::GdiObject{qz::BrushData{color & 0xFFFFFF}, false});
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    std::lock_guard lock(GdiLock());
    const qz::BitmapData* bitmap = qz::Get<qz::BitmapData>(hbm);
    // The test for empty pixels protects front() below, which needs at least one element.
    if (!bitmap || bitmap->pixels.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The brush keeps its own copy: the bitmap may be deleted afterwards.
    qz::BrushData brush{bitmap->pixels.front()};
    brush.patternWidth = bitmap->width;
    brush.patternHeight = bitmap->height;
    // Together with the two sizes this makes BrushPixel tile the picture; fills that take one
    // colour use the first pixel given above.
    brush.pattern = bitmap->pixels;
    return qz::AddObject(qz::GdiObject{std::move(brush), false});
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    std::lock_guard lock(GdiLock());
    // A width of 0 or less becomes 1, so no drawing code has to deal with a pen without thickness.
    return qz::AddObject(
        qz::GdiObject{qz::PenData{iStyle, std::max(1, cWidth), color & 0xFFFFFF}, false});
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    qz::FontData f;
    f.logFont = *lplf;
    // Forces a terminator. Callers may fill the whole array, and later readers of the name must
    // find an end.
    f.logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    std::lock_guard lock(GdiLock());
    return qz::AddObject(qz::GdiObject{f, false});
}

// The sizes come from the same arithmetic as drawing, so a layout computed from them matches the
// output.
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc || !lptm) return FALSE;
    const qz::Metrics m = qz::DcMetrics(dc);
    qz::FontData* f = qz::Get<qz::FontData>(dc->font);
    *lptm = {};
    lptm->tmHeight = m.height;
    lptm->tmAscent = m.ascent;
    lptm->tmDescent = m.descent;
    lptm->tmInternalLeading = m.internalLeading;
    lptm->tmAveCharWidth = m.aveWidth;
    lptm->tmMaxCharWidth = m.maxWidth;
    lptm->tmWeight = m.weight;
    lptm->tmDigitizedAspectX = 96;
    lptm->tmDigitizedAspectY = 96;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFFFC;
    lptm->tmDefaultChar = 0x1F;
    lptm->tmBreakChar = 0x20;
    // These fields are copied from the selected font and stay 0 if its handle no longer names one,
    // whereas the sizes above then come from the system font.
    if (f) {
        lptm->tmItalic = f->logFont.lfItalic;
        lptm->tmUnderlined = f->logFont.lfUnderline;
        lptm->tmStruckOut = f->logFont.lfStrikeOut;
        lptm->tmCharSet = f->logFont.lfCharSet;
        lptm->tmPitchAndFamily = f->logFont.lfPitchAndFamily;
    }
    return TRUE;
}

// All characters have equal width, so only the count matters and the string is not read. Five
// characters in the stock system font (bold, height 16) measure 35 x 16.
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
    const qz::Metrics m = qz::DcMetrics(dc);
    psizl->cx =
        static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(c) * m.aveWidth, INT32_MAX));
    psizl->cy = m.height;
    return TRUE;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    // Returns the previous colour, so a caller can restore it; the top byte is dropped to match
    // how pixels are stored.
    return std::exchange(dc->bkColor, color & 0xFFFFFF);
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    return dc ? dc->bkColor : CLR_INVALID;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    // Recorded before the change, in the order of the calls, so the log shows which colour was in
    // force for each text that follows.
    qz::detail::RecordDcCall(hdc, {"SetTextColor", {color & 0xFFFFFF}});
    return std::exchange(dc->textColor, color & 0xFFFFFF);
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    return dc ? dc->textColor : CLR_INVALID;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    // 0 is the failure answer and neither mode, so a caller can tell it from a previous mode.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    qz::detail::RecordDcCall(hdc, {"SetBkMode", {mode}});
    return std::exchange(dc->bkMode, mode);
}

int WINAPI GetBkMode(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    return dc ? dc->bkMode : 0;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    // The valid modes are consecutive numbers starting above 0, so a range test is enough and 0 is
    // free to mean failure.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(dc->stretchMode, mode);
}

COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    // BrushColor reads this at the time of painting, so a selected DC_BRUSH changes colour without
    // being selected again.
    return std::exchange(dc->dcBrushColor, color & 0xFFFFFF);
}

// Copies a rectangle, scaled and mirrored as needed, combining source, brush and destination by
// the raster operation. A printer DC gets the operation as a drawing for its driver; otherwise it
// is worked out pixel by pixel on the bitmap.
BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
    // A unique_lock rather than a lock_guard, because the printer branch has to give it up before
    // calling the driver.
    std::unique_lock lock(GdiLock());
    QzDC* dst = FindDC(hdcDest);
    if (!dst) return FALSE;
    const bool usesSource = qz::RopUsesSource(rop);
    // The source handle is looked at only if the operation depends on it; for a plain pattern fill
    // it may be null, as PatBlt passes it.
    QzDC* src = usesSource ? FindDC(hdcSrc) : nullptr;
    if (usesSource && !src) return FALSE;
    qz::BitmapData* d = qz::SurfaceOf(dst);
    qz::BitmapData* s = usesSource ? qz::SurfaceOf(src) : nullptr;
    if (qz::detail::IsPrinterDc(*dst)) {
        if (usesSource && !s) return FALSE;
        if (wDest == 0 || hDest == 0 || (s && (wSrc == 0 || hSrc == 0))) return TRUE;
        const DWORD rop3 = (rop >> 16) & 0xFF;
        // Puts the corners in order for negative extents: xDest 100 with wDest -30 covers 70 to
        // 100.
        const LONG left = std::min(xDest, xDest + wDest), top = std::min(yDest, yDest + hDest);
        const LONG right = std::max(xDest, xDest + wDest), bottom = std::max(yDest, yDest + hDest);
        if (!s && (rop3 == 0xF0 || rop3 == 0x00 || rop3 == 0xFF)) {
            // A pattern fill (PATCOPY, BLACKNESS, WHITENESS) of the rectangle.
            qz::PrinterDrawing fill = qz::detail::PathDrawing(
                *dst,
                {{double(left), double(top), PT_MOVETO},
                 {double(right), double(top), PT_LINETO},
                 {double(right), double(bottom), PT_LINETO},
                 {double(left), double(bottom), PT_LINETO | PT_CLOSEFIGURE}},
                true, false);
            // Black and white fills ignore the DC's brush, so the colour and the fill flag are set
            // over what PathDrawing chose; a hollow brush would otherwise leave the rectangle
            // undrawn.
            if (rop3 != 0xF0) {
                fill.fill = true;
                fill.brushColour = rop3 == 0xFF ? 0xFFFFFF : 0;
            }
            return qz::detail::DeliverPrinterDrawing(lock, hdcDest, fill);
        }
        if (!s) return TRUE;  // other raster operations without a source: not drawn
        // The source rectangle as the driver's bitmap, mirrored as the
        // extents ask.
        const int sw = std::abs(wSrc), sh = std::abs(hSrc);
        if (static_cast<int64_t>(sw) * sh > qz::kMaxBitmapPixels) return FALSE;
        // With a negative extent the rectangle lies to the left of or above the given point, so
        // its start moves back by that extent.
        const int sx0 = wSrc < 0 ? xSrc + wSrc : xSrc, sy0 = hSrc < 0 ? ySrc + hSrc : ySrc;
        // Mirrored only when the signs differ; two negative extents cancel each other.
        const bool mirrorX = (wDest < 0) != (wSrc < 0), mirrorY = (hDest < 0) != (hSrc < 0);
        qz::PrinterDrawing blit;
        blit.kind = qz::PrinterDrawing::Kind::Bitmap;
        blit.width = sw;
        blit.height = sh;
        // The pixels are copied now, under the lock: the source bitmap may change or vanish once
        // the lock is released for the driver.
        blit.pixels = qz::detail::Rows24(sw, sh, [&](LONG x, LONG y) -> COLORREF {
            const int px = sx0 + (mirrorX ? sw - 1 - x : x), py = sy0 + (mirrorY ? sh - 1 - y : y);
            // Parts of the rectangle outside the source bitmap are sent as white paper, since the
            // driver's bitmap has to be complete.
            if (px < 0 || py < 0 || px >= s->width || py >= s->height) return 0xFFFFFF;
            const COLORREF c = qz::PixelAt(*s, px, py);
            // A monochrome source takes the printer DC's colours: white pixels its background
            // colour, black ones its text colour.
            return s->bitsPerPixel == 1 ? (c ? dst->bkColor : dst->textColor) : c;
        });
        blit.left = left;
        blit.top = top;
        blit.right = right;
        blit.bottom = bottom;
        blit.rop = static_cast<BYTE>(rop3);
        return qz::detail::DeliverPrinterDrawing(lock, hdcDest, blit);
    }
    if (!d) return TRUE;  // nothing to draw on (a screen or printer DC)
    if (usesSource && !s) return FALSE;
    if (wDest == 0 || hDest == 0) return TRUE;
    COLORREF pattern = 0;
    // A hollow brush has no colour to give, so it takes part in the operation as black.
    if (!qz::BrushColor(dst, dst->brush, &pattern)) pattern = 0;
    const qz::BrushData* patternBrush = qz::Get<qz::BrushData>(dst->brush);
    // Negative extents mirror, as StretchBlt allows.
    const int dw = std::abs(wDest), dh = std::abs(hDest);
    // Limits the work of the loops below, which step through the whole destination even where it
    // lies outside the surface.
    if (static_cast<int64_t>(dw) * dh > qz::kMaxBitmapPixels) return FALSE;
    for (int dy = 0; dy < dh; ++dy) {
        // A negative height runs upwards from the row above yDest: with yDest 10 and hDest -3 the
        // rows are 9, 8 and 7.
        const int ty = hDest > 0 ? yDest + dy : yDest - 1 - dy;
        if (ty < 0 || ty >= d->height) continue;
        for (int dx = 0; dx < dw; ++dx) {
            const int tx = wDest > 0 ? xDest + dx : xDest - 1 - dx;
            if (tx < 0 || tx >= d->width) continue;
            COLORREF sc = 0;
            if (s) {
                // Takes the nearest source pixel, with no averaging. Stretching 4 pixels to 8 maps
                // dx = 5 to 5 * 4 / 8 = 2; the product is 64 bits wide so that large extents
                // cannot overflow.
                const int sx = xSrc + static_cast<int>(static_cast<int64_t>(dx) * wSrc / dw);
                const int sy = ySrc + static_cast<int>(static_cast<int64_t>(dy) * hSrc / dh);
                // Where the source has no pixel the destination keeps its own, unlike the printer
                // branch, which sends white.
                if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) continue;
                sc = qz::PixelAt(*s, sx, sy);
                // Colour to monochrome: the source's background colour becomes
                // white, everything else black; monochrome to colour: black
                // takes the destination's text colour, white its background.
                if (s->bitsPerPixel == 32 && d->bitsPerPixel == 1)
                    sc = sc == src->bkColor ? 0xFFFFFF : 0;
                else if (s->bitsPerPixel == 1 && d->bitsPerPixel == 32)
                    sc = sc ? dst->bkColor : dst->textColor;
            }
            // The old destination pixel, needed by operations that mix with what is already there.
            // It must be read before PutPixel replaces it.
            const COLORREF dc = qz::PixelAt(*d, tx, ty);
            qz::PutPixel(*d, tx, ty,
                         qz::Rop3(rop, qz::BrushPixel(patternBrush, tx, ty, pattern), sc, dc));
        }
    }
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // Equal extents on both sides make the scaling a one-to-one copy. No lock is taken here
    // because StretchBlt takes it.
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    // An operation that needs a source is refused, as there is no source DC to give.
    if (qz::RopUsesSource(rop)) return FALSE;
    return StretchBlt(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop);
}

// Paints with the brush passed in, not the DC's own. The right and bottom edges are not painted.
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    if (!lprc) return 0;
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hDC);
    if (!dc) return 0;
    COLORREF c;
    if (qz::detail::IsPrinterDc(*dc)) {
        const auto value = reinterpret_cast<uintptr_t>(hbr);
        bool paint = true;
        // Small values are system colours plus one: 6 stands for colour 5. They must be tested
        // before the handle lookup, which would not find them.
        if (value > 0 && value <= 31)
            c = GetSysColor(static_cast<int>(value) - 1);
        else if (!qz::BrushColor(dc, hbr, &c))
            paint = false;
        // A hollow brush paints nothing yet succeeds; a handle that is no object at all fails with
        // 0.
        if (!paint) return qz::FindObject(hbr) ? 1 : 0;
        if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return 1;
        const double l = lprc->left, t = lprc->top, r = lprc->right, b = lprc->bottom;
        // Both flags are false so that the DC's own brush and pen stay out of it; the fill is then
        // switched on with the given brush's colour.
        qz::PrinterDrawing fill = qz::detail::PathDrawing(*dc,
                                                          {{l, t, PT_MOVETO},
                                                           {r, t, PT_LINETO},
                                                           {r, b, PT_LINETO},
                                                           {l, b, PT_LINETO | PT_CLOSEFIGURE}},
                                                          false, false);
        fill.fill = true;
        fill.brushColour = c;
        return qz::detail::DeliverPrinterDrawing(lock, hDC, fill) ? 1 : 0;
    }
    // A system colour index + 1 stands for its brush, as FillRect accepts.
    const auto value = reinterpret_cast<uintptr_t>(hbr);
    if (value > 0 && value <= 31) {
        dc = FindDC(hDC);
        c = GetSysColor(static_cast<int>(value) - 1);
    } else if (!qz::BrushColor(dc, hbr, &c)) {
        return qz::FindObject(hbr) ? 1 : 0;
    } else {
        // Goes through the brush itself, so a pattern is tiled; for other brushes every pixel gets
        // `c`.
        qz::FillSurfaceWithBrush(dc, *lprc, qz::Get<qz::BrushData>(hbr), c);
        return 1;
    }
    // Reached for system colours only, which have no brush object to look up.
    qz::FillSurface(dc, *lprc, c);
    return 1;
}

int WINAPI FrameRect(HDC hDC, const RECT* r, HBRUSH hbr) {
    if (!r) return 0;
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hDC);
    COLORREF c;
    if (!dc || !qz::BrushColor(dc, hbr, &c)) return 0;
    // Four strips one pixel thick, drawn inside the rectangle: for a height of 5 from 0 the lower
    // strip is row 4. They overlap at the corners, which is harmless with a single colour.
    qz::FillSurface(dc, {r->left, r->top, r->right, r->top + 1}, c);
    qz::FillSurface(dc, {r->left, r->bottom - 1, r->right, r->bottom}, c);
    qz::FillSurface(dc, {r->left, r->top, r->left + 1, r->bottom}, c);
    qz::FillSurface(dc, {r->right - 1, r->top, r->right, r->bottom}, c);
    return 1;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    // An open path comes before the printer test, so on a printer DC too the shape is collected
    // and not sent.
    if (qz::detail::PathOpen(*dc)) {
        qz::detail::PathRectangle(*dc, left, top, right, bottom);
        return TRUE;
    }
    if (qz::detail::IsPrinterDc(*dc)) {
        // The outline is built in a temporary DC, which leaves the real DC's path alone. The
        // graphics mode is carried over and the path marked open for PathRectangle; brush and pen
        // still come from the real DC below.
        QzDC shape;
        shape.graphicsMode = dc->graphicsMode;
        shape.pathState = QzDC::PathState::Open;
        qz::detail::PathRectangle(shape, left, top, right, bottom);
        return qz::detail::DeliverPrinterDrawing(
            lock, hdc, qz::detail::PathDrawing(*dc, shape.path, true, true));
    }
    COLORREF fill;
    // The inside is filled first so that the outline lies on top of it.
    if (qz::BrushColor(dc, dc->brush, &fill)) qz::FillSurface(dc, {left, top, right, bottom}, fill);
    if (qz::PenData* p = qz::Get<qz::PenData>(dc->pen); p && p->style != PS_NULL) {
        const COLORREF c = p->dcPen ? 0 : p->color;
        qz::FillSurface(dc, {left, top, right, top + 1}, c);
        qz::FillSurface(dc, {left, bottom - 1, right, bottom}, c);
        qz::FillSurface(dc, {left, top, left + 1, bottom}, c);
        qz::FillSurface(dc, {right - 1, top, right, bottom}, c);
    }
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    // The old position has to be handed out before it is overwritten.
    if (lppt) *lppt = dc->position;
    dc->position = {x, y};
    dc->figureOpen = false;  // a path's next line starts a new figure here
    return TRUE;
}

// Draws from the current position and moves it to (x, y) on each successful route, so consecutive
// calls join up.
BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (qz::detail::PathOpen(*dc)) {
        qz::detail::PathLineTo(*dc, x, y);
        dc->position = {x, y};
        return TRUE;
    }
    if (qz::detail::IsPrinterDc(*dc)) {
        const std::vector<QzPathPoint> line{
            {static_cast<double>(dc->position.x), static_cast<double>(dc->position.y), PT_MOVETO},
            {static_cast<double>(x), static_cast<double>(y), PT_LINETO}};
        // Set after the start point was copied into `line` and before the delivery, which releases
        // the lock; the DC must not be touched after that.
        dc->position = {x, y};
        return qz::detail::DeliverPrinterDrawing(lock, hdc,
                                                 qz::detail::PathDrawing(*dc, line, false, true));
    }
    qz::PenData* p = qz::Get<qz::PenData>(dc->pen);
    qz::BitmapData* s = qz::SurfaceOf(dc);
    if (p && p->style != PS_NULL && s) {
        // Bresenham, the end point excluded as GDI draws lines.
        int x0 = dc->position.x, y0 = dc->position.y;
        // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1) dx is
        // 3, dy -1 and err starts at 2; the pixels painted are (0,0), (1,0) and (2,1).
        const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
        const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
        int err = dx + dy;
        // The step limit, 1048576, bounds the time spent on far-away end points, most of whose
        // pixels would be clipped anyway.
        for (int steps = 0; (x0 != x || y0 != y) && steps < 1 << 20; ++steps) {
            qz::PutPixel(*s, x0, y0, p->color);
            // Both tests use the error from before this step. Using the updated err for the second
            // one would bend diagonal lines.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // Moves the position even if nothing was painted, for instance with a null pen.
    dc->position = {x, y};
    return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    // A null string is accepted only with a count of 0, where it stands for empty text.
    if (c < 0 || (c > 0 && !lpString)) return FALSE;
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return FALSE;
    const std::u16string_view text(lpString ? lpString : u"", static_cast<size_t>(c));
    qz::DcCall call{"TextOutW", {x, y}};
    call.text = text;
    // Recorded ahead of drawing, so the log has the call whichever route the text takes and even
    // if the driver then fails.
    qz::detail::RecordDcCall(hdc, std::move(call));
    // With a path open, text on a printer DC goes to DrawLine instead, which adds it to the path.
    if (qz::detail::IsPrinterDc(*dc) && !qz::detail::PathOpen(*dc))
        return qz::detail::DeliverPrinterDrawing(lock, hdc, qz::TextDrawing(dc, x, y, text));
    qz::DrawLine(dc, x, y, text);
    return TRUE;
}

namespace {

// Removes '&' prefix marks ("&&" stands for one '&').
std::u16string StripPrefix(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the mark and keeps the next character whatever it is, which is how the second '&'
        // of a pair survives: "&File" gives "File" and "a&&b" gives "a&b". A lone '&' at the end
        // is dropped.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == u'&') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// Cuts a line to `maxChars` with "..." at the end.
std::u16string Ellipsize(const std::u16string& line, size_t maxChars) {
    if (line.size() <= maxChars) return line;
    // No room for text beside the dots, so as many dots as fit are returned. The early exit also
    // keeps the subtraction below from wrapping.
    if (maxChars <= 3) return std::u16string(u"...").substr(0, maxChars);
    return line.substr(0, maxChars - 3) + u"...";
}

}  // namespace

// Works in steps: clean the text, split it into lines, shorten them, then either measure or draw.
// Since all characters are equally wide, line lengths are compared as character counts.
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (!lprc || (!lpchText && cchText != 0)) return 0;
    std::u16string text;
    if (lpchText) {
        // A negative count means the text ends at its terminator; otherwise exactly that many
        // units are taken.
        if (cchText < 0)
            text = qz::WView(lpchText);
        else
            text.assign(lpchText, static_cast<size_t>(cchText));
    }
    // Done before any measuring, since the marks are not drawn and must not count towards the
    // width.
    if (!(format & DT_NOPREFIX)) text = StripPrefix(text);
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) return 0;
    const qz::Metrics m = qz::DcMetrics(dc);
    const int width = std::max<int>(0, lprc->right - lprc->left);
    // A width of 50 with cells of 7 holds 7 characters. The minimum of 1 keeps the wrapping loop
    // going, as a limit of 0 would cut nothing off.
    const size_t perLine = static_cast<size_t>(std::max(1, width / m.aveWidth));

    // Lines: split at line breaks unless DT_SINGLELINE; with DT_WORDBREAK,
    // lines wider than the rectangle break at the last space that fits.
    std::vector<std::u16string> lines;
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t ch : text)
            if (ch != u'\r' && ch != u'\n') one += ch;
        lines.push_back(one);
    } else {
        std::u16string cur;
        // Runs one step past the end so that the last line is stored too. "a\r\nb" gives "a" and
        // "b", and an empty text gives one empty line, which still has a height.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\n') {
                if (!cur.empty() && cur.back() == u'\r') cur.pop_back();
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        // A measuring call with no width has nothing to wrap to, so its lines stay whole and the
        // answer is their natural width.
        if ((format & DT_WORDBREAK) && !(format & DT_CALCRECT && width == 0)) {
            std::vector<std::u16string> wrapped;
            for (std::u16string line : lines) {
                while (line.size() > perLine) {
                    // The search includes position perLine, because a space there follows exactly
                    // perLine characters. With 5 per line, "hello world" is cut at 5.
                    size_t cut = line.rfind(u' ', perLine);
                    // Without a usable space the word itself is cut. A space at position 0 does
                    // not count, as it would produce an empty line.
                    if (cut == std::u16string::npos || cut == 0) cut = perLine;
                    wrapped.push_back(line.substr(0, cut));
                    // Removes the space at the break as well, so the next line does not begin with
                    // it.
                    line.erase(0, cut < line.size() && line[cut] == u' ' ? cut + 1 : cut);
                }
                wrapped.push_back(line);
            }
            lines = std::move(wrapped);
        }
    }
    // Comes after wrapping and splitting, so each line is shortened by itself.
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
        for (auto& line : lines) line = Ellipsize(line, perLine);

    size_t widest = 0;
    for (const auto& line : lines) widest = std::max(widest, line.size());
    const int textHeight = m.height * static_cast<int>(lines.size());
    // Only the right and bottom edges are changed, to fit the text. Nothing is drawn, and the
    // height returned is the one a drawing call would give for the same lines.
    if (format & DT_CALCRECT) {
        lprc->right = lprc->left + static_cast<int>(widest) * m.aveWidth;
        lprc->bottom = lprc->top + textHeight;
        qz::DcCall call{"DrawTextW", {format, lprc->left, lprc->top, lprc->right, lprc->bottom}};
        call.text = text;
        qz::detail::RecordDcCall(hdc, std::move(call));
        return textHeight;
    }
    const bool printer = qz::detail::IsPrinterDc(*dc) && !qz::detail::PathOpen(*dc);
    // Lines for the driver are collected under the lock and sent after it is released, because
    // building them needs the DC and sending them must not hold the mutex.
    std::vector<qz::PrinterDrawing> printed;
    int y = lprc->top;
    // Vertical alignment applies to single-line text only; other text starts at the top of the
    // rectangle.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = lprc->top + (lprc->bottom - lprc->top - m.height) / 2;
        else if (format & DT_BOTTOM)
            y = lprc->bottom - m.height;
    }
    for (const auto& line : lines) {
        const int lineWidth = static_cast<int>(line.size()) * m.aveWidth;
        int x = lprc->left;
        // A line wider than the rectangle gives a negative offset and hangs over on both sides
        // when centred, or to the left when right-aligned.
        if (format & DT_CENTER)
            x = lprc->left + (width - lineWidth) / 2;
        else if (format & DT_RIGHT)
            x = lprc->right - lineWidth;
        if (printer) {
            // Placed from the top left of its line whatever the DC's alignment.
            const UINT align = std::exchange(dc->textAlign, 0u);
            printed.push_back(qz::TextDrawing(dc, x, y, line));
            dc->textAlign = align;
        } else {
            qz::DrawLine(dc, x, y, line);
        }
        y += m.height;
    }
    lock.unlock();
    for (const qz::PrinterDrawing& line : printed)
        if (!line.text.empty() && !qz::detail::SendPrinterDrawing(hdc, line)) return 0;
    return textHeight;
}

BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT,
                       HBRUSH, UINT diFlags) {
    // Works on a copy, so the icon lock is not held during drawing.
    std::optional<qz::IconInfo> info = qz::IconInfoOf(hIcon);
    if (!info) return FALSE;
    // A given size wins; 0 means 32 with DI_DEFAULTSIZE and the icon's own size without it.
    const int cx = cxWidth ? cxWidth : ((diFlags & DI_DEFAULTSIZE) ? 32 : info->width);
    const int cy = cyWidth ? cyWidth : ((diFlags & DI_DEFAULTSIZE) ? 32 : info->height);
    {
        std::lock_guard lock(GdiLock());
        QzDC* dc = FindDC(hdc);
        if (!dc) return FALSE;
        // An icon shows as a dark frame of its size.
        qz::FillSurface(dc, {xLeft, yTop, xLeft + cx, yTop + 1}, 0x202020);
        qz::FillSurface(dc, {xLeft, yTop + cy - 1, xLeft + cx, yTop + cy}, 0x202020);
        qz::FillSurface(dc, {xLeft, yTop, xLeft + 1, yTop + cy}, 0x202020);
        qz::FillSurface(dc, {xLeft + cx - 1, yTop, xLeft + cx, yTop + cy}, 0x202020);
    }
    qz::IconTable& t = qz::Icons();
    std::lock_guard lock(t.lock);
    // Logged with the final size after the DC was found valid, whether or not it had a surface to
    // paint on. The GDI lock has been released by now.
    t.draws.push_back({hIcon, hdc, xLeft, yTop, cx, cy, info->source});
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    // Sizes of 0 with DI_DEFAULTSIZE make the icon 32 x 32 whatever its own size.
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    qz::IconTable& t = qz::Icons();
    std::lock_guard lock(t.lock);
    auto it = t.live.find(hIcon);
    if (it == t.live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Shared icons (LR_SHARED, LoadIcon) belong to the system and stay.
    if (!it->second->shared) t.live.erase(it);
    return TRUE;
}

HICON WINAPI CopyIcon(HICON hIcon) {
    std::optional<qz::IconInfo> info = qz::IconInfoOf(hIcon);
    if (!info) return nullptr;
    // The copy belongs to the caller even if the original was shared; with the flag left on,
    // DestroyIcon would never free it.
    info->shared = false;
    return qz::MakeIcon(*info);
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    // Takes no lock of its own: SelectObject locks the same mutex, which may not be locked twice
    // by one thread.
    return SelectObject(hdc, hPal);
}

UINT WINAPI RealizePalette(HDC hdc) {
    std::lock_guard lock(GdiLock());
    // No palette entries are ever remapped, so a valid DC answers 0; all bits set marks an unknown
    // one.
    return FindDC(hdc) ? 0 : static_cast<UINT>(-1);
}
