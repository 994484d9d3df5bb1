/*
 * Records what printer DCs send to their render side and answers in its place. ScopedEscapeSinks
 * installs a factory that notes each new DC's DEVMODE and gives the DC a ScriptedEscapeSink over
 * one shared EscapeScript. Escape asks the script's override first, falls back on Answer, and then
 * appends the call with its answer; document calls go through Note to a list of their own. The job
 * flags belong to the sink, while the log and the chosen answers are shared. The lists are
 * appended under the script's lock, but the answers are read without it, so set them before the
 * DCs are used.
 */
#include "testing/escape_sink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qztest {
namespace {

constexpr int kQZDj = 0x515A446A, kQZDl = 0x515A446C, kQZDm = 0x515A446D, kQZDn = 0x515A446E,
              kQZDo = 0x515A446F;

// Input too short for four bytes reads as 0, which falls to the default of the sub-code switch in
// Answer and prints as "QZDm 0".
DWORD Le32(std::span<const BYTE> bytes, size_t at) {
    if (bytes.size() < at + 4) return 0;
    return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 |
           DWORD{bytes[at + 3]} << 24;
}

// Sets at most four bytes and leaves the rest of a longer span as the caller had it.
void PutLe32(std::span<BYTE> out, DWORD value) {
    for (size_t i = 0; i < 4 && i < out.size(); ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

// The two-step answer: the size without an output buffer, else the bytes
// (the answer is the size when they fit).
int TwoStep(const std::vector<BYTE>& data, std::span<BYTE> output) {
    // Empty data answers 0 in both steps, the same answer as for a buffer that is too small.
    if (data.empty()) return 0;
    if (output.empty()) return static_cast<int>(data.size());
    if (output.size() < data.size()) return 0;
    std::memcpy(output.data(), data.data(), data.size());
    return static_cast<int>(data.size());
}

}  // namespace

std::string EscapeName(int escape, std::span<const BYTE> input) {
    char text[32];
    switch (escape) {
        case kQZDj:
            return "QZDj";
        case kQZDl:
            return "QZDl";
        case kQZDn:
            return "QZDn";
        case kQZDo:
            // The kind is read from byte 8 alone, and only from an input of ten bytes or more; a
            // shorter one prints "QZDo 0".
            std::snprintf(text, sizeof text, "QZDo %u", input.size() >= 10 ? input[8] : 0u);
            return text;
        case kQZDm:
            std::snprintf(text, sizeof text, "QZDm %u", Le32(input, 0));
            return text;
        default:
            std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(escape));
            return text;
    }
}

std::vector<std::vector<BYTE>> EscapeScript::Inputs(int escape) {
    std::lock_guard guard(lock);
    std::vector<std::vector<BYTE>> out;
    for (const EscapeCall& call : calls)
        if (call.escape == escape) out.push_back(call.input);
    return out;
}

std::vector<std::string> EscapeScript::Transcript() {
    std::lock_guard guard(lock);
    std::vector<std::string> out;
    for (const EscapeCall& call : calls) out.push_back(EscapeName(call.escape, call.input));
    return out;
}

int ScriptedEscapeSink::Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) {
    std::optional<int> scripted;
    // Runs before the lock is taken: the mutex is not recursive, so an override can call Inputs or
    // Transcript without blocking itself. The call being answered is not in the list yet.
    if (script_->override) scripted = script_->override(escape, input, output);
    const int answer = scripted ? *scripted : Answer(escape, input, output);
    std::lock_guard guard(script_->lock);
    script_->calls.push_back(
        {info_.dc, escape, std::vector<BYTE>(input.begin(), input.end()), output.size(), answer});
    return answer;
}

