/*
 * Draws a small picture of a page with its watermark and lets the user drag the watermark to a new
 * offset. The free functions turn paper sizes, printable areas and margins into pixel geometry;
 * the control keeps the result in geometry_, which painting and dragging share. OnPaint runs
 * Render, which rebuilds the surfaces, paints the watermark at page size and shrinks it into an
 * off-screen picture of the window. During a drag, DragStep replaces that picture and writes the
 * offsets to the settings and the dialog. A drag relies on the drag image and the extent left by
 * the last full paint.
 */
#include "config/watermarks/watermark_preview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "config/watermarks/watermark_edit_controls.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/devmode/watermark_info.h"
#include "framework/drawing/watermark_painter.h"
#include "framework/model/data_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/paths.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Inches per millimetre divided by 1000, so a length in microns times this times the dpi is a
// pixel count.
constexpr double kInchPerMicron = 0.03937008 / 1000.0;
constexpr COLORREF kGuideColor = 0xFF00FF;

// One flag for the whole process: whoever sets it need not know which preview object will consume
// it.
std::atomic<bool>& IgnoreFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

// An integer division truncated towards zero, then rounded half up as the
// offsets are (a negative quotient rises by one).
long long ScaledPointer(long long value, long long numerator, long long denominator) {
    // The worked case is -7 * 10 / 20: the quotient truncates to -3, adding 0.5 gives -2.5, and
    // the cast truncates that to -2. A positive 3 becomes 3.5 and stays 3.
    const long long q = value * numerator / denominator;
    return static_cast<long long>(static_cast<double>(q) + 0.5);
}

// The settings-read helpers of the preview.
std::string PreviewOption(IDataMgr* data, const char* feature) {
    // Null data and a failed read both come back as an empty string. A test for equality with On
    // therefore takes a missing option as off, while a test for inequality with Off takes it as
    // on.
    std::string value;
    if (!data || FAILED(data->GetOption(feature, value))) value.clear();
    return value;
}

LONG PreviewInt(IDataMgr* data, const std::string& feature) {
    LONG value = 0;
    if (!data || FAILED(data->GetOptionInt(feature, &value))) value = 0;
    return value;
}

// Failure yields an empty list, never a partial one, so callers only have to check the size before
// they index.
std::vector<std::string> OptionValues(IDataMgr* data, const std::string& feature,
                                      const std::string& option, const std::string& keyword) {
    std::vector<std::string> values;
    if (!data || FAILED(data->GetOptionAttributeValues(feature, option, keyword, values)))
        values.clear();
    return values;
}

// Nothing is put between the pieces, so an origin stored as "(50," and "60)" reads as "(50,60)" to
// the parser.
std::string Joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values) text += v;
    return text;
}

constexpr long long kMaxMicrons = 1000000000;  // a kilometre
constexpr double kMaxPixels = 1 << 24;

// The bound keeps later arithmetic in range: the difference of two bounded values is at most
// 2000000000, which still fits a 32-bit LONG, and products of two of them fit in 64 bits.
LONG BoundedMicrons(long long value) {
    return static_cast<LONG>(std::clamp(value, -kMaxMicrons, kMaxMicrons));
}

LONG MicronsOf(const std::string& text) {
    return BoundedMicrons(CWaterMarkPreDef::ParseDecimal(text));
}

}  // namespace

// Rounds by adding a half and truncating: 210000 microns at 600 dpi is 4960.6 pixels and gives
// 4961. The clamp comes before the cast because converting a double outside the range of LONG is
// undefined.
LONG WmMicronsToPixels(double microns, LONG dpi) {
    return static_cast<LONG>(
        std::clamp(microns * kInchPerMicron * dpi + 0.5, -kMaxPixels, kMaxPixels));
}

// Fits the paper into the control with at least 5 pixels free on each side, which is where the
// shadow falls. The result is not an ordinary RECT: right and bottom hold the width and height,
// and the other functions here read it that way. Width is expected to be the short side; landscape
// lays the long side across.
bool WmSheetRect(LONG cw, LONG ch, LONG width, LONG length, bool landscape, RECT& sheet) {
    sheet = {0, 0, 0, 0};
    if (width <= 0 || length <= 0 || cw <= 10 || ch <= 10) return false;
    long long w = 0, h = 0;
    if (!landscape) {
        h = ch - 10;
        w = h * width / length;
        // Height is tried first and width corrects it. A 110 by 160 control with 210000 by 297000
        // paper starts at h = 150 and w = 106; that exceeds 100, so w becomes 100 and h 141,
        // placed at 5, 9.
        if (w > cw - 10) {
            w = cw - 10;
            h = w * length / width;
        }
    } else {
        w = cw - 10;
        h = w * width / length;
        if (h > ch - 10) {
            h = ch - 10;
            w = h * length / width;
        }
    }
    if (w <= 0 || h <= 0) return false;
    const LONG x = static_cast<LONG>((cw - w) / 2), y = static_cast<LONG>((ch - h) / 2);
    sheet = {x, y, static_cast<LONG>(w), static_cast<LONG>(h)};
    return true;
}

