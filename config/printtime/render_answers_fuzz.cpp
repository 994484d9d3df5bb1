// Fuzz target: the render side's answers to the private escapes (the QZDm
// questions, the two-step fetches of the render DEVMODE, the settings block
// and the 0x502E/0x5034 data), as the document events read them. Input: the
// render side's script: for each escape in turn, a byte whose low bits give
// the answer (0 refuses, 1 to 3 positive, 4 the next two bytes, 5 negative,
// 6 huge, 7 the size asked) and whose upper bits say how many of the following bytes go into
// the escape's output (written from its start, no further than its end).
// A fetched DEVMODE is kept as the render side's and bound to the event's
// settings model (which starts from the printer's whole DEVMODE), and the
// settings block is applied to that model as the job's start applies it.
// Nothing is read or kept beyond what the render side wrote, nor allocated
// beyond 16 MiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/printtime/doc_event.h"
#include "config/printtime/doc_event_pclzlt.h"
#include "config/printtime/render_escapes.h"
#include "config/testing/fuzz_plugin_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"

namespace {

struct Script {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
};
Script script;
HDC dc = nullptr;
HANDLE printer = nullptr;
IUnknown* helper = nullptr;
// The printer's whole Unidrv DEVMODE: public part, core part, private block.
std::vector<BYTE> printerDevmode;

class ScriptedRenderSide final : public qz::PrinterDcSink {
  public:
    int Escape(int, std::span<const BYTE>, std::span<BYTE> output) override {
        if (script.at >= script.end) return 0;
        const uint8_t head = *script.at++;
        size_t fill = head >> 3;
        if (fill == 31 && script.at < script.end) fill = size_t{*script.at++} << 4;
        fill = std::min({fill, output.size(), static_cast<size_t>(script.end - script.at)});
        if (fill) std::memcpy(output.data(), script.at, fill);
        script.at += fill;
        switch (head & 7) {
            case 4: {  // a size of up to 64 KiB, from the script
                int answer = 0;
                for (int shift = 0; shift < 16 && script.at < script.end; shift += 8)
                    answer |= *script.at++ << shift;
                return answer;
            }
            case 5:
                return -1;
            case 6:
                return 0x7FFFFFFF;
            case 7:
                return static_cast<int>(output.size());
            default:
                return head & 7;
        }
    }
};

// A document-event object on the fuzz DC.
class RenderQuestions final : public Qzpf::CDocEventPCLZLT {
  public:
    RenderQuestions() : CDocEventPCLZLT(printer) { dc_ = dc; }
};

constexpr size_t kMost = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("render-answers");
    printerDevmode = qztest::FuzzCoreDevmode(Qzpf::kCoreKindUnidrv, &helper);
    // The plug-in's part, as the core asks the configuration plug-in for it.
    auto* ui = new Qzpf::IOemUI();
    if (ui->PublishDriverInterface(helper) != S_OK) std::abort();
    qztest::AddFuzzPluginPart(*ui, printer, printerDevmode);
    ui->Release();
    qz::SetPrinterDcSinkFactory(
        [](const qz::PrinterDcInfo&) { return std::make_unique<ScriptedRenderSide>(); });
    dc = CreateDCW(nullptr, qztest::kDevmodeFuzzPrinter, nullptr, nullptr);
    if (!dc) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    script = {data, data + size};
    Qzpf::AskRender(dc, Qzpf::kQzdmAnnounced);
    for (const DWORD code : {Qzpf::kQzdmUnidrvDevmode, Qzpf::kQzdmSettings}) {
        const std::vector<BYTE> answer = Qzpf::FetchFromRender(dc, code, 0);
        if (answer.size() > kMost) std::abort();
    }
    for (const int escape : {Qzpf::kEscapeMarkingData, Qzpf::kEscapeRenderData})
        if (Qzpf::FetchRenderData(dc, escape).size() > kMost) std::abort();
    // The job's event object: the application's DEVMODE bound to the model,
    // then the render side's DEVMODE and settings as the job's start takes them.
    RenderQuestions event;
    if (event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(printerDevmode.data()),
                          printerDevmode.size(), false) == 0 ||
        event.PrivateBlock().empty())
        std::abort();
    event.Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr, helper);
    event.FetchRenderDevmode(false);
    if (!event.KeptBytes().empty()) {
        const auto* kept = reinterpret_cast<const DEVMODEW*>(event.KeptBytes().data());
        if (size_t{kept->dmSize} + kept->dmDriverExtra != event.KeptBytes().size()) std::abort();
    }
    event.ApplyToModel();
    event.FetchRenderSettings();
    std::string value;
    event.Model().GetOption("JobType", value);
    return 0;
}
