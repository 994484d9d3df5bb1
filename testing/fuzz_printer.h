// A printer for a fuzz target: a one-file driver package with the given
// description, installed on the fuzz target's own machine root and opened
// with full access; writes skip the disk flush. Aborts when any step fails
// (the target cannot run).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_work_dir.h"

namespace qztest {

// The machine root lies below MakeFuzzWorkDir(tag); the printer is "QZ Fuzz".
inline HANDLE InstallFuzzPrinter(const char* tag, std::string_view description) {
    const std::filesystem::path dir = MakeFuzzWorkDir(tag);
    if (dir.empty()) std::abort();
    qz::SetMachineRoot(dir / "machine");
    qz::SetDurableWrites(false);
    const std::filesystem::path package = dir / "package";
    std::filesystem::create_directories(package);
    std::ofstream(package / "driver.ini") << "[Driver]\nName=QZ Fuzz\nDependentFiles=fuzz.dqd\n"
                                             "[Printer]\nName=QZ Fuzz\n";
    std::ofstream(package / "fuzz.dqd") << description;
    qz::InstallDriverPackage(package);
    std::u16string name = u"QZ Fuzz";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) std::abort();
    return printer;
}

}  // namespace qztest
