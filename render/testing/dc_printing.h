// The render plug-in's test machine (RenderPluginTest) for tests that print
// through printer DCs: they see GDI's application-side types, which do not
// go with the driver-side ones of the core's own interface, so this header
// names none of those.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace qztest {

class PluginMachine {
  public:
    static constexpr char16_t kPrinter[] = u"QZ Sample 5500";
    // A fresh machine with the sample installed and the render plug-in in
    // its driver folder; printer DCs made from now on get the Unidrv core
    // stand-in (a DC that gets none fails the test).
    PluginMachine();
    ~PluginMachine();
    PluginMachine(const PluginMachine&) = delete;
    PluginMachine& operator=(const PluginMachine&) = delete;

    // A copy of the sample as printer `printer`, each feature of `defaults`
    // given that default option.
    void InstallVariant(const std::u16string& printer, const std::string& dqdName,
                        const std::map<std::string, std::string>& defaults);
    // The core's own run of a document `name` of `pages` pages, each one
    // black box (left, top, right, bottom in device pixels), on a device
    // whose DEVMODE has the paper, orientation and paper size given (0:
    // the default's); the job's ID (0 when nothing was printed).
    DWORD PrintBoxes(const std::u16string& printer, const std::u16string& name, int pages,
                     LONG left, LONG top, LONG right, LONG bottom, SHORT paper = 0,
                     SHORT orientation = 0, SHORT width = 0, SHORT length = 0);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qztest
