// A fresh machine with the sample driver package installed, the render
// plug-in's shared library in its driver folder, and the Unidrv core
// stand-in bound to it; variants of the package for other device families.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/unidrv/unidrv_core.h"
#include "testing/spooler_fixture.h"

namespace qztest {

class RenderPluginTest : public FreshMachineTest {
  protected:
    static constexpr char16_t kPrinter[] = u"QZ Sample 5500";
    void SetUp() override;
    void TearDown() override;

    // Links the built plug-in into the machine's driver folder as "qzrender.so",
    // and the sample devices' page-description library as "qzrxzd.so".
    static void InstallPluginModule();
    // Installs a copy of the sample package as its own driver and printer
    // `printer`, its description file renamed `dqdName`, each feature of
    // `defaults` given that default option, each file of `renames` (sample
    // name -> new name) renamed, and the lines of its pre-configuration file
    // (".cfg") that `dropConfigLines` names left out, and `extraFeatures`
    // (description text: whole features) added at the end of its description
    // file before the defaults are set.
    void InstallVariant(const std::u16string& printer, const std::string& dqdName,
                        const std::map<std::string, std::string>& defaults,
                        const std::map<std::string, std::string>& renames = {},
                        const std::vector<std::string>& dropConfigLines = {},
                        const std::string& extraFeatures = {});
    // A core bound to the printer with the plug-in loaded (asserts on failure).
    std::unique_ptr<qz::unidrv::UnidrvCore> OpenCore(const std::u16string& printer = kPrinter);
};

}  // namespace qztest
