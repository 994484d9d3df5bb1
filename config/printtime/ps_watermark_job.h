// The print-time watermark of a PostScript job: the texts the PostScript
// document events hand to the render side for three injection points of
// every page (the "DrawWatermark" procedure at the end of the document
// setup, a background piece before the page's content and a foreground piece
// after it). The placement fragments bring the current transformation into
// the state that matches the page's final layout (N-up, 180-degree rotation,
// mirror printing, landscape, mixed sizes, fitting onto another paper); the
// watermark's own drawing code comes from the watermark painter drawing
// through the PostScript target.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/drawing/mini_gdi.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

class IDeviceModelMgr;

// Injection points of the PostScript core the three texts go to.
inline constexpr WORD kPsInjectEndSetup = 17;
inline constexpr WORD kPsInjectEndPageSetup = 102;
inline constexpr WORD kPsInjectShowPage = 105;

// A rectangle {x0, y0, x1, y1}, or a size {cx, cy}, in micrometres or device pixels.
struct WmRect {
    LONG x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const WmRect&) const = default;
};
struct WmSize {
    LONG cx = 0, cy = 0;
    bool operator==(const WmSize&) const = default;
};

// Micrometres to device pixels of `dpi`: v x dpi / 1000 / 25.4 + 0.5, truncated.
LONG WmMicronsToPixels(LONG v, LONG dpi);

// Writes the watermark of the current settings as drawing code: the painter
// draws it into a PostScript target bound to the job's DEVMODE.
class CWMJobGenerator {
  public:
    CWMJobGenerator();
    virtual ~CWMJobGenerator();
    CWMJobGenerator(const CWMJobGenerator&) = delete;
    CWMJobGenerator& operator=(const CWMJobGenerator&) = delete;

    // Empty without a model or printer, or when the printer's DC cannot be made.
    std::string GenerateDrawingCode(IDeviceModelMgr* model, WmSize paperUm, const WmRect& rectUm,
                                    HANDLE printer, const DEVMODEW* devmode);

  private:
    std::unique_ptr<GDIInfo> screen_;
};

class CPSWatermarkJob {
  public:
    CPSWatermarkJob();
    ~CPSWatermarkJob();
    CPSWatermarkJob(const CPSWatermarkJob&) = delete;
    CPSWatermarkJob& operator=(const CPSWatermarkJob&) = delete;

    // `devmode` is the document's whole DEVMODE (public part and driver-extra
    // part), copied; the drawing code is made for the copy with the given
    // resolution and paper size. The model must outlive the job.
    void Init(IDeviceModelMgr* model, std::span<const BYTE> devmode, HANDLE printer,
              SHORT orientation, SHORT paperLength, SHORT paperWidth, const WmRect& printableUm,
              SHORT printQuality, WORD pageIndex);
    // The body of the "DrawWatermark" procedure that this document's setup
    // defined (empty: none). A page calls the procedure only when its own
    // drawing code is that body; otherwise it draws inline.
    void SetDefinedProcedure(std::string body) { definedProcedure_ = std::move(body); }

    WORD GetNUpCount() const { return nUp_; }
    WORD GetPageIndex() const { return pageIndex_; }
    bool IsLandscape() const { return landscape_ != 0; }
    bool IsOption(const char* feature, const char* value);

    WmSize GetPaperSizeUm();
    WmSize GetPaperSizePx();
    WmRect GetPrintableRectUm();
    WmRect GetPrintableRectPx();
    bool GetBookletOutputPaper(std::string& keyword);
    bool IsFitToOutputPaper();
    DWORD GetFitZoomPercent();
    WmSize GetOutputPaperSizeUm();
    WmRect GetOutputPrintableRectUm();
    WmRect GetOutputPrintableRectPx();

    // Placement fragments: each is empty when its condition does not hold.
    std::string BuildOriginTranslate();
    std::string BuildInitClip();
    std::string BuildInitMatrix();
    std::string BuildNUpTranslate();
    std::string BuildNUpRotate();
    std::string BuildNUpScale();
    std::string BuildClipRect();
    std::string BuildImageRotation();
    std::string BuildMirror();
    std::string BuildRotationAndMirror();

    // The three texts of a page; each appends to `text`.
    void BuildBackgroundCode(std::string& text);
    // Also keeps what it defined for DefinedProcedure.
    void BuildProcSetCode(std::string& text);
    void BuildForegroundCode(std::string& text);
    // The body of the procedure BuildProcSetCode defined last (empty: none).
    const std::string& DefinedProcedure() const { return definedProcedure_; }

  private:
    bool Selected();
    bool ReadBlock();
    // The kind of the block read last is drawn as text.
    bool TextKind() const;
    bool Swap();
    // N-up by the page count of "MultipleUp" (options named "None"/"2Up"...
    // or by their counts "1"/"2"...); unreadable counts as N-up.
    bool Nup() { return CurrentNupCount() != 1; }
    bool Bg() { return IsOption("WatermarkOptions", "Background"); }
    bool Rep() { return IsOption("wmRepeatOnWholePage", "On"); }
    bool RepOff() { return IsOption("wmRepeatOnWholePage", "Off"); }
    bool Mix() { return IsOption("EnableMixSizePrint", "True"); }
    bool U2() {
        const WORD n = CurrentNupCount();
        return n == 2 || n == 6;
    }
    bool U4() {
        const WORD n = CurrentNupCount();
        return n == 4 || n == 9 || n == 16;
    }
    bool IsOnePagePerSheet() { return CurrentNupCount() == 1; }
    // The page count of "MultipleUp" now; 0 when it cannot be read.
    WORD CurrentNupCount();
    // The option from the settings, else from the job's DEVMODE.
    bool ReadOption(const char* feature, std::string& option);
    // The option reads and differs from `value`.
    bool IsOtherOption(const char* feature, const char* value);
    bool ReadDevmodeOption(const char* feature, std::string& option);
    bool GetTargetKeyword(std::string& keyword);
    bool GetOutputKeyword(std::string& keyword);
    std::string Scale() const;
    std::string DrawingCode(WmSize paper, const WmRect& rect);
    std::string PageDrawingCode();
    void AppendProcedureCall(std::string& text);
    void AppendDrawStep(std::string& text);
    void BuildSimplePageCode(std::string& text);
    void BuildChainPageCode(std::string& text);
    void BuildFitPageCode(std::string& text);
    void BuildPageCode(std::string& text);

    std::unique_ptr<CWMJobGenerator> generator_;
    WORD nUp_ = 1;
    WORD resolution_ = 0;
    IDeviceModelMgr* model_ = nullptr;
    std::vector<BYTE> devmode_;
    BYTE landscape_ = 0;
    SHORT paperLength_ = -1;
    SHORT paperWidth_ = -1;
    WmRect printable_;
    HANDLE printer_ = nullptr;
    WORD pageIndex_ = 0;
    DWORD kind_ = 0;
    std::string definedProcedure_;
    // The page's drawing code, made once per job object.
    std::string pageCode_;
    bool pageCodeMade_ = false;
};

// The three texts of one page, in the order they are sent.
struct PsWatermarkTexts {
    std::string background;  // injection point 102, every page
    std::string procSet;     // injection point 17, the first page only
    std::string foreground;  // injection point 105, every page
};
// The page's texts from an initialised job. `procedure` is the document's
// procedure body: set at its first page, given to every later page.
PsWatermarkTexts BuildPageTexts(CPSWatermarkJob& job, std::string& procedure);

}  // namespace Qzpf