// Gives the part of the sheet inside the unprintable edge and the margins, in control pixels,
// again with width and height in right and bottom. The printable offset is taken off twice because
// both opposite edges use the same one. Margins that meet or overlap give a zero size, so no
// pointer counts as inside.
RECT WmDraggableArea(const WmPreviewGeometry& g) {
    const LONG x = g.sheet.left + g.printableOffset.x + g.sheetMargins.left;
    const LONG y = g.sheet.top + g.printableOffset.y + g.sheetMargins.top;
    const LONG w =
        g.sheet.right - 2 * g.printableOffset.x - g.sheetMargins.left - g.sheetMargins.right;
    const LONG h =
        g.sheet.bottom - 2 * g.printableOffset.y - g.sheetMargins.top - g.sheetMargins.bottom;
    return {x, y, std::max<LONG>(0, w), std::max<LONG>(0, h)};
}

// Turns a pointer position within the draggable area into the offset of the watermark from its
// anchor. The pointer is taken as the watermark's centre, first relative to the middle of the
// sheet with y growing upwards, then scaled to page pixels. The extent is the watermark's size in
// page pixels. A position that matches no name keeps the plain distance from the middle.
bool WmDragOffsets(const WmPreviewGeometry& g, POINT pointer, const std::string& position,
                   SIZE extent, LONG dpiX, LONG dpiY, WmDragResult& out) {
    const long long sw = g.sheet.right, sh = g.sheet.bottom;
    if (sw <= 0 || sh <= 0 || dpiX <= 0 || dpiY <= 0) return false;
    // In 64 bits: every term is a pixel count of the control or the page.
    const long long gx = 1LL * pointer.x + g.sheetMargins.left + g.printableOffset.x - sw / 2;
    const long long gy = sh / 2 - pointer.y - g.sheetMargins.top - g.printableOffset.y;
    const long long pw = 1LL * g.printable.right - g.printable.left;
    const long long ph = 1LL * g.printable.bottom - g.printable.top;
    const long long hx = ScaledPointer(gx, pw, sw);
    const long long hy = ScaledPointer(gy, ph, sh);
    const RECT& m = g.pageMargins;
    const long long e = extent.cx / 2, v = extent.cy / 2;
    long long horizontal = hx, vertical = hy;
    const bool left = position == "LeftTop" || position == "Left" || position == "LeftBottom";
    const bool middle = position == "Top" || position == "Center" || position == "Bottom";
    const bool right = position == "RightTop" || position == "Right" || position == "RightBottom";
    // Compares the watermark's left edge, half its width left of the pointer, with the left
    // margin. With a sheet 200 wide, a printable width of 4000, no margins and an extent of 600, a
    // pointer at 50 gives hx = -999 and an offset of -999 + 2000 - 300 = 701 pixels, or 29.7 mm at
    // 600 dpi.
    if (left)
        horizontal = hx + pw / 2 - e - m.left;
    else if (middle)
        horizontal = hx + m.right - m.left;
    else if (right)
        horizontal = hx + e + m.right - pw / 2;
    const bool top = position == "LeftTop" || position == "Top" || position == "RightTop";
    const bool centre = position == "Left" || position == "Center" || position == "Right";
    const bool bottom =
        position == "LeftBottom" || position == "Bottom" || position == "RightBottom";
    // Upwards is positive, so a watermark below the top margin gets a negative vertical offset,
    // and one above the bottom margin a positive one.
    if (top)
        vertical = hy + v + m.top - ph / 2;
    else if (centre)
        vertical = hy + m.top - m.bottom;
    else if (bottom)
        vertical = hy + ph / 2 - m.bottom - v;
    out.mmX = static_cast<double>(horizontal) / 0.03937008 / dpiX;
    out.mmY = static_cast<double>(vertical) / 0.03937008 / dpiY;
    // Whole millimetres in tenths, within what a setting holds.
    auto whole = [](double mm) {
        // Rounds half away from zero to whole millimetres before going to tenths: 29.7 becomes 30
        // and is stored as 300, and -2.6 becomes -3 and is stored as -30.
        const double tenths = std::trunc(mm + (mm < 0 ? -0.5 : 0.5)) * 10;
        return static_cast<LONG>(std::clamp(tenths, -1e9, 1e9));
    };
    out.horizontal = whole(out.mmX);
    out.vertical = whole(out.mmY);
    return true;
}

std::u16string WmOffsetText(double mm, const std::string& units) {
    char text[64];
    if (units == "Inches")
        std::snprintf(text, sizeof text, "%.1f", mm * 0.03937008);
    else if (units == "Millimeter")
        std::snprintf(text, sizeof text, "%.0f", mm);
    else
        std::snprintf(text, sizeof text, "%.1f", mm);
    std::string shown(text);
    if (shown.size() > 9) shown.resize(9);
    return std::u16string(shown.begin(), shown.end());
}

void IgnoreNextWatermarkPreviewMouse() {
    IgnoreFlag() = true;
}

// Reading and clearing are one atomic step, so a single request swallows a single mouse message.
bool TakeWatermarkPreviewIgnoreFlag() {
    return IgnoreFlag().exchange(false);
}

// Accepts text such as "(50,60)" and looks at the first bracket, comma and closing bracket only.
// On failure x and y are left as they were.
bool WmParsePrintableOrigin(std::string_view text, LONG& x, LONG& y) {
    const size_t open = text.find('('), comma = text.find(','), close = text.find(')');
    if (open == std::string_view::npos || comma == std::string_view::npos ||
        close == std::string_view::npos || !(open < comma && comma < close))
        return false;
    x = CWaterMarkPreDef::ParseDecimal(text.substr(open + 1, comma - open - 1));
    y = CWaterMarkPreDef::ParseDecimal(text.substr(comma + 1, close - comma - 1));
    return true;
}

