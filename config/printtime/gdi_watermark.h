// The print-time watermark of a Unidrv job, drawn with GDI calls on the
// application's printer DC inside the page step: a text (with a rectangular
// or circular border, rotated by the watermark angle) or a bitmap file, once
// at one of nine places with the user's offset, or repeated over the sheet.
// Repeated copies are drawn at the first copy's place; before each one the
// copy's offset goes to the render plug-in (escape 0x5004), which shifts
// the drawing. The header and footer draw their lines with the same text
// routine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/devmode/watermark_info.h"
#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/gdi.h"

namespace Qzpf {

class IDeviceModelMgr;
class IWatermarkSource;

// The answer of escape 0x5001: what the page step must draw, and where the
// logical page and the whole sheet lie (device pixels; only the extents count).
struct PagePlaceRecord {
    DWORD drawAtJobEnd;      // offset 0: a watermark page at the end of the job
    DWORD drawWatermark;     // offset 4: the watermark on this page
    DWORD drawHeaderFooter;  // offset 8: the header and footer on this page
    float page[4];           // x0, y0, x1, y1
    float sheet[4];
};
static_assert(sizeof(PagePlaceRecord) == kPagePlaceRecordSize);
static_assert(offsetof(PagePlaceRecord, page) == 12);
static_assert(offsetof(PagePlaceRecord, sheet) == 28);

// Position codes: high byte the column (1 left, 2 centre, 3 right), low byte
// the row (1 top, 2 middle, 3 bottom); 0 repeats over the area.
inline constexpr WORD kPositionRepeat = 0;
inline constexpr WORD kPositionCenter = 0x0202;

inline constexpr DWORD kBorderNone = 0;
inline constexpr DWORD kBorderRectangle = 1;
inline constexpr DWORD kBorderCircle = 2;

// The most copies one drawing makes: each costs an escape and a text or
// bitmap call, so a tiny item over a large sheet is refused, not drawn for
// hours.
inline constexpr DWORD kMaxWatermarkCopies = 65535;

struct PointF {
    float x = 0;
    float y = 0;
};
struct SizeF {
    float cx = 0;
    float cy = 0;
};

struct WatermarkLayout {
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;  // the rotation
    float x0 = 0, y0 = 0;                      // the reference point of copy 0
    float dx = 0, dy = 0;                      // the step between columns and rows
    WORD columns = 0, rows = 0;                // both 0 for a single placement
};

// A pen as the callers describe it (style, width, colour).
struct PenSpec {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

// A float truncated toward zero into a 32-bit integer; NaN gives 0 and values
// beyond the range the nearest end (outside answers may hold anything).
LONG TruncToLong(double value);

class CGdiWatermarkDrawer {
  public:
    // `devmode` of `devmodeSize` bytes; `noUserOffset` for the header and footer.
    CGdiWatermarkDrawer(IDeviceModelMgr* model, DEVMODEW* devmode, DWORD devmodeSize,
                        bool noUserOffset)
        : model_(model),
          devmode_(devmode),
          devmodeSize_(devmodeSize),
          noUserOffset_(noUserOffset) {}

    // `single`: 1 places within the page rectangle, 0 within the sheet (the
    // header and footer pass their booklet flag). True unless there were
    // more copies than kMaxWatermarkCopies or the DC failed.
    bool DrawTextCopies(HDC dc, const PagePlaceRecord& record, LONG resolution, WORD position,
                        const LOGFONTW& font, std::u16string_view text, COLORREF colour,
                        int transparency, const PenSpec& pen, DWORD border, int single);
    bool DrawBitmap(HDC dc, const PagePlaceRecord& record, LONG resolution, WORD position,
                    const std::u16string& path, bool transparent, LONG scale, int single, bool grey,
                    int density);

    // The number of copies (0 for an empty item or area, or too many copies).
    DWORD ComputeLayout(SizeF area, SizeF item, LONG angle, DWORD border, WORD position,
                        WatermarkLayout& out);
    static bool GetCopyOrigin(const WatermarkLayout& layout, PointF q, DWORD index, PointF& out);
    static SizeF GetAreaExtent(const PagePlaceRecord& record, int single);
    // The user's offset in device pixels; false when it cannot be had.
    bool GetUserOffset(SizeF area, PointF& offset);
    static SizeF MeasureText(HDC dc, std::u16string_view text, const LOGFONTW& font);
    static int BorderPenWidth(const LOGFONTW& font);
    static SizeF GetBorderExtent(DWORD border, SizeF text, int penWidth);
    // Rectangle: four corners; circle: left, top, right, bottom in points[0..1].
    static void GetBorderShape(const WatermarkLayout& layout, DWORD border, SizeF extent,
                               int penWidth, DWORD index, POINT points[4]);
    static void DrawBorder(HDC dc, DWORD border, const POINT points[4]);

  private:
    IDeviceModelMgr* model_;
    DEVMODEW* devmode_;
    DWORD devmodeSize_;
    bool noUserOffset_;
    bool refused_ = false;  // the last layout had too many copies
};

class CGdiWatermarkJob {
  public:
    // `source`: where the watermark comes from (null: the model's settings).
    CGdiWatermarkJob(IDeviceModelMgr* model, DEVMODEW* devmode, DWORD devmodeSize, HDC dc,
                     IWatermarkSource* source = nullptr)
        : model_(model), devmode_(devmode), devmodeSize_(devmodeSize), dc_(dc), source_(source) {}

    // True when the watermark was drawn or there was nothing to draw.
    bool Draw(const PagePlaceRecord& record);
    // The "wmPosition" code (0 for a value outside the nine).
    WORD GetPositionCode();
    DWORD GetBorderKind();
    void BuildLogFont(LONG resolution, const LOGFONTW& blockFont, LOGFONTW& out);
    bool DrawTextWatermark(CGdiWatermarkDrawer& drawer, const PagePlaceRecord& record,
                           LONG resolution, const WatermarkSettingsBlock& block, WORD position,
                           int single);
    bool DrawBitmapWatermark(CGdiWatermarkDrawer& drawer, const PagePlaceRecord& record,
                             LONG resolution, const WatermarkSettingsBlock& block, WORD position,
                             int single);
    // c + (255 - c) x (100 - density) / 100 for red, green and blue.
    static COLORREF LightenColor(COLORREF colour, int density);

  private:
    IDeviceModelMgr* model_;
    DEVMODEW* devmode_;
    DWORD devmodeSize_;
    HDC dc_;
    IWatermarkSource* source_;
};

}  // namespace Qzpf
