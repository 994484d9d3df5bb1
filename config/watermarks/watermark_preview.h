// The watermark preview: a sheet of the preview paper with the current
// watermark, drawn on the watermark tab and in the watermark dialog. In the
// dialog the user drags the watermark; the drop point becomes the offsets
// "wmHorizontal" and "wmVertical" from the anchor, in whole millimetres.
//
// The geometry is plain arithmetic over the client size, the paper and its
// printable area; a size of zero anywhere (no paper dimension, a client area
// smaller than the sheet's frame) leaves nothing to draw instead of dividing
// by it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "config/ui/controls/ctrl_picture.h"
#include "framework/drawing/mini_gdi.h"

namespace Qzpf {

// Micrometres to pixels: value × 0.03937008 × dpi ÷ 1000, rounded half up,
// within ±2^24 pixels (a sheet of kilometres is not drawn to scale).
LONG WmMicronsToPixels(double microns, LONG dpi);

// Where a sheet of `width` × `length` (micrometres, length the longer side)
// sits in a client area of cw × ch, orientation applied. False when any size
// is not above 0 or the area has no room inside its 10-pixel frame.
bool WmSheetRect(LONG cw, LONG ch, LONG width, LONG length, bool landscape, RECT& sheet);

// The paper in page pixels and the sheet it is shown on.
struct WmPreviewGeometry {
    RECT sheet{};             // in the control: x, y, width, height (as left, top, right, bottom)
    SIZE page{};              // page pixels
    RECT printable{};         // on the page
    POINT printableOffset{};  // sheet pixels
    RECT sheetMargins{};      // sheet pixels
    RECT pageMargins{};       // page pixels
};

class CWatermarkPainter;
class IDataMgr;

// The printable area of a paper size in micrometres (left, top, right,
// bottom) from its "PaperDimension" and "ImageableArea" (PostScript) or
// "*PrintableOrigin:" "(x,y)" / the custom origins; false without a paper
// dimension (or, on PostScript, an imageable area). The description is
// outside input: every number is bounded to ±10^9 micrometres (a kilometre).
bool WmPrintableArea(IDataMgr* data, const std::string& paper, RECT& area);
// "(x,y)": the numbers between "(" and "," and between "," and ")".
bool WmParsePrintableOrigin(std::string_view text, LONG& x, LONG& y);

// The sheet, page and printable area for a paper of `width` × `length`
// micrometres (either side the longer) with its printable area, shown in a
// client area of cw × ch; the margins are left as they are. False when
// nothing can be drawn.
bool WmPageGeometry(LONG cw, LONG ch, LONG width, LONG length, RECT printable, bool landscape,
                    LONG dpiX, LONG dpiY, WmPreviewGeometry& g);
// The sheet margins from the page margins.
void WmSheetMargins(WmPreviewGeometry& g);

// The drag: the pointer relative to the draggable area, the anchor and the
// extent of the watermark (page pixels); the offsets to store, in 0.1 mm,
// and the millimetres shown. False when the sheet or page has no size.
struct WmDragResult {
    LONG horizontal = 0;  // 0.1 mm, whole millimetres
    LONG vertical = 0;
    double mmX = 0;
    double mmY = 0;
};
bool WmDragOffsets(const WmPreviewGeometry& g, POINT pointer, const std::string& position,
                   SIZE extent, LONG dpiX, LONG dpiY, WmDragResult& out);

// The draggable area in the control: the sheet within its printable offset and margins.
RECT WmDraggableArea(const WmPreviewGeometry& g);

// The guide of the dialog's preview: the anchor point of "wmPosition" on
// the page and the matching point of the watermark placed at `placed`
// (page pixels); any other position is taken as "RightBottom".
std::pair<POINT, POINT> WmGuidePoints(const WmPreviewGeometry& g, const std::string& position,
                                      const RECT& placed);

// The text shown while dragging: millimetres ("%.0f") or, for "Inches", one
// decimal of inches; other units one decimal of millimetres.
std::u16string WmOffsetText(double mm, const std::string& units);

// The preview's ignore flag: the next button press or move is not a drag.
void IgnoreNextWatermarkPreviewMouse();
bool TakeWatermarkPreviewIgnoreFlag();

class CBitmapCtrl_WatermarkPreview : public CBitmapCtrl {
  public:
    CBitmapCtrl_WatermarkPreview(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name);
    ~CBitmapCtrl_WatermarkPreview() override;

    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    LRESULT OnMessage(CMsgInfo& message) override;
    bool OnPaint() override;

    // Surfaces and geometry for the current preview settings; false when
    // nothing can be drawn.
    virtual bool RebuildSurfaces();
    // The margins (page pixels) of the preview paper, 0 when the watermark
    // repeats over the whole page or margins are not specified.
    virtual RECT ComputeMargins();
    // The printable area (micrometres) of a paper size; false when unknown.
    virtual bool PrintableArea(const std::string& paperSize, RECT& area);
    // The drag step for a press (`press`) or a move.
    virtual void DragStep(bool press);

    bool IsDialogPreview() const { return dialogPreview_; }
    bool IsDragging() const { return dragging_ != 0; }
    const WmPreviewGeometry& Geometry() const { return geometry_; }
    SIZE Extent() const { return extent_; }
    float Scale() const { return scale_; }
    // The picture the window shows (for hosts that save it).
    HDC ComposedDc() const { return composedDc_; }
    SIZE ComposedSize() const { return composedSize_; }
    // Renders the whole preview into the composed picture (what a paint shows).
    bool Render();

  protected:
    void FreeSurfaces();
    bool PaintWatermark();
    // Draws through a painter of the page surface at `scale`; `use`'s answer.
    bool WithPainter(float scale, const std::function<bool(CWatermarkPainter&)>& use);
    // The anchor and the matching point of the watermark placed at `placed`.
    void DrawGuides(const RECT& placed);
    void Compose();
    void ComposeDragging(POINT pointer);

    HDC composedDc_ = nullptr;
    HBITMAP composedBitmap_ = nullptr;
    HGDIOBJ composedOld_ = nullptr;
    SIZE composedSize_{0, 0};
    // The control's area as it was before the first paint.
    HDC savedDc_ = nullptr;
    HBITMAP savedBitmap_ = nullptr;
    HGDIOBJ savedOld_ = nullptr;
    BYTE dragging_ = 0;
    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ old = nullptr;
    };
    Surface page_, shadow_, sheet_, drag_;
    WmPreviewGeometry geometry_;
    HBRUSH whiteBrush_ = nullptr;
    HBRUSH shadowBrush_ = nullptr;
    std::string lastPaper_;
    std::string lastOrientation_;
    bool rebuild_ = true;
    std::unique_ptr<GDIInfo> screen_;
    SIZE extent_{0, 0};
    BYTE pointerOutside_ = 0;
    float scale_ = 1.0f;
    bool dialogPreview_ = false;
};

}  // namespace Qzpf