// Fills the area in microns from the top left corner of the paper, with right and bottom as
// coordinates here, not sizes. It is left untouched on failure, so callers must supply their own
// fallback.
bool WmPrintableArea(IDataMgr* data, const std::string& paper, RECT& area) {
    const std::vector<std::string> dimension =
        OptionValues(data, "PaperSize", paper, "PaperDimension");
    if (dimension.size() < 2) return false;
    const LONG width = MicronsOf(dimension[0]);
    const LONG length = MicronsOf(dimension[1]);
    if (PreviewOption(data, "PDLKind") == "PS") {
        const std::vector<std::string> imageable =
            OptionValues(data, "PaperSize", paper, "ImageableArea");
        // The four values are not stored in RECT order: left is the fourth, top the second, right
        // the third and bottom the first.
        if (imageable.size() < 4) return false;
        area = {MicronsOf(imageable[3]), MicronsOf(imageable[1]), MicronsOf(imageable[2]),
                MicronsOf(imageable[0])};
        return true;
    }
    LONG x0 = 0, y0 = 0;
    // Custom papers share the origin kept under SpecifySize, whatever their own name. An axis with
    // no entry stays at zero.
    if (paper == "SpecifySize" || paper.rfind("QZC_", 0) == 0 || paper.rfind("QZL_", 0) == 0) {
        const std::vector<std::string> x =
            OptionValues(data, "PaperSize", "SpecifySize", "*CustPrintableOriginX:");
        const std::vector<std::string> y =
            OptionValues(data, "PaperSize", "SpecifySize", "*CustPrintableOriginY:");
        if (!x.empty()) x0 = CWaterMarkPreDef::ParseDecimal(x.front());
        if (!y.empty()) y0 = CWaterMarkPreDef::ParseDecimal(y.front());
    } else if (!WmParsePrintableOrigin(
                   Joined(OptionValues(data, "PaperSize", paper, "*PrintableOrigin:")), x0, y0)) {
        // A paper without a readable origin prints to its edges.
        x0 = y0 = 0;
    }
    // The factor 254 / 12 equals 25400 / 1200, the microns in a 1200th of an inch, so an origin of
    // 200 becomes 4233. The product is formed in 64 bits to avoid overflow.
    const LONG left = BoundedMicrons(static_cast<long long>(x0) * 254 / 12);
    const LONG top = BoundedMicrons(static_cast<long long>(y0) * 254 / 12);
    // Only one origin is known, so the unprintable strip is taken to be equally wide on opposite
    // edges.
    area = {left, top, static_cast<LONG>(static_cast<long long>(width) - left),
            static_cast<LONG>(static_cast<long long>(length) - top)};
    return true;
}

// Works out sheet, page and printable area for one paper and orientation. It fills g only after
// the last check has passed, so a failure leaves the previous geometry whole. The page margins in
// g are not touched, and the sheet margins need a later call to WmSheetMargins.
bool WmPageGeometry(LONG cw, LONG ch, LONG width, LONG length, RECT printable, bool landscape,
                    LONG dpiX, LONG dpiY, WmPreviewGeometry& g) {
    // Paper is brought to upright form first, its printable area turned along with it, so that the
    // landscape flag alone decides which way the sheet lies.
    if (length < width) {
        std::swap(width, length);
        printable = {printable.top, printable.left, printable.bottom, printable.right};
    }
    RECT sheet{};
    if (!WmSheetRect(cw, ch, width, length, landscape, sheet)) return false;
    RECT p{WmMicronsToPixels(printable.left, dpiX), WmMicronsToPixels(printable.top, dpiY),
           WmMicronsToPixels(printable.right, dpiX), WmMicronsToPixels(printable.bottom, dpiY)};
    LONG pw = WmMicronsToPixels(width, dpiX);
    LONG ph = WmMicronsToPixels(length, dpiY);
    if (landscape) {
        std::swap(pw, ph);
        p = {p.top, p.left, p.bottom, p.right};
    }
    if (pw <= 0 || ph <= 0) return false;
    g.sheet = sheet;
    g.page = {pw, ph};
    g.printable = p;
    // An origin beyond the middle of the paper leaves no printable area to show.
    auto offset = [](LONG sheetSize, LONG pageSize, LONG origin) {
        // A page 4961 pixels wide shown 100 wide with an origin of 100 gives 2.02, hence an offset
        // of 2. A negative origin gives 0.
        const double shown = static_cast<double>(sheetSize) / pageSize * origin;
        return static_cast<LONG>(std::clamp(shown, 0.0, sheetSize / 2.0));
    };
    g.printableOffset = {offset(sheet.right, pw, p.left), offset(sheet.bottom, ph, p.top)};
    return true;
}

// Scales the page margins down to the sheet, so both must already be set. A 500 pixel margin on a
// 4961 pixel page shown 100 wide becomes 10. Page margins can be negative when the setting is
// smaller than the unprintable edge; on the sheet these count as 0.
void WmSheetMargins(WmPreviewGeometry& g) {
    const LONG pw = g.page.cx, ph = g.page.cy;
    if (pw <= 0 || ph <= 0) {
        g.sheetMargins = {0, 0, 0, 0};
        return;
    }
    auto scaled = [](LONG margin, LONG sheet, LONG page) {
        return static_cast<LONG>(
            std::clamp(static_cast<long long>(margin) * sheet / page, 0LL, 1LL * sheet));
    };
    g.sheetMargins = {scaled(g.pageMargins.left, g.sheet.right, pw),
                      scaled(g.pageMargins.top, g.sheet.bottom, ph),
                      scaled(g.pageMargins.right, g.sheet.right, pw),
                      scaled(g.pageMargins.bottom, g.sheet.bottom, ph)};
}

