// The small drawing layer: device-context wrappers, GDI object wrappers
// (brushes, pen, font, path, bitmap) and a graphics context with a world
// transform. Shapes and text become point lists (GDI paths read back with
// GetPath), are transformed by the graphics context and handed to the DC's
// drawing target (xdriver.h), which fills or strokes them in its own language.
// GDI objects can only be made while a graphics context exists.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/drawing/xdriver.h"
#include "platform/gdi/logfont.h"
#include "platform/gdi/paths.h"

namespace Qzpf {

class CDC;

// The process-wide drawing token: whether a graphics context exists, and its
// DC. A graphics context holds the token's lock for its life, so contexts of
// two threads take turns and a GDI object made on another thread meanwhile
// waits and then finds the layer stopped.
class CGSToken {
  public:
    virtual ~CGSToken() = default;
    static CGSToken& Instance();

    std::recursive_mutex& Lock() { return lock_; }
    // 1 = not started, 0 = started (read and changed with the lock held).
    int started = 1;
    CDC* current = nullptr;

  private:
    std::recursive_mutex lock_;
};

// The screen's resolution.
class GDIInfo {
  public:
    GDIInfo();
    virtual ~GDIInfo() = default;
    LONG dpiX = 96;
    LONG dpiY = 96;
};

class CDC {
  public:
    CDC(HDC hdc, int kind, IDeviceModelMgr* manager, const DEVMODEW* devmode)
        : hdc_(hdc), kind_(kind), manager_(manager), devmode_(devmode) {}
    virtual ~CDC() = default;
    // The DC's drawing target (the caller's), or null.
    virtual std::unique_ptr<IXDriver> GetDriver() { return nullptr; }

    HDC Handle() const { return hdc_; }
    int Kind() const { return kind_; }
    IDeviceModelMgr* Manager() const { return manager_; }
    const DEVMODEW* Devmode() const { return devmode_; }

  private:
    HDC hdc_;
    int kind_;  // 0 screen, 1 printer
    IDeviceModelMgr* manager_;
    const DEVMODEW* devmode_;
};

// A screen DC: drawn through GDI.
class CPaintDC : public CDC {
  public:
    CPaintDC(HDC hdc, IDeviceModelMgr* manager) : CDC(hdc, 0, manager, nullptr) {}
    std::unique_ptr<IXDriver> GetDriver() override;
};

// A printer DC of a job: drawn as PostScript or PCL XL (by the setting
// "PDLKind") into the output record set with SetOutput.
class CPrintDC : public CDC {
  public:
    CPrintDC(HDC hdc, IDeviceModelMgr* manager, const DEVMODEW* devmode)
        : CDC(hdc, 1, manager, devmode) {}
    void SetOutput(XDriverOutput* output) { output_ = output; }
    // The output's language ("PS", "PCL") whatever "PDLKind" says: a core
    // driver that speaks one language (the PostScript core) draws in it.
    void SetLanguage(std::string language) { language_ = std::move(language); }
    std::unique_ptr<IXDriver> GetDriver() override;

  private:
    XDriverOutput* output_ = nullptr;
    std::string language_;
};

class CGDIObject {
  public:
    // Throws std::runtime_error("Mini-GDI module is not started!") when no
    // graphics context exists.
    CGDIObject();
    virtual ~CGDIObject() = default;
};

class CBrush : public CGDIObject {
  public:
    virtual LONG GetKind() const { return -1; }
    virtual void FillRecord(XBrushRecord* record) const = 0;
};

class CSolidBrush : public CBrush {
  public:
    explicit CSolidBrush(COLORREF color) : color_(color) {}
    LONG GetKind() const override { return kXBrushSolid; }
    void FillRecord(XBrushRecord* record) const override;
    COLORREF Color() const { return color_; }

  private:
    COLORREF color_;
};

class CHatchBrush : public CBrush {
  public:
    CHatchBrush(LONG style, COLORREF color) : style_(style), color_(color) {}
    LONG GetKind() const override { return kXBrushHatch; }
    void FillRecord(XBrushRecord* record) const override;
    LONG Style() const { return style_; }
    COLORREF Color() const { return color_; }

  private:
    LONG style_;
    COLORREF color_;
};

class CPen : public CGDIObject {
  public:
    CPen(COLORREF color, LONG width) : color_(color), width_(width) {}
    // Takes the kind, colour and hatch style of a solid or hatch brush.
    void SetBrush(const CBrush& brush);
    // A brush of the pen's colour (and hatch style); null for another kind.
    std::unique_ptr<CBrush> CreateBrush() const;
    LONG Width() const { return width_; }

