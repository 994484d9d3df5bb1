// Fuzz target: the PostScript watermark texts of a page from settings that an
// application's DEVMODE carries (the watermark text, its font, angle, scale,
// density, place, border and repetition; N-up, background, mixed sizes,
// rotation, mirror and fitting; the DEVMODE's orientation, paper size and
// resolution; the printable area and the page index). Input: 24 bytes of
// numbers and choices, then the watermark text (any bytes). The texts stay
// free of "inf" and "nan", a repeated watermark stops at the copy limit, and
// the procedure is defined only on the first page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/printtime/ps_watermark_job.h"
#include "framework/drawing/watermark_painter.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/fuzz_printer.h"

namespace {

class Model : public qztest::FakeDeviceModelMgr {
  public:
    LOGFONTW font{};
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override {
        if (feature != "wmLogfont" || *size < sizeof font) return E_FAIL;
        std::memcpy(buffer, &font, sizeof font);
        *size = sizeof font;
        return S_OK;
    }
};

HANDLE printer = nullptr;

template <size_t N>
const char* Pick(const char* const (&options)[N], uint8_t byte) {
    return options[byte % N];
}

int16_t Short(const uint8_t* at) {
    return static_cast<int16_t>(at[0] | at[1] << 8);
}

size_t Count(const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallFuzzPrinter("ps_watermark_job", "*Feature: Duplex\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 24) return 0;
    Model model;
    static const char* const kNup[] = {"None", "2Up", "4Up", "6Up", "9Up", "16Up", "1"};
    static const char* const kOnOff[] = {"On", "Off", "Neither"};
    static const char* const kPositions[] = {"LeftTop", "Center", "RightBottom", "Elsewhere"};
    static const char* const kRotation[] = {"Off", "Portrait", "Landscape", "On"};
    static const char* const kOptions[] = {"Foreground", "Background", "Transparency"};
    static const char* const kPapers[] = {"A4", "A3", "Tabloid", "SameAsPaperSize"};
    const std::string text(reinterpret_cast<const char*>(data + 24), size - 24);
    model.options = {
        {"PDLKind", "PS"},
        {"wmName", "Fuzz"},
        {"wmType", data[0] % 2 ? "Text" : "TimeStamp"},
        {"wmTimeFormat", "Date"},
        {"wmText", text},
        {"wmBitmap", ""},
        {"wmColor", std::to_string(data[1] * 65793)},
        {"wmAngle", std::to_string(Short(data + 2))},
        {"wmScale", std::to_string(Short(data + 4))},
        {"wmDensity", std::to_string(static_cast<int8_t>(data[6]))},
        {"wmPosition", Pick(kPositions, data[7])},
        {"wmHorizontal", std::to_string(Short(data + 8))},
        {"wmVertical", std::to_string(static_cast<int8_t>(data[10]))},
        {"wmBorder", data[11] % 3 == 0   ? "Off"
                     : data[11] % 3 == 1 ? "Circle"
                                         : "Square"},
        {"wmRepeatOnWholePage", Pick(kOnOff, data[12])},
        {"MultipleUp", Pick(kNup, data[13])},
        {"WatermarkOptions", Pick(kOptions, data[14])},
        {"WatermarkFirstPageOnly", Pick(kOnOff, data[15])},
        {"EnableMixSizePrint", data[16] % 2 ? "True" : "False"},
        {"ImageRotation", Pick(kRotation, data[17])},
        {"MirroringImage", data[18] % 2 ? "True" : "False"},
        {"FitToNewPage", data[19] % 2 ? "On" : "Off"},
        {"OutputPaperSize", Pick(kPapers, data[19] >> 1)},
        {"BookletLayout", "Off"},
        {"PaperSize", Pick(kPapers, data[19] >> 3)},
    };
    // Small fonts tile into many copies: the limit must hold.
    model.font.lfHeight = static_cast<int8_t>(data[20]);
    model.font.lfWidth = static_cast<int8_t>(data[21]) / 4;
    model.optionAttributes[{"PaperSize", "A4", "ImageableArea"}] = {"292767", "4233", "205767",
                                                                    "4233"};
    model.optionAttributes[{"PaperSize", "A3", "ImageableArea"}] = {"415767", "4233", "292767",
                                                                    "4233"};
    model.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"210000", "297000"};
    model.optionAttributes[{"PaperSize", "A3", "PaperDimension"}] = {"297000", "420000"};
    model.optionAttributes[{"OutputPaperSize", "A3", "PaperDimension"}] = {"297000", "420000"};

    std::vector<BYTE> devmode(sizeof(DEVMODEW), 0);
    const SHORT orientation = static_cast<SHORT>(data[22] % 3);
    const SHORT dpi = static_cast<SHORT>(Short(data + 22) >> 2);
    const SHORT length = static_cast<SHORT>(2970 + static_cast<int8_t>(data[23]) * 20);
    const Qzpf::WmRect area{static_cast<int8_t>(data[8]) * 1000, 4233, 205767,
                            292767 + static_cast<int8_t>(data[9]) * 1000};
    std::string procedure;
    for (WORD page = 0; page < 2; ++page) {
        Qzpf::CPSWatermarkJob job;
        job.Init(&model, devmode, printer, orientation, length, 2100, area, dpi, page);
        const Qzpf::PsWatermarkTexts texts = Qzpf::BuildPageTexts(job, procedure);
        const std::string all = texts.background + texts.procSet + texts.foreground;
        if (all.find("inf") != std::string::npos || all.find("nan") != std::string::npos)
            std::abort();
        if (page != 0 && !texts.procSet.empty()) std::abort();
        // Each text draws at most the copy limit's fills (and a border and the
        // letters make two per copy), in each of at most two texts.
        if (Count(all, "fill") > 4 * Qzpf::CWatermarkPainter::kMaxTiles + 8) std::abort();
    }
    return 0;
}