// Returns the anchor on the page first and the matching point of the watermark second, both one
// pixel inside their edges where they touch one. Names that match nothing, Center included, fall
// through to the bottom right corner, so the caller has to deal with Center itself.
std::pair<POINT, POINT> WmGuidePoints(const WmPreviewGeometry& g, const std::string& position,
                                      const RECT& r) {
    const LONG x0 = g.printable.left, y0 = g.printable.top;
    const LONG w = g.page.cx, h = g.page.cy;
    const RECT& m = g.pageMargins;
    // The sum is formed in double so that two large coordinates cannot overflow a LONG.
    const LONG midX = static_cast<LONG>((1.0 * r.left + r.right) / 2.0 + 0.5);
    const LONG midY = static_cast<LONG>((1.0 * r.top + r.bottom) / 2.0 + 0.5);
    const LONG halfW = static_cast<LONG>(w / 2.0 + 0.5), halfH = static_cast<LONG>(h / 2.0 + 0.5);
    const LONG left = x0 + m.left + 1, right = w - x0 - m.right - 1;
    const LONG top = y0 + m.top + 1, bottom = h - y0 - m.bottom - 1;
    const LONG middle = halfW + m.left - m.right, centre = halfH + m.top - m.bottom;
    if (position == "LeftTop") return {{left, top}, {r.left + 1, r.top + 1}};
    if (position == "Top") return {{middle, top}, {midX, r.top + 1}};
    if (position == "RightTop") return {{right, top}, {r.right - 1, r.top + 1}};
    if (position == "Left") return {{left, centre}, {r.left + 1, midY}};
    if (position == "Right") return {{right, centre}, {r.right - 1, midY}};
    if (position == "LeftBottom") return {{left, bottom}, {r.left + 1, r.bottom - 1}};
    if (position == "Bottom") return {{middle, bottom}, {midX, r.bottom - 1}};
    return {{right, bottom}, {r.right - 1, r.bottom - 1}};
}

// ---- the control ---------------------------------------------------------------------------

CBitmapCtrl_WatermarkPreview::CBitmapCtrl_WatermarkPreview(CSystemUIInfo* owner, IDataMgr* data,
                                                           HWND dialog, std::string name)
    : CBitmapCtrl(owner, data, dialog, std::move(name)), screen_(std::make_unique<GDIInfo>()) {
    lastPaper_ = PreviewOption(data_, "wmPreviewPaperSize");
    lastOrientation_ = PreviewOption(data_, "wmPreviewOrientation");
    // The part of the control name decides the role: only this preview can be dragged, shows guide
    // lines and uses the deeper shadow.
    dialogPreview_ = name_.find("_D026_") != std::string::npos;
    // A flag left by a dialog closed before its preview saw the mouse is not
    // this dialog's.
    if (dialogPreview_) TakeWatermarkPreviewIgnoreFlag();
}

CBitmapCtrl_WatermarkPreview::~CBitmapCtrl_WatermarkPreview() {
    FreeSurfaces();
    if (composedDc_) {
        // The original bitmap goes back in first, because GDI does not delete a bitmap that is
        // still selected into a device context.
        SelectObject(composedDc_, composedOld_);
        DeleteDC(composedDc_);
    }
    if (composedBitmap_) DeleteObject(composedBitmap_);
    if (savedDc_) {
        SelectObject(savedDc_, savedOld_);
        DeleteDC(savedDc_);
    }
    if (savedBitmap_) DeleteObject(savedBitmap_);
    if (whiteBrush_) DeleteObject(whiteBrush_);
    if (shadowBrush_) DeleteObject(shadowBrush_);
}

// Copes with surfaces that were only partly made, and resets each one, so it can be called
// repeatedly. RebuildSurfaces takes an empty page_ as the sign that it must build again.
void CBitmapCtrl_WatermarkPreview::FreeSurfaces() {
    for (Surface* s : {&page_, &shadow_, &sheet_, &drag_}) {
        if (s->dc) {
            SelectObject(s->dc, s->old);
            DeleteDC(s->dc);
        }
        if (s->bitmap) DeleteObject(s->bitmap);
        *s = Surface{};
    }
}

void CBitmapCtrl_WatermarkPreview::OnShowDisplay(int argument) {
    if (!whiteBrush_) whiteBrush_ = CreateSolidBrush(0xFFFFFF);
    if (!shadowBrush_)
        shadowBrush_ =
            CreateSolidBrush(GetSysColor(dialogPreview_ ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW));
    // The off-screen picture is made once, at the client size found on the first show with a
    // window; later shows reuse it.
    if (window_ && !composedDc_) {
        RECT client{};
        GetClientRect(window_, &client);
        composedSize_ = {client.right - client.left, client.bottom - client.top};
        HDC windowDc = GetDC(window_);
        composedDc_ = CreateCompatibleDC(windowDc);
        // Made compatible with the window's context, not the new memory one, which starts with a
        // monochrome bitmap and would give a picture in two colours.
        composedBitmap_ = CreateCompatibleBitmap(windowDc, std::max<LONG>(1, composedSize_.cx),
                                                 std::max<LONG>(1, composedSize_.cy));
        if (windowDc) ReleaseDC(window_, windowDc);
        if (composedDc_ && composedBitmap_)
            composedOld_ = SelectObject(composedDc_, composedBitmap_);
    }
    CBitmapCtrl::OnShowDisplay(argument);
}

