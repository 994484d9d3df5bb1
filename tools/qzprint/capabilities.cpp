/*
 * Asks the configuration plug-in for a fixed set of device capabilities and writes the answers as
 * text. Each index is first queried without an output buffer, which yields either a plain value or
 * a record count. For a positive count of records a second call fills a buffer of exactly that
 * size, followed by guard bytes, and Record formats what came back. One ConfigSession supplies the
 * plug-in, the DEVMODE and the private part for all the calls, so it has to stay open throughout.
 */
#include "tools/qzprint/capabilities.h"

#include <cstring>
#include <vector>

#include "platform/base/text.h"
#include "platform/com/print_oem_ui.h"
#include "tools/common/text_out.h"
#include "tools/qzprint/config_session.h"

namespace qzprint {
namespace {

// The indices and the size of one output record (0: the answer is the result).
struct Index {
    WORD index;
    const char* name;
    DWORD recordSize;
};
// The record sizes are in bytes and must agree with what Record reads for the same index: 48 is 24
// UTF-16 units, 128 is 64 units, 8 is two LONGs. A new index with records needs both places.
constexpr Index kIndices[] = {
    {2, "DC_PAPERS", 2},       {3, "DC_PAPERSIZE", 8},
    {4, "DC_MINEXTENT", 0},    {5, "DC_MAXEXTENT", 0},
    {6, "DC_BINS", 2},         {7, "DC_DUPLEX", 0},
    {12, "DC_BINNAMES", 48},   {13, "DC_ENUMRESOLUTIONS", 8},
    {15, "DC_TRUETYPE", 0},    {16, "DC_PAPERNAMES", 128},
    {17, "DC_ORIENTATION", 0}, {22, "DC_COLLATE", 0},
    {30, "DC_STAPLE", 0},      {32, "DC_COLORDEVICE", 0},
    {33, "DC_NUP", 4},
};
constexpr size_t kGuard = 64;
constexpr BYTE kGuardByte = 0xA5;

// Put together byte by byte, so the record needs no alignment. The shifts are done on DWORD, and
// the cast at the end restores the sign: FF FF FF FF gives -1.
LONG Le32(const BYTE* at) {
    return static_cast<LONG>(DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 |
                             DWORD{at[3]} << 24);
}

// A name that fills its whole field has no NUL, so the field length ends the loop as well.
std::string Name(const BYTE* at, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    return "\"" + qztools::Printable(qz::ToUtf8(text)) + "\"";
}

std::string Record(WORD index, const BYTE* at) {
    switch (index) {
        case 2:
        case 6:
            return std::to_string(at[0] | at[1] << 8);
        case 3:
        case 13:
            return std::to_string(Le32(at)) + " x " + std::to_string(Le32(at + 4));
        case 12:
            return Name(at, 24);
        case 16:
            return Name(at, 64);
        default:
            return std::to_string(Le32(at));
    }
}

}  // namespace

// Returns false only if the session cannot be opened or an answer overruns its buffer. A
// capability that fails gets its own line and the list goes on.
bool ListCapabilities(HANDLE printer, const std::u16string& printerName, bool postScript,
                      std::string& listing, std::string& error) {
    ConfigSession session;
    if (!session.Open(printer, printerName, postScript, error)) return false;
    IPrintOemUI* ui = session.plugin->Object();
    // The call takes a pointer to non-const text, hence a copy of the name.
    std::u16string device = printerName;
    DEVMODEW* devmode = session.Devmode();
    void* privatePart = session.PrivatePart();
    listing = std::string("Device capabilities of ") + qz::ToUtf8(printerName) + " (" +
              (postScript ? "PostScript" : "Unidrv") + " core)\n";
    for (const Index& c : kIndices) {
        DWORD count = 0;
        HRESULT hr = ui->DeviceCapabilities(nullptr, printer, device.data(), c.index, nullptr,
                                            devmode, privatePart, 0, &count);
        // Tested before FAILED, because E_NOTIMPL is itself a failure code and would otherwise be
        // listed as failed.
        if (hr == E_NOTIMPL) {
            listing += std::string(c.name) + ": left to the core\n";
            continue;
        }
        if (FAILED(hr)) {
            listing += std::string(c.name) + ": failed\n";
            continue;
        }
        // Read as signed so that a count of 0xFFFFFFFF becomes -1 and is listed as a plain value,
        // instead of setting the size of a buffer.
        const LONG answer = static_cast<LONG>(count);
        if (c.recordSize == 0 || answer <= 0) {
            // These two pack a width into the low word and a height into the high word: 0x0BB803E8
            // is listed as 1000 x 3000.
            if (c.index == 4 || c.index == 5)
                listing += std::string(c.name) + ": " + std::to_string(count & 0xFFFF) + " x " +
                           std::to_string(count >> 16) + "\n";
            else
                listing += std::string(c.name) + ": " + std::to_string(answer) + "\n";
            continue;
        }
        // Exactly `count` records, then guard bytes the answer must leave alone.
        const size_t bytes = size_t{count} * c.recordSize;
        // For 3 records of 2 bytes this makes 70 bytes, of which 6 to 69 are guard.
        std::vector<BYTE> output(bytes + kGuard, kGuardByte);
        DWORD written = 0;
        hr = ui->DeviceCapabilities(nullptr, printer, device.data(), c.index, output.data(),
                                    devmode, privatePart, 0, &written);
        // The guard is checked before hr, so an overrun is noticed even when the call reports
        // failure.
        for (size_t i = bytes; i < output.size(); ++i)
            if (output[i] != kGuardByte) {
                error = std::string(c.name) + ": the answer wrote past the buffer of " +
                        std::to_string(count) + " record(s)";
                return false;
            }
        listing += std::string(c.name) + ": " + std::to_string(answer) + "\n";
        // The count from the first call is already listed; only the records are left out.
        if (FAILED(hr)) continue;
        // The second call may report another count. The smaller one keeps the loop inside the
        // buffer and off records that were not reported as written.
        for (DWORD i = 0; i < std::min(count, written); ++i)
            listing += "  " + Record(c.index, output.data() + size_t{i} * c.recordSize) + "\n";
    }
    return true;
}

}  // namespace qzprint