int ScriptedEscapeSink::Answer(int escape, std::span<const BYTE> input, std::span<BYTE> output) {
    switch (escape) {
        case kQZDl:
            announced_ = true;
            return 1;
        case kQZDm: {
            switch (Le32(input, 0)) {
                case 2:
                    if (output.size() < 8) return 0;
                    // Gives 2 only between QZDl and a StartDoc that starts the render job. With
                    // renderStartsJob false, StartDoc leaves the flag alone and the value stays 2.
                    PutLe32(output, announced_ && !jobStarted_ ? 2 : 0);
                    return 8;
                case 6:
                    if (output.size() < 8) return 0;
                    PutLe32(output, jobStarted_ ? 1 : 0);
                    return 8;
                case 3:
                case 4:
                    // ResetDC replaces info_.devmode, so without a scripted DEVMODE this answers
                    // with the one from the last reset.
                    return TwoStep(
                        script_->renderDevmode.empty() ? info_.devmode : script_->renderDevmode,
                        output);
                case 5:
                    return TwoStep(script_->renderSettings, output);
                default:
                    return 0;
            }
        }
        case kQZDj:
            return script_->packetAnswer;
        case kQZDn:
            return script_->nameAnswer;
        case kQZDo:
            return 1;
        case 0x502B:  // a form job for a shared printer: taken
            return 1;
        case 0x5007:  // the header and footer record: taken when whole
            return input.size() == 768 ? 1 : 0;
        case 0x5028:
            if (output.size() < script_->renderBlock.size()) return 0;
            std::copy(script_->renderBlock.begin(), script_->renderBlock.end(), output.begin());
            return 1;
        case 0x502E:
        case 0x5034: {
            const std::vector<BYTE>& data =
                escape == 0x502E ? script_->markingData : script_->renderData;
            // A first byte of 0 asks for the size, written as four bytes. Any other first byte, or
            // an input shorter than two bytes, asks for the data itself; empty data then fits any
            // buffer and answers 1.
            if (input.size() >= 2 && input[0] == 0) {
                if (output.size() < 4) return 0;
                PutLe32(output, static_cast<DWORD>(data.size()));
                return 1;
            }
            if (output.size() < data.size()) return 0;
            std::copy(data.begin(), data.end(), output.begin());
            return 1;
        }
        default:
            return 0;
    }
}

void ScriptedEscapeSink::Note(const std::string& call) {
    std::lock_guard guard(script_->lock);
    script_->documentCalls.push_back(call);
}

bool ScriptedEscapeSink::StartDoc(DWORD jobId, const DOCINFOW&) {
    // Set before the call is noted and not cleared by EndDoc or AbortDoc, so it holds for the rest
    // of the sink's life.
    if (script_->renderStartsJob) jobStarted_ = true;
    Note("StartDoc " + std::to_string(jobId));
    return true;
}
bool ScriptedEscapeSink::StartPage() {
    Note("StartPage");
    return true;
}
bool ScriptedEscapeSink::EndPage() {
    Note("EndPage");
    return true;
}
bool ScriptedEscapeSink::EndDoc() {
    Note("EndDoc");
    return true;
}
void ScriptedEscapeSink::AbortDoc() {
    Note("AbortDoc");
}
bool ScriptedEscapeSink::ResetDC(std::span<const BYTE> devmode) {
    info_.devmode.assign(devmode.begin(), devmode.end());
    Note("ResetDC");
    return true;
}

ScopedEscapeSinks::ScopedEscapeSinks(std::shared_ptr<EscapeScript> script) {
    // The factory holds the script by value, so the shared pointer keeps it alive for sinks made
    // later, even if the test drops its own.
    qz::SetPrinterDcSinkFactory([script](const qz::PrinterDcInfo& info) {
        {
            std::lock_guard guard(script->lock);
            script->dcDevmodes.push_back(info.devmode);
        }
        return std::make_unique<ScriptedEscapeSink>(script, info);
    });
}

ScopedEscapeSinks::~ScopedEscapeSinks() {
    // Passes an empty factory rather than an earlier one. Sinks already made go on recording, as
    // each holds the script itself.
    qz::SetPrinterDcSinkFactory({});
}

}  // namespace qztest
