/*
 * Builds a fax cover page as a block of printer language: a header, the drawn page and a trailer.
 * Generate picks the PostScript or PCL writer from the model's "PDLKind" and writes the header
 * straight into the result, while the drawing goes through a print DC into a separate sink that is
 * appended afterwards. The drawer lays out its blocks in screen pixels, moving one rectangle down
 * the page, and a scale transform carries them to the target's resolution. Text is drawn as filled
 * outlines. The first block that draws nothing ends the drawing, but the page is still closed with
 * its trailer.
 */
#include "config/printtime/fax_cover_sheet.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/description/resource_handler.h"
#include "framework/drawing/mini_gdi.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/spooler_info.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"

namespace Qzpf {
namespace {

constexpr float kMillimetresPerInch = 25.4f;
// The kLabel strings are drawn as bold lines of their own, while the kPrefix strings are put in
// front of texts D and C.
constexpr UINT kLabelFirstBlock = 22547;
constexpr UINT kLabelDestination = 22548;
constexpr UINT kLabelComment = 22549;
constexpr UINT kPrefixBlockD = 22550;
constexpr UINT kPrefixBlockC = 22551;

// The format must take exactly two doubles. Output beyond 127 characters is cut off.
std::string Format(const char* format, double a, double b) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// Adding 0.5 before the cut rounds to the nearest point: 210000 gives 595.28 and so 595, 297000
// gives 841.89 and so 842.
LONG MicrometresToPoints(LONG micrometres) {
    return static_cast<LONG>(micrometres / 1000.0 / 25.4 * 72 + 0.5);
}

// Succeeds when the attribute has at least `count` values that begin with a decimal number;
// further values are ignored. A failure part way leaves the values read so far in `out`.
bool ReadValues(IDeviceModelMgr* model, const std::string& option, const char* keyword,
                size_t count, std::vector<LONG>& out) {
    std::vector<std::string> values;
    if (FAILED(model->GetOptionAttributeValues("PaperSize", option, keyword, values)) ||
        values.size() < count)
        return false;
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        char* end = nullptr;
        const long v = std::strtol(values[i].c_str(), &end, 10);
        // strtol leaves `end` at the start when it finds no digits. Text after a number is
        // accepted.
        if (end == values[i].c_str()) return false;
        out.push_back(static_cast<LONG>(v));
    }
    return true;
}

// Draws the cover page's blocks top down on the graphics object.
class CCoverPageDrawer {
  public:
    CCoverPageDrawer(CGraphics& graphics, HDC memory, const CoverPaperGeometry& paper,
                     const FaxCoverSheetData& cover, IDataMgr* data, LONG screenX, LONG screenY)
        : graphics_(graphics),
          memory_(memory),
          paper_(paper),
          cover_(cover),
          data_(data),
          screenX_(screenX),
          screenY_(screenY) {}

    bool DrawCoverPage();

  private:
    std::u16string Label(UINT id);
    LONG Measure(const std::u16string& text, const LOGFONTW& font, LONG width, UINT format);
    // Draws `text` in a rectangle `lines` lines high (0: as high as the text
    // measures); false when nothing was drawn.
    bool DrawBlockText(const std::u16string& text, bool bold, double lines, UINT format,
                       LONG bottomLimit = 0);
    LOGFONTW Font(bool bold) const;

