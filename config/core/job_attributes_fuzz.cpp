// Fuzz target: the DEVMODE of a job handed to the configuration plug-in's
// QueryJobAttributes (PostScript core): the spooler gives it as long as its
// own sizes say, whatever its private block holds; the plug-in decides who
// makes the copies.
// Input: a 5-byte head (the ATTRIBUTE_INFO level less 1 in bits 0-1, the
// copies the job asks for), then the job's DEVMODE. Nothing may be read
// outside the DEVMODE or written outside the attribute record.
// The printer and the plug-in object with its core helper are made once per process.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/testing/fuzz_plugin_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/model/core_kind.h"

namespace {

constexpr size_t kHead = 5;

HANDLE printer = nullptr;
IUnknown* helper = nullptr;
Qzpf::IOemUI* ui = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("job-attributes");
    std::vector<BYTE> devmode = qztest::FuzzCoreDevmode(Qzpf::kCoreKindPostScript, &helper);
    ui = new Qzpf::IOemUI();
    if (ui->PublishDriverInterface(helper) != S_OK) std::abort();
    // The core's first calls make the plug-in's DEVMODE handler and the
    // printer's stored default.
    qztest::AddFuzzPluginPart(*ui, printer, devmode);
    std::atexit([] {
        if (ui) ui->Release();
        if (helper) helper->Release();
        ui = nullptr;
        helper = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindPostScript);
    std::vector<BYTE> devmode = qztest::SpoolerDevmode(data + kHead, size - kHead);
    if (devmode.empty()) return 0;

    // The record the spooler hands over: the head every level shares, exactly.
    std::vector<BYTE> record(sizeof(ATTRIBUTE_INFO_3), 0);
    auto* info = reinterpret_cast<ATTRIBUTE_INFO_3*>(record.data());
    std::memcpy(&info->dwJobNumberOfCopies, data + 1, sizeof(DWORD));
    info->dwDrvNumberOfCopies = info->dwJobNumberOfCopies;
    ui->QueryJobAttributes(printer, reinterpret_cast<DEVMODEW*>(devmode.data()),
                           DWORD{data[0] & 3u} + 1, record.data());
    return 0;
}
