/*
 * Turns header and footer lines into PostScript text, one self-contained gsave/grestore fragment
 * per line, so no font, colour or transform carries over to the next. Text widths are not measured
 * here: the code leaves stringwidth on the interpreter's stack and works out the start from it.
 */
#include "config/printtime/header_footer_ps.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/base/text.h"

namespace Qzpf {
namespace {

constexpr char kEol[] = "\r\n";

// A PostScript string of the text's ANSI code page bytes.
std::string PsString(std::u16string_view text) {
    std::string bytes;
    if (!text.empty()) {
        // Two bytes a unit are enough for single-byte and double-byte code pages. A failed
        // conversion returns 0 and yields "()".
        bytes.resize(text.size() * 2 + 1);
        const int n =
            WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                static_cast<int>(bytes.size()), nullptr, nullptr);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    std::string out = "(";
    // The unsigned type keeps bytes from 128 up positive, so 0xF6 becomes \366.
    for (const unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + ")";
}

// Red is the low byte: 0xCC6633 gives "0.2 0.4 0.8 setrgbcolor".
std::string Colour(COLORREF colour) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4g %.4g %.4g setrgbcolor", (colour & 0xFF) / 255.0,
                  ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
    return text;
}

const char* FontName(bool bold, bool italic) {
    if (bold && italic) return "/Helvetica-BoldOblique";
    if (bold) return "/Helvetica-Bold";
    if (italic) return "/Helvetica-Oblique";
    return "/Helvetica";
}

}  // namespace

std::string BuildPsHeaderFooterCode(const std::vector<HeaderFooterLine>& lines,
                                    const PsHeaderFooterPage& page) {
    if (lines.empty() || page.width <= 0 || page.height <= 0) return {};
    // A printable area outside the page, or empty, is the whole page.
    LONG left = std::clamp<LONG>(page.left, 0, page.width);
    LONG right = std::clamp<LONG>(page.right, 0, page.width);
    LONG top = std::clamp<LONG>(page.top, 0, page.height);
    LONG bottom = std::clamp<LONG>(page.bottom, 0, page.height);
    if (right <= left || bottom <= top) {
        left = top = 0;
        right = page.width;
        bottom = page.height;
    }
    const LONG size = std::max<LONG>(1, page.fontPixels);
    std::string out;
    for (const HeaderFooterLine& line : lines) {
        // The high byte is the column, the low byte the row: 0x0303 is right, bottom. The middle
        // row, 2, is not drawn.
        const int column = line.position >> 8, row = line.position & 0xFF;
        if (line.text.empty() || column < 1 || column > 3 || (row != 1 && row != 3)) continue;
        const LONG baseline = row == 1 ? top + size : bottom - size / 5;
        // The x of the text's start from its width (on the stack).
        std::string x;
        // For a centred text 400 wide between 100 and 4900, the start is -200 + 2500 = 2300.
        if (column == 1)
            x = "pop " + std::to_string(left);
        else if (column == 2)
            x = "2 div neg " + std::to_string((left + right) / 2) + " add";
        else
            x = "neg " + std::to_string(right) + " add";
        out += std::string("gsave ") + Colour(page.colour) + " " +
               FontName(page.bold, page.italic) + " findfont " + std::to_string(size) +
               " scalefont setfont" + kEol;
        // `dup` keeps the string on the stack for `show`. Since y grows downwards on this page, "1
        // -1 scale" turns the glyphs upright after the move to the baseline.
        out += PsString(line.text) + " dup stringwidth pop " + x + " " + std::to_string(baseline) +
               " translate 1 -1 scale 0 0 moveto show grestore" + kEol;
    }
    return out;
}

}  // namespace Qzpf