    // These references and the handles belong to the caller and must outlive the drawer, which
    // Generate uses as a temporary.
    CGraphics& graphics_;
    HDC memory_;
    const CoverPaperGeometry& paper_;
    const FaxCoverSheetData& cover_;
    IDataMgr* data_;
    LONG screenX_, screenY_;
    // Height of one text line in layout pixels. DrawCoverPage sets it before the first block, as
    // blocks of a fixed number of lines are sized by it.
    LONG line_ = 0;
    // The area still free. Its top moves down with each block drawn, while the sides stay put.
    RECT rect_{};
};

LOGFONTW CCoverPageDrawer::Font(bool bold) const {
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading. At 96 dpi, 12
    // points give -16.
    font.lfHeight = -MulDiv(12, screenX_, 72);
    font.lfWeight = bold ? 700 : 400;
    font.lfCharSet = 1;
    std::memcpy(font.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
    return font;
}

// Returns an empty string when there is no model or plug-in description. An empty label makes
// DrawBlockText fail and so ends the page, whereas an empty prefix just leaves the text without
// one.
std::u16string CCoverPageDrawer::Label(UINT id) {
    std::u16string text;
    IDeviceModelMgr* model = data_ ? data_->GetDeviceModelMgr() : nullptr;
    CDeviceDescription_PlugIn* description = model ? model->GetPlugInDescription() : nullptr;
    if (description)
        CResourceHandler(description->GetDirectory()).LoadDefaultString(description, id, text);
    return text;
}

LONG CCoverPageDrawer::Measure(const std::u16string& text, const LOGFONTW& font, LONG width,
                               UINT format) {
    HDC screen = GetDC(nullptr);
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(screen, handle);
    RECT box{0, 0, width, 0};
    // DT_CALCRECT paints nothing and only extends the box to the height the text needs, so the
    // screen DC serves purely for measuring.
    DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &box, format | DT_CALCRECT);
    // The old font has to be selected back before the new one can be deleted.
    SelectObject(screen, old);
    DeleteObject(handle);
    ReleaseDC(nullptr, screen);
    return box.bottom - box.top;
}

bool CCoverPageDrawer::DrawBlockText(const std::u16string& text, bool bold, double lines,
                                     UINT format, LONG bottomLimit) {
    const LOGFONTW logFont = Font(bold);
    RECT box = rect_;
    // A fixed count reserves its full height whatever the text needs: 25 lines of 20 pixels take
    // 500.
    const LONG height = lines > 0 ? static_cast<LONG>(lines * line_)
                                  : Measure(text, logFont, rect_.right - rect_.left, format);
    box.bottom = box.top + height;
    if (bottomLimit > 0 && box.bottom > bottomLimit) box.bottom = bottomLimit;
    CFont font(logFont);
    CPath path(0);
    int drawn = 0;
    // Text of blanks alone yields no outline points and counts as not drawn, just like an empty
    // text.
    if (text.empty() || !path.AddTextInRect(text, font, box, format, &drawn) ||
        path.Points().empty())
        return false;
    CSolidBrush black(RGB(0, 0, 0));
    graphics_.FillPath(black, path);
    // The full height is used here, even where bottomLimit made the box shorter.
    rect_.top += height;
    return true;
}

bool CCoverPageDrawer::DrawCoverPage() {
    (void)memory_;
    // The height of a blank gives the line height, and must be known before any block is drawn.
    line_ = Measure(u" ", Font(false), 1000, 0);
    if (line_ <= 0) line_ = 1;
    // The margins are half an inch on the left and one and a half at the top, with text 7 inches
    // wide. At 96 dpi this is left 48, top 144 and right 720.
    rect_.left = static_cast<LONG>(0.5 * screenX_);
    rect_.top = static_cast<LONG>(1.5 * screenY_);
    rect_.right = rect_.left + 7 * screenX_;
    rect_.bottom = static_cast<LONG>(paper_.height);
    // The page's drawing target has its own resolution.
    const XResolution& target = graphics_.Resolution();
    // From here on coordinates stay in screen pixels. A 600 dpi target on a 96 dpi screen is
    // scaled by 6.25.
    if (target.x > 0 && target.y > 0)
        graphics_.ScaleTransform(static_cast<float>(target.x) / static_cast<float>(screenX_),
                                 static_cast<float>(target.y) / static_cast<float>(screenY_));
    bool ok = true;
    // The zeros stay when the cover holds no copy, which skips the first block and the
    // destinations.
    BYTE paperKind = 0, destinationKind = 0, firstBlock = 0;
    cover_.GetBytes(paperKind, destinationKind, firstBlock);
    std::u16string texts[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        // This relies on kBlockA to kBlockE being consecutive. A text the record lacks leaves its
        // string empty.
        cover_.GetText(static_cast<FaxCoverSheetData::Text>(FaxCoverSheetData::kBlockA + i),
                       texts[i]);
        any = any || !texts[i].empty();
    }
    const std::u16string &a = texts[0], &b = texts[1], &c = texts[2], &d = texts[3], &e = texts[4];
    // The label is drawn only if at least one of the five texts follows it. Texts A, B and E come
    // first, then D and C with their prefixes.
    if (firstBlock && any) {
        ok = DrawBlockText(Label(kLabelFirstBlock), true, 1, 0);
        for (const std::u16string* text : {&a, &b, &e})
            if (ok && !text->empty()) ok = DrawBlockText(*text, false, 0, DT_WORDBREAK);
        if (ok && !d.empty()) ok = DrawBlockText(Label(kPrefixBlockD) + d, false, 0, DT_WORDBREAK);
        if (ok && !c.empty()) ok = DrawBlockText(Label(kPrefixBlockC) + c, false, 0, DT_WORDBREAK);
        rect_.top += line_ / 2;
    }
    std::u16string destination;
    std::vector<std::u16string> list;
    cover_.GetText(FaxCoverSheetData::kDestinationText, destination);
    cover_.GetDestinationList(list);
    // Kind 2 uses the text and kind 1 the list, each only if not empty; any other kind draws no
    // destination.
    if (ok && ((destinationKind == 2 && !destination.empty()) ||
               (destinationKind == 1 && !list.empty()))) {
        ok = DrawBlockText(Label(kLabelDestination), true, 1, 0);
        if (ok && destinationKind == 2) {
            ok = DrawBlockText(destination, false, 1, DT_NOCLIP | DT_WORDBREAK);
        } else if (ok) {
            std::u16string joined;
            for (const std::u16string& entry : list)
                joined += (joined.empty() ? u"" : u" ") + entry;
            // The entries run on, separated by blanks, in an area of 25 lines. The comment starts
            // below that area however short the list is.
            ok = DrawBlockText(joined, false, 25, DT_WORDBREAK);
        }
        rect_.top += line_ / 2;
    }
    std::u16string comment;
    cover_.GetText(FaxCoverSheetData::kComment, comment);
    if (ok && !comment.empty()) {
        ok = DrawBlockText(Label(kLabelComment), true, 1, 0);
        // The comment may reach 11.2 inches down an A4 sheet and 10.5 on any other kind, at 96 dpi
        // pixel 1075 or 1008.
        const LONG limit = static_cast<LONG>((paperKind == 0 ? 11.2 : 10.5) * screenY_);
        if (ok) ok = DrawBlockText(comment, false, 15, DT_WORDBREAK, limit);
    }
    return ok;
}

}  // namespace