int CBitmapCtrl_WatermarkPreview::UpdateDisplay() {
    const int flags = GetUpdateFlags();
    const bool changed = info_ && info_->ReadValue();
    Subclass();
    UpdateState();
    (void)flags;
    (void)changed;
    // During a drag the mouse handler invalidates the window itself. Otherwise the repaint
    // requested here makes OnPaint read the settings afresh.
    if (!dragging_ && window_)
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME);
    return 0;
}

bool CBitmapCtrl_WatermarkPreview::PrintableArea(const std::string& paper, RECT& area) {
    return WmPrintableArea(data_, paper, area);
}

// Gives the margins in page pixels, counted from the printable edge and not from the paper edge.
// They are zero when the watermark repeats over the whole page or margins are not switched on.
// Null data also ends there, which is why data_ is used directly further down.
RECT CBitmapCtrl_WatermarkPreview::ComputeMargins() {
    RECT margins{0, 0, 0, 0};
    if (PreviewOption(data_, "wmRepeatOnWholePage") == "On" ||
        PreviewOption(data_, "SpecifyMargins") != "On")
        return margins;
    const std::string paper = PreviewOption(data_, "wmPreviewPaperSize");
    std::string prefix = "Margins";
    if (PreviewOption(data_, "SpecifyMarginsPaperSize") != "Off") {
        std::vector<std::string> entries;
        if (FAILED(data_->GetOptionNames("MarginsEntryList", entries, 0))) entries.clear();
        // Only the number of names matters: the first is skipped and the rest are addressed as
        // MarginsEntry1, MarginsEntry2 and so on. The first entry for this paper wins; without one
        // the general Margins settings apply.
        for (size_t i = 1; i < entries.size(); ++i) {
            const std::string entry = "MarginsEntry" + std::to_string(i);
            const std::string size = PreviewOption(data_, (entry + "_PaperSize").c_str());
            if (size != "NotDefined" && size == paper) {
                prefix = entry;
                break;
            }
        }
    }
    RECT printable{};
    if (!PrintableArea(paper, printable)) printable = {0, 0, 0, 0};
    auto pixels = [&](const char* side, LONG origin, LONG dpi) {
        // The setting times 100 is in microns, so it counts tenths of a millimetre. A value of 100
        // with an origin of 4233 leaves 5767 microns, or 136 pixels at 600 dpi.
        return WmMicronsToPixels(
            static_cast<double>(PreviewInt(data_, prefix + side)) * 100 - origin, dpi);
    };
    margins.left = pixels("_Left", printable.left, screen_->dpiX);
    margins.right = pixels("_Right", printable.left, screen_->dpiX);
    margins.top = pixels("_Top", printable.top, screen_->dpiY);
    margins.bottom = pixels("_Bottom", printable.top, screen_->dpiY);
    return margins;
}

// Brings geometry and surfaces in line with the settings and leaves the surfaces blank for
// painting. Margins are read on each call since they can change without the paper changing; the
// bitmaps are remade only when paper, orientation or a request calls for it, or while the
// watermark repeats. A failure leaves page_ empty, so the next call tries again.
bool CBitmapCtrl_WatermarkPreview::RebuildSurfaces() {
    if (!window_) return false;
    const std::string paper = PreviewOption(data_, "wmPreviewPaperSize");
    const std::string orientation = PreviewOption(data_, "wmPreviewOrientation");
    RECT client{};
    GetClientRect(window_, &client);
    const LONG cw = client.right - client.left, ch = client.bottom - client.top;
    const bool repeat = PreviewOption(data_, "wmRepeatOnWholePage") == "On";
    geometry_.pageMargins = repeat ? RECT{0, 0, 0, 0} : ComputeMargins();
    if (rebuild_ || repeat || paper != lastPaper_ || orientation != lastOrientation_ || !page_.dc) {
        FreeSurfaces();
        lastPaper_ = paper;
        lastOrientation_ = orientation;
        const std::vector<std::string> dimension =
            OptionValues(data_, "PaperSize", paper, "PaperDimension");
        if (dimension.size() < 2) return false;
        const LONG width = MicronsOf(dimension[0]);
        const LONG length = MicronsOf(dimension[1]);
        RECT printable{};
        // Without a known printable area the whole paper counts as printable.
        if (!PrintableArea(paper, printable)) printable = {0, 0, width, length};
        if (!WmPageGeometry(cw, ch, width, length, printable, orientation == "Landscape",
                            screen_->dpiX, screen_->dpiY, geometry_))
            return false;
        const RECT sheet = geometry_.sheet;
        const LONG pw = geometry_.page.cx, ph = geometry_.page.cy;
        const RECT p = geometry_.printable;
        HDC windowDc = GetDC(window_);
        scale_ = 1.0f;
        auto make = [&](Surface& s, LONG w, LONG h) {
            s.dc = CreateCompatibleDC(windowDc);
            s.bitmap = s.dc ? CreateCompatibleBitmap(windowDc, w, h) : nullptr;
            if (s.dc && s.bitmap) s.old = SelectObject(s.dc, s.bitmap);
            return s.dc && s.bitmap;
        };
        bool ok = make(page_, pw, ph);
        // A page bitmap at full screen resolution may be too large to create. A second attempt
        // uses a tenth of the size, 4961 pixels becoming 496, and scale_ tells the painter and the
        // guide dots to shrink with it.
        if (!ok) {
            FreeSurfaces();
            scale_ = 0.1f;
            auto tenth = [](LONG v) { return static_cast<LONG>(v * 0.1 + 0.5); };
            geometry_.page = {tenth(pw), tenth(ph)};
            geometry_.printable = {tenth(p.left), tenth(p.top), tenth(p.right), tenth(p.bottom)};
            ok = geometry_.page.cx > 0 && geometry_.page.cy > 0 &&
                 make(page_, geometry_.page.cx, geometry_.page.cy);
        }
        // The drag surface spans three sheets each way, so the copied window stays inside it
        // wherever the pointer is on the sheet.
        ok = ok && make(shadow_, sheet.right, sheet.bottom) &&
             make(sheet_, sheet.right, sheet.bottom) &&
             make(drag_, 3 * sheet.right, 3 * sheet.bottom);
        if (windowDc) ReleaseDC(window_, windowDc);
        if (!ok) {
            FreeSurfaces();
            return false;
        }
        rebuild_ = false;
        RECT all{0, 0, 3 * sheet.right, 3 * sheet.bottom};
        FillRect(drag_.dc, &all, whiteBrush_);
    }
    const WmPreviewGeometry& g = geometry_;
    const LONG pw = g.page.cx, ph = g.page.cy;
    if (pw <= 0 || ph <= 0) return false;
    WmSheetMargins(geometry_);
    // While dragging, this surface still holds the watermark image from the last full paint, and
    // clearing it would leave nothing to move. That is why dragging_ has to be set before DragStep
    // is called.
    if (!dragging_) {
        RECT all{0, 0, 3 * g.sheet.right, 3 * g.sheet.bottom};
        FillRect(drag_.dc, &all, whiteBrush_);
    }
    RECT page{0, 0, pw, ph};
    FillRect(page_.dc, &page, whiteBrush_);
    RECT sheet{0, 0, g.sheet.right, g.sheet.bottom};
    FillRect(shadow_.dc, &sheet, shadowBrush_);
    FillRect(sheet_.dc, &sheet, whiteBrush_);
    return true;
}

