/*
 * Writes the PostScript text that draws a page's watermark, for the background or the foreground
 * of the page. The drawing code comes from painting the watermark into a memory device context
 * whose output is collected; the job then wraps it in gsave and grestore with the clip, translate,
 * rotate and scale lines that place it. Init stores the page's settings and must run before the
 * other methods, and ReadBlock must have stored the watermark kind before a draw step is chosen.
 * BuildPageTexts ties this together for one page and carries the procedure defined on page 0 to
 * later pages.
 */
#include "config/printtime/ps_watermark_job.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/devmode/watermark_info.h"
#include "framework/drawing/watermark_painter.h"
#include "framework/features/paper_geometry.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"
#include "platform/gdi/dc.h"

namespace Qzpf {
namespace {

constexpr float kMmPerInch = 25.4f;
constexpr const char* kEol = "\r\n";
constexpr const char* kProcedure = "DrawWatermark";

// One printf-style line part, at most 259 characters as the texts are built.
std::string Format(const char* format, ...) {
    char buffer[260];
    va_list args;
    va_start(args, format);
    // A longer text is cut rather than dropped, which is why drawing code is joined with += and
    // not passed through here.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer);
}

// The cast cuts toward zero, so callers add 0.5 first to round non-negative values to the nearest.
LONG Truncate(double v) {
    return static_cast<LONG>(v);
}

// Tenths of a millimetre to points, rounded.
LONG TenthsToPoints(SHORT tenths) {
    // An A4 length of 2970 is 297 mm, or 841.89 points, and gives 842.
    return Truncate(tenths / 10.0 / kMmPerInch * 72.0 + 0.5);
}

// Reading stops at the first character that is not a digit, and a text without a number gives 0.
LONG Decimal(const std::string& text) {
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

LONG WmMicronsToPixels(LONG v, LONG dpi) {
    // In 64 bits: a negative or large value keeps its sign and size.
    const double product = static_cast<double>(static_cast<int64_t>(v) * dpi);
    // For 210000 micrometres at 600 dpi this is 4960.63 plus 0.5, so 4961 pixels.
    return Truncate(product / 1000.0 / kMmPerInch + 0.5);
}

// ---- drawing code ---------------------------------------------------------------

CWMJobGenerator::CWMJobGenerator() : screen_(std::make_unique<GDIInfo>()) {}
CWMJobGenerator::~CWMJobGenerator() = default;

// Paints the watermark once and returns the text the painting produced. The painter gets its sizes
// in pixels of the screen_ dpi, not of the job's resolution. A null argument, unreadable printer
// data or a device context that cannot be made gives an empty string.
std::string CWMJobGenerator::GenerateDrawingCode(IDeviceModelMgr* model, WmSize paperUm,
                                                 const WmRect& rectUm, HANDLE printer,
                                                 const DEVMODEW* devmode) {
    if (model == nullptr || printer == nullptr || devmode == nullptr) return {};
    const LONG width = WmMicronsToPixels(paperUm.cx, screen_->dpiX);
    const LONG height = WmMicronsToPixels(paperUm.cy, screen_->dpiY);
    const LONG x0 = WmMicronsToPixels(rectUm.x0, screen_->dpiX);
    const LONG x1 = WmMicronsToPixels(rectUm.x1, screen_->dpiX);
    const LONG y0 = WmMicronsToPixels(rectUm.y0, screen_->dpiY);
    const LONG y1 = WmMicronsToPixels(rectUm.y1, screen_->dpiY);

    CPrinterInfoBuffer info(printer, 2);
    if (!info.Refresh() || info.GetInfo2() == nullptr) return {};
    const PRINTER_INFO_2W* record = info.GetInfo2();
    HDC printerDc = CreateDCW(u"WINSPOOL", record->pPrinterName, nullptr, record->pDevMode);
    if (printerDc == nullptr) return {};
    HDC memoryDc = CreateCompatibleDC(printerDc);
    if (memoryDc == nullptr) {
        DeleteDC(printerDc);
        return {};
    }
    // Declared outside the block so that the collected text outlives the dc writing to it. The
    // block ends the painter, graphics and dc before memoryDc is deleted under them.
    XDriverOutput output;
    {
        CPrintDC dc(memoryDc, model, devmode);
        dc.SetOutput(&output);
        // The PostScript core's page: PostScript, whatever the device's own language.
        dc.SetLanguage("PS");
        CGraphics graphics(dc);
        CWatermarkPainter painter(&graphics, memoryDc, width, height, x0, y0, x1, y1, 0, 0, 0, 0);
        std::string options;
        if (model->GetOption("WatermarkOptions", options) == S_OK && options == "Transparency")
            painter.SetHatch(true);
        CDataMgr settings;
        settings.SetDeviceModelMgr(model);
        CWatermarkInfo watermark(&settings);
        painter.Paint(watermark);
    }
    DeleteDC(memoryDc);
    DeleteDC(printerDc);
    return std::string(output.Data());
}

// ---- the job's geometry ----------------------------------------------------------

CPSWatermarkJob::CPSWatermarkJob() : generator_(std::make_unique<CWMJobGenerator>()) {}
CPSWatermarkJob::~CPSWatermarkJob() = default;

// Stores one page's settings and drops what was cached for the page before. An orientation that is
// neither landscape nor portrait leaves landscape_ as it was.
void CPSWatermarkJob::Init(IDeviceModelMgr* model, std::span<const BYTE> devmode, HANDLE printer,
                           SHORT orientation, SHORT paperLength, SHORT paperWidth,
                           const WmRect& printableUm, SHORT printQuality, WORD pageIndex) {
    model_ = model;
    // A copy of the job's own, since fields are overwritten below and the caller's DEVMODE must
    // not change.
    devmode_.assign(devmode.begin(), devmode.end());
    printer_ = printer;
    if (orientation == DMORIENT_LANDSCAPE)
        landscape_ = 1;
    else if (orientation == DMORIENT_PORTRAIT)
        landscape_ = 0;
    paperLength_ = paperLength;
    paperWidth_ = paperWidth;
    printable_ = printableUm;
    // A resolution the DEVMODE gives as a quality level (negative) or not at
    // all is none: no code is written for it.
    resolution_ = printQuality > 0 ? static_cast<WORD>(printQuality) : 0;
    pageIndex_ = pageIndex;
    // The cached drawing code belongs to the former settings; without this the next page would
    // repeat it.
    pageCodeMade_ = false;
    // A block too short for a DEVMODEW is left alone here, and later reads of it are refused by
    // the same size check.
    if (devmode_.size() >= sizeof(DEVMODEW)) {
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode_.data());
        dm->dmPrintQuality = static_cast<SHORT>(resolution_);
        dm->dmPaperLength = paperLength;
        dm->dmPaperWidth = paperWidth;
    }
    // Comes last because the count is read through model_ and devmode_. An unreadable "MultipleUp"
    // counts as 0 and is raised to 1, since BuildBackgroundCode takes a remainder by nUp_.
    nUp_ = std::max<WORD>(CurrentNupCount(), 1);
}

// Reads from the job's DEVMODE copy; a failed call and a null or empty value all count as not
// readable.
bool CPSWatermarkJob::ReadDevmodeOption(const char* feature, std::string& option) {
    option.clear();
    if (model_ == nullptr || devmode_.size() < sizeof(DEVMODEW)) return false;
    PCSTR value = nullptr;
    if (FAILED(model_->GetOptionFromDevmode(reinterpret_cast<DEVMODEW*>(devmode_.data()),
                                            static_cast<DWORD>(devmode_.size()), feature,
                                            &value)) ||
        value == nullptr || *value == '\0')
        return false;
    option = value;
    return true;
}

// The model's current value wins, and the DEVMODE copy is asked only when the model does not
// answer with S_OK.
bool CPSWatermarkJob::ReadOption(const char* feature, std::string& option) {
    if (model_ == nullptr) return false;
    return model_->GetOption(feature, option) == S_OK || ReadDevmodeOption(feature, option);
}

bool CPSWatermarkJob::IsOption(const char* feature, const char* value) {
    std::string option;
    return ReadOption(feature, option) && option == value;
}

WORD CPSWatermarkJob::CurrentNupCount() {
    std::string nup;
    return ReadOption("MultipleUp", nup) ? NupNameToCount(nup) : 0;
}

// Not the opposite of IsOption: when the feature cannot be read both return false, so an unknown
// setting triggers neither branch.
bool CPSWatermarkJob::IsOtherOption(const char* feature, const char* value) {
    if (model_ == nullptr) return false;
    std::string option;
    if (model_->GetOption(feature, option) != S_OK && !ReadDevmodeOption(feature, option))
        return false;
    return option != value;
}

bool CPSWatermarkJob::Swap() {
    // An exclusive or: a landscape page swaps its sides unless Rep and U2 both hold, and a
    // portrait page swaps them only when both do.
    return (Rep() && U2()) != IsLandscape();
}

WmSize CPSWatermarkJob::GetPaperSizeUm() {
    // The paper sizes are in tenths of a millimetre, so 2100 becomes 210000 micrometres.
    WmSize size{paperWidth_ * 100, paperLength_ * 100};
    if (Swap()) std::swap(size.cx, size.cy);
    return size;
}

WmSize CPSWatermarkJob::GetPaperSizePx() {
    const WmSize um = GetPaperSizeUm();
    return {WmMicronsToPixels(um.cx, resolution_), WmMicronsToPixels(um.cy, resolution_)};
}

WmRect CPSWatermarkJob::GetPrintableRectUm() {
    WmRect rect = printable_;
    // The same test as for the paper size, so that the rectangle and the paper keep matching axes.
    if (Swap()) {
        std::swap(rect.x0, rect.y0);
        std::swap(rect.x1, rect.y1);
    }
    return rect;
}

namespace {
WmRect ToPixels(const WmRect& um, LONG dpi) {
    return {WmMicronsToPixels(um.x0, dpi), WmMicronsToPixels(um.y0, dpi),
            WmMicronsToPixels(um.x1, dpi), WmMicronsToPixels(um.y1, dpi)};
}
}  // namespace

WmRect CPSWatermarkJob::GetPrintableRectPx() {
    return ToPixels(GetPrintableRectUm(), resolution_);
}

bool CPSWatermarkJob::GetBookletOutputPaper(std::string& keyword) {
    // A booklet paper is looked up only for one page per sheet. The output size comes from the
    // model, the page's own size from the DEVMODE copy.
    if (nUp_ != 1 || model_ == nullptr) return false;
    std::string bookletOutput, paper;
    if (model_->GetOption("BookletOutputPaperSize", bookletOutput) != S_OK) return false;
    if (!ReadDevmodeOption("PaperSize", paper)) return false;
    return GetBookletPaperForPS(model_, paper, bookletOutput, keyword);
}

// Finds the paper the page ends up on. With neither a booklet nor "FitToNewPage" the feature is
// "PaperSize", so the target equals the page's paper and IsFitToOutputPaper says no. The model is
// used unchecked, so callers test model_ first.
bool CPSWatermarkJob::GetTargetKeyword(std::string& keyword) {
    if (IsOption("BookletLayout", "On")) return GetBookletOutputPaper(keyword);
    const char* feature = IsOption("FitToNewPage", "On") ? "OutputPaperSize" : "PaperSize";
    std::string device;
    if (model_->GetOption("pfsst_DevicePF", device) == S_OK && device == "Brillen" &&
        IsOption("OutputPaperSize", "SameAsPaperSize"))
        feature = "PaperSize";
    return ReadDevmodeOption(feature, keyword);
}

DWORD CPSWatermarkJob::GetFitZoomPercent() {
    // 0 means that no zoom is known; BuildFitPageCode then writes nothing.
    std::string paper, target;
    if (model_ == nullptr || !ReadDevmodeOption("PaperSize", paper)) return 0;
    if (!GetTargetKeyword(target)) return 0;
    return CalcFitZoomPercent(model_, paper, target);
}

bool CPSWatermarkJob::IsFitToOutputPaper() {
    std::string paper, target;
    if (nUp_ != 1 || model_ == nullptr || !ReadDevmodeOption("PaperSize", paper)) return false;
    if (!GetTargetKeyword(target) || paper == target) return false;
    // Without a zoom the page cannot be fitted (and nothing may divide by it).
    return CalcFitZoomPercent(model_, paper, target) > 0;
}

// Unlike GetTargetKeyword this takes the output size from the model, not from the DEVMODE copy. It
// runs after IsFitToOutputPaper has made sure there is a model.
bool CPSWatermarkJob::GetOutputKeyword(std::string& keyword) {
    keyword.clear();
    if (IsOption("BookletLayout", "On")) {
        if (!GetBookletOutputPaper(keyword)) return false;
    } else if (model_->GetOption("OutputPaperSize", keyword) != S_OK) {
        return false;
    }
    if (IsOption("pfsst_DevicePF", "Brillen") && keyword == "SameAsPaperSize")
        return model_->GetOption("PaperSize", keyword) == S_OK;
    return true;
}

// The printable area of the output paper, or the page's own area when nothing is fitted or the
// attribute has fewer than four values.
WmRect CPSWatermarkJob::GetOutputPrintableRectUm() {
    std::string keyword;
    std::vector<std::string> values;
    if (!IsFitToOutputPaper() || !GetOutputKeyword(keyword) ||
        model_->GetOptionAttributeValues("PaperSize", keyword, "ImageableArea", values) != S_OK ||
        values.size() < 4)
        return GetPrintableRectUm();
    // The attribute's order differs from the rectangle's: the values 292000, 5000, 205000, 4000
    // give x0 4000, y0 5000, x1 205000 and y1 292000.
    WmRect rect{Decimal(values[3]), Decimal(values[1]), Decimal(values[2]), Decimal(values[0])};
    // Only the orientation counts here, not Swap, because fitting happens with one page per sheet.
    if (IsLandscape()) {
        std::swap(rect.x0, rect.y0);
        std::swap(rect.x1, rect.y1);
    }
    return rect;
}

WmRect CPSWatermarkJob::GetOutputPrintableRectPx() {
    return ToPixels(GetOutputPrintableRectUm(), resolution_);
}

WmSize CPSWatermarkJob::GetOutputPaperSizeUm() {
    std::string keyword;
    std::vector<std::string> values;
    if (!IsFitToOutputPaper() || !GetOutputKeyword(keyword) ||
        model_->GetOptionAttributeValues("OutputPaperSize", keyword, "PaperDimension", values) !=
            S_OK ||
        values.size() < 2)
        return GetPaperSizeUm();
    // The attribute gives the width first, and landscape exchanges the two.
    const LONG width = Decimal(values[0]), length = Decimal(values[1]);
    return IsLandscape() ? WmSize{length, width} : WmSize{width, length};
}

// ---- placement fragments --------------------------------------------------------

std::string CPSWatermarkJob::Scale() const {
    // Maps pixels to points: 600 dpi gives "0.12 -0.12 scale". The negative y lets pixel rows
    // count downwards while PostScript's y axis points up. Needs resolution_ above 0, which
    // Selected checks before page code is built.
    const double s = 72.0 / resolution_;
    return Format("%.2f -%.2f %s", s, s, "scale") + kEol;
}

std::string CPSWatermarkJob::BuildOriginTranslate() {
    const bool n = Nup();
    // Without Nup the line is written in every case. With it, Bg decides while RepOff holds, and
    // Mix otherwise.
    const bool write = !n || (RepOff() ? Bg() : Mix());
    if (!write) return {};
    const WmRect px = GetPrintableRectPx();
    // As "-x0 -y0" for the usual non-negative origin, valid PostScript for any.
    return Format("%d %d %s", -px.x0, -px.y0, "translate") + kEol;
}

std::string CPSWatermarkJob::BuildInitClip() {
    if (!(Nup() && Rep())) return {};
    return std::string("initclip") + kEol;
}

std::string CPSWatermarkJob::BuildInitMatrix() {
    if (!(Nup() && Rep())) return {};
    // Resets the matrix to the page's default, so it has to stand before the N-up translate,
    // rotate and scale or it would undo them.
    return std::string("initmatrix") + kEol;
}

namespace {
// The N-up turn: 4/9/16-up in landscape, 2/6-up in portrait when repeated and
// in landscape when not.
bool NUpTurns(bool u2, bool u4, bool l, bool rep) {
    return (u4 && l) || (u2 && !l && rep) || (u2 && l && !rep);
}
}  // namespace

std::string CPSWatermarkJob::BuildNUpTranslate() {
    const bool g = Nup() && (!Bg() || Rep());
    const bool l = IsLandscape(), rep = Rep(), u2 = U2();
    // Where the page is turned, BuildNUpRotate writes its line in place of this one; the two are
    // never both written.
    if (!g || NUpTurns(u2, U4(), l, rep) || (Mix() && l)) return {};
    // The origin moves up by the page's height so that the flipped y axis of the scale starts at
    // the top edge. A portrait page without Rep uses paperLength_: 2970 gives "0 842 translate".
    const SHORT r = (rep && u2) == l ? paperLength_ : paperWidth_;
    return Format("0 %d %s ", TenthsToPoints(r), "translate") + kEol;
}

std::string CPSWatermarkJob::BuildNUpRotate() {
    const bool g = Nup() && (!Bg() || Rep());
    if (!g || !NUpTurns(U2(), U4(), IsLandscape(), Rep())) return {};
    // After this turn x runs up the sheet and y to the left. The negative y of the scale that
    // follows points right again, so the page needs no translate.
    return Format("90 %s ", "rotate") + kEol;
}

std::string CPSWatermarkJob::BuildNUpScale() {
    if (!(Nup() && (!Bg() || Rep()))) return {};
    return Scale();
}

std::string CPSWatermarkJob::BuildClipRect() {
    if (!(Rep() || !Nup())) return {};
    const WmRect px = GetPrintableRectPx();
    // The operator rectclip takes a corner, a width and a height, so the far corner is turned into
    // a size.
    return Format("%d %d %d %d rectclip", px.x0, px.y0, px.x1 - px.x0, px.y1 - px.y0) + kEol;
}

std::string CPSWatermarkJob::BuildImageRotation() {
    // An unreadable "ImageRotation" turns nothing.
    if (Mix() || !IsOtherOption("ImageRotation", "Off")) return {};
    // With Bg the turn is written only when Rep holds and there are several pages per sheet.
    if (Bg() && !(Rep() && nUp_ != 1)) return {};
    // "Portrait" limits the turn to portrait pages and "Landscape" to landscape ones, so a page of
    // the other orientation stays as it is.
    if (IsLandscape() ? IsOption("ImageRotation", "Portrait")
                      : IsOption("ImageRotation", "Landscape"))
        return {};
    const WmSize px = GetPaperSizePx();
    // Half a turn about the origin would put the page outside the sheet; moving to the far corner
    // first brings it back onto its own area.
    return Format("%d %d %s", px.cx, px.cy, "translate") + kEol + "180 rotate" + kEol;
}

std::string CPSWatermarkJob::BuildMirror() {
    // An unreadable "MirroringImage" mirrors nothing.
    if (Mix() || !IsOtherOption("MirroringImage", "False") || Bg()) return {};
    const WmSize px = GetPaperSizePx();
    // Landscape flips y, portrait x. With a width of 4961 pixels a point at x 100 lands at 4861.
    if (IsLandscape())
        return Format("0 %d %s", px.cy, "translate") + kEol + Format("1 -1 %s", "scale") + kEol;
    return Format("%d 0 %s", px.cx, "translate") + kEol + Format("-1 1 %s", "scale") + kEol;
}

std::string CPSWatermarkJob::BuildRotationAndMirror() {
    return BuildImageRotation() + BuildMirror();
}

// ---- page code ------------------------------------------------------------------

bool CPSWatermarkJob::Selected() {
    // The resolution is part of the test because Scale divides by it.
    return model_ != nullptr && resolution_ > 0 && IsWatermarkSelected(model_);
}

bool CPSWatermarkJob::TextKind() const {
    // Only the type matters for the question, so an otherwise blank block is enough.
    WatermarkSettingsBlock block{};
    block.type = kind_;
    return CWatermarkPainter::IsTextWatermarkKind(block);
}

bool CPSWatermarkJob::ReadBlock() {
    if (model_ == nullptr) return false;
    CDataMgr settings;
    settings.SetDeviceModelMgr(model_);
    WatermarkSettingsBlock block{};
    if (!CWatermarkInfo(&settings).GetData(block)) return false;
    // Just the type is kept, for TextKind and AppendDrawStep. On failure the old kind stays, so
    // callers must stop when this returns false.
    kind_ = block.type;
    return true;
}

std::string CPSWatermarkJob::DrawingCode(WmSize paper, const WmRect& rect) {
    // A copy too short for a DEVMODEW is passed as null, for which the generator returns an empty
    // string.
    const DEVMODEW* devmode = devmode_.size() >= sizeof(DEVMODEW)
                                  ? reinterpret_cast<const DEVMODEW*>(devmode_.data())
                                  : nullptr;
    return generator_->GenerateDrawingCode(model_, paper, rect, printer_, devmode);
}

// Painted once per Init and then reused, since painting opens device contexts and one page asks
// for its code more than once. An empty result is kept as well.
std::string CPSWatermarkJob::PageDrawingCode() {
    if (!pageCodeMade_) {
        pageCode_ = DrawingCode(GetPaperSizeUm(), GetPrintableRectUm());
        pageCodeMade_ = true;
    }
    return pageCode_;
}

// The procedure when this document defined it with this page's drawing code;
// else the code inline after the procedure's name as a comment.
void CPSWatermarkJob::AppendProcedureCall(std::string& text) {
    const std::string code = PageDrawingCode();
    // The full texts are compared, so a page whose paper or settings give other code than page 0
    // draws its own and not the procedure's.
    if (!definedProcedure_.empty() && code == definedProcedure_) {
        text += kProcedure;
        text += kEol;
        return;
    }
    // No format is applied to this string: both percent signs reach the output, and the line is a
    // PostScript comment.
    text += std::string("%%") + kProcedure + kEol;
    text += code;
    text += kEol;
}

void CPSWatermarkJob::AppendDrawStep(std::string& text) {
    if (TextKind()) {
        // The same condition under which BuildProcSetCode defines the procedure. A bitmap is
        // written inline in every case, and any other kind adds nothing.
        if (!Mix() && RepOff()) {
            AppendProcedureCall(text);
        } else {
            text += std::string("%%") + kProcedure + kEol;
            text += PageDrawingCode();
            text += kEol;
        }
    } else if (kind_ == kWatermarkBitmap) {
        text += PageDrawingCode();
        text += kEol;
    }
}

void CPSWatermarkJob::BuildProcSetCode(std::string& text) {
    // Cleared first, so that on each early return below no page calls a procedure that was not
    // written.
    definedProcedure_.clear();
    if (!Selected() || pageIndex_ != 0 || !ReadBlock() || Mix() || !TextKind() || !RepOff()) return;
    const std::string code = PageDrawingCode();
    if (code.empty()) return;
    text += kEol;
    // The boolean left by currentglobal stays on the stack until the closing setglobal restores
    // the mode. Being stored in globaldict, the procedure survives a restore between pages.
    text += std::string("currentglobal true setglobal globaldict /") + kProcedure + " {" + kEol;
    text += std::string("gsave") + kEol;
    text += code;
    text += "grestore} put setglobal\r\n";
    // Kept as the text to compare later pages with.
    definedProcedure_ = code;
}

void CPSWatermarkJob::BuildSimplePageCode(std::string& text) {
    if (!Selected() || !ReadBlock() || !IsOnePagePerSheet() || Bg()) return;
    // This path resets clip and matrix itself, so the placement does not depend on what the page
    // has set before; gsave and grestore keep that state for the page.
    text += std::string("gsave") + kEol + "initclip" + kEol + "initmatrix" + kEol;
    if (IsLandscape()) {
        text += std::string("90 rotate") + kEol;
    } else {
        // The page height in points, to start from the top edge: 297000 micrometres give 842.
        const LONG height =
            Truncate(GetPaperSizeUm().cy * 72.0 / static_cast<double>(kMmPerInch) / 1000.0 + 0.5);
        text += Format("0 %d %s", height, "translate") + kEol;
    }
    // Must precede the clip, whose numbers are pixels.
    text += Scale();
    const WmRect px = GetPrintableRectPx();
    text += Format("%d %d %d %d rectclip", px.x0, px.y0, px.x1 - px.x0, px.y1 - px.y0) + kEol;
    text += BuildRotationAndMirror();
    AppendDrawStep(text);
    text += std::string("grestore") + kEol;
}

void CPSWatermarkJob::BuildChainPageCode(std::string& text) {
    if (!Selected() || !ReadBlock()) return;
    text += std::string("gsave") + kEol;
    // Every line works in the space left by the lines before it, so the order is fixed: resets,
    // N-up placement and scale, then the clip in pixels and the turn or mirror. Lines that do not
    // apply are empty.
    text += BuildOriginTranslate() + BuildInitClip() + BuildInitMatrix() + BuildNUpTranslate() +
            BuildNUpRotate() + BuildNUpScale() + BuildClipRect() + BuildRotationAndMirror();
    AppendDrawStep(text);
    text += std::string("grestore") + kEol;
}

void CPSWatermarkJob::BuildFitPageCode(std::string& text) {
    if (!Selected() || !ReadBlock()) return;
    const DWORD percent = GetFitZoomPercent();
    // Stops before z is used as a divisor.
    if (percent == 0) return;
    text += std::string("gsave") + kEol;
    const double z = percent / 100.0;
    const WmRect o = GetOutputPrintableRectPx(), p = GetPrintableRectPx();
    const double ow = o.x1 - o.x0, oh = o.y1 - o.y0, pw = p.x1 - p.x0, ph = p.y1 - p.y0;
    // Centres the output area, measured in page units, on the page. With z 0.5, an output width of
    // 2000 and a page width of 3900, x is -50 and w 4000: the clip runs from -50 to 3950.
    const LONG x = -std::abs(Truncate(ow * 0.5 / z - pw * 0.5 + 0.5));
    const LONG y = -std::abs(Truncate(oh * 0.5 / z - ph * 0.5 + 0.5));
    const LONG w = Truncate(ow / z + 0.5), h = Truncate(oh / z + 0.5);
    text += Format("%d %d %d %d rectclip", x, y, w, h) + kEol;
    const bool rep = Rep();
    if (!rep)
        text += Format("%d %d %s", -o.x0, -o.y0, "translate") + kEol;
    else
        text += Format("%.0f %.0f %s", x - o.x0 / z, y - o.y0 / z, "translate") + kEol;
    if (rep) {
        // Here the code is painted for the output paper and enlarged against the zoom: 50 percent
        // gives "2.00 2.00 scale". It is not the page's own code, so neither the cache nor the
        // procedure is used.
        text += Format("%.2f %.2f %s", 1 / z, 1 / z, "scale") + kEol;
        text += DrawingCode(GetOutputPaperSizeUm(), GetOutputPrintableRectUm());
    } else if (TextKind() && !Mix() && RepOff()) {
        AppendProcedureCall(text);
    } else {
        text += PageDrawingCode();
    }
    text += kEol;
    text += std::string("grestore") + kEol;
}

void CPSWatermarkJob::BuildPageCode(std::string& text) {
    // Fitting requires one page per sheet, so N-up pages take the chain.
    if (IsFitToOutputPaper())
        BuildFitPageCode(text);
    else
        BuildChainPageCode(text);
}

void CPSWatermarkJob::BuildBackgroundCode(std::string& text) {
    if (!Selected() || !Bg()) return;
    if (IsOption("WatermarkFirstPageOnly", "On") && pageIndex_ != 0) return;
    // One background per sheet: with nUp_ 4 only pages 0, 4 and 8 and so on get it.
    if (Rep() && pageIndex_ % nUp_ != 0) return;
    BuildPageCode(text);
}

void CPSWatermarkJob::BuildForegroundCode(std::string& text) {
    if (!Selected() || Bg()) return;
    if (IsOption("WatermarkFirstPageOnly", "On") && pageIndex_ != 0) {
        // With nUp_ 4 and Rep, pages 1 to 3 still belong to the first sheet and go on, while page
        // 4 stops.
        const bool firstSheet = Rep() && pageIndex_ < nUp_;
        const bool neither = !Rep() && !RepOff();
        if (nUp_ == 1 || !(firstSheet || neither)) return;
    }
    // A single page without Mix takes the path that sets up its own page space, unless it is
    // fitted.
    if (nUp_ == 1 && !Mix()) {
        if (IsFitToOutputPaper())
            BuildFitPageCode(text);
        else
            BuildSimplePageCode(text);
        return;
    }
    BuildPageCode(text);
}

// Builds one page's texts. The caller keeps `procedure` between pages, and page 0 has to come
// first because it fills the string the later pages compare with.
PsWatermarkTexts BuildPageTexts(CPSWatermarkJob& job, std::string& procedure) {
    PsWatermarkTexts texts;
    // The procedure first: the page code calls it only when it is defined.
    if (job.GetPageIndex() == 0) {
        job.BuildProcSetCode(texts.procSet);
        procedure = job.DefinedProcedure();
    }
    // Hands a later page's job the text defined on page 0; without it the code would be written
    // inline on every page.
    job.SetDefinedProcedure(procedure);
    // At most one of the two texts is filled, as the background needs Bg and the foreground its
    // absence.
    job.BuildBackgroundCode(texts.background);
    job.BuildForegroundCode(texts.foreground);
    return texts;
}

}  // namespace Qzpf