  private:
    LONG kind_ = kXBrushSolid;
    COLORREF color_;
    LONG width_;
    LONG hatch_ = -1;
};

class CFont : public CGDIObject {
  public:
    // The face name is kept to 31 characters.
    explicit CFont(const LOGFONTW& font);
    const LOGFONTW& LogFont() const { return font_; }

  private:
    LOGFONTW font_;
};

// Points captured from GDI paths on the current DC.
class CPath : public CGDIObject {
  public:
    explicit CPath(int kind);
    // The text's outline at `origin` (TextOutW in a path).
    bool AddString(std::u16string_view text, const CFont& font, POINT origin);
    // The text laid out in the rectangle by DrawTextW; `drawn` gets its length.
    bool AddTextInRect(std::u16string_view text, const CFont& font, const RECT& rect, UINT format,
                       int* drawn);
    bool AddEllipse(const RECT& rect);
    bool AddRectangle(const RECT& rect);
    // Appends the DC's ended path; false when it has no points.
    bool CapturePath();
    // Reverses the points: the new first point is a move-to and the new last
    // point takes the type of the point before it.
    void Reverse();

    const XPath& Points() const { return points_; }
    int Kind() const { return kind_; }

  private:
    int kind_;
    XPath points_;
    HDC hdc_ = nullptr;
};

// A BMP file's picture as a 24-bit DIB copy.
class CBitmap : public CGDIObject {
  public:
    explicit CBitmap(std::u16string path);
    ~CBitmap() override;
    bool Load();
    bool IsLoaded() const { return loaded_; }
    // The DIB copy when loaded.
    bool GetBits(XImage* out) const;
    // Every colour byte moved towards white: percent 100 keeps it, 0 makes it white.
    bool Lighten(int percent);
    bool ConvertToGray();
    // Nearest-neighbour shrinking by `factor` (above 1 or not above 0 counts as 1).
    void Resample(double factor);

    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    LONG PelsPerMeterX() const { return pelsX_; }
    LONG PelsPerMeterY() const { return pelsY_; }

    // The file's headers and palette; false for a file that is not a BMP this
    // layer reads.
    bool ReadFileHeader();
    // The picture as a 24-bit bottom-up DIB, read with GetDIBits on `hdc`.
    bool ReadDIB(HDC hdc);

  private:
    bool loaded_ = false;
    HBITMAP bitmap_ = nullptr;
    std::u16string path_;
    LONG width_ = 0;
    LONG height_ = 0;
    std::vector<RGBQUAD> palette_;
    // The 44-byte header block followed by the pixels.
    std::vector<BYTE> dib_;
    LONG pelsX_ = 3780;
    LONG pelsY_ = 3780;
};

class CGraphics {
  public:
    // Starts the layer with `dc` as the current DC and makes its target.
    explicit CGraphics(CDC& dc);
    virtual ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    bool ResetTransform();
    bool TranslateTransform(float dx, float dy);
    // False (and no change) when either factor is 0.
    bool ScaleTransform(float sx, float sy);
    bool MultiplyScale(float sx, float sy);
    bool RotateTransform(float degrees);
    // Logical points to device points through the world transform.
    bool TransformPoints(XPoint* points, size_t count);

    bool FillPath(const CBrush& brush, const CPath& path);
    bool DrawPath(const CPen& pen, const CPath& path);
    bool DrawString(std::u16string_view text, const CFont& font, POINT origin, const CBrush& brush);
    bool DrawEllipse(const CPen& pen, const RECT& rect);
    bool DrawRectangle(const CPen& pen, const RECT& rect);
    bool DrawImage(const CBitmap& bitmap, const RECT& rect);

    const XFORM& World() const { return world_; }
    const XResolution& Resolution() const { return resolution_; }
    CDC& Dc() const { return dc_; }
    bool HasTarget() const { return target_ != nullptr; }

  private:
    bool Multiply(const XFORM& next);

    std::unique_lock<std::recursive_mutex> token_;
    CDC& dc_;
    std::unique_ptr<IXDriver> target_;
    XDriverContext context_;
    XBrushRecord fill_;
    XBrushRecord strokeBrush_;
    XPenRecord strokePen_;
    XPath scratch_;
    XFORM world_{1, 0, 0, 1, 0, 0};
    XResolution resolution_;
};

}  // namespace Qzpf