// Sets up a painter on the page surface for one use and passes on the callback's result. The
// painter and its graphics objects end with this call, so the callback must not keep a reference.
bool CBitmapCtrl_WatermarkPreview::WithPainter(float scale,
                                               const std::function<bool(CWatermarkPainter&)>& use) {
    const WmPreviewGeometry& g = geometry_;
    const RECT& p = g.printable;
    const RECT& m = g.pageMargins;
    CPaintDC dc(page_.dc, data_->GetDeviceModelMgr());
    CGraphics graphics(dc);
    CWatermarkPainter painter(&graphics, page_.dc, g.page.cx, g.page.cy, p.left, p.top, p.right,
                              p.bottom, m.left, m.top, m.right, m.bottom);
    painter.SetColorDevice(PreviewOption(data_, "wmPreviewInColor") == "On");
    painter.SetHatch(false);
    painter.SetDrawingScale(scale);
    return use(painter);
}

// Paints in two passes over the same page surface: first the drag image, which is copied away and
// wiped, then the real page. RebuildSurfaces must have succeeded before.
bool CBitmapCtrl_WatermarkPreview::PaintWatermark() {
    const WmPreviewGeometry& g = geometry_;
    const RECT& p = g.printable;
    const RECT& m = g.pageMargins;
    // The watermark alone, a third of its size, for the drag image.
    const bool dragImage = WithPainter(scale_ / 3.0f, [&](CWatermarkPainter& painter) {
        CWatermarkInfo settings(data_);
        WatermarkSettingsBlock block{};
        if (!settings.GetData(block)) return false;
        painter.SetData(block);
        return painter.DrawPreview();
    });
    if (dragImage) {
        SetStretchBltMode(drag_.dc, HALFTONE);
        // The watermark drawn at a third and stretched over three sheets comes out at the same
        // size as in the normal preview.
        StretchBlt(drag_.dc, 0, 0, 3 * g.sheet.right, 3 * g.sheet.bottom, page_.dc, 0, 0, g.page.cx,
                   g.page.cy, SRCCOPY);
        RECT page{0, 0, g.page.cx, g.page.cy};
        FillRect(page_.dc, &page, whiteBrush_);
    }
    RECT placed{};
    bool hasPlacement = false;
    const bool painted = WithPainter(scale_, [&](CWatermarkPainter& painter) {
        CWatermarkInfo settings(data_);
        const bool ok = painter.Paint(settings);
        RECT size{};
        // Kept for DragStep, which needs the watermark's size but does not paint it. If the
        // painter has no size, the earlier one stays.
        if (painter.GetSizeRect(&size)) extent_ = {size.right - size.left, size.bottom - size.top};
        hasPlacement = painter.GetPlacementRect(&placed);
        return ok;
    });
    // The margins are no place for the watermark.
    auto band = [&](LONG l, LONG t, LONG r, LONG b) {
        RECT rect{l, t, r, b};
        if (r > l && b > t) FillRect(page_.dc, &rect, whiteBrush_);
    };
    if (m.left > 0) band(p.left, 0, p.left + m.left, g.page.cy);
    if (m.top > 0) band(0, p.top, g.page.cx, p.top + m.top);
    if (m.right > 0) band(p.right - m.right, 0, p.right, g.page.cy);
    if (m.bottom > 0) band(0, g.page.cy - p.top - m.bottom, g.page.cx, g.page.cy - p.top);
    // Outline and guides follow the white margin bands, which would otherwise cover them. The null
    // brush keeps the rectangle from filling over the watermark.
    if (dialogPreview_ && hasPlacement) {
        HPEN pen = CreatePen(PS_DASH, 1, kGuideColor);
        HGDIOBJ oldPen = SelectObject(page_.dc, pen);
        HGDIOBJ oldBrush = SelectObject(page_.dc, GetStockObject(NULL_BRUSH));
        Rectangle(page_.dc, placed.left, placed.top, placed.right, placed.bottom);
        SelectObject(page_.dc, oldBrush);
        SelectObject(page_.dc, oldPen);
        DeleteObject(pen);
        DrawGuides(placed);
    }
    return painted;
}