// ---- the result buffer ------------------------------------------------------------------------

void CFaxCoverBuffer::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    const size_t count = bytes.size();
    // The data must stay shorter than the capacity so that its 0 byte fits, hence >= and not >. In
    // an empty buffer 1023 bytes still fit in 1024, but 1024 bytes add 2048 and give 3072. This
    // rule also keeps the subtraction from wrapping.
    if (count >= capacity_ - bytes_.size())
        capacity_ += static_cast<DWORD>(count / 1024 * 1024 + 1024);
    bytes_.append(bytes);
}

std::vector<BYTE> CFaxCoverBuffer::ToItem() const {
    // Every byte after the data is 0: nothing of the process's memory leaves
    // with the job.
    std::vector<BYTE> item(size_t{capacity_} + 12, 0);
    const DWORD length = static_cast<DWORD>(bytes_.size());
    std::memcpy(item.data(), &length, 4);
    std::memcpy(item.data() + 4, &capacity_, 4);
    // The data starts after the two 4-byte fields. The vector is already zeroed, so the closing 0
    // byte needs no write.
    std::memcpy(item.data() + 8, bytes_.data(), bytes_.size());
    return item;
}

// ---- the page header and trailer --------------------------------------------------------------

void CDFaxCoverSheetInjection_PS::WriteHeader(const std::string&, LONG width, LONG height,
                                              LONG resolutionX, LONG resolutionY,
                                              CFaxCoverBuffer& text) {
    const LONG w = MicrometresToPoints(width), h = MicrometresToPoints(height);
    text.Append("%%DFax Cover Sheet\r\n");
    // Matched by the restore in WriteTrailer, so the page size and scaling set here do not carry
    // over into the job behind the cover.
    text.Append("save\r\n");
    // The page size must come before the translation and scaling, because setpagedevice resets the
    // coordinate system.
    text.Append("<</PageSize [" + std::to_string(w) + " " + std::to_string(h) +
                "]>>setpagedevice\r\n");
    // Moves the origin to the top edge while units are still points; the scale by -1 then makes y
    // grow downwards, as the drawing expects.
    text.Append("0 " + std::to_string(h) + " translate\r\n");
    text.Append(Format("%.2f %.2f scale\r\n", 1.0, -1.0));
    // A target without a resolution scales by 1 rather than dividing by 0.
    const double sx = resolutionX > 0 ? 72.0 / resolutionX : 1.0;
    const double sy = resolutionY > 0 ? 72.0 / resolutionY : 1.0;
    // One unit becomes one target pixel: 72 / 600 gives 0.12.
    text.Append(Format("%.2f %.2f scale\r\n", sx, sy));
}

void CDFaxCoverSheetInjection_PS::WriteTrailer(CFaxCoverBuffer& text) {
    text.Append("showpage\r\nrestore\r\n");
}

void CDFaxCoverSheetInjection_PCL::WriteHeader(const std::string& paper, LONG, LONG, LONG, LONG,
                                               CFaxCoverBuffer& text) {
    static constexpr char kOrientation[] = {'\xC0', '\x00', '\xF8', '\x28'};
    // The size is passed explicitly because the bytes include a 0, at which a plain C string would
    // end.
    text.Append({kOrientation, sizeof kOrientation});
    // A paper with another name, or none, gets just the four bytes above.
    if (paper != "A4" && paper != "Letter") return;
    const char media[] = {'\xC0', paper == "A4" ? '\x02' : '\x00',
                          '\xF8', '\x25',
                          '\xC0', '\x01',
                          '\xF8', '\x26',
                          '\x43', '\x61'};
    text.Append({media, sizeof media});
}

