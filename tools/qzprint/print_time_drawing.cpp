/*
 * Turns a record of DC calls into placed marks, then lists them as text or paints them into PNG
 * files. ReadPrintTimeMarks walks the record once, carrying the open bracket, copy offset, font
 * and text colour forward and copying them into each mark, so the other two functions need only
 * the marks. Both of those index a mark's coordinates by its call name, in the layout the reader
 * stored. The step string set while reading also decides which marks share a picture.
 */
#include "tools/qzprint/print_time_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/text.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/paths.h"
#include "tools/common/text_out.h"

namespace qzprint {
namespace {

// The 32-bit value an escape's 4-byte input holds, or -1.
int64_t WordInput(const qz::DcCall& call) {
    // An input that really holds -1 looks the same as one of the wrong size; the caller only tests
    // for 1.
    if (call.data.size() != 4) return -1;
    int32_t v;
    std::memcpy(&v, call.data.data(), 4);
    return v;
}

std::string Number(LONG v) {
    return std::to_string(v);
}

}  // namespace

std::vector<PrintTimeMark> ReadPrintTimeMarks(std::span<const qz::DcCall> calls, int pages) {
    std::vector<PrintTimeMark> marks;
    int ended = 0;  // page ends seen
    // Null outside a bracket, so it serves both as the label and as the test for whether a drawing
    // call is kept.
    const char* open = nullptr;
    LONG ox = 0, oy = 0;
    LOGFONTW font{};
    COLORREF colour = 0;
    for (const qz::DcCall& call : calls) {
        // An argument missing from the record reads as 0.
        const auto arg = [&](size_t i) {
            return i < call.args.size() ? static_cast<LONG>(call.args[i]) : 0;
        };
        if (call.name == "EndPage") {
            ++ended;
        } else if (call.name == "ExtEscape") {
            const int64_t number = call.args.empty() ? 0 : call.args[0];
            if (number == Qzpf::kEscapeDrawingBracket || number == Qzpf::kEscapeHeaderBracket) {
                // Only the value 1 opens a bracket. Any other value, or an input that is not 4
                // bytes, closes whichever bracket is open, so brackets do not nest.
                const bool begin = WordInput(call) == 1;
                open = !begin                                  ? nullptr
                       : number == Qzpf::kEscapeDrawingBracket ? "watermark"
                                                               : "header and footer";
                // Opening and closing both clear the offset, so one sent before a bracket opens
                // has no effect inside it.
                ox = oy = 0;
            } else if (number == Qzpf::kEscapePaperOffset && call.data.size() == 8) {
                // A later offset replaces the earlier one; they do not add up.
                int32_t xy[2];
                std::memcpy(xy, call.data.data(), 8);
                ox = xy[0];
                oy = xy[1];
            }
        } else if (call.name == "SelectObject font") {
            // Font and colour are followed outside brackets too, because what was selected before
            // a bracket is still in force inside it.
            font = call.font;
        } else if (call.name == "SetTextColor") {
            colour = static_cast<COLORREF>(arg(0));
        } else if (open && (call.name == "TextOutW" || call.name == "Polygon" ||
                            call.name == "Ellipse" || call.name == "StretchDIBits")) {
            PrintTimeMark mark;
            mark.what = open;
            // With 2 pages, a mark before the first EndPage is on "page 1", one after it on "page
            // 2", and one after the second belongs to "end of job".
            mark.step = ended < pages ? "page " + std::to_string(ended + 1) : "end of job";
            mark.call = call.name;
            mark.font = font;
            mark.colour = colour;
            if (call.name == "TextOutW") {
                mark.text = call.text;
                mark.at = {arg(0) + ox, arg(1) + oy};
            } else if (call.name == "StretchDIBits") {
                // Only the position takes the offset; width and height are sizes and stay as
                // recorded.
                mark.at = {arg(0) + ox, arg(1) + oy, arg(2), arg(3)};
                mark.dib = call.data;
                mark.rop = static_cast<DWORD>(arg(8));
            } else {
                // Polygon points and the two corners of an Ellipse box are all x, y pairs, so each
                // pair is moved. An odd last value is dropped.
                for (size_t i = 0; i + 1 < call.args.size(); i += 2)
                    mark.at.insert(mark.at.end(), {arg(i) + ox, arg(i + 1) + oy});
            }
            marks.push_back(std::move(mark));
        }
    }
    return marks;
}

std::string ListPrintTimeMarks(std::span<const PrintTimeMark> marks) {
    if (marks.empty()) return {};
    std::string out = "Print-time drawing\n";
    for (const PrintTimeMark& m : marks) {
        out += "  " + m.step + ", " + m.what + ": ";
        if (m.call == "TextOutW") {
            char tail[96];
            // lfEscapement counts tenths of a degree, so 450 is listed as 45. The colour prints as
            // stored, blue first: pure red shows as 0000FF.
            std::snprintf(tail, sizeof tail, ", font %d, angle %d, colour %06X",
                          static_cast<int>(m.font.lfHeight),
                          static_cast<int>(m.font.lfEscapement / 10),
                          static_cast<unsigned>(m.colour & 0xFFFFFF));
            out += "text \"" + qztools::Printable(qz::ToUtf8(m.text)) + "\" at " + Number(m.at[0]) +
                   "," + Number(m.at[1]) + tail;
        } else if (m.call == "StretchDIBits") {
            out += "bitmap " + Number(m.at[2]) + "x" + Number(m.at[3]) + " at " + Number(m.at[0]) +
                   "," + Number(m.at[1]);
        } else {
            out += m.call == "Polygon" ? "border" : "circle";
            for (size_t i = 0; i + 1 < m.at.size(); i += 2)
                out += " " + Number(m.at[i]) + "," + Number(m.at[i + 1]);
        }
        out += "\n";
    }
    return out;
}

int DrawPrintTimeMarks(std::span<const PrintTimeMark> marks, LONG width, LONG height,
                       const std::filesystem::path& stem, int reduction, std::string* error) {
    if (reduction < 1) reduction = 1;
    // A side smaller than the reduction would come out as 0, so it is raised to one pixel.
    const LONG w = std::max<LONG>(1, width / reduction), h = std::max<LONG>(1, height / reduction);
    // The steps in their order, each with its marks.
    std::vector<std::string> steps;
    // Steps keep the order of their first mark, and files are numbered by that order, not by page:
    // marks on pages 2 and 5 alone give pictures 1 and 2.
    for (const PrintTimeMark& m : marks)
        if (std::find(steps.begin(), steps.end(), m.step) == steps.end()) steps.push_back(m.step);
    const auto scaled = [reduction](LONG v) { return v / reduction; };
    int drawn = 0;
    for (const std::string& step : steps) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        // Made from the screen DC because a new memory DC holds a monochrome bitmap, and one
        // compatible with it would have no colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        const RECT page{0, 0, w, h};
        FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Text leaves the ground behind it alone and, with the null brush below, shapes are
        // outlines, so neither covers earlier marks.
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        for (const PrintTimeMark& m : marks) {
            if (m.step != step) continue;
            if (m.call == "TextOutW") {
                LOGFONTW font = m.font;
                // The division keeps the sign, which tells GDI whether the height is of the
                // character or the cell: -100 at reduction 8 becomes -12.
                font.lfHeight = font.lfHeight / reduction;
                font.lfWidth = font.lfWidth / reduction;
                HFONT hfont = CreateFontIndirectW(&font);
                HGDIOBJ oldFont = SelectObject(dc, hfont);
                SetTextColor(dc, m.colour);
                TextOutW(dc, scaled(m.at[0]), scaled(m.at[1]), m.text.data(),
                         static_cast<int>(m.text.size()));
                // The font must be out of the DC before it can be deleted; the pen and bitmap
                // below follow the same rule.
                SelectObject(dc, oldFont);
                DeleteObject(hfont);
            } else if (m.call == "StretchDIBits" && m.dib.size() >= sizeof(BITMAPINFOHEADER)) {
                BITMAPINFOHEADER header;
                std::memcpy(&header, m.dib.data(), sizeof header);
                // The bits start after the header and colour table: with 2 colours used, at 40 + 8
                // = 48 bytes. Data that ends inside the table is skipped.
                const size_t table = static_cast<size_t>(header.biClrUsed) * sizeof(RGBQUAD);
                if (m.dib.size() < sizeof header + table) continue;
                // A negative biHeight marks a top-down bitmap, so the source height is its
                // absolute value.
                StretchDIBits(
                    dc, scaled(m.at[0]), scaled(m.at[1]), scaled(m.at[2]), scaled(m.at[3]), 0, 0,
                    header.biWidth, std::abs(header.biHeight), m.dib.data() + sizeof header + table,
                    reinterpret_cast<const BITMAPINFO*>(m.dib.data()), DIB_RGB_COLORS, m.rop);
            } else {
                // Shapes take the recorded text colour, and the line stays one pixel wide at any
                // reduction.
                HPEN pen = CreatePen(PS_SOLID, 1, m.colour);
                HGDIOBJ oldPen = SelectObject(dc, pen);
                if (m.call == "Ellipse" && m.at.size() >= 4) {
                    Ellipse(dc, scaled(m.at[0]), scaled(m.at[1]), scaled(m.at[2]), scaled(m.at[3]));
                } else if (m.call == "Polygon") {
                    std::vector<POINT> points;
                    for (size_t i = 0; i + 1 < m.at.size(); i += 2)
                        points.push_back({scaled(m.at[i]), scaled(m.at[i + 1])});
                    if (!points.empty())
                        Polygon(dc, points.data(), static_cast<int>(points.size()));
                }
                SelectObject(dc, oldPen);
                DeleteObject(pen);
            }
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldBitmap);
        ++drawn;
        const std::filesystem::path file = stem.string() + "-" + std::to_string(drawn) + ".png";
        std::string why;
        const bool written = qz::WriteBitmapPng(bitmap, file, &why);
        // Freed before the result is looked at, so the failure return needs no cleanup of its own.
        // Pictures already written stay on disk.
        DeleteObject(bitmap);
        DeleteDC(dc);
        if (!written) {
            if (error) *error = why;
            return -1;
        }
    }
    return drawn;
}

}  // namespace qzprint
