// Test fixture of the DEVMODE handler tests: a fresh machine with the sample
// driver package installed as one printer, the package carrying a ".dqdm"
// default file (empty until a test writes one), its description loaded
// through a description cache of the test's own, and the DevMode harness
// over the printer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/testing/devmode_harness.h"
#include "framework/model/core_kind.h"
#include "framework/storage/preservation_seams.h"
#include "framework/util/spooler_info.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace qztest {

inline constexpr char16_t kDevmodePrinter[] = u"QZ Devmode Printer";

class DevmodeTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        Qzpf::ClearAttributeCache();
        setLocale(u"DE", u"0", u"9");  // A4 unless a test says otherwise
    }

    void TearDown() override {
        harness_.reset();
        if (printer_) ClosePrinter(printer_);
        cache_.reset();
        Qzpf::ClearAttributeCache();
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindNone);
        MachineTest::TearDown();
    }

    // Installs the sample package with a ".dqdm" file and `extraSite` added to
    // its site description, and opens the harness for `core`.
    void Install(SessionCore core = SessionCore::Unidrv, const std::string& extraSite = {}) {
        namespace fs = std::filesystem;
        const fs::path package = packages_.path() / "qzsample";
        fs::remove_all(package);  // a test may install more than once
        fs::copy(sourceDir() / "samples" / "qzsample", package, fs::copy_options::recursive);
        std::string manifest = Read(package / "driver.ini");
        const std::string key = "DependentFiles=";
        const size_t at = manifest.find(key);
        ASSERT_NE(at, std::string::npos);
        manifest.insert(at + key.size(), "qzsample.dqdm,");
        Write(package / "driver.ini", manifest);
        Write(package / "qzsample.dqdm", "");
        if (!extraSite.empty())
            Write(package / "qzsample.dqds", Read(package / "qzsample.dqds") + extraSite);
        qz::InstallDriverPackage(package, kDevmodePrinter);

        printer_ = Open(PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
        cache_ = std::make_unique<Qzpf::CDQDSingleton>();
        ASSERT_NE(cache_->GetDescription(printer_), nullptr);
        harness_ = std::make_unique<DevmodeHarness>();
        std::string error;
        ASSERT_TRUE(harness_->Open(printer_, cache_.get(), core, &error)) << error;
    }

    HANDLE Open(DWORD access) {
        std::u16string name = kDevmodePrinter;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
    }

    // A handler of its own over the printer, as a plug-in object makes one.
    std::unique_ptr<Qzpf::CDevmodeHandler> NewHandler(int callerKind) {
        return std::make_unique<Qzpf::CDevmodeHandler>(printer_, callerKind, cache_.get());
    }

    // The driver's ".dqdm" file on the machine.
    std::filesystem::path DqdmPath() const {
        return native(Qzpf::FindDependentFileByExtension(printer_, u".dqdm"));
    }

    // The printer's stored default block (empty when none).
    std::vector<BYTE> StoredDefault() {
        DWORD type = 0, needed = 0;
        if (GetPrinterDataExW(printer_, u"PrinterDriverData", u"Default OEM Devmode", &type,
                              nullptr, 0, &needed) != ERROR_MORE_DATA)
            return {};
        std::vector<BYTE> bytes(needed);
        if (GetPrinterDataExW(printer_, u"PrinterDriverData", u"Default OEM Devmode", &type,
                              bytes.data(), needed, &needed) != ERROR_SUCCESS)
            return {};
        return bytes;
    }
    void StoreDefault(const std::vector<BYTE>& bytes) {
        ASSERT_EQ(
            SetPrinterDataExW(printer_, u"PrinterDriverData", u"Default OEM Devmode", REG_BINARY,
                              const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
    }

    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    TempDir packages_;
    HANDLE printer_ = nullptr;
    std::unique_ptr<Qzpf::CDQDSingleton> cache_;
    std::unique_ptr<DevmodeHarness> harness_;
};

}  // namespace qztest