void CBitmapCtrl_WatermarkPreview::DrawGuides(const RECT& r) {
    // The anchor joined to the matching point of the placed watermark.
    const std::string position = PreviewOption(data_, "wmPosition");
    // A centred watermark has no edge to join, and WmGuidePoints would answer with the bottom
    // right corner.
    if (position == "Center") return;
    const auto [anchor, mark] = WmGuidePoints(geometry_, position, r);
    // The dots have a radius of 15 at full scale and 2 at a tenth, so they look alike once the
    // page is shrunk.
    const LONG radius = static_cast<LONG>(scale_ * 15 + 0.5);
    HPEN pen = CreatePen(PS_SOLID, 1, kGuideColor);
    HBRUSH brush = CreateSolidBrush(kGuideColor);
    HGDIOBJ oldPen = SelectObject(page_.dc, pen);
    HGDIOBJ oldBrush = SelectObject(page_.dc, brush);
    for (const POINT& at : {anchor, mark})
        Ellipse(page_.dc, at.x - radius, at.y - radius, at.x + radius, at.y + radius);
    MoveToEx(page_.dc, anchor.x, anchor.y, nullptr);
    LineTo(page_.dc, mark.x, mark.y);
    SelectObject(page_.dc, oldBrush);
    SelectObject(page_.dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Layers the picture from back to front: shadow, blank sheet, then the printable part of the page
// shrunk into the sheet less its unprintable edge. The order matters, as each copy covers the one
// before.
void CBitmapCtrl_WatermarkPreview::Compose() {
    const WmPreviewGeometry& g = geometry_;
    const LONG d = dialogPreview_ ? 5 : 3;
    BitBlt(composedDc_, g.sheet.left + d, g.sheet.top + d, g.sheet.right, g.sheet.bottom,
           shadow_.dc, 0, 0, SRCCOPY);
    BitBlt(composedDc_, g.sheet.left, g.sheet.top, g.sheet.right, g.sheet.bottom, sheet_.dc, 0, 0,
           SRCCOPY);
    SetStretchBltMode(composedDc_, HALFTONE);
    const LONG ox = g.printableOffset.x, oy = g.printableOffset.y;
    StretchBlt(composedDc_, g.sheet.left + ox, g.sheet.top + oy, g.sheet.right - 2 * ox,
               g.sheet.bottom - 2 * oy, page_.dc, g.printable.left, g.printable.top,
               g.printable.right - g.printable.left, g.printable.bottom - g.printable.top, SRCCOPY);
    if (!dialogPreview_) {
        HBRUSH frame = GetSysColorBrush(COLOR_3DDKSHADOW);
        // FrameRect expects corner coordinates, so the sheet's width and height are added to its
        // position. The brush belongs to the system and is not deleted.
        RECT r{g.sheet.left, g.sheet.top, g.sheet.left + g.sheet.right,
               g.sheet.top + g.sheet.bottom};
        FrameRect(composedDc_, &r, frame);
    }
}

// Shows the moving watermark without painting it again, by copying a window out of the drag image.
// With a sheet 200 wide and the pointer at 60 the copy starts at column 240, so column 300, the
// middle of the 600 wide surface, lands under the pointer.
void CBitmapCtrl_WatermarkPreview::ComposeDragging(POINT pointer) {
    const WmPreviewGeometry& g = geometry_;
    BitBlt(composedDc_, g.sheet.left + 5, g.sheet.top + 5, g.sheet.right, g.sheet.bottom,
           shadow_.dc, 0, 0, SRCCOPY);
    BitBlt(composedDc_, g.sheet.left, g.sheet.top, g.sheet.right, g.sheet.bottom, sheet_.dc, 0, 0,
           SRCCOPY);
    const RECT area = WmDraggableArea(g);
    BitBlt(composedDc_, area.left, area.top, area.right, area.bottom, drag_.dc,
           static_cast<int>(1.5 * g.sheet.right) - pointer.x,
           static_cast<int>(1.5 * g.sheet.bottom) - pointer.y, SRCCOPY);
}

bool CBitmapCtrl_WatermarkPreview::Render() {
    if (!composedDc_) return false;
    const LONG w = composedSize_.cx, h = composedSize_.cy;
    // The window's background is captured once, before the preview first draws on it. Each render
    // starts from this copy, so a sheet of another shape leaves no traces of the old one.
    if (!savedDc_ && window_) {
        HDC windowDc = GetDC(window_);
        savedDc_ = CreateCompatibleDC(windowDc);
        savedBitmap_ =
            savedDc_ ? CreateCompatibleBitmap(windowDc, std::max<LONG>(1, w), std::max<LONG>(1, h))
                     : nullptr;
        if (savedDc_ && savedBitmap_) {
            savedOld_ = SelectObject(savedDc_, savedBitmap_);
            BitBlt(savedDc_, 0, 0, w, h, windowDc, 0, 0, SRCCOPY);
        }
        if (windowDc) ReleaseDC(window_, windowDc);
    }
    if (savedDc_ && savedBitmap_) BitBlt(composedDc_, 0, 0, w, h, savedDc_, 0, 0, SRCCOPY);
    if (!RebuildSurfaces()) return false;
    std::u16string name;
    // Without a watermark name the sheet is still composed, only blank.
    if (SUCCEEDED(data_->GetOptionW("wmName", name)) && !name.empty()) PaintWatermark();
    Compose();
    return true;
}

bool CBitmapCtrl_WatermarkPreview::OnPaint() {
    if (!window_) return false;
    // During a drag the off-screen picture already holds the dragged view, and a render would
    // replace it with the ordinary one.
    if (!dragging_) Render();
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint run even when there is nothing to copy, since they validate the
    // window; otherwise Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window_, &ps);
    if (dc && composedDc_)
        BitBlt(dc, 0, 0, composedSize_.cx, composedSize_.cy, composedDc_, 0, 0, SRCCOPY);
    EndPaint(window_, &ps);
    UpdateState();
    return true;
}

// Handles the press and each later move of a drag. A press has to hit the draggable area; after
// that the pointer may leave it and is held at the edge. A press outside is remembered in
// pointerOutside_, so moves with the button still down do nothing until a new press lands inside.
void CBitmapCtrl_WatermarkPreview::DragStep(bool press) {
    if (!RebuildSurfaces()) {
        dragging_ = 0;
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window_, &cursor);
    const RECT area = WmDraggableArea(geometry_);
    POINT pointer{cursor.x - area.left, cursor.y - area.top};
    const bool inside =
        pointer.x >= 0 && pointer.y >= 0 && pointer.x < area.right && pointer.y < area.bottom;
    if (press) {
        pointerOutside_ = inside ? 0 : 1;
        if (!inside) {
            dragging_ = 0;
            return;
        }
    } else {
        if (pointerOutside_) {
            dragging_ = 0;
            return;
        }
        pointer.x = std::clamp<LONG>(pointer.x, 0, std::max<LONG>(0, area.right - 1));
        pointer.y = std::clamp<LONG>(pointer.y, 0, std::max<LONG>(0, area.bottom - 1));
    }
    WmDragResult result;
    if (!WmDragOffsets(geometry_, pointer, PreviewOption(data_, "wmPosition"), extent_,
                       screen_->dpiX, screen_->dpiY, result))
        return;
    // The settings receive whole millimetres in tenths, while the dialog text is made from the
    // unrounded offsets.
    data_->SetOptionInt("wmHorizontal", result.horizontal);
    data_->SetOptionInt("wmVertical", result.vertical);
    const std::string units = PreviewOption(data_, "Units");
    SetDlgItemTextW(dialog_, kWatermarkHorizontalItem, WmOffsetText(result.mmX, units).c_str());
    SetDlgItemTextW(dialog_, kWatermarkVerticalItem, WmOffsetText(result.mmY, units).c_str());
    if (composedDc_) ComposeDragging(pointer);
}

// Painting is handled for each preview, but mouse input only in the dialog's preview and only when
// the watermark has a name. Other messages go to the base class.
LRESULT CBitmapCtrl_WatermarkPreview::OnMessage(CMsgInfo& message) {
    const UINT id = message.Message();
    if (id == WM_PAINT) {
        OnPaint();
        return 0;
    }
    std::u16string name;
    const bool named = SUCCEEDED(data_->GetOptionW("wmName", name)) && !name.empty();
    if (!dialogPreview_ || !named ||
        (id != WM_LBUTTONDOWN && id != WM_MOUSEMOVE && id != WM_LBUTTONUP))
        return CBitmapCtrl::OnMessage(message);
    // Only an explicit Off permits dragging, so a repeated watermark or an unreadable option does
    // not.
    const bool movable = PreviewOption(data_, "wmRepeatOnWholePage") == "Off";
    if (id == WM_LBUTTONDOWN && movable) {
        if (TakeWatermarkPreviewIgnoreFlag()) return 0;
        // Capture keeps moves and the release coming to this window when the pointer leaves it.
        SetCapture(window_);
        dragging_ = 1;
        DragStep(true);
        // No erase is requested because the off-screen picture covers the client area, and erasing
        // first would flicker.
        InvalidateRect(window_, nullptr, FALSE);
    } else if (id == WM_MOUSEMOVE && movable) {
        if (TakeWatermarkPreviewIgnoreFlag()) return 0;
        if (message.WParam() & MK_LBUTTON) {
            dragging_ = 1;
            DragStep(false);
            InvalidateRect(window_, nullptr, FALSE);
        }
    } else if (id == WM_LBUTTONUP) {
        ReleaseCapture();
        // Cleared before the change is announced, because UpdateDisplay skips its redraw while a
        // drag is on. The next paint then renders the watermark in full at its new place.
        dragging_ = 0;
        message.PostSettingsChanged();
    }
    return 0;
}

}  // namespace Qzpf
