// The header and footer drawn at a page end: the render side's record (or
// the job's own), items that share a place joined into one line, each line
// drawn with the watermark text routine in the header and footer font.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/printtime/header_footer.h"
#include "config/printtime/render_escapes.h"
#include "framework/description/description_plugin.h"
#include "framework/description/resource_handler.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/muldiv.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"

namespace Qzpf {
namespace {

struct NamedColour {
    const char* option;
    COLORREF colour;
};
// COLORREF keeps red in its low byte, so these values read blue, green, red from the left:
// "Orange", 0x3399FF, is red 255, green 153, blue 51.
constexpr NamedColour kColours[] = {
    {"Black", 0x000000}, {"Red", 0x0033FF},  {"Orange", 0x3399FF}, {"Yellow", 0x00CCFF},
    {"Green", 0x658963}, {"Blue", 0xCC6633}, {"Purple", 0x93518D},
};

constexpr char16_t kDefaultPageFormat[] = u"Page %d";

// Stops at the first NUL or after `units`, so a field filled up to its last unit is not read past
// its end.
std::u16string Field(const WCHAR* field, size_t units) {
    size_t n = 0;
    while (n < units && field[n]) ++n;
    return std::u16string(field, n);
}

struct FontSearch {
    std::u16string face;
    std::vector<LOGFONTW> found;
};

// `data` carries the address of the FontSearch that FindFontByFace keeps on its stack. A non-zero
// result keeps the enumeration going.
int CALLBACK CollectFont(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
    reinterpret_cast<FontSearch*>(data)->found.push_back(*font);
    return 1;
}

}  // namespace

// `colour` is set to 0 before the first check that can fail, so DrawPage can ignore the result and
// still draw in black.
bool CHeaderFooterJob::GetHFColor(COLORREF& colour) {
    std::string option;
    colour = 0;
    if (!model_ || model_->GetOption("HFFontColor", option) != S_OK) return false;
    for (const NamedColour& c : kColours)
        if (option == c.option) {
            colour = c.colour;
            return true;
        }
    return false;
}

// Enumerates on the desktop window's DC, so the candidates are the screen's fonts, not the
// printer's. The first one whose face equals `face`, case included, is taken; without a match
// `font` is left as it was.
bool CHeaderFooterJob::FindFontByFace(std::u16string_view face, LOGFONTW& font) {
    FontSearch search{std::u16string(face), {}};
    HDC dc = GetDC(GetDesktopWindow());
    std::u16string family(face);
    EnumFontFamiliesW(dc, family.c_str(), CollectFont, reinterpret_cast<LPARAM>(&search));
    ReleaseDC(GetDesktopWindow(), dc);
    for (const LOGFONTW& f : search.found)
        if (Field(f.lfFaceName, LF_FACESIZE) == face) {
            font = f;
            return true;
        }
    return false;
}

// Starts from an installed font or, when the face is not found, from a structure holding little
// more than its name; the size and style options are then laid over either. model_ must be set.
INT CHeaderFooterJob::BuildHFFont(LOGFONTW& font) {
    font = {};
    std::u16string face;
    if (model_->GetOptionW("HFFont", face) != S_OK) face.clear();
    if (!FindFontByFace(face, font)) {
        font = {};
        // At most 31 units are copied, so the zeroed structure still supplies the terminator.
        const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
        std::copy_n(face.begin(), n, font.lfFaceName);
        std::u16string charset;
        if (description_) {
            CResourceHandler resources(description_->GetDirectory());
            // The string holds the character set as a decimal number; without it lfCharSet stays
            // 0, which is ANSI_CHARSET.
            if (resources.LoadDefaultString(description_, 21090, charset))
                font.lfCharSet =
                    static_cast<BYTE>(std::strtoul(qz::ToUtf8(charset).c_str(), nullptr, 10));
        }
        font.lfOutPrecision = 0;
        font.lfClipPrecision = 0;
        font.lfQuality = 2;  // PROOF_QUALITY
        font.lfPitchAndFamily = 0;
    }
    LONG size = 0;
    if (model_->GetOptionInt("HFFontSize", &size) != S_OK) size = 0;
    const LONG resolution = devmode_ ? devmode_->dmPrintQuality : 0;
    // Points become device pixels: 10 points at 600 dpi give 83. The minus sign asks GDI for that
    // character height rather than a cell height.
    font.lfHeight = -MulDiv(size, resolution, 72);
    // An enumerated font brings the width of its own size; 0 lets GDI choose the one that suits
    // the new height.
    font.lfWidth = 0;
    // "On" adds weight or slant, but any other value leaves what the enumerated font already has.
    if (IsOptionValue("HFFontBold", "On")) font.lfWeight = 700;
    if (IsOptionValue("HFFontItalic", "On")) font.lfItalic = 1;
    return 1;
}

std::u16string CHeaderFooterJob::PageNumberFormat() {
    // The description's text is used only when it is a format of one
    // number: any other conversion in it would read what is not there.
    if (!description_) return kDefaultPageFormat;
    CResourceHandler resources(description_->GetDirectory());
    std::u16string text;
    if (resources.LoadDefaultString(description_, 26101, text) && IsPageNumberFormat(text))
        return text;
    return kDefaultPageFormat;
}

std::vector<HeaderFooterLine> HeaderFooterLines(const HeaderFooterRecord& record,
                                                const std::u16string& pageText) {
    const std::u16string texts[kHeaderFooterItems] = {
        Field(record.userName, 64), Field(record.userId, 33), Field(record.docName, 261), pageText,
        Field(record.date, 11),     Field(record.time, 6),
    };
    // A working copy, because items that join an earlier line are struck out of it below so that
    // they do not start a line of their own.
    WORD positions[kHeaderFooterItems];
    std::copy(std::begin(record.positions), std::end(record.positions), positions);
    std::vector<HeaderFooterLine> lines;
    for (int i = 0; i < kHeaderFooterItems; ++i) {
        const WORD position = positions[i];
        if (position == kHfNotPrinted) continue;
        std::u16string line = texts[i];
        for (int k = i + 1; k < kHeaderFooterItems; ++k) {
            if (positions[k] != position) continue;
            positions[k] = kHfNotPrinted;
            if (texts[k].empty() && k == kHfUserId) continue;
            // A line opened by an empty user ID takes the next text without a separator, so an
            // empty ID before "Report" gives "Report", not " : Report".
            line = line.empty() && i == kHfUserId ? texts[k] : line + u" : " + texts[k];
        }
        lines.push_back({position, std::move(line)});
    }
    return lines;
}

// `result` guards each stage: -1 skips the drawing, 0 ends the loop over the lines, and all paths
// reach the closing escape at the bottom.
INT CHeaderFooterJob::DrawPage(HDC dc, PagePlaceRecord& placement, DWORD value) {
    const std::u16string format = PageNumberFormat();
    HeaderFooterRecord record{};
    INT result = 1;
    bool begun = false;
    if (SendEscape(dc, kEscapeGetHeaderFooter, {},
                   {reinterpret_cast<BYTE*>(&record), sizeof record}) <= 0) {
        // Cleared again so that nothing a failed escape may have written is mixed into the job's
        // own record.
        record = {};
        if (!GetPageRecord(dc, record)) result = -1;
    }
    if (result == 1 && record.active) {
        const DWORD begin = 1;
        DWORD ignored = 0;
        begun = SendEscape(dc, kEscapeHeaderBracket,
                           {reinterpret_cast<const BYTE*>(&begin), sizeof begin},
                           {reinterpret_cast<BYTE*>(&ignored), sizeof ignored}) > 0;
        if (!begun) result = -1;
    }
    if (result == 1 && begun) {
        COLORREF colour = 0;
        GetHFColor(colour);
        const PenSpec pen{PS_SOLID, 1, colour};
        const LONG resolution = devmode_ ? devmode_->dmPrintQuality : 0;
        LOGFONTW font{};
        BuildHFFont(font);
        std::string layout, nup;
        model_->GetOption("PageLayout", layout);
        model_->GetOption("MultipleUp", nup);
        const bool booklet = layout == "Booklet";
        const int single = booklet && NupNameToCount(nup) == 1 ? 1 : 0;
        std::u16string docName = Field(record.docName, 261);
        StripAppNameFromDocName(model_, docName);
        // copy_n writes no terminator, so the field is zeroed first; stopping at 260 units keeps
        // the last of the 261 zero.
        std::fill(std::begin(record.docName), std::end(record.docName), WCHAR{0});
        std::copy_n(docName.begin(), std::min<size_t>(docName.size(), 260), record.docName);
        const std::vector<HeaderFooterLine> lines = HeaderFooterLines(
            record, FormatPositional(256, format, {static_cast<LONG>(record.pageNumber)}));
        CGdiWatermarkDrawer drawer(model_, devmode_, devmodeSize_, true);
        for (const HeaderFooterLine& line : lines) {
            if (result != 1) break;
            if (booklet && nup != "None") {
                // For a booklet with a MultipleUp value other than "None", the place is asked for
                // again before each line, overwriting the caller's `placement`. A refusal stops
                // the remaining lines.
                if (SendEscape(dc, kEscapePagePlace,
                               {reinterpret_cast<const BYTE*>(&value), sizeof value},
                               {reinterpret_cast<BYTE*>(&placement), sizeof placement}) <= 0) {
                    result = 0;
                    break;
                }
            }
            if (!drawer.DrawTextCopies(dc, placement, resolution, line.position, font, line.text,
                                       colour, 0, pen, kBorderNone, single))
                result = 0;
        }
    }
    // Sent even when no record was had or the begin escape was refused; its own answer does not
    // change the result.
    const DWORD end = 0;
    DWORD ignored = 0;
    SendEscape(dc, kEscapeHeaderBracket, {reinterpret_cast<const BYTE*>(&end), sizeof end},
               {reinterpret_cast<BYTE*>(&ignored), sizeof ignored});
    return result;
}

}  // namespace Qzpf
