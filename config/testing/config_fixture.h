// Test fixture of the configuration plug-in: a fresh machine with the sample
// driver package installed as one printer, the built qzconfig module placed in
// the machine's driver folder (where the cores bind "qzconfig.dll"), and the
// helpers of both cores over the package's GPD and PPD.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/dqd_singleton_seams.h"
#include "framework/model/core_kind.h"
#include "framework/storage/preservation_seams.h"
#include "framework/util/spooler_info.h"
#include "platform/com/core_helper_base.h"
#include "platform/com/print_core_helpers.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/machine_fixture.h"
#include "testing/watermark_package.h"

namespace qztest {

inline constexpr char16_t kConfigPrinter[] = u"QZ Config Printer";

enum class Core { Unidrv, PostScript };

class ConfigTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        Qzpf::ClearAttributeCache();
        Qzpf::ForgetProcessDescriptions();
        setLocale(u"DE", u"0", u"9");
        namespace fs = std::filesystem;
        const fs::path driverFolder = native(qz::kDriverFolder);
        fs::create_directories(driverFolder);
        const auto placeModule = [&] {
            fs::copy_file(QZ_CONFIG_LIBRARY, driverFolder / "qzconfig.so",
                          fs::copy_options::overwrite_existing);
        };
        // Installing a printer runs the plug-in (the spooler asks it for the
        // printer's default DEVMODE), which decides its once-per-module state.
        if (!InstallBeforeModule()) placeModule();
        qz::InstallDriverPackage(fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample", kConfigPrinter);
        if (InstallBeforeModule()) placeModule();
        printer_ = OpenPrinter(PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
    }

    void TearDown() override {
        if (uni_) uni_->Release();
        if (ps_) ps_->Release();
        uni_ = nullptr;
        ps_ = nullptr;
        if (printer_) ClosePrinter(printer_);
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindNone);
        Qzpf::ClearAttributeCache();
        Qzpf::ForgetProcessDescriptions();
        MachineTest::TearDown();
    }

    // True for tests that need the plug-in module's first load in the process
    // to be their own: the fixture's printer is then installed before the
    // module is in the driver folder, and keeps the spooler's own default
    // DEVMODE (public part only). The module shared library may stay mapped
    // after its last release, so state it decides once (the call-trace flag,
    // the answers on the system version, its description cache) would
    // otherwise be that of the fixture's installation.
    virtual bool InstallBeforeModule() const { return false; }

    // Installs a copy of the sample package with `extraSite` added to its site
    // description and `extraFiles` (name, bytes) added to its files, as the
    // printer `name`; the printer opened with full access.
    // `edit` may change the copy's files before it is installed.
    HANDLE InstallVariant(const std::u16string& name, const std::string& extraSite,
                          const std::vector<std::pair<std::string, std::string>>& extraFiles,
                          const std::function<void(const std::filesystem::path&)>& edit = {}) {
        namespace fs = std::filesystem;
        const fs::path package = root() / "packages" / "qzsample";
        fs::create_directories(package.parent_path());
        fs::copy(fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample", package,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string manifest = ReadText(package / "driver.ini");
        const std::string key = "DependentFiles=";
        const size_t at = manifest.find(key);
        for (const auto& [file, bytes] : extraFiles) {
            std::ofstream(package / file, std::ios::binary) << bytes;
            manifest.insert(at + key.size(), file + ",");
        }
        std::ofstream(package / "driver.ini", std::ios::binary | std::ios::trunc) << manifest;
        std::ofstream(package / "qzsample.dqds", std::ios::binary | std::ios::app) << extraSite;
        if (edit) edit(package);
        qz::InstallDriverPackage(package, name);
        // The driver's files changed under the same path: load them afresh,
        // also past a cache file an earlier load of the same driver wrote.
        Qzpf::ForgetProcessDescriptions();
        for (const auto& entry : fs::directory_iterator(qz::NativePath(qz::kDriverFolder)))
            if (entry.path().extension() == ".dqdc") fs::remove(entry.path());
        std::u16string printerName = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        return OpenPrinterW(printerName.data(), &h, &defaults) ? h : nullptr;
    }

    // Removes from the package's description files ("*.dqd", "*.dqdi") each
    // feature block ("*Feature: NAME", its braces) whose name `site` defines:
    // for an `edit` of InstallVariant whose site's features are to take the
    // place of the sample's own.
    static void DropRedefinedFeatures(const std::filesystem::path& package,
                                      const std::string& site) {
        DropFeatureBlocks(package, site);
    }

    HANDLE OpenPrinter(DWORD access) {
        std::u16string name = kConfigPrinter;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
    }

    // The core's helper (one reference kept by the fixture) and its default DEVMODE.
    IUnknown* Helper(Core core) {
        std::string why;
        const std::u16string driver = Qzpf::GetPrinterDriverName(printer_);
        if (core == Core::Unidrv) {
            if (!uni_) {
                const std::u16string gpd = Qzpf::FindDependentFileByExtension(printer_, u".gpd");
                EXPECT_EQ(qz::unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni_, &why), S_OK)
                    << why;
                coreDevmode_ = qz::unidrv::BuildDefaultDevMode(uni_, driver);
            }
            return uni_;
        }
        if (!ps_) {
            const std::u16string ppd = Qzpf::FindDependentFileByExtension(printer_, u".ppd");
            EXPECT_EQ(qz::pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps_, &why), S_OK)
                << why;
            coreDevmode_ = qz::pscript::BuildDefaultDevMode(ps_, driver);
        }
        return ps_;
    }
    static const qz::core::CorePartLayout& Layout(Core core) {
        return core == Core::Unidrv ? qz::core::kUnidrvCorePart : qz::core::kPostScriptCorePart;
    }

    // Where OutputDebugString text of the test goes, and what it holds.
    std::filesystem::path CaptureDebugOutput() {
        const std::filesystem::path log = root() / "debug.log";
        updateSettings([&](qz::MachineSettings& s) { s.debugOutput = log.u16string(); });
        return log;
    }
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    HANDLE printer_ = nullptr;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    std::vector<BYTE> coreDevmode_;
};

}  // namespace qztest
