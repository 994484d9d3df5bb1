// Fuzz target: arbitrary texts as the settings and description values the
// paper geometry reads (sizes, imageable areas, printable origins, poster
// mode, margin shift) and as a form's display name. The fit zoom must stay
// within its four digits and a form code must be 0 or a code from 20000 on,
// whatever the values.
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/features/paper_geometry.h"
#include "framework/features/paper_related.h"
#include "framework/features/testing/paper_manager.h"

namespace {

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    while (lines.size() < 16) lines.emplace_back();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> v = Lines(data, size);
    Qzpf::formstest::PaperManager manager;
    for (const char* option : {"Src", "Dst"}) {
        const size_t at = option[0] == 'S' ? 0 : 6;
        manager.optionAttributes[{"PaperSize", option, "PaperDimension"}] = {v[at], v[at + 1]};
        manager.optionAttributes[{"PaperSize", option, "ImageableArea"}] = {v[at + 2], v[at + 3],
                                                                           v[at + 4], v[at + 5]};
        manager.paperKeywords[{option, "*PrintableOrigin:"}] = v[12];
    }
    manager.options["PDLKind"] = v[13].size() % 2 ? "PS" : "PCL";
    manager.options["PageLayout"] = "Poster";
    manager.options["PosterMode"] = v[14];
    manager.options["MarginShiftAutoFit"] = "On";
    manager.options["MarginShiftPosition"] = "Portrait_Top";
    manager.options["MarginShiftSide1"] = v[15];
    if (Qzpf::CalcFitZoomPercent(&manager, "Src", "Dst") > Qzpf::kMaxFitZoomPercent) std::abort();

    std::u16string name;
    for (size_t i = 0; i + 1 < size; i += 2)
        name += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const LONG code = Qzpf::CFeature_MarginsPaperSize::FormCode(name);
    if (code != 0 && (code < 20000 || code > 20000 + 0xFFFF)) std::abort();
    return 0;
}
