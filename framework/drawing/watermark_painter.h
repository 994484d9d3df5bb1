// Draws one watermark (a text, a time stamp or a bitmap; with a circle or
// square border, rotated, lightened, at one of nine places or repeated over
// the page) through a graphics context: on the screen for the dialogs'
// preview, into a printer DC, or as PostScript or PCL XL at print time.
// Painter units are screen pixels; each drawing's transform scales them to
// the target's resolution.
#pragma once

#include <memory>
#include <string>

#include "framework/devmode/watermark_info.h"
#include "framework/drawing/mini_gdi.h"

namespace Qzpf {

class CWatermarkPainter {
  public:
    // Positions ("wmPosition") and borders ("wmBorder").
    static constexpr DWORD kLeftTop = 0, kTop = 1, kRightTop = 2, kLeft = 3, kCenter = 4,
                           kRight = 5, kLeftBottom = 6, kBottom = 7, kRightBottom = 8;
    static constexpr DWORD kBorderOff = 0, kBorderCircle = 1, kBorderSquare = 2;
    // The most copies a watermark repeated over the page is drawn with.
    static constexpr size_t kMaxTiles = 10000;
    // The most path points a text repeated over the page is drawn with (its
    // border's and letters' points times its copies): tiny letters tile into
    // many copies, and each copy's path goes into the page's data.
    static constexpr size_t kMaxTiledPoints = 200000;

    // `graphics` must outlive the painter; `measureDc` measures text.
    CWatermarkPainter(CGraphics* graphics, HDC measureDc, LONG pageWidth, LONG pageHeight,
                      LONG paperLeft, LONG paperTop, LONG paperRight, LONG paperBottom,
                      LONG marginLeft, LONG marginTop, LONG marginRight, LONG marginBottom);
    virtual ~CWatermarkPainter();

    // Reads the settings block from its owner and draws it; false when the
    // settings cannot be read or the drawing fails.
    bool Paint(CWatermarkInfo& settings);
    // The dialogs' preview: a grey shadow and a blue outline of the text, or
    // the bitmap; false at once when the drawing scale is exactly 1.
    bool DrawPreview();
    // {0, 0, w, h} of the watermark as drawn; false when the bitmap does not load.
    bool GetSizeRect(RECT* out);
    // Where the watermark lands on the page; false when both offsets are 0,
    // when it repeats over the page, or without `out`.
    bool GetPlacementRect(RECT* out);
    static bool IsTextWatermarkKind(const WatermarkSettingsBlock& block);

    void SetData(const WatermarkSettingsBlock& block) { block_ = block; }
    const WatermarkSettingsBlock& Data() const { return block_; }
    void SetColorDevice(bool color) { colorDevice_ = color; }
    void SetHatch(bool hatch) { hatch_ = hatch; }
    void SetDrawingScale(float scale) { drawingScale_ = scale; }
    void SetFontScale(float scale) { fontScale_ = scale; }

    // Measures (painter units), public for the dialogs and tests.
    LOGFONTW ScaledFont() const;
    SIZE TextExtent() const;
    float BorderWidth() const;
    SIZE SizeWithBorder(SIZE text, float borderWidth) const;
    SIZE RotatedSize(SIZE size) const;
    // The bitmap's size at its resolution and scale; false when it does not load.
    bool BitmapSize(CBitmap& bitmap, SIZE* out) const;
    COLORREF DrawingColor() const;
    // The centre of a watermark of `size` on a page centred at (0, 0), y up.
    void Position(SIZE size, float borderWidth, double* x, double* y) const;

  private:
    std::u16string Text() const;
    std::u16string BitmapPath() const;
    void Transform(double ox, double oy, double x, double y, double angle);
    std::unique_ptr<CBrush> FillBrush() const;
    // The border's ring or frame and the text's origin inside `rect`.
    void BorderPath(const RECT& rect, float bw, bool tiled, CPath& border, POINT* origin,
                    SIZE text) const;
    bool DrawTextWatermark();
    bool DrawTextWithBorder(const RECT& rect, float bw, SIZE text);
    bool DrawTiledText(SIZE size, float bw, SIZE text);
    bool DrawTextOutline(const RECT& rect, float bw, SIZE text);
    bool DrawBitmapWatermark();
    bool DrawTiledBitmap(CBitmap& bitmap, SIZE size);
    bool PrepareBitmap(CBitmap& bitmap) const;

    CGraphics* graphics_;
    WatermarkSettingsBlock block_{};
    HDC measureDc_;
    LONG pageWidth_, pageHeight_;
    RECT paper_;
    RECT margins_;
    bool colorDevice_ = true;
    bool hatch_ = false;
    float drawingScale_ = 1.0f;
    float fontScale_ = 1.0f;
    std::unique_ptr<GDIInfo> screen_;
};

}  // namespace Qzpf
