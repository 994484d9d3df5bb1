// What the configuration plug-in drew itself on the application's printer DC
// of a Unidrv job: the print-time watermark and the header and footer of its
// page steps, read from the DC's record of calls. Each drawing runs inside
// its bracket escape (0x5003 the watermark, 0x5008 the header and footer);
// a copy offset (0x5004) before a drawing call moves it, as the render
// plug-in moves what follows it. Listed per page step, and drawn with the GDI
// stand-in onto a blank page for a person to look at.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/dc_record.h"

namespace qzprint {

// One drawing call of a bracket, placed: the point, size or shape where it
// lands on the page (device pixels, the copy offset added).
struct PrintTimeMark {
    std::string what;       // "watermark" or "header and footer"
    std::string step;       // "page N" or "end of job"
    std::string call;       // "TextOutW", "Polygon", "Ellipse", "StretchDIBits"
    std::u16string text;    // TextOutW
    std::vector<LONG> at;   // x, y (TextOutW); points or box (shapes); x, y, w, h (bitmap)
    LOGFONTW font{};        // the font selected for a text
    DWORD colour = 0;       // the text colour (0x00BBGGRR)
    std::vector<BYTE> dib;  // StretchDIBits: header, colours and bits
    DWORD rop = 0;
};

// The marks of the record, in drawing order; `pages` is the document's page
// count (a step after its last page is the end of the job's).
std::vector<PrintTimeMark> ReadPrintTimeMarks(std::span<const qz::DcCall> calls, int pages);

// "Print-time drawing" and a line a mark; empty when nothing was drawn.
std::string ListPrintTimeMarks(std::span<const PrintTimeMark> marks);

// Draws the marks of each step into "<stem>-<n>.png" (n from 1, a step
// each): a blank page of `width` x `height` device pixels divided by
// `reduction`. The number of pictures, or -1 with `error`.
int DrawPrintTimeMarks(std::span<const PrintTimeMark> marks, LONG width, LONG height,
                       const std::filesystem::path& stem, int reduction, std::string* error);

}  // namespace qzprint
