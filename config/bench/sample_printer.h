// The sample printer installed on a machine of the benchmark's own (a
// temporary folder, removed at the end), opened with full access, with its
// description; the settings session over it is opened by the benchmark.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"

namespace qzbench {

struct SamplePrinter {
    explicit SamplePrinter(const std::string& tag) {
        namespace fs = std::filesystem;
        Qzpf::RegisterBinaryDescriptionLoader();
        folder = fs::temp_directory_path() / ("qz-" + tag + "-bench-" + std::to_string(::getpid()));
        qz::SetMachineRoot(folder / "machine");
        qz::InstallDriverPackage(fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample", u"Bench");
        std::u16string name = u"Bench";
        // Full access: the printer's answers are stored in its data.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        OpenPrinterW(name.data(), &handle, &defaults);
        description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(handle);
    }
    ~SamplePrinter() {
        if (handle) ClosePrinter(handle);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    SamplePrinter(const SamplePrinter&) = delete;
    SamplePrinter& operator=(const SamplePrinter&) = delete;

    std::filesystem::path folder;
    HANDLE handle = nullptr;
    Qzpf::CDeviceDescription_PlugIn* description = nullptr;
    qztest::SettingsSession session;
};

}  // namespace qzbench
