// Fuzz target: the paper geometry of the watermark preview as a description
// may spell it. The input's lines are the two "PaperDimension" values, the
// four "ImageableArea" values, the "*PrintableOrigin:" text, "PDLKind", the
// client width and height, and the pointer's x and y in the draggable area;
// the paper's printable area, the sheet and page and the offsets of a drop
// are worked out. Nothing may crash or overflow, and a geometry that is
// answered has a sheet inside the client area and a page of some size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/watermarks/watermark_lists.h"
#include "config/watermarks/watermark_preview.h"
#include "framework/model/data_mgr.h"
#include "framework/model/testing/fake_device_model_mgr.h"

using namespace Qzpf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && lines.size() < 12) {
        const size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    lines.resize(12);
    qztest::FakeDeviceModelMgr model;
    model.optionLists["PaperSize"] = {"A4"};
    model.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {lines[0], lines[1]};
    model.optionAttributes[{"PaperSize", "A4", "ImageableArea"}] = {lines[2], lines[3], lines[4],
                                                                    lines[5]};
    model.optionAttributes[{"PaperSize", "A4", "*PrintableOrigin:"}] = {lines[6]};
    model.options["PDLKind"] = lines[7];
    CDataMgr settings;
    settings.SetDeviceModelMgr(&model);

    RECT printable{};
    if (!WmPrintableArea(&settings, "A4", printable)) return 0;
    auto number = [](const std::string& text, LONG low, LONG high) {
        const LONG value = CWaterMarkPreDef::ParseDecimal(text);
        return value < low ? low : value > high ? high : value;
    };
    const LONG cw = number(lines[8], -5, 5000), ch = number(lines[9], -5, 5000);
    const LONG width = CWaterMarkPreDef::ParseDecimal(lines[0]);
    const LONG length = CWaterMarkPreDef::ParseDecimal(lines[1]);
    for (bool landscape : {false, true}) {
        WmPreviewGeometry g;
        if (!WmPageGeometry(cw, ch, width, length, printable, landscape, 96, 96, g)) continue;
        if (g.sheet.left < 0 || g.sheet.top < 0 || g.sheet.left + g.sheet.right > cw ||
            g.sheet.top + g.sheet.bottom > ch || g.page.cx <= 0 || g.page.cy <= 0)
            std::abort();
        g.pageMargins = {number(lines[10], 0, 1 << 20), 0, 0, number(lines[11], 0, 1 << 20)};
        WmSheetMargins(g);
        const RECT area = WmDraggableArea(g);
        if (area.right < 0 || area.bottom < 0) std::abort();
        WmDragResult result;
        for (const char* position : {"LeftTop", "Center", "RightBottom", "Other"})
            WmDragOffsets(g, {number(lines[10], -100, 5000), number(lines[11], -100, 5000)},
                          position, {number(lines[2], 0, 1 << 20), number(lines[3], 0, 1 << 20)},
                          96, 96, result);
    }
    return 0;
}
