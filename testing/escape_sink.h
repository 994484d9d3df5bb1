// A scripted render side for printer DCs of the GDI front (the part of the
// driver that receives the private escapes of the configuration plug-in):
// it records every escape with its input bytes and answers as a render
// plug-in does, or as a script says. It stands in for the PostScript core's
// render plug-in of the driver package, which lies outside the system, and
// for the Unidrv render plug-in where a test wants its answers chosen.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/print_front.h"

namespace qztest {

// "QZDl", "QZDm 2" (the sub-code), "QZDo 17" (the kind), "0x5028": the name
// of a private escape with what its input says.
std::string EscapeName(int escape, std::span<const BYTE> input);

// One escape as the sink saw it.
struct EscapeCall {
    HDC dc;
    int escape;
    std::vector<BYTE> input;
    size_t outputSize;
    int answer;
};

// What every sink of one test shares: the transcript and the script.
struct EscapeScript {
    std::mutex lock;
    std::vector<EscapeCall> calls;
    // The DEVMODE each DC was made with, in the order the DCs were made.
    std::vector<std::vector<BYTE>> dcDevmodes;
    // Document calls of the DCs in order ("StartDoc 7", "StartPage", ...).
    std::vector<std::string> documentCalls;

    // The render side starts its own job at the driver's StartDoc (a render
    // plug-in in the application's process); false: the spooler renders the
    // job later, so QZDm 2 answers 2 after QZDl.
    bool renderStartsJob = true;
    // QZDm 3/4: the DEVMODE the render side holds (empty: the DC's own).
    std::vector<BYTE> renderDevmode;
    // QZDm 5: the render job's settings block.
    std::vector<BYTE> renderSettings;
    // 0x5028's 12 bytes; 0x502E and 0x5034's data (empty: size 0).
    std::vector<BYTE> renderBlock = std::vector<BYTE>(12, 0x28);
    std::vector<BYTE> markingData, renderData;
    // QZDj and QZDn answers.
    int packetAnswer = 1;
    int nameAnswer = 1;
    // Overrides any escape: an answer (output already filled), or nothing to
    // answer as above.
    std::function<std::optional<int>(int escape, std::span<const BYTE> input,
                                     std::span<BYTE> output)>
        override;

    // The inputs of every call of one escape, in order.
    std::vector<std::vector<BYTE>> Inputs(int escape);
    // "QZDl", "QZDm 2", "0x5028", ... one line per escape, in order.
    std::vector<std::string> Transcript();
};

class ScriptedEscapeSink : public qz::PrinterDcSink {
  public:
    ScriptedEscapeSink(std::shared_ptr<EscapeScript> script, const qz::PrinterDcInfo& info)
        : script_(std::move(script)), info_(info) {}

    int Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) override;
    bool StartDoc(DWORD jobId, const DOCINFOW& info) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    bool ResetDC(std::span<const BYTE> devmode) override;

  private:
    int Answer(int escape, std::span<const BYTE> input, std::span<BYTE> output);
    void Note(const std::string& call);

    std::shared_ptr<EscapeScript> script_;
    qz::PrinterDcInfo info_;
    bool announced_ = false;
    bool jobStarted_ = false;
};

// Installs a factory that gives every printer DC made from now on a sink
// over `script`; uninstalls it when destroyed.
class ScopedEscapeSinks {
  public:
    explicit ScopedEscapeSinks(std::shared_ptr<EscapeScript> script);
    ~ScopedEscapeSinks();
    ScopedEscapeSinks(const ScopedEscapeSinks&) = delete;
    ScopedEscapeSinks& operator=(const ScopedEscapeSinks&) = delete;
};

}  // namespace qztest
