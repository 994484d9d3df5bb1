// Fuzz target: what the device configuration reads from outside the driver:
// a tray record of the device-configuration DLL, a local printer's
// language-monitor data ("LM_InputTray" and a device text) and the media
// names of the trays ("customPaper3(Name)"). Input: two bytes giving the
// size of the "LM_InputTray" value, its bytes, then the rest, which is the
// DLL's tray record, the "LM_" text and the media name at once. Names stay
// within their fields and texts within their buffers; a tray entry is read
// only inside its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/printtime/adc_interface.h"
#include "config/printtime/adc_mapping_seams.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "platform/spooler/winspool.h"

namespace {

HANDLE printer = nullptr;

void SetValue(const char16_t* name, std::vector<BYTE> bytes) {
    bytes.reserve(1);
    SetPrinterDataExW(printer, u"PrinterDriverData", name, REG_BINARY, bytes.data(),
                      static_cast<DWORD>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("device-values");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t traysSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const std::vector<BYTE> trays(data + 2, data + 2 + traysSize);
    const std::vector<BYTE> rest(data + 2 + traysSize, data + size);

    // The DLL's tray record, in a buffer of exactly its bytes.
    const Qzpf::InputTrayRecord record = Qzpf::ReadTrayRecord(rest);
    if (record.mediaType.size() > Qzpf::kTrayNameField ||
        record.mediaColour.size() > Qzpf::kTrayNameField)
        std::abort();
    if (rest.size() < Qzpf::kTrayRecordSize && (record.id || !record.mediaType.empty()))
        std::abort();

    // The language monitor's data.
    SetValue(u"LM_InputTray", trays);
    SetValue(u"LM_IPAddress", rest);
    Qzpf::CADCIFLocal local(printer);
    DWORD count = 0;
    if (local.GetNumberOfInputTrayInfo(1, count) == Qzpf::kAdcOk) {
        for (DWORD index = 0; index < std::min<DWORD>(count, 64) + 1; ++index) {
            Qzpf::InputTrayRecord entry;
            const bool read = local.GetInputTrayInfo(1, index, entry) == Qzpf::kAdcOk;
            if (read &&
                (index >= count || (size_t{index} + 1) * Qzpf::kLocalTrayEntrySize > trays.size()))
                std::abort();
        }
    }
    for (const size_t room : {size_t{256}, size_t{32}, rest.size()}) {
        std::string text;
        if (local.GetValueString(1, "IPAddress", text, room) == Qzpf::kAdcOk &&
            (room == 0 || text.size() >= room))
            std::abort();
    }

    // A media name as the DLL gives it.
    std::string name(rest.begin(), rest.end()), custom;
    const std::string whole = name;
    Qzpf::adcmap::SplitCustomName(name, custom);
    if (name.size() + custom.size() > whole.size() || whole.compare(0, name.size(), name) != 0)
        std::abort();
    return 0;
}
