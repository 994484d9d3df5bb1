// Fuzz target: the render side's answers to the Unidrv page step: the page
// placement record of 0x5001 (which steps to run; the page and sheet
// rectangles as any floats, NaN and infinities included) and the header and
// footer record of 0x5006 (positions of any value, texts without their
// terminators), with the watermark's repetition, place, border and angle
// and the first byte's choice of the end of the job. Every other escape is
// answered as a render side that takes it. The step must end (a bounded
// number of copies) and read nothing outside the records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "config/printtime/doc_event_pclzlt.h"
#include "config/printtime/render_escapes.h"
#include "config/watermarks/testing/fake_watermark_source.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"

namespace {

struct Answers {
    BYTE place[Qzpf::kPagePlaceRecordSize] = {};
    BYTE record[Qzpf::kHeaderFooterRecordSize] = {};
    bool haveRecord = false;
    int copies = 0;
};
Answers answers;
HDC dc = nullptr;
HANDLE printer = nullptr;

class RenderSide final : public qz::PrinterDcSink {
  public:
    int Escape(int escape, std::span<const BYTE>, std::span<BYTE> output) override {
        switch (escape) {
            case Qzpf::kEscapePagePlace:
                if (output.size() != sizeof answers.place) return 0;
                std::memcpy(output.data(), answers.place, sizeof answers.place);
                return 1;
            case Qzpf::kEscapeGetHeaderFooter:
                if (!answers.haveRecord || output.size() != sizeof answers.record) return 0;
                std::memcpy(output.data(), answers.record, sizeof answers.record);
                return 1;
            case Qzpf::kEscapePaperOffset:
                if (++answers.copies > 2 * static_cast<int>(Qzpf::kMaxWatermarkCopies) + 12)
                    std::abort();  // more copies than any drawing may make
                return 1;
            default:
                if (output.size() >= 4) std::memset(output.data(), 0, 4);
                return 1;
        }
    }
};

class Event final : public Qzpf::CDocEventPCLZLT {
  public:
    explicit Event(qztest::FakeDeviceModelMgr* model) : CDocEventPCLZLT(printer), model_(model) {
        dc_ = dc;
    }

  protected:
    Qzpf::IDeviceModelMgr* PrintTimeModel() override { return model_; }

  private:
    qztest::FakeDeviceModelMgr* model_;
};

const char* const kPlaces[] = {"Center", "LeftTop", "RightBottom", "Nowhere"};
const char* const kBorders[] = {"Off", "Circle", "Square"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("page-step");
    qz::SetPrinterDcSinkFactory(
        [](const qz::PrinterDcInfo&) { return std::make_unique<RenderSide>(); });
    dc = CreateDCW(nullptr, qztest::kDevmodeFuzzPrinter, nullptr, nullptr);
    if (!dc) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t choice = data[0];
    const uint8_t angle = data[1];
    data += 2;
    size -= 2;
    answers = {};
    const size_t place = std::min(size, sizeof answers.place);
    std::memcpy(answers.place, data, place);
    data += place;
    size -= place;
    if (size > 0) {
        answers.haveRecord = true;
        std::memcpy(answers.record, data, std::min(size, sizeof answers.record));
    }
    qztest::FakeDeviceModelMgr model;
    model.options = {{"WatermarkOptions", "None"},
                     {"wmPosition", kPlaces[choice & 3]},
                     {"wmBorder", kBorders[(choice >> 2) % 3]},
                     {"wmAngle", std::to_string(angle * 3)},
                     {"HFPageNumberToPrint", "On"},
                     {"HFPageNumberPosition", "Bottom"},
                     {"HFFontSize", "10"},
                     {"PageLayout", choice & 0x40 ? "Booklet" : "Normal"},
                     {"MultipleUp", "None"}};
    Qzpf::WatermarkSettingsBlock block = qztest::TextWatermark(u"DRAFT");
    block.repeatWhole = (choice >> 4) & 1;
    qztest::FakeWatermarkSource source(block);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmPrintQuality = 600;
    Event event(&model);
    event.SetWatermarkSource(&source);
    event.KeepDevmode(&devmode, sizeof devmode, false);
    event.PageStep((choice >> 5) & 1);
    return 0;
}
