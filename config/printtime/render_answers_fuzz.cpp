// Fuzz target: the render side's answers to the private escapes (the QZDm
// questions, the two-step fetches of the render DEVMODE, the settings block
// and the 0x502E/0x5034 data), as the document events read them. Input: the
// render side's script: for each escape in turn, a byte whose low bits give
// the answer (0 refuses, 1 to 4 positive, 5 negative, 6 huge, 7 the size
// asked) and whose upper bits say how many of the following bytes go into
// the escape's output (written from its start, no further than its end).
// A fetched DEVMODE is kept as the render side's. Nothing is read or kept
// beyond what the render side wrote, nor allocated beyond 16 MiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "config/printtime/doc_event.h"
#include "config/printtime/render_escapes.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"

namespace {

struct Script {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
};
Script script;
HDC dc = nullptr;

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
        static constexpr int kAnswers[] = {0, 1, 2, 3, 4, -1, 0x7FFFFFFF, 0};
        const int answer = kAnswers[head & 7];
        return (head & 7) == 7 ? static_cast<int>(output.size()) : answer;
    }
};

// A document-event object on the fuzz DC.
class RenderQuestions final : public Qzpf::CDocEventPCLZLT {
  public:
    RenderQuestions() : CDocEventPCLZLT(nullptr) { dc_ = dc; }
};

constexpr size_t kMost = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qztest::InstallDevmodeFuzzPrinter("render-answers");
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
    RenderQuestions event;
    event.FetchRenderDevmode(false);
    if (!event.KeptBytes().empty()) {
        const auto* kept = reinterpret_cast<const DEVMODEW*>(event.KeptBytes().data());
        if (size_t{kept->dmSize} + kept->dmDriverExtra != event.KeptBytes().size()) std::abort();
    }
    return 0;
}