void CDFaxCoverSheetInjection_PCL::WriteTrailer(CFaxCoverBuffer& text) {
    text.Append("\x60\x44");
}

// ---- the generator ----------------------------------------------------------------------------

std::string CoverPaperName(BYTE paperKind) {
    return paperKind == 0 ? "A4" : paperKind == 1 ? "Letter" : "";
}

LONG MicrometresToPixels(LONG micrometres, LONG dpi) {
    // At 96 dpi, 210000 gives 793.7 and, with 0.5 added, 794.
    return static_cast<LONG>(static_cast<float>(micrometres) * static_cast<float>(dpi) / 1000.0f /
                                 kMillimetresPerInch +
                             0.5f);
}

bool GetCoverPaperGeometry(IDeviceModelMgr* model, const std::string& paper,
                           CoverPaperGeometry& out) {
    // `out` is untouched when the dimension cannot be read. The area's four values come as bottom,
    // top, right, left and are reordered for the RECT.
    std::vector<LONG> area, dimension;
    if (!model || paper.empty() || !ReadValues(model, paper, "PaperDimension", 2, dimension))
        return false;
    out.width = dimension[0];
    out.height = dimension[1];
    // A core that knows no imageable area for the paper: the whole sheet.
    if (ReadValues(model, paper, "ImageableArea", 4, area))
        out.imageable = {area[3], area[1], area[2], area[0]};
    else
        out.imageable = {0, 0, out.width, out.height};
    return true;
}

CFaxCoverSheetJobGenerator::CFaxCoverSheetJobGenerator() {
    HDC screen = GetDC(nullptr);
    if (screen) {
        screenX_ = GetDeviceCaps(screen, LOGPIXELSX);
        screenY_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    // Also covers a missing screen DC. The values must be positive because the drawer divides by
    // them.
    if (screenX_ <= 0) screenX_ = 96;
    if (screenY_ <= 0) screenY_ = 96;
}

void CFaxCoverSheetJobGenerator::Generate(CFaxCoverBuffer& out, IDataMgr* data, HANDLE printer,
                                          const FaxCoverSheetData& cover, const DEVMODEW* devmode) {
    // Cleared first, so that each early return leaves an empty page and not an earlier result.
    out = CFaxCoverBuffer();
    IDeviceModelMgr* model = data ? data->GetDeviceModelMgr() : nullptr;
    if (!model || !printer || !devmode) return;
    std::unique_ptr<IDFaxCoverSheetInjection> injection;
    std::string pdl;
    model->GetOption("PDLKind", pdl);
    if (pdl == "PS")
        injection = std::make_unique<CDFaxCoverSheetInjection_PS>();
    else if (pdl == "PCL")
        injection = std::make_unique<CDFaxCoverSheetInjection_PCL>();
    else
        return;
    CPrinterInfoBuffer info(printer, 2);
    if (!info.Refresh() || !info.GetInfo2()) return;
    HDC printerDc =
        CreateDCW(u"WINSPOOL", info.GetInfo2()->pPrinterName, nullptr, info.GetInfo2()->pDevMode);
    // The printer DC serves only as the pattern for the memory DC and can go at once. Without one,
    // a null handle gives a memory DC compatible with the screen.
    HDC memory = CreateCompatibleDC(printerDc);
    if (printerDc) DeleteDC(printerDc);
    if (!memory) return;
    BYTE paperKind = 0, destinationKind = 0, firstBlock = 0;
    cover.GetBytes(paperKind, destinationKind, firstBlock);
    const std::string paper = CoverPaperName(paperKind);
    CoverPaperGeometry geometry;
    GetCoverPaperGeometry(model, paper, geometry);
    // Declared outside the block so that it outlives the print DC writing to it.
    XDriverOutput sink;
    {
        CPrintDC dc(memory, model, devmode);
        dc.SetOutput(&sink);
        CGraphics graphics(dc);
        const XResolution resolution = graphics.Resolution();
        injection->WriteHeader(paper, geometry.width, geometry.height, resolution.x, resolution.y,
                               out);
        // Only width and height are converted to layout pixels; the imageable rectangle stays in
        // micrometres, and the drawer reads nothing but the height.
        CoverPaperGeometry pixels = geometry;
        pixels.width = MicrometresToPixels(geometry.width, screenX_);
        pixels.height = MicrometresToPixels(geometry.height, screenY_);
        CCoverPageDrawer(graphics, memory, pixels, cover, data, screenX_, screenY_).DrawCoverPage();
    }
    // The print DC and the graphics object ended with the block above, so nothing uses the memory
    // DC any more.
    DeleteDC(memory);
    // The header is already in `out`, so the drawing and then the trailer complete the page in
    // order.
    out.Append(sink.Data());
    injection->WriteTrailer(out);
}

}  // namespace Qzpf
