// Drawing targets: where the drawing layer's transformed paths and images
// go. One target per output kind: GDI on a screen or printer DC
// (CXDriverDisp), PostScript text and PCL XL operators written into the
// job's print-time output buffer (CXDriverPS, CXDriverPCL).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"

namespace Qzpf {

class IDeviceModelMgr;

// One point of a path in device units; `type` is a GDI path point type
// (6 move-to, 2 line-to, 4 Bézier-to; bit 0 closes the figure after it).
struct XPoint {
    LONG x = 0;
    LONG y = 0;
    BYTE type = 0;
    bool operator==(const XPoint&) const = default;
};
using XPath = std::vector<XPoint>;

inline constexpr BYTE kXPointClose = 0x01;
inline constexpr BYTE kXPointLine = 0x02;
inline constexpr BYTE kXPointBezier = 0x04;
inline constexpr BYTE kXPointMove = 0x06;

inline constexpr LONG kXBrushSolid = 0;
inline constexpr LONG kXBrushHatch = 1;

struct XBrushRecord {
    LONG kind = kXBrushSolid;
    COLORREF color = 0;
    LONG hatch = -1;  // -1 for a solid brush
};

struct XPenRecord {
    LONG style = 0;
    LONG width = 0;  // device units
};

// What a target draws with: the DC's settings, the document's DEVMODE and the DC.
struct XDriverContext {
    IDeviceModelMgr* manager = nullptr;
    const DEVMODEW* devmode = nullptr;
    HDC hdc = nullptr;
};

struct XResolution {
    LONG x = 0;  // dots per inch
    LONG y = 0;
};

// A 24-bit DIB: its header and `pixelBytes` bytes of rows padded to 4 bytes.
struct XImage {
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* pixels = nullptr;
    size_t pixelBytes = 0;
};

// True when the image has a header, 24 or 32 bits per pixel, a size and all
// of its rows within `pixelBytes`.
bool XImageComplete(const XImage& image);

// The print-time output record the PostScript and PCL XL targets write into:
// the bytes, always followed by a 0 byte. Its room starts at 1024 bytes; an
// append of `count` bytes that does not fit in what is free grows it by
// `count` rounded down to 1024 bytes, plus 1024. The room that holds no data
// is zero (the record travels whole, room included, as the fax cover item).
class XDriverOutput {
  public:
    void Clear();
    void Append(const void* bytes, size_t count);
    std::string_view Data() const { return {bytes_.data(), length_}; }
    size_t Length() const { return length_; }
    // The bytes available for data (the block holds 4 more).
    size_t Capacity() const { return bytes_.size() - 4; }
    // The data followed by its 0 byte.
    const char* CStr() const { return bytes_.data(); }

  private:
    std::vector<char> bytes_ = std::vector<char>(1024 + 4, '\0');
    size_t length_ = 0;
};

class IXDriver {
  public:
    virtual ~IXDriver() = default;
    virtual bool GetResolution(const XDriverContext* context, XResolution* out) = 0;
    virtual bool EndDrawing() = 0;
    virtual bool StrokePath(const XDriverContext* context, const XPath* points,
                            const XBrushRecord* penBrush, const XPenRecord* pen) = 0;
    virtual bool StrokeAndFillPath(const XDriverContext* context, const XPath* points,
                                   const XBrushRecord* penBrush, const XPenRecord* pen,
                                   const XBrushRecord* fill) = 0;
    virtual bool FillPath(const XDriverContext* context, const XPath* points,
                          const XBrushRecord* fill) = 0;
    virtual bool DrawImage(const XDriverContext* context, const RECT* destination,
                           const XImage* image, DWORD rop) = 0;
    virtual bool AttachOutput(XDriverOutput* output) = 0;
    virtual bool WriteBytes(const void* bytes, size_t count) = 0;
    virtual bool WriteString(std::string_view text) = 0;
};

// The output half shared by the targets.
class CXDriver : public IXDriver {
  public:
    // Keeps the record and empties it.
    bool AttachOutput(XDriverOutput* output) override;
    // Appends to the attached record; nothing for null or empty input. True.
    bool WriteBytes(const void* bytes, size_t count) override;
    bool WriteString(std::string_view text) override;

  protected:
    XDriverOutput* output_ = nullptr;
};

// GDI: paths are replayed into the context's DC and stroked or filled there.
class CXDriverDisp : public CXDriver {
  public:
    // The screen's LOGPIXELSX and LOGPIXELSY.
    bool GetResolution(const XDriverContext* context, XResolution* out) override;
    bool EndDrawing() override { return true; }
    bool StrokePath(const XDriverContext* context, const XPath* points,
                    const XBrushRecord* penBrush, const XPenRecord* pen) override;
    bool StrokeAndFillPath(const XDriverContext* context, const XPath* points,
                           const XBrushRecord* penBrush, const XPenRecord* pen,
                           const XBrushRecord* fill) override;
    bool FillPath(const XDriverContext* context, const XPath* points,
                  const XBrushRecord* fill) override;
    // StretchDIBits of the whole image into the rectangle.
    bool DrawImage(const XDriverContext* context, const RECT* destination, const XImage* image,
                   DWORD rop) override;
};

// The resolution of both job targets: dmPrintQuality of the context's DEVMODE.
bool JobTargetResolution(const XDriverContext* context, XResolution* out);

// PostScript text with CR LF line ends.
class CXDriverPS : public CXDriver {
  public:
    bool GetResolution(const XDriverContext* context, XResolution* out) override {
        return JobTargetResolution(context, out);
    }
    bool EndDrawing() override { return true; }
    bool StrokePath(const XDriverContext* context, const XPath* points,
                    const XBrushRecord* penBrush, const XPenRecord* pen) override;
    // Fills only: the pen arguments are not used.
    bool StrokeAndFillPath(const XDriverContext* context, const XPath* points,
                           const XBrushRecord* penBrush, const XPenRecord* pen,
                           const XBrushRecord* fill) override;
    bool FillPath(const XDriverContext* context, const XPath* points,
                  const XBrushRecord* fill) override {
        return StrokeAndFillPath(context, points, nullptr, nullptr, fill);
    }
    // 24-bit images only, as an ASCII85 image program.
    bool DrawImage(const XDriverContext* context, const RECT* destination, const XImage* image,
                   DWORD rop) override;
};

// PCL XL binary operators. A fill also outlines the path with a pen in the
// fill colour; images are not drawn.
class CXDriverPCL : public CXDriver {
  public:
    bool GetResolution(const XDriverContext* context, XResolution* out) override {
        return JobTargetResolution(context, out);
    }
    bool EndDrawing() override { return true; }
    bool StrokePath(const XDriverContext* context, const XPath* points,
                    const XBrushRecord* penBrush, const XPenRecord* pen) override;
    bool StrokeAndFillPath(const XDriverContext* context, const XPath* points,
                           const XBrushRecord* penBrush, const XPenRecord* pen,
                           const XBrushRecord* fill) override;
    bool FillPath(const XDriverContext* context, const XPath* points,
                  const XBrushRecord* fill) override {
        return StrokeAndFillPath(context, points, nullptr, nullptr, fill);
    }
    bool DrawImage(const XDriverContext*, const RECT*, const XImage*, DWORD) override {
        return false;
    }
};

// Adobe ASCII85 of `bytes`, ended by "~>", without line breaks.
std::string EncodeAscii85(const BYTE* bytes, size_t count);

}  // namespace Qzpf
