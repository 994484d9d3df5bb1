// The header and footer of a page on the PostScript core: the lines of the
// header and footer record, each as PostScript text at its place inside the
// page's printable area, handed to the core for its show-page point of the
// page (after the page's own drawing, in the page's own system: device
// pixels, origin at the page's top left, y down).
#pragma once

#include <string>
#include <vector>

#include "config/printtime/header_footer.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// The page the lines are drawn on, in its own pixels.
struct PsHeaderFooterPage {
    LONG width = 0, height = 0;                     // the page
    LONG left = 0, top = 0, right = 0, bottom = 0;  // its printable area
    LONG fontPixels = 0;                            // the text's height
    bool bold = false, italic = false;
    COLORREF colour = 0;
};

// The PostScript that draws `lines` on `page` (empty for no lines or a page
// without size): left, centred or right within the printable area, the top
// row's baseline a text height below its top, the bottom row's a fifth of
// it above its bottom. Texts go through the ANSI code page; bytes past ASCII
// and the string's own delimiters are escaped.
std::string BuildPsHeaderFooterCode(const std::vector<HeaderFooterLine>& lines,
                                    const PsHeaderFooterPage& page);

}  // namespace Qzpf
